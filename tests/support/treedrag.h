#pragma once

#include <QApplication>
#include <QList>
#include <QPoint>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

// A real drag of a tree line, as the operator makes it: a press on the line,
// a move past the drag distance that makes the tree start QDrag::exec, then,
// while the drag runs, moves to each point of `path` (in `target`'s
// coordinates) and the release at the last one, fed from a timer. After each
// move `afterMove` (when set) sees the step's index. Returns when the drag
// has ended. For widget tests under X (the drag runs through the X server);
// header only, as the support library does not link the widgets.
inline void dragTreeLine(QTreeWidget *tree, QTreeWidgetItem *line, QWidget *target, const QList<QPoint> &path,
                         const std::function<void(int)> &afterMove = {})
{
    tree->scrollToItem(line);
    const QPoint start = tree->visualItemRect(line).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    int step = 0;
    QTimer feeder;
    feeder.setInterval(40);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (step < path.size()) {
            QTest::mouseMove(target, path[step]);
            if (afterMove)
                afterMove(step);
            ++step;
            return;
        }
        feeder.stop();
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, path.isEmpty() ? QPoint() : path.last());
    });
    feeder.start();
    // Past the drag distance: the tree starts the drag, which runs until the release.
    const QPoint away = start + QPoint(QApplication::startDragDistance() + 4, 0);
    QTest::mouseMove(tree->viewport(), away);
    QTest::mouseMove(tree->viewport(), away + QPoint(4, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!feeder.isActive(), 20000);
    QTest::qWait(50);
}
