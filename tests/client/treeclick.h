#pragma once

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QString>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWindow>

// The model index of an item's cell in `column`.
inline QModelIndex treeItemIndex(const QTreeWidget *tree, QTreeWidgetItem *item, int column)
{
    QTreeWidgetItem *parent = item->parent();
    return parent ? tree->model()->index(parent->indexOfChild(item), column, treeItemIndex(tree, parent, 0))
                  : tree->model()->index(tree->indexOfTopLevelItem(item), column);
}

// Where the tree shows the item, scrolled into view: its whole line, or with
// `column` 0 or more that column's cell. Empty when the tree does not show it.
inline QRect shownTreeItemRect(QTreeWidget *tree, QTreeWidgetItem *item, int column = -1)
{
    if (!tree || !item || !tree->isVisible())
        return QRect();
    tree->scrollToItem(item);
    const QRect rect = column < 0 ? tree->visualItemRect(item) : tree->visualRect(treeItemIndex(tree, item, column));
    if (rect.isEmpty() || !tree->viewport()->rect().contains(rect.center()) || tree->itemAt(rect.center()) != item)
        return QRect();
    return rect;
}

// A left click on a tree's item where the tree shows it, scrolled into view,
// as the operator chooses a unit, a camera or a favourite group; with
// `column` 0 or more, in the middle of that column's cell. Empty when
// clicked, else why the item could not be.
inline QString clickTreeItem(QTreeWidget *tree, QTreeWidgetItem *item, int column = -1)
{
    const QRect rect = shownTreeItemRect(tree, item, column);
    if (rect.isEmpty())
        return QStringLiteral("%1 is not where the tree shows it").arg(item ? item->text(0) : QString());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return QString();
}

// A left click on the check box the item shows in `column`, where the tree's
// style draws it. Empty when clicked, else why it could not be.
inline QString clickTreeCheckBox(QTreeWidget *tree, QTreeWidgetItem *item, int column)
{
    const QRect cell = shownTreeItemRect(tree, item, column);
    if (cell.isEmpty() || !item->data(column, Qt::CheckStateRole).isValid())
        return QStringLiteral("no check box of %1 is shown in column %2").arg(item ? item->text(0) : QString()).arg(column);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = cell;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState(column);
    const QPoint box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
    if (!cell.contains(box))
        return QStringLiteral("the check box lies outside its cell");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    return QString();
}

// A right click on the item as the operator's mouse makes it: through the
// tree's window, so the toolkit also sends the context menu event. A menu it
// opens runs inside this call; the caller closes it. Empty when clicked,
// else why the item could not be.
inline QString rightClickTreeItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    const QRect rect = shownTreeItemRect(tree, item);
    QWindow *window = tree ? tree->window()->windowHandle() : nullptr;
    if (rect.isEmpty() || !window)
        return QStringLiteral("%1 is not where the tree shows it").arg(item ? item->text(0) : QString());
    const QPoint at = window->mapFromGlobal(tree->viewport()->mapToGlobal(rect.center()));
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
    return QString();
}

// A double click there, as the operator shows a unit or a camera on the
// current tile: what the toolkit delivers for one, a click, then a press
// that is a double click, and its release.
inline QString doubleClickTreeItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    const QString failure = clickTreeItem(tree, item);
    if (!failure.isEmpty())
        return failure;
    const QPoint centre = tree->visualItemRect(item).center();
    QWidget *viewport = tree->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    return QString();
}
