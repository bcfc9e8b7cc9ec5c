#include "client/shell/kytextroom.h"

#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace {

// A line edit keeps this much free at each side of its text, and a pixel
// for the cursor after it.
constexpr int kLineEditTextMargin = 2;
constexpr int kCursorWidth = 1;

} // namespace

void KYTextRoom::sizeDialog(QWidget *dialog, const QSize &formSize, bool fixed)
{
    QSize size = formSize;
    if (QLayout *layout = dialog->layout()) {
        // An explicit minimum or fixed size would keep the layout from growing
        // the dialog: ask it for its own minimum.
        layout->invalidate();
        size = size.expandedTo(layout->totalMinimumSize());
        if (layout->hasHeightForWidth())
            size.setHeight(qMax(size.height(), layout->totalHeightForWidth(size.width())));
    }
    if (fixed) {
        dialog->setFixedSize(size);
    } else {
        dialog->setMinimumSize(size);
        dialog->resize(dialog->size().expandedTo(size));
    }
}

void KYTextRoom::widenFor(QLineEdit *field, const QString &widest)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    QStyle *style = field->style();
    option.lineWidth = field->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QMargins margins = field->textMargins();
    const int textWidth = field->fontMetrics().horizontalAdvance(widest) + kCursorWidth + 2 * kLineEditTextMargin +
                          margins.left() + margins.right();
    const int width = style->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(textWidth, field->height()), field)
                          .width();
    if (field->minimumWidth() < width)
        field->setMinimumWidth(width);
    if (field->maximumWidth() < width)
        field->setMaximumWidth(width);
}
