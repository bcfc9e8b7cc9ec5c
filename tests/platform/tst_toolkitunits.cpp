// Places read from the X server in the toolkit's units: the conversion by a
// screen's ratio and origin, and a shown window's place as the X server has
// it, on a screen the toolkit scales to 200 % (the test runs with
// QT_SCALE_FACTOR=2), equal to the toolkit's own.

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

QTEST_MAIN(TestToolkitUnits)
#include "tst_toolkitunits.moc"
