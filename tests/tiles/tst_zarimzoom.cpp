// The digital-zoom navigator driven by mouse and keys: what it sends to the
// tile for clicks, drawn rectangles, corner pulls, keys and re-attachment.
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimzoom.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void draw(ZarimZoom &zoom, QPoint from, QPoint to)
{
    mouse(&zoom, QEvent::MouseMove, from, Qt::NoButton);
    mouse(&zoom, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(&zoom, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(&zoom, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void key(ZarimZoom &zoom, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&zoom, &e);
}

using Zoom = QList<QVariant>;
Zoom z(bool on, int x, int y, int w, int h)
{
    return {on, x, y, w, h};
}

} // namespace

class TestZarimZoom : public QObject
{
    Q_OBJECT

private slots:
    void drawnRectangleKeepsShape();
    void narrowRectangleIsDiscarded();
    void clickOutsideResetsToFullPicture();
    void bottomRightPulledBelowGrid();
    void centreDragStaysInside();
    void pageUpAndDown();
    void arrowsAtTheEdgeSendNothing();
    void escapeSendsZoomOff();
    void attachingAnotherTileSwitchesTheFirstOff();
    void hitTest_data();
    void hitTest();
};

void TestZarimZoom::drawnRectangleKeepsShape()
{
    ZarimZoom zoom;
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    draw(zoom, QPoint(100, 100), QPoint(170, 10));
    // Height trunc(71 x 120/176 + 0.5) = 48: top 100 - 48 = 52.
    QCOMPARE(zoom.frame(), QRect(QPoint(100, 52), QPoint(170, 100)));
    QCOMPARE(spy.last(), z(true, 100, 52, 71, 49));
}

void TestZarimZoom::narrowRectangleIsDiscarded()
{
    ZarimZoom zoom;
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    draw(zoom, QPoint(10, 10), QPoint(25, 30));
    QCOMPARE(zoom.frame(), QRect(QPoint(0, 0), QPoint(175, 119)));
    QCOMPARE(spy.last(), z(false, 0, 0, 176, 120));
}

void TestZarimZoom::clickOutsideResetsToFullPicture()
{
    ZarimZoom zoom;
    draw(zoom, QPoint(100, 100), QPoint(170, 10));
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    mouse(&zoom, QEvent::MouseMove, QPoint(10, 110), Qt::NoButton);
    QCOMPARE(zoom.hitKind(), int(ZOOM_HIT_OUTSIDE));
    mouse(&zoom, QEvent::MouseButtonPress, QPoint(10, 110), Qt::LeftButton);
    mouse(&zoom, QEvent::MouseButtonRelease, QPoint(10, 110), Qt::NoButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last(), z(false, 0, 0, 176, 120));
}

void TestZarimZoom::bottomRightPulledBelowGrid()
{
    ZarimZoom zoom;
    draw(zoom, QPoint(20, 20), QPoint(80, 60));
    const QRect drawn = zoom.frame();
    QCOMPARE(drawn.top(), 20);
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    const QPoint corner = drawn.bottomRight();
    mouse(&zoom, QEvent::MouseMove, corner, Qt::NoButton);
    QCOMPARE(zoom.hitKind(), int(ZOOM_HIT_BOTTOM_RIGHT));
    mouse(&zoom, QEvent::MouseButtonPress, corner, Qt::LeftButton);
    mouse(&zoom, QEvent::MouseMove, QPoint(200, 200), Qt::LeftButton);
    mouse(&zoom, QEvent::MouseButtonRelease, QPoint(200, 200), Qt::NoButton);
    // The bottom stops at 120 and the width follows the height left:
    // trunc((121 - 20) x 176/120 + 0.5) = 148.
    QCOMPARE(zoom.frame().bottom(), 120);
    QCOMPARE(zoom.frame().left(), 20);
    QCOMPARE(zoom.frame().right(), 20 + 148);
    QCOMPARE(spy.last().at(0).toBool(), true);
}

void TestZarimZoom::centreDragStaysInside()
{
    ZarimZoom zoom;
    draw(zoom, QPoint(20, 20), QPoint(80, 60));
    const QRect drawn = zoom.frame();
    const QPoint centre((drawn.left() + drawn.right()) / 2, (drawn.top() + drawn.bottom()) / 2);
    mouse(&zoom, QEvent::MouseMove, centre, Qt::NoButton);
    QCOMPARE(zoom.hitKind(), int(ZOOM_HIT_CENTRE));
    mouse(&zoom, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(&zoom, QEvent::MouseMove, centre + QPoint(-200, -200), Qt::LeftButton);
    mouse(&zoom, QEvent::MouseButtonRelease, centre + QPoint(-200, -200), Qt::NoButton);
    QCOMPARE(zoom.frame().topLeft(), QPoint(0, 0));
    QCOMPARE(zoom.frame().size(), drawn.size());
}

void TestZarimZoom::pageUpAndDown()
{
    ZarimZoom zoom;
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    key(zoom, Qt::Key_PageUp);
    QCOMPARE(zoom.frame().width(), 160);
    QCOMPARE(zoom.frame().left(), 8);
    QCOMPARE(spy.last().at(0).toBool(), true);
    for (int i = 0; i < 10; ++i)
        key(zoom, Qt::Key_PageDown);
    QCOMPARE(zoom.frame().left(), 0);
    QCOMPARE(zoom.frame().top(), 0);
    QCOMPARE(spy.last().at(0).toBool(), true); // sent also at the whole picture
    // Zooming in stops at 20 pixels wide; then Page Up does nothing.
    for (int i = 0; i < 40; ++i)
        key(zoom, Qt::Key_PageUp);
    const QRect small = zoom.frame();
    QVERIFY(small.right() - small.left() <= 19);
    QVERIFY(small.right() - small.left() >= 13);
    const int sent = spy.count();
    key(zoom, Qt::Key_PageUp);
    QCOMPARE(spy.count(), sent);
    QCOMPARE(zoom.frame(), small);
}

void TestZarimZoom::arrowsAtTheEdgeSendNothing()
{
    ZarimZoom zoom;
    draw(zoom, QPoint(0, 0), QPoint(60, 50));
    QCOMPARE(zoom.frame().topLeft(), QPoint(0, 0));
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    key(zoom, Qt::Key_Left);
    key(zoom, Qt::Key_Up);
    QCOMPARE(spy.count(), 0);
    key(zoom, Qt::Key_Right);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(zoom.frame().left(), 1);
}

void TestZarimZoom::escapeSendsZoomOff()
{
    ZarimZoom zoom;
    draw(zoom, QPoint(100, 100), QPoint(170, 10));
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    key(zoom, Qt::Key_Escape);
    QCOMPARE(spy.last(), z(false, 0, 0, 0, 0));
    QCOMPARE(zoom.frame(), QRect(QPoint(0, 0), QPoint(175, 119)));
}

void TestZarimZoom::attachingAnotherTileSwitchesTheFirstOff()
{
    ZarimZoom zoom;
    ZarimCanvas first(nullptr, nullptr, false), second(nullptr, nullptr, false);
    first.setVideoMode(true);
    second.setVideoMode(true);
    zoom.attachCanvas(&first);
    draw(zoom, QPoint(100, 100), QPoint(170, 10));
    QCoreApplication::processEvents();
    QVERIFY(first.dzoomOn());
    QSignalSpy spy(&zoom, &ZarimZoom::setDZoom);
    zoom.attachCanvas(&second);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last(), z(false, 0, 0, 0, 0));
    QCoreApplication::processEvents();
    QVERIFY(!first.dzoomOn());
    QCOMPARE(zoom.canvas(), &second);
    // A tile without a site gives a black thumbnail.
    QCOMPARE(QColor(zoom.thumbnail().pixel(5, 5)), QColor(Qt::black));
    zoom.detachCanvas(true);
    QCOMPARE(zoom.canvas(), nullptr);
}

void TestZarimZoom::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("kind");
    // Rectangle (40, 30) - (120, 90): centre (80, 60).
    QTest::newRow("centre") << QPoint(80, 60) << int(ZOOM_HIT_CENTRE);
    QTest::newRow("centre edge") << QPoint(89, 69) << int(ZOOM_HIT_CENTRE);
    QTest::newRow("just past centre") << QPoint(90, 70) << int(ZOOM_HIT_INSIDE);
    QTest::newRow("top left") << QPoint(44, 26) << int(ZOOM_HIT_TOP_LEFT);
    QTest::newRow("top right") << QPoint(120, 30) << int(ZOOM_HIT_TOP_RIGHT);
    QTest::newRow("bottom left") << QPoint(36, 94) << int(ZOOM_HIT_BOTTOM_LEFT);
    QTest::newRow("bottom right") << QPoint(124, 94) << int(ZOOM_HIT_BOTTOM_RIGHT);
    QTest::newRow("outside") << QPoint(10, 10) << int(ZOOM_HIT_OUTSIDE);
}

void TestZarimZoom::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, kind);
    QCOMPARE(ZarimZoom::hitTest(point, QRect(QPoint(40, 30), QPoint(120, 90))), kind);
    QCOMPARE(ZarimZoom::hitTest(point, QRect(QPoint(0, 0), QPoint(175, 119))), int(ZOOM_HIT_INSIDE));
}

QTEST_MAIN(TestZarimZoom)
#include "tst_zarimzoom.moc"
