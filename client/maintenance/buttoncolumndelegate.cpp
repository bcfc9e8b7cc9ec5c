#include "client/maintenance/buttoncolumndelegate.h"

#include "client/maintenance/kynvrunittable.h"
#include "common/maintenance/kynvrstatus.h"

#include <QPainter>
#include <QPushButton>
#include <QTableView>

namespace {

const char kEditorValueProperty[] = "data_value";

} // namespace

ButtonColumnDelegate::ButtonColumnDelegate(QObject *parent)
    : QStyledItemDelegate(parent), view(qobject_cast<QTableView *>(parent))
{
    if (!view)
        return;
    paintButton = new QPushButton(QStringLiteral("Setup"), view);
    paintButton->hide();
    // entered() comes whenever the pointer enters an item, no button pressed.
    view->setMouseTracking(true);
    connect(view, &QAbstractItemView::entered, this, &ButtonColumnDelegate::cellEntered);
}

ButtonColumnDelegate::~ButtonColumnDelegate()
{
    delete paintButton;
}

bool ButtonColumnDelegate::isButtonCell(const QModelIndex &index)
{
    return index.isValid() && index.column() == KYNvrUnitTable::kSetupButtonColumn
           && index.data(KY_NVR_UNIT_KIND_ROLE).toString() == QLatin1String(KYNvrUnitTable::kSetupMarker);
}

void ButtonColumnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!isButtonCell(index) || !paintButton) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A selected row keeps its colour behind the button.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    paintButton->setGeometry(option.rect);
    paintButton->setText(tr("Setup"));
    painter->drawPixmap(option.rect.topLeft(), paintButton->grab());
}

QWidget *ButtonColumnDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (!isButtonCell(index))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *button = new QPushButton(tr("Setup"), parent);
    // The argument-less form: the slot reports the cell of the live button.
    connect(button, SIGNAL(clicked()), this, SLOT(cellClicked()));
    return button;
}

void ButtonColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (!isButtonCell(index)) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    editor->setProperty(kEditorValueProperty, index.data(Qt::DisplayRole));
}

void ButtonColumnDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!isButtonCell(index)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, editor->property(kEditorValueProperty), Qt::EditRole);
}

void ButtonColumnDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    if (index.isValid())
        editor->setGeometry(option.rect);
}

void ButtonColumnDelegate::cellEntered(const QModelIndex &index)
{
    if (!view)
        return;
    if (isButtonCell(index)) {
        // Closing first, also for the same cell: one live button at a time.
        if (editorOpen)
            view->closePersistentEditor(editorIndex);
        view->openPersistentEditor(index);
        editorOpen = true;
        editorIndex = index;
        return;
    }
    if (editorOpen) {
        editorOpen = false;
        view->closePersistentEditor(editorIndex);
    }
}

void ButtonColumnDelegate::cellClicked(const QModelIndex &)
{
    emit sigClickedSetup(editorIndex);
}
