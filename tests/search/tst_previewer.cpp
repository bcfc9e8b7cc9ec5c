// The thumbnail grid. Its geometry is one set of values for the whole
// program, changed for good once a smart search opens: this test runs in a
// process of its own, the default geometry first.

#include "client/search/kypreviewer.h"
#include "searchfixture.h"

#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace searchfixture;

namespace {

const QByteArray kPicture = jpeg(Qt::darkGreen);

QList<QGraphicsRectItem *> frames(KYPreviewer &grid)
{
    QList<QGraphicsRectItem *> out;
    for (QGraphicsItem *item : grid.scene()->items(Qt::AscendingOrder))
        if (auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(item))
            out.append(rect);
    return out;
}

QColor lastFrameColorAt(KYPreviewer &grid, const QPointF &at)
{
    QColor color;
    for (QGraphicsRectItem *rect : frames(grid))
        if (rect->rect().topLeft() == at)
            color = rect->pen().color(); // the one added last is on top
    return color;
}

QPoint centreOf(KYPreviewer &grid, int index)
{
    return grid.mapFromScene(grid.itemAt(index)->sceneBoundingRect().center());
}

// A pointer move over the grid, as the window system delivers it.
void moveMouse(KYPreviewer &grid, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, at, grid.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
}

void addFour(KYPreviewer &grid, QMenu *menu = nullptr)
{
    for (int i = 0; i < 5; ++i)
        grid.addItem(kPicture, wall(2012, 5, 1, 10 + i), QStringLiteral("10:0%1").arg(i), false, menu, false, false);
}

} // namespace

class TestPreviewer : public QObject
{
    Q_OBJECT

private slots:
    void defaultPositions();
    void choosingAndFrames();
    void doubleClickPlaysTheChosenTime();
    void noVideoPicture();
    void hoverGrowsAndReverses();
    void pictureThatDoesNotDecode();
    void clearForgetsEverything();
    // Last: the smart search's geometry stays for the rest of the process.
    void smartSearchGeometry();
};

void TestPreviewer::defaultPositions()
{
    KYPreviewer grid;
    QCOMPARE(grid.sceneRect(), QRectF(0, 0, 869, 400));
    addFour(grid);
    const int xs[] = {16, 229, 442, 655};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(grid.itemAt(i)->pos(), QPointF(xs[i], 41));
    QCOMPARE(grid.itemAt(4)->pos(), QPointF(16, 239)); // rows step by the width
    QCOMPARE(grid.itemAt(4)->data(ImageItem::DataIndex).toInt(), 4);
    // The scene grew for the second row only.
    QVERIFY(grid.sceneRect().height() > 400);
    // The picture is scaled to the thumbnail's size.
    QCOMPARE(grid.itemAt(0)->sceneBoundingRect().size(), QSizeF(198, 135));
}

void TestPreviewer::choosingAndFrames()
{
    KYPreviewer grid;
    grid.resize(900, 400);
    grid.show();
    QSignalSpy chosen(&grid, &KYPreviewer::sigSelectedItem);
    grid.addItem(kPicture, wall(2012, 5, 1, 10), QStringLiteral("A"), true, nullptr, false, false);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().first().toString(), QStringLiteral("A"));
    QCOMPARE(lastFrameColorAt(grid, grid.itemAt(0)->pos()), QColor(Qt::yellow));
    // Asked to choose again while one is chosen: a white frame, nothing said.
    grid.addItem(kPicture, wall(2012, 5, 1, 11), QStringLiteral("B"), true, nullptr, true, false);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(lastFrameColorAt(grid, grid.itemAt(1)->pos()), QColor(Qt::white));
    QCOMPARE(grid.selectedCaption(), QStringLiteral("A"));
    // A click on B: A's frame white, B's yellow, B's text with its DST mark.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.last().first().toString(), QStringLiteral("B DST"));
    QCOMPARE(lastFrameColorAt(grid, grid.itemAt(0)->pos()), QColor(Qt::white));
    QCOMPARE(lastFrameColorAt(grid, grid.itemAt(1)->pos()), QColor(Qt::yellow));
    QCOMPARE(grid.selectedCaption(), QStringLiteral("B"));
    QVERIFY(grid.selectedDst());
    QCOMPARE(grid.selectedTime(), wall(2012, 5, 1, 11));
    QCOMPARE(grid.selectedJpeg(), kPicture);
    QCOMPARE(grid.selectedJpegSize(), kPicture.size());
    QCOMPARE(frames(grid).size(), 4); // frames are stacked, never removed
}

void TestPreviewer::doubleClickPlaysTheChosenTime()
{
    KYPreviewer grid;
    grid.resize(900, 400);
    grid.show();
    grid.addItem(kPicture, wall(2012, 5, 1, 10), QStringLiteral("A"), false, nullptr, false, false);
    grid.addItem(kPicture, wall(2012, 5, 1, 11), QStringLiteral("B"), false, nullptr, true, false);
    QSignalSpy playback(&grid, &KYPreviewer::sigSetPlayback);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 1));
    QCOMPARE(playback.count(), 1);
    QCOMPARE(playback.first().first().toDateTime(), wall(2012, 5, 1, 11));
    QCOMPARE(grid.selectedCaption(), QStringLiteral("B")); // the click before it chose it
}

