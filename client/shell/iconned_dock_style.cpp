/*
 * Paints a dock title in two steps: the icon straight onto the title bar, then the base style's
 * own title in a rectangle that starts further right by the icon's size.
 */
#include "client/shell/iconned_dock_style.h"

#include <QPainter>
#include <QStyleOption>

iconned_dock_style::iconned_dock_style(const QIcon &icon, QStyle *base)
    : QProxyStyle(base), icon(icon)
{
}

void iconned_dock_style::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (element == QStyle::CE_DockWidgetTitle && option) {
        const int size = pixelMetric(QStyle::PM_ToolBarIconSize);
        const int margin = baseStyle()->pixelMetric(QStyle::PM_DockWidgetTitleMargin);
        const QRect &rect = option->rect;
        // Centred by height, then lowered by the margin: with rows 0 to 19, size 16 and margin 2,
        // y is 2 + 9 - 8 = 3.
        const QPoint at(rect.left() + margin, margin + (rect.top() + rect.bottom()) / 2 - size / 2);
        painter->drawPixmap(at, icon.pixmap(size, size, QIcon::Normal, QIcon::Off));
        // The title text starts after the icon.
        if (const auto *dockOption = qstyleoption_cast<const QStyleOptionDockWidget *>(option)) {
            // The option passed in is const, so a copy is shifted.
            QStyleOptionDockWidget shifted(*dockOption);
            shifted.rect.setLeft(shifted.rect.left() + size);
            QProxyStyle::drawControl(element, &shifted, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
