// A real X11 window (under its own Xvfb) receives a presented I420 picture:
// read back with xcb get-image, its regions match the frame's pattern and
// the library's own snapshot, through MIT-SHM and through plain put-image.

#include "tests/renderer/ferrowfixture.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace ferrowtest;

namespace {
constexpr int kBar = FERROW_BAR_HEIGHT;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The window's client area as the X server holds it.
QImage readWindow(uint32_t window, int width, int height)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return QImage();
    }
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height),
                      ~0u),
        nullptr);
    QImage image;
    if (reply && xcb_get_image_data_length(reply) >= width * height * 4)
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
    std::free(reply);
    xcb_disconnect(connection);
    return image;
}

// Four quadrants: red, green, blue and white (BT.601 limited range).
QByteArray quadrants()
{
    const auto pick = [](int x, int y, int tl, int tr, int bl, int br) {
        return y < kHeight / 2 ? (x < kWidth / 2 ? tl : tr) : (x < kWidth / 2 ? bl : br);
    };
    return i420Frame(
        kWidth, kHeight, [&](int x, int y) { return pick(x, y, 81, 145, 41, 235); },
        [&](int x, int y) { return pick(x, y, 90, 54, 240, 128); },
        [&](int x, int y) { return pick(x, y, 240, 34, 110, 128); });
}
} // namespace

class TestFerrowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void presentedFrameReachesWindow_data();
    void presentedFrameReachesWindow();
};

void TestFerrowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestFerrowX11::presentedFrameReachesWindow_data()
{
    QTest::addColumn<bool>("sharedMemory");
    QTest::newRow("MIT-SHM") << true;
    QTest::newRow("put-image") << false;
}

void TestFerrowX11::presentedFrameReachesWindow()
{
    QFETCH(bool, sharedMemory);
    if (sharedMemory)
        qunsetenv("TESSIV_SURFACE_NO_SHM");
    else
        qputenv("TESSIV_SURFACE_NO_SHM", "1");

    QWindow window;
    window.resize(kWidth, kHeight + 2 * kBar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Handle handle = makeHandle(2);
    QCOMPARE(CreateDraw(handle.get(), windowId(window), kWidth, kHeight), FERROW_DRAW_PLANAR);
    const QByteArray frame = quadrants();
    QCOMPARE(DrawImage(handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(DrawOsd(handle.get(), 1, 1, 0, 1, 1, 0, 1, 1, u"Camera 3", u"12:34:56", u"info", KY_OSD_COLOR_YELLOW),
             1);
    QCOMPARE(Present(handle.get()), 1);

    // The snapshot reads the back surface, which first waits until the server
    // has taken the presented picture: only then is the window read back.
    const QImage expected = snapshot(handle.get(), kWidth, kHeight + 2 * kBar);
    QVERIFY(!expected.isNull());
    const QImage shown = readWindow(uint32_t(window.winId()), kWidth, kHeight + 2 * kBar);
    QVERIFY(!shown.isNull());

    // Each quadrant's inner part carries its colour.
    struct Region
    {
        QRect area;
        QRgb colour;
    };
    const Region regions[] = {
        {QRect(20, kBar + 20, 120, 80), qRgb(255, 0, 0)},
        {QRect(180, kBar + 20, 120, 80), qRgb(0, 255, 0)},
        {QRect(20, kBar + 140, 120, 80), qRgb(0, 0, 255)},
        {QRect(180, kBar + 140, 120, 80), qRgb(255, 255, 255)},
    };
    for (const Region& region : regions) {
        for (int y = region.area.top(); y <= region.area.bottom(); y += 7) {
            for (int x = region.area.left(); x <= region.area.right(); x += 7) {
                QVERIFY2(near(rgbAt(shown, x, y), region.colour, 12),
                         qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(rgbAt(shown, x, y), 0, 16)));
                QCOMPARE(rgbAt(shown, x, y), rgbAt(expected, x, y));
            }
        }
    }
    // The bars arrive as drawn: the whole window equals the snapshot.
    QCOMPARE(shown, expected);
    handle.reset();
    window.close();
}

QTEST_MAIN(TestFerrowX11)
#include "tst_ferrowx11.moc"
