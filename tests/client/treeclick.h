#pragma once

#include <QString>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// A left click on a tree's item where the tree shows it, scrolled into view,
// as the operator chooses a unit, a camera or a favourite group. Empty when
// clicked, else why the item could not be.
inline QString clickTreeItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    if (!tree || !item || !tree->isVisible())
        return QStringLiteral("no shown tree or no item");
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    if (rect.isEmpty() || !tree->viewport()->rect().contains(rect.center()) || tree->itemAt(rect.center()) != item)
        return QStringLiteral("%1 is not where the tree shows it").arg(item->text(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return QString();
}
