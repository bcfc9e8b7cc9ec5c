// Places read from the X server in the toolkit's units: the conversion by a
// screen's ratio and origin, and a shown window's place as the X server has
// it, on a screen the toolkit scales to 200 % (the test runs with
// QT_SCALE_FACTOR=2), equal to the toolkit's own. A window put against the
// lower right corner of an area by a frame known in the X server's pixels
// lies whole in it there, as near the corner as the toolkit's rounding lets
// it.

#include "platform/toolkitunits.h"
#include "platform/x11windowplace.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>

class TestToolkitUnits : public QObject
{
    Q_OBJECT

private slots:
    void fromNative_data();
    void fromNative();
    void shownWindowPlace();
    void lowerRightCorner_data();
    void lowerRightCorner();
};

void TestToolkitUnits::fromNative_data()
{
    QTest::addColumn<QRect>("native");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QRect>("units");
    QTest::newRow("100 %") << QRect(2, 20, 809, 544) << 1.0 << QPoint() << QRect(2, 20, 809, 544);
    QTest::newRow("200 %") << QRect(940, 512, 1618, 1088) << 2.0 << QPoint() << QRect(470, 256, 809, 544);
    // Rounded per coordinate, as the toolkit rounds a window's geometry.
    QTest::newRow("150 %") << QRect(301, 452, 1213, 816) << 1.5 << QPoint() << QRect(201, 301, 809, 544);
    // A second screen: counted from its origin, which both units share.
    QTest::newRow("200 % right of a screen") << QRect(2020, 40, 200, 100) << 2.0 << QPoint(1920, 0)
                                             << QRect(1970, 20, 100, 50);
    QTest::newRow("200 % left of the origin")
        << QRect(-40, -20, 200, 100) << 2.0 << QPoint() << QRect(-20, -10, 100, 50);
    QTest::newRow("no ratio") << QRect(4, 4, 10, 10) << 0.0 << QPoint() << QRect(4, 4, 10, 10);
}

void TestToolkitUnits::fromNative()
{
    QFETCH(QRect, native);
    QFETCH(qreal, ratio);
    QFETCH(QPoint, origin);
    QFETCH(QRect, units);
    QCOMPARE(ToolkitUnits::fromNative(native, ratio, origin), units);
}

// A top-level window shown where the program put it (no window manager on
// the test's X server): its place read from the X server is the one the
// toolkit has, not the server's pixels.
void TestToolkitUnits::shownWindowPlace()
{
    QRasterWindow window;
    QVERIFY(!x11WindowPlace(&window));
    window.setGeometry(QRect(120, 80, 301, 203));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatio(), 2.0);
    const std::optional<QRect> place = x11WindowPlace(&window);
    QVERIFY(place);
    QCOMPARE(*place, window.geometry());
    QCOMPARE(*place, QRect(120, 80, 301, 203));
}

void TestToolkitUnits::lowerRightCorner_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("origin");
    // Empty: the frame does not fit the area.
    QTest::addColumn<QPoint>("corner");
    const QMargins frame(1, 21, 1, 4);
    const QRect area(0, 0, 1280, 800);
    QTest::newRow("100 %") << QSize(809, 544) << frame << area << 1.0 << QPoint() << QPoint(470, 252);
    // A frame a pixel wide ends a pixel short of the corner: half a unit is
    // no place.
    QTest::newRow("200 %") << QSize(809, 544) << frame << area << 2.0 << QPoint() << QPoint(470, 254);
    // The frame's right side, 2 pixels, is a unit rounded: by that the frame
    // would pass the corner by a pixel.
    QTest::newRow("150 %") << QSize(809, 544) << QMargins(1, 21, 2, 5) << area << 1.5 << QPoint() << QPoint(469, 252);
    QTest::newRow("150 %, a panel below") << QSize(809, 544) << frame << QRect(0, 0, 1366, 748) << 1.5 << QPoint()
                                          << QPoint(556, 201);
    QTest::newRow("200 % on a second screen")
        << QSize(400, 300) << frame << QRect(1920, 0, 640, 400) << 2.0 << QPoint(1920, 0) << QPoint(2159, 98);
    QTest::newRow("wider than the area") << QSize(1279, 544) << frame << area << 1.0 << QPoint() << QPoint();
    QTest::newRow("as high as the area at 200 %") << QSize(809, 800) << frame << area << 2.0 << QPoint() << QPoint();
}

void TestToolkitUnits::lowerRightCorner()
{
    QFETCH(QSize, size);
    QFETCH(QMargins, frame);
    QFETCH(QRect, area);
    QFETCH(qreal, ratio);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, corner);
    const std::optional<QPoint> found = ToolkitUnits::lowerRightCorner(size, frame, area, ratio, origin);
    if (corner.isNull()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(*found, corner);
    // As the X server will have it: whole in the area, and no further
    // right or down would be.
    const QRect nativeArea = ToolkitUnits::toNative(area, ratio, origin);
    const auto nativeFrame = [&](const QPoint &at) {
        return ToolkitUnits::toNative(QRect(at, size), ratio, origin).marginsAdded(frame);
    };
    QVERIFY(nativeArea.contains(nativeFrame(*found)));
    QVERIFY(!nativeArea.contains(nativeFrame(*found + QPoint(1, 0))));
    QVERIFY(!nativeArea.contains(nativeFrame(*found + QPoint(0, 1))));
}

QTEST_MAIN(TestToolkitUnits)
#include "tst_toolkitunits.moc"