void TestPreviewer::noVideoPicture()
{
    KYPreviewer grid;
    grid.resize(900, 400);
    grid.show();
    QByteArray noVideo = jpeg(Qt::blue);
    QVERIFY(noVideo.size() < KYPreviewer::kNoVideoJpegSize);
    noVideo.append(QByteArray(KYPreviewer::kNoVideoJpegSize - noVideo.size(), '\0'));
    grid.addItem(noVideo, wall(2012, 5, 1, 10), QStringLiteral("A"), false, nullptr, false, false);
    bool found = false;
    for (QGraphicsItem *item : grid.scene()->items())
        if (auto *text = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item))
            if (text->text() == QLatin1String("No Video")) {
                found = true;
                QCOMPARE(text->pos(), grid.itemAt(0)->pos() + QPointF(5, 5));
                QCOMPARE(text->brush().color(), QColor(Qt::yellow));
            }
    QVERIFY(found);
    moveMouse(grid, centreOf(grid, 0));
    QTest::qWait(100);
    QCOMPARE(grid.itemAt(0)->timeLine().state(), QTimeLine::NotRunning);
    QCOMPARE(grid.itemAt(0)->zValue(), 0.0);
}

void TestPreviewer::hoverGrowsAndReverses()
{
    KYPreviewer grid;
    grid.resize(900, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    addFour(grid);
    ImageItem *item = grid.itemAt(1);
    moveMouse(grid, centreOf(grid, 1));
    QTRY_COMPARE(item->zValue(), 1.0); // above its neighbours at once
    QTRY_VERIFY(item->timeLine().currentFrame() > 40);
    QVERIFY(item->sceneBoundingRect().width() > 198);
    // Leaving halfway: the animation turns back from where it is.
    moveMouse(grid, QPoint(2, 2));
    QTRY_COMPARE(item->timeLine().direction(), QTimeLine::Backward);
    QCOMPARE(item->zValue(), 1.0); // still on top while it shrinks
    QTRY_COMPARE_WITH_TIMEOUT(item->timeLine().state(), QTimeLine::NotRunning, 2000);
    QCOMPARE(item->zValue(), 0.0);
    QCOMPARE(item->sceneBoundingRect().size(), QSizeF(198, 135));
}

void TestPreviewer::pictureThatDoesNotDecode()
{
    KYPreviewer grid;
    grid.resize(900, 400);
    grid.show();
    const QByteArray broken("not a picture at all");
    grid.addItem(broken, wall(2012, 5, 1, 10), QStringLiteral("A"), false, nullptr, false, false);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centreOf(grid, 0));
    QCOMPARE(grid.selectedJpeg(), broken);
    QCOMPARE(grid.itemAt(0)->sceneBoundingRect().size(), QSizeF(198, 135));
}

void TestPreviewer::clearForgetsEverything()
{
    KYPreviewer grid;
    addFour(grid);
    grid.addItem(kPicture, wall(2012, 5, 1, 20), QStringLiteral("X"), true, nullptr, true, true);
    QVERIFY(grid.selectedNoImage());
    grid.clear();
    QVERIFY(!grid.selectedItem());
    QVERIFY(!grid.selectedNoImage());
    QVERIFY(grid.selectedJpeg().isEmpty());
    QCOMPARE(grid.selectedJpegSize(), 0);
    QVERIFY(grid.selectedCaption().isEmpty());
    QVERIFY(!grid.selectedDst());
    QVERIFY(!grid.selectedTime().isValid());
    QCOMPARE(grid.scene()->items().size(), 0);
    QCOMPARE(grid.sceneRect(), QRectF(0, 0, 869, 400));
    grid.addItem(kPicture, wall(2012, 5, 1, 21), QStringLiteral("Y"), false, nullptr, false, false);
    QCOMPARE(grid.itemAt(0)->index(), 0);
}

void TestPreviewer::smartSearchGeometry()
{
    KYPreviewer other; // made before: its geometry changes as well
    KYPreviewer grid;
    grid.setGridGeometry(198, 135, 1000, 0, 12, 41, 58);
    QCOMPARE(grid.sceneRect(), QRectF(0, 0, 1000, 0));
    addFour(grid);
    const int xs[] = {12, 268, 524, 780};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(grid.itemAt(i)->pos(), QPointF(xs[i], 41));
    QVERIFY(grid.sceneRect().height() > 0); // the first thumbnail grew it
    other.addItem(kPicture, wall(2012, 5, 1, 10), QStringLiteral("Z"), false, nullptr, false, false);
    QCOMPARE(other.itemAt(0)->pos(), QPointF(12, 41));
}

QTEST_MAIN(TestPreviewer)
#include "tst_previewer.moc"
