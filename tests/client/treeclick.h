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
