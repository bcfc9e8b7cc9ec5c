// The bars the library draws on screens the toolkit scales: three screens of
// the offscreen platform at 100 %, 150 % and 200 % (QT_SCREEN_SCALE_FACTORS,
// as KDE Plasma sets it), a tile's window on each. The bars, their text and
// icons are drawn in the window's device pixels at its ratio, read back from
// what the window shows: at 200 % the title is twice as high as at 100 %.

#include "tests/renderer/ferrowfixture.h"

#include "platform/surface/memorywindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace ferrowtest;

namespace {

constexpr int kVideoWidth = 176;
constexpr int kVideoHeight = 120;
// The window's size in the toolkit's units: the picture between two bars.
const QSize kWindowUnits(kVideoWidth, kVideoHeight + 2 * FERROW_BAR_HEIGHT);
// The picture's grey, and how far a converted pixel may lie from it.
constexpr int kGrey = 126;
constexpr int kGreyTolerance = 3;
// A glyph's height at a scale is the unscaled one times the ratio, give or
// take the font's own rounding at that pixel size.
constexpr int kGlyphRounding = 1;

// What a tile's window shows, measured.
struct Shown
{
    QImage picture;
    // Rows of the top and bottom bar, down to where the grey picture starts.
    int topBar = 0;
    int bottomBar = 0;
    // Where the title's and the record icon's pixels lie in the top bar.
    QRect title;
    QRect icon;
    // The snapshot of the window's size, for comparison with what it shows.
    QImage snapshot;
};

QRect inkIn(const QImage &image, const QRect &area)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) != 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

bool isGrey(const QImage &image, int x, int y)
{
    return near(rgbAt(image, x, y), qRgb(kGrey, kGrey, kGrey) & 0xFFFFFF, kGreyTolerance);
}

// The rows from `from` in direction `step` until the picture's grey, along
// the middle column.
int rowsToGrey(const QImage &image, int from, int step)
{
    int rows = 0;
    for (int y = from; image.valid(image.width() / 2, y) && !isGrey(image, image.width() / 2, y); y += step)
        ++rows;
    return rows;
}

// A tile of the toolkit's kWindowUnits on `screen`, a grey picture with the
// title "88" and the record icon, shown and measured.
Shown showOn(QScreen *screen)
{
    QWindow window;
    window.setScreen(screen);
    window.setGeometry(QRect(screen->geometry().topLeft() + QPoint(10, 10), kWindowUnits));
    window.create();
    Handle handle = makeHandle();
    Shown shown;
    if (window.screen() != screen ||
        CreateDraw(handle.get(), windowId(window), kVideoWidth, kVideoHeight) != FERROW_DRAW_PLANAR)
        return shown;
    const QByteArray frame = uniformI420(kVideoWidth, kVideoHeight, kGrey, 128, 128);
    if (!DrawImage(handle.get(), bytes(frame), 0, nullptr) ||
        !DrawOsd(handle.get(), OSD_RECORD_ON, 0, 0, 0, 0, 0, 0, 0, u"88", u"", u"", KY_OSD_COLOR_WHITE) ||
        !Present(handle.get()))
        return shown;
    shown.picture =
        window.property(surface::MemoryWindow::kPictureProperty).value<QImage>().convertToFormat(QImage::Format_RGB32);
    const QImage &picture = shown.picture;
    if (picture.isNull())
        return shown;
    shown.topBar = rowsToGrey(picture, 0, 1);
    shown.bottomBar = rowsToGrey(picture, picture.height() - 1, -1);
    // The title at the left of the top bar, the record icon at the left of
    // the icon area.
    const int iconArea = picture.width() - qRound(FERROW_ICON_AREA_WIDTH * window.devicePixelRatio());
    shown.title = inkIn(picture, QRect(0, 0, iconArea, shown.topBar));
    shown.icon = inkIn(picture, QRect(iconArea, 0, picture.width() - iconArea, shown.topBar));
    shown.snapshot = snapshot(handle.get(), picture.width(), picture.height());
    return shown;
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class TestFerrowScale : public QObject
{
    Q_OBJECT

private slots:
    void barsFollowTheScreenScale_data();
    void barsFollowTheScreenScale();
};

void TestFerrowScale::barsFollowTheScreenScale_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("150 %") << QStringLiteral("onehalf") << 1.5;
    QTest::newRow("200 %") << QStringLiteral("two") << 2.0;
}

// Against the same tile at 100 %: the window shows ratio times the pixels,
// the bars are ratio times as high (16 pixels at 100 %), the title ratio
// times as high and the icon ratio times as large; the snapshot of the
// window's size is what the window shows.
void TestFerrowScale::barsFollowTheScreenScale()
{
    QFETCH(QString, screen);
    QFETCH(qreal, ratio);
    QScreen *plain = screenNamed(QStringLiteral("one"));
    QScreen *scaled = screenNamed(screen);
    QVERIFY2(plain && scaled, "the offscreen platform did not make the configured screens");
    QCOMPARE(scaled->devicePixelRatio(), ratio);

    const Shown base = showOn(plain);
    QCOMPARE(base.picture.size(), kWindowUnits);
    QCOMPARE(base.topBar, FERROW_BAR_HEIGHT);
    QCOMPARE(base.bottomBar, FERROW_BAR_HEIGHT);
    QVERIFY(!base.title.isNull() && !base.icon.isNull());

    const Shown shown = showOn(scaled);
    QCOMPARE(shown.picture.size(), kWindowUnits * ratio);
    const int bar = qRound(FERROW_BAR_HEIGHT * ratio);
    QCOMPARE(shown.topBar, bar);
    QCOMPARE(shown.bottomBar, bar);
    const auto scaledLike = [ratio](int value, int unscaled) {
        return qAbs(value - unscaled * ratio) <= kGlyphRounding;
    };
    // The glyphs' advances are hinted at each pixel size: their height
    // tells the text's size.
    QVERIFY2(scaledLike(shown.title.height(), base.title.height()),
             qPrintable(QStringLiteral("title %1 pixels high at %2, %3 at 100 %")
                            .arg(shown.title.height())
                            .arg(ratio)
                            .arg(base.title.height())));
    QVERIFY2(scaledLike(shown.icon.height(), base.icon.height()) && scaledLike(shown.icon.width(), base.icon.width()),
             qPrintable(QStringLiteral("record icon %1x%2 at %3, %4x%5 at 100 %")
                            .arg(shown.icon.width())
                            .arg(shown.icon.height())
                            .arg(ratio)
                            .arg(base.icon.width())
                            .arg(base.icon.height())));
    QCOMPARE(shown.snapshot, shown.picture);
}

// The three screens and their scales, told to the toolkit before it starts.
QTEST_MAIN_WRAPPER(TestFerrowScale,
                   qputenv("QT_QPA_PLATFORM",
                           "offscreen:configfile=" TESSIV_SOURCE_DIR "/tests/renderer/scaledscreens.json");
                   qputenv("QT_SCREEN_SCALE_FACTORS", "one=1;onehalf=1.5;two=2"); QTEST_MAIN_SETUP())
#include "tst_ferrowscale.moc"
