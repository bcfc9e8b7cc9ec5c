#include "client/shell/kysidedocktabs.h"

#include <QEvent>
#include <QMainWindow>
#include <QTabBar>
#include <QVariant>

namespace {

// The main window's own manner of a bar made a side bar: elide mode and
// scroll arrows.
const char kKeptManner[] = "kySideDockTabsManner";

bool sideShape(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}

} // namespace

KYSideDockTabs::KYSideDockTabs(QMainWindow *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool KYSideDockTabs::eventFilter(QObject *watched, QEvent *event)
{
    // A new bar is polished once it shows; a bar that changes side or tabs
    // asks for a new layout.
    if (watched == m_window && (event->type() == QEvent::ChildPolished || event->type() == QEvent::LayoutRequest))
        keepTextsWhole();
    return false;
}

void KYSideDockTabs::keepTextsWhole()
{
    for (QTabBar *bar : m_window->findChildren<QTabBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool side = sideShape(bar->shape());
        const bool kept = bar->property(kKeptManner).isValid();
        if (side && !kept) {
            // Without elision and scroll arrows a bar's minimum is all its
            // tabs at full length, which the dock area then keeps.
            bar->setProperty(kKeptManner, QVariantList{int(bar->elideMode()), bar->usesScrollButtons()});
            bar->setElideMode(Qt::ElideNone);
            bar->setUsesScrollButtons(false);
        } else if (!side && kept) {
            // A bar the main window reuses on another side gets its manner back.
            const QVariantList manner = bar->property(kKeptManner).toList();
            bar->setProperty(kKeptManner, QVariant());
            bar->setElideMode(Qt::TextElideMode(manner.value(0).toInt()));
            bar->setUsesScrollButtons(manner.value(1).toBool());
        }
    }
}
