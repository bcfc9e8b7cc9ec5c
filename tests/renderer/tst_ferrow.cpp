// The rendering library through its C exports, drawing into offscreen
// windows: lifecycle, surface formats, colour transform, zoom, crosshair
// and grid, the bars with their icons and texts, and the idle picture.

#include "tests/renderer/ferrowfixture.h"

#include "platform/surface/memorywindow.h"

#include <QPainter>
#include <QTest>

using namespace ferrowtest;

using IconMap = QMap<int, QString>;

namespace {
constexpr int kBar = FERROW_BAR_HEIGHT;

// Colours as rgbAt() gives them: red, green, blue without alpha.
constexpr QRgb rgb(int r, int g, int b)
{
    return QRgb((r << 16) | (g << 8) | b);
}
constexpr char kFormats[] = "TESSIV_SURFACE_FORMATS";

// Offers exactly these surface formats while it lives.
struct OfferedFormats
{
    explicit OfferedFormats(const char* formats) { qputenv(kFormats, formats); }
    ~OfferedFormats() { qunsetenv(kFormats); }
};

const QRgb kYellow = rgb(0xFF, 0xFF, 0x00);
const QRgb kGray = rgb(0xDC, 0xDC, 0xDC);
const QRgb kGreen = rgb(0x0F, 0xFF, 0x0F);

bool isBlack(QRgb rgb)
{
    return (rgb & 0xFFFFFF) == 0;
}

// The status icons' source pictures (the library's read-only data is made
// from them), by the names the table below uses, as they look on the black bar.
const QMap<QString, QString> &iconFiles()
{
    static const QMap<QString, QString> files{
        {"rec", "rec"},     {"norec", "norec"}, {"vloss", "vloss"}, {"motion", "motion"}, {"al", "alarm"},
        {"ptz", "ptz"},     {"spk", "audiox_rec"}, {"audio", "aud"}, {"mic", "mic"}};
    return files;
}

QImage iconPicture(const QString &name)
{
    QImage picture(QStringLiteral(TESSIV_SOURCE_DIR "/renderer/core/osdicons/%1.xpm").arg(iconFiles().value(name)));
    QImage onBlack(picture.size(), QImage::Format_RGB32);
    onBlack.fill(Qt::black);
    QPainter painter(&onBlack);
    painter.drawImage(0, 0, picture);
    return onBlack;
}

// Names the icon drawn in the 16 x 16 square at x of the top bar: the
// picture it shows pixel for pixel; empty when the square is black.
QString iconAt(const QImage& image, int x)
{
    bool any = false;
    for (int y = 0; y < 16 && !any; ++y)
        for (int i = 0; i < 16 && !any; ++i)
            any = x + i < image.width() && !isBlack(rgbAt(image, x + i, y));
    if (!any)
        return QString();
    for (auto it = iconFiles().cbegin(); it != iconFiles().cend(); ++it) {
        const QImage picture = iconPicture(it.key());
        bool same = !picture.isNull();
        for (int y = 0; y < 16 && same; ++y)
            for (int i = 0; i < 16 && same; ++i)
                same = x + i >= image.width() || rgbAt(image, x + i, y) == (picture.pixel(i, y) & 0xFFFFFF);
        if (same)
            return it.key();
    }
    return QStringLiteral("?");
}

// Bounding box of the pixels in area that are not black.
QRect inkIn(const QImage& image, const QRect& area)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!isBlack(rgbAt(image, x, y)))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QSet<QRgb> coloursIn(const QImage& image, const QRect& area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!isBlack(rgbAt(image, x, y)))
                colours.insert(rgbAt(image, x, y));
    return colours;
}

// A handle drawing into its own window with the picture at 1:1.
struct Tile
{
    Tile(int width, int height, int index = 0)
        : window(makeWindow(width, height + 2 * kBar)), handle(makeHandle(index)), width(width), height(height)
    {
        result = CreateDraw(handle.get(), windowId(*window), width, height);
    }
    QImage shot() const { return snapshot(handle.get(), width, height + 2 * kBar); }
    QRgb videoPixel(int x, int y) const { return rgbAt(shot(), x, y + kBar); }

    std::unique_ptr<QWindow> window;
    Handle handle;
    int width;
    int height;
    int result = FERROW_DRAW_FAILED;
};

} // namespace

class TestFerrow : public QObject
{
    Q_OBJECT

private slots:
    void nullHandleIsHarmless();
    void handleWithoutSurfaces();
    void createDrawByOfferedFormat_data();
    void createDrawByOfferedFormat();
    void planarLayoutsShowTheSamePicture();
    void resolutionChange();
    void failedResolutionChangeLeavesNoSurfaces();
    void colourTransform_data();
    void colourTransform();
    void zoomRectangle_data();
    void zoomRectangle();
    void zoomOutsideThePictureFails();
    void crosshair();
    void gridWithBottomRightCell();
    void icons_data();
    void icons();
    void iconsStandApart();
    void textColours_data();
    void textColours();
    void longTextsAreCut();
    void idlePictureShowsTileNumber();
    void barsRedrawnOverOlderBars_data();
    void barsRedrawnOverOlderBars();
    void presentDrawsIntoMemoryWindow();
    void presentOnLowWindow();
};

void TestFerrow::nullHandleIsHarmless()
{
    unsigned char frame[64] = {};
    unsigned char out[64] = {};
    ReleaseFerrow(nullptr);
    QCOMPARE(CreateDraw(nullptr, 1, 16, 16), FERROW_DRAW_FAILED);
    QCOMPARE(SetResolution(nullptr, 16, 16), 0);
    QCOMPARE(UpdateBounds(nullptr, 1), 0);
    QCOMPARE(Present(nullptr), 0);
    SetZoom(nullptr, 1, 0, 0, 176, 120);
    SetColorTransform(nullptr, 1, 2, 3, 4);
    QCOMPARE(DrawImage(nullptr, frame, 1, nullptr), 0);
    QCOMPARE(DrawOsd(nullptr, 1, 1, 0, 1, 1, 1, 1, 1, u"t", u"b", u"i", 0), 0);
    QCOMPARE(GetImage(nullptr, 4, 4, out), 0);
}

void TestFerrow::handleWithoutSurfaces()
{
    Handle handle = makeHandle(3);
    QVERIFY(handle);
    const QByteArray frame = uniformI420(16, 16, 100, 128, 128);
    QByteArray out(16 * 16 * 4, 'x');
    QCOMPARE(Present(handle.get()), 0);
    QCOMPARE(UpdateBounds(handle.get(), 0), 1);
    QCOMPARE(UpdateBounds(handle.get(), 1), 0);
    QCOMPARE(DrawImage(handle.get(), bytes(frame), 0, nullptr), 0);
    QCOMPARE(GetImage(handle.get(), 16, 16, out.data()), 0);
    QCOMPARE(out, QByteArray(16 * 16 * 4, 'x'));
    QCOMPARE(DrawOsd(handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"", u"", u"", 0), 0);
    QCOMPARE(CreateDraw(handle.get(), 0, 16, 16), FERROW_DRAW_FAILED);

    // A working handle keeps its surfaces when asked to draw into no window.
    Tile tile(64, 48);
    QCOMPARE(tile.result, FERROW_DRAW_PLANAR);
    QCOMPARE(CreateDraw(tile.handle.get(), 0, 64, 48), FERROW_DRAW_FAILED);
    QCOMPARE(Present(tile.handle.get()), 1);
    // A null frame draws nothing.
    QCOMPARE(DrawImage(tile.handle.get(), nullptr, 0, nullptr), 0);
}

void TestFerrow::createDrawByOfferedFormat_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<int>("expected");
    QTest::newRow("all three") << QByteArray("I420,YV12,YUY2") << FERROW_DRAW_PLANAR;
    QTest::newRow("YV12 without I420") << QByteArray("YV12,YUY2") << FERROW_DRAW_PLANAR;
    QTest::newRow("YUY2 only") << QByteArray("YUY2") << FERROW_DRAW_PACKED;
    QTest::newRow("none") << QByteArray("NV12") << FERROW_DRAW_FAILED;
}

void TestFerrow::createDrawByOfferedFormat()
{
    QFETCH(QByteArray, offered);
    QFETCH(int, expected);
    OfferedFormats formats(offered.constData());
    Tile tile(64, 48);
    QCOMPARE(tile.result, expected);
    if (expected == FERROW_DRAW_FAILED) {
        // Nothing is left to draw with; the window was taken before the
        // surfaces failed, so the bars can still be painted into it.
        QCOMPARE(Present(tile.handle.get()), 0);
        QVERIFY(tile.shot().isNull());
        const QByteArray frame = uniformI420(64, 48, 126, 128, 128);
        QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 0);
        QCOMPARE(UpdateBounds(tile.handle.get(), 1), 0);
        QCOMPARE(DrawOsd(tile.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"t", u"", u"", 0), 1);
        return;
    }
    QCOMPARE(Present(tile.handle.get()), 1);
    // The frame layout follows the result: a uniform grey arrives grey.
    const QByteArray frame = expected == FERROW_DRAW_PACKED ? uniformYuy2(64, 48, 126, 128, 128)
                                                            : uniformI420(64, 48, 126, 128, 128);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 1);
    const QRgb centre = tile.videoPixel(32, 24);
    QVERIFY2(near(centre, rgb(128, 128, 128), 3), qPrintable(QString::number(centre, 16)));
}

void TestFerrow::planarLayoutsShowTheSamePicture()
{
    // U and V land in the right planes whichever planar layout is offered.
    // 72 pixels wide: such frames are copied into the surface, while frames
    // of whole 16-pixel groups (64 wide) are read in place; all must agree.
    const auto frameOf = [](int width) {
        return i420Frame(
            width, 48, [](int x, int) { return 60 + x; }, [](int x, int y) { return x < 32 ? 70 : 200 - y; },
            [](int, int y) { return y < 24 ? 180 : 90; });
    };
    QImage pictures[3];
    const char* offers[3] = {"I420", "YV12", "YV12"};
    const int widths[3] = {72, 72, 64};
    for (int i = 0; i < 3; ++i) {
        OfferedFormats formats(offers[i]);
        Tile tile(widths[i], 48);
        QCOMPARE(tile.result, FERROW_DRAW_PLANAR);
        const QByteArray frame = frameOf(widths[i]);
        QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 1);
        pictures[i] = tile.shot();
    }
    QCOMPARE(pictures[0], pictures[1]);
    QVERIFY(!near(rgbAt(pictures[0], 10, kBar + 10), rgbAt(pictures[0], 50, kBar + 40), 20));
    for (int y = kBar; y < kBar + 48; y += 5)
        for (int x = 0; x < 56; x += 5) // away from the right edge, where filtering sees other neighbours
            QVERIFY(near(rgbAt(pictures[2], x, y), rgbAt(pictures[1], x, y), 1));
}

void TestFerrow::resolutionChange()
{
    Tile tile(64, 48);
    QCOMPARE(tile.result, FERROW_DRAW_PLANAR);
    const QByteArray small = uniformI420(64, 48, 200, 128, 128);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(small), 0, nullptr), 1);
    const QImage before = tile.shot();
    // The same size changes nothing: the picture stays.
    QCOMPARE(SetResolution(tile.handle.get(), 64, 48), 1);
    QCOMPARE(tile.shot(), before);
    // A new size takes frames of that size, stretched over the same area.
    QCOMPARE(SetResolution(tile.handle.get(), 128, 24), 1);
    const QByteArray wide = uniformI420(128, 24, 60, 128, 128);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(wide), 0, nullptr), 1);
    QCOMPARE(Present(tile.handle.get()), 1);
    QVERIFY(near(tile.videoPixel(32, 24), rgb(51, 51, 51), 3));
    ReleaseFerrow(tile.handle.release());
}

void TestFerrow::failedResolutionChangeLeavesNoSurfaces()
{
    Tile tile(64, 48);
    QCOMPARE(tile.result, FERROW_DRAW_PLANAR);
    {
        OfferedFormats formats("NV12");
        QCOMPARE(SetResolution(tile.handle.get(), 32, 32), 0);
    }
    QCOMPARE(Present(tile.handle.get()), 0);
    QCOMPARE(UpdateBounds(tile.handle.get(), 1), 0);
    // The next CreateDraw brings it back.
    QCOMPARE(CreateDraw(tile.handle.get(), windowId(*tile.window), 64, 48), FERROW_DRAW_PLANAR);
    QCOMPARE(Present(tile.handle.get()), 1);
}

void TestFerrow::colourTransform_data()
{
    // brightness, contrast, saturation, hue; the drawn Y U V; the Y U V they become.
    QTest::addColumn<QList<int>>("settings");
    QTest::addColumn<QList<int>>("in");
    QTest::addColumn<QList<int>>("out");
    QTest::newRow("all zero") << QList<int>{0, 0, 0, 0} << QList<int>{100, 90, 160} << QList<int>{100, 90, 160};
    QTest::newRow("saturation doubles") << QList<int>{0, 0, 512, 0} << QList<int>{100, 90, 160}
                                        << QList<int>{100, 52, 192};
    QTest::newRow("saturation clamps") << QList<int>{0, 0, 512, 0} << QList<int>{100, 20, 250}
                                       << QList<int>{100, 0, 255};
    QTest::newRow("hue 180 high") << QList<int>{0, 0, 0, 180} << QList<int>{120, 228, 128}
                                  << QList<int>{120, 28, 128};
    QTest::newRow("hue 180 low") << QList<int>{0, 0, 0, 180} << QList<int>{120, 28, 128}
                                 << QList<int>{120, 227, 128};
    QTest::newRow("contrast -512 at 16") << QList<int>{0, -512, 0, 0} << QList<int>{16, 128, 128}
                                         << QList<int>{16, 128, 128};
    QTest::newRow("contrast -512 flattens") << QList<int>{0, -512, 0, 0} << QList<int>{200, 128, 128}
                                            << QList<int>{16, 128, 128};
    QTest::newRow("contrast 512 clamps") << QList<int>{0, 512, 0, 0} << QList<int>{235, 128, 128}
                                         << QList<int>{255, 128, 128};
    QTest::newRow("contrast 512 doubles") << QList<int>{0, 512, 0, 0} << QList<int>{70, 100, 150}
                                          << QList<int>{124, 100, 150};
    QTest::newRow("brightness") << QList<int>{30, 0, 0, 0} << QList<int>{100, 100, 150}
                                << QList<int>{130, 100, 150};
    QTest::newRow("brightness and hue 90") << QList<int>{-20, 0, 0, 90} << QList<int>{100, 160, 128}
                                           << QList<int>{80, 128, 96};
}

void TestFerrow::colourTransform()
{
    QFETCH(QList<int>, settings);
    QFETCH(QList<int>, in);
    QFETCH(QList<int>, out);
    // The adjusted picture must equal the plain picture of the expected bytes.
    Tile adjusted(32, 32);
    Tile expected(32, 32);
    SetColorTransform(adjusted.handle.get(), settings[0], settings[1], settings[2], settings[3]);
    const QByteArray original = uniformI420(32, 32, in[0], in[1], in[2]);
    const QByteArray result = uniformI420(32, 32, out[0], out[1], out[2]);
    QCOMPARE(DrawImage(adjusted.handle.get(), bytes(original), 0, nullptr), 1);
    QCOMPARE(DrawImage(expected.handle.get(), bytes(result), 0, nullptr), 1);
    QCOMPARE(QString::number(adjusted.videoPixel(16, 16), 16), QString::number(expected.videoPixel(16, 16), 16));

    // The same on packed surfaces, where Y0 U Y1 V groups are adjusted in place.
    OfferedFormats formats("YUY2");
    Tile packed(32, 32);
    Tile packedExpected(32, 32);
    QCOMPARE(packed.result, FERROW_DRAW_PACKED);
    SetColorTransform(packed.handle.get(), settings[0], settings[1], settings[2], settings[3]);
    const QByteArray packedIn = uniformYuy2(32, 32, in[0], in[1], in[2]);
    const QByteArray packedOut = uniformYuy2(32, 32, out[0], out[1], out[2]);
    QCOMPARE(DrawImage(packed.handle.get(), bytes(packedIn), 0, nullptr), 1);
    QCOMPARE(DrawImage(packedExpected.handle.get(), bytes(packedOut), 0, nullptr), 1);
    QCOMPARE(packed.videoPixel(16, 16), packedExpected.videoPixel(16, 16));

    // All four back to zero switches the adjustment off.
    SetColorTransform(adjusted.handle.get(), 0, 0, 0, 0);
    QCOMPARE(DrawImage(adjusted.handle.get(), bytes(original), 0, nullptr), 1);
    QCOMPARE(DrawImage(expected.handle.get(), bytes(original), 0, nullptr), 1);
    QCOMPARE(adjusted.videoPixel(16, 16), expected.videoPixel(16, 16));
}

void TestFerrow::zoomRectangle_data()
{
    QTest::addColumn<QRect>("grid");   // in the 176 x 120 reference grid
    QTest::addColumn<QPoint>("origin"); // zoom rectangle's top-left in video pixels
    QTest::addColumn<int>("scale");     // video pixels per zoomed pixel, inverted
    QTest::addColumn<bool>("packed");
    for (const bool packed : {false, true}) {
        const char* kind = packed ? "YUY2" : "I420";
        QTest::addRow("whole picture, %s", kind) << QRect(0, 0, 176, 120) << QPoint(0, 0) << 1 << packed;
        QTest::addRow("centre half, %s", kind) << QRect(44, 30, 88, 60) << QPoint(176, 120) << 2 << packed;
        // (88, 60) + (176, 120) reaches 1056 x 720, limited to 704 x 480.
        QTest::addRow("beyond the grid, %s", kind) << QRect(88, 60, 176, 120) << QPoint(352, 240) << 2 << packed;
    }
}

void TestFerrow::zoomRectangle()
{
    QFETCH(QRect, grid);
    QFETCH(QPoint, origin);
    QFETCH(int, scale);
    QFETCH(bool, packed);
    const int width = 704;
    const int height = 480;
    constexpr int kBlock = 32;
    const auto luma = [](int x, int y) { return 20 + ((x / kBlock) * 7 + (y / kBlock) * 29) % 200; };
    const QByteArray frame = packed ? greyYuy2(width, height, luma)
                                    : i420Frame(width, height, luma, [](int, int) { return 128; },
                                                [](int, int) { return 128; });
    OfferedFormats formats(packed ? "YUY2" : "I420");
    Tile plain(width, height);
    Tile zoomed(width, height);
    QCOMPARE(zoomed.result, packed ? FERROW_DRAW_PACKED : FERROW_DRAW_PLANAR);
    QCOMPARE(DrawImage(plain.handle.get(), bytes(frame), 0, nullptr), 1);
    SetZoom(zoomed.handle.get(), 1, grid.x(), grid.y(), grid.width(), grid.height());
    QCOMPARE(DrawImage(zoomed.handle.get(), bytes(frame), 0, nullptr), 1);
    const QImage source = plain.shot();
    const QImage result = zoomed.shot();
    // The centre of every source block inside the rectangle lands where the
    // rectangle maps it.
    int checked = 0;
    for (int by = 0; by < height / kBlock; ++by) {
        for (int bx = 0; bx < width / kBlock; ++bx) {
            const QPoint centre(bx * kBlock + kBlock / 2, by * kBlock + kBlock / 2);
            const QPoint mapped = (centre - origin) * scale;
            if (mapped.x() < 0 || mapped.y() < 0 || mapped.x() >= width || mapped.y() >= height)
                continue;
            const QRgb expected = rgbAt(source, centre.x(), centre.y() + kBar);
            const QRgb actual = rgbAt(result, mapped.x(), mapped.y() + kBar);
            QVERIFY2(near(expected, actual, 3), qPrintable(QStringLiteral("block %1,%2: %3 vs %4")
                                                               .arg(bx).arg(by)
                                                               .arg(expected, 0, 16).arg(actual, 0, 16)));
            ++checked;
        }
    }
    QVERIFY(checked > 0);

    // Switched off, the whole picture is drawn again.
    SetZoom(zoomed.handle.get(), 0, grid.x(), grid.y(), grid.width(), grid.height());
    QCOMPARE(DrawImage(zoomed.handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(zoomed.shot(), source);
}

void TestFerrow::zoomOutsideThePictureFails()
{
    Tile tile(352, 240);
    const QByteArray frame = uniformI420(352, 240, 90, 128, 128);
    // Left and top are not limited: a rectangle left of the picture fails.
    SetZoom(tile.handle.get(), 1, -10, 0, 50, 50);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 0);
    // A rectangle that no longer fits after a size change fails until the next SetZoom.
    SetZoom(tile.handle.get(), 1, 88, 60, 88, 60);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(SetResolution(tile.handle.get(), 176, 120), 1);
    const QByteArray small = uniformI420(176, 120, 90, 128, 128);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(small), 0, nullptr), 0);
    SetZoom(tile.handle.get(), 1, 88, 60, 88, 60);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(small), 0, nullptr), 1);
}

void TestFerrow::crosshair()
{
    // 352 x 240 in a 352 x 272 window: arms of 25 and 240 / 272 * 25 = 22 pixels.
    Tile tile(352, 240);
    const QByteArray frame = uniformI420(352, 240, 16, 128, 128);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 1, nullptr), 1);
    const QImage shot = tile.shot();
    const auto video = [&](int x, int y) { return rgbAt(shot, x, y + kBar); };
    const int cx = 176;
    const int cy = 120;
    QCOMPARE(video(cx - 25, cy), kYellow);
    QCOMPARE(video(cx + 24, cy), kYellow);
    QCOMPARE(video(cx + 25, cy), rgb(0, 0, 0));
    QCOMPARE(video(cx - 26, cy), rgb(0, 0, 0));
    QCOMPARE(video(cx + 10, cy - 1), kYellow);
    QCOMPARE(video(cx + 10, cy + 1), kYellow);
    QCOMPARE(video(cx + 10, cy + 2), rgb(0, 0, 0));
    QCOMPARE(video(cx, cy - 22), kYellow);
    QCOMPARE(video(cx, cy + 21), kYellow);
    QCOMPARE(video(cx, cy + 22), rgb(0, 0, 0));
    QCOMPARE(video(cx, cy - 23), rgb(0, 0, 0));
    // Without the crosshair the next frame is clean.
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(tile.videoPixel(cx - 25, cy), rgb(0, 0, 0));
}

void TestFerrow::gridWithBottomRightCell()
{
    Tile tile(352, 240);
    const QByteArray frame = uniformI420(352, 240, 16, 128, 128);
    unsigned char columns[FERROW_GRID_COLUMNS][FERROW_GRID_ROWS] = {};
    columns[7][5] = 1;
    const unsigned char* grid[FERROW_GRID_COLUMNS];
    for (int i = 0; i < FERROW_GRID_COLUMNS; ++i)
        grid[i] = columns[i];
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, grid), 1);
    const QImage shot = tile.shot();
    const auto video = [&](int x, int y) { return rgbAt(shot, x, y + kBar); };
    // Cells of 44 x 40: grey lines at every cell edge and at the last row and column.
    QCOMPARE(video(44, 10), kGray);
    QCOMPARE(video(264, 100), kGray);
    QCOMPARE(video(10, 40), kGray);
    QCOMPARE(video(351, 10), kGray);
    QCOMPARE(video(10, 239), kGray);
    QCOMPARE(video(22, 20), rgb(0, 0, 0));
    // The marked cell is outlined from (308, 200) to (352, 240) with a 4-pixel pen.
    QCOMPARE(video(330, 200), kGreen);
    QCOMPARE(video(308, 220), kGreen);
    QCOMPARE(video(350, 220), kGreen);
    QCOMPARE(video(330, 239), kGreen);
    QCOMPARE(video(330, 220), rgb(0, 0, 0));
    QCOMPARE(video(286, 180), rgb(0, 0, 0));
}

void TestFerrow::icons_data()
{
    // width, recordState, videoState, playMode, sensor, ptz, audio, mic, audioRecord; icons by x.
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("state");
    QTest::addColumn<IconMap>("expected");
    using Icons = IconMap;
    QTest::newRow("live, every icon") << 352 << QList<int>{1, 1, 0, 1, 1, 1, 1, 1}
                                      << Icons{{256, "rec"}, {272, "motion"}, {288, "al"},
                                               {304, "ptz"}, {320, "mic"}, {336, "spk"}};
    QTest::newRow("live, record off only") << 352 << QList<int>{-5, 0, 0, 0, 0, 0, 0, 0}
                                           << Icons{{256, "norec"}};
    QTest::newRow("live, video loss") << 352 << QList<int>{0, -1, 0, 0, 0, 0, 0, 0} << Icons{{272, "vloss"}};
    QTest::newRow("playback, audio") << 352 << QList<int>{0, 0, 1, 0, 0, 1, 0, 1}
                                     << Icons{{272, "audio"}, {334, "spk"}};
    QTest::newRow("playback ignores live icons") << 352 << QList<int>{1, 0, 1, 0, 1, 0, 1, 0} << Icons{};
    // Only the low byte of a boolean counts.
    QTest::newRow("low byte") << 352 << QList<int>{0, 0, 0, 0x100, 0x101, 0, 0, 0} << Icons{{272, "ptz"}};
    QTest::newRow("narrow window") << 80 << QList<int>{1, 1, 0, 1, 1, 1, 1, 1}
                                   << Icons{{0, "rec"}, {16, "motion"}, {32, "al"}, {48, "ptz"}, {64, "spk"}};
}

void TestFerrow::icons()
{
    QFETCH(int, width);
    QFETCH(QList<int>, state);
    QFETCH(IconMap, expected);
    Tile tile(width, 48);
    QCOMPARE(DrawOsd(tile.handle.get(), state[0], state[1], state[2], state[3], state[4], state[5], state[6],
                     state[7], u"", u"", u"", 0),
             1);
    const QImage shot = tile.shot();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(iconAt(shot, it.key()), it.value());
    // Every other square of the icon area stays black.
    const int x0 = qMax(0, width - FERROW_ICON_AREA_WIDTH);
    for (int x = x0; x + 16 <= width; x += 16) {
        const bool covered = std::any_of(expected.keyBegin(), expected.keyEnd(),
                                         [x](int key) { return qAbs(key - x) < 16; });
        if (!covered)
            QCOMPARE(iconAt(shot, x), QString());
    }
    // Whatever the icons, the bottom bar is black when no text is given.
    QVERIFY(inkIn(shot, QRect(0, shot.height() - kBar, width, kBar)).isNull());
}

void TestFerrow::iconsStandApart()
{
    // Every picture keeps a clear border, so neighbours in the bar never touch.
    for (const QString &name : iconFiles().keys()) {
        const QImage picture = iconPicture(name);
        QCOMPARE(picture.size(), QSize(16, 16));
        for (int k = 0; k < 16; ++k) {
            QVERIFY2(isBlack(picture.pixel(k, 0)) && isBlack(picture.pixel(k, 15)), qPrintable(name));
            QVERIFY2(isBlack(picture.pixel(0, k)) && isBlack(picture.pixel(15, k)), qPrintable(name));
        }
    }
    // The recording sign and the PTZ mark side by side, as live view puts them.
    Tile tile(352, 48);
    QCOMPARE(DrawOsd(tile.handle.get(), 1, 0, 0, 0, 1, 0, 0, 0, u"", u"", u"", 0), 1);
    const QImage shot = tile.shot();
    QCOMPARE(iconAt(shot, 256), QStringLiteral("rec"));
    QCOMPARE(iconAt(shot, 272), QStringLiteral("ptz"));
    for (int y = 0; y < kBar; ++y) {
        QVERIFY(isBlack(rgbAt(shot, 256 + 15, y)));
        QVERIFY(isBlack(rgbAt(shot, 272, y)));
    }
}

void TestFerrow::textColours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("white") << KY_OSD_COLOR_WHITE << rgb(0xFF, 0xFF, 0xFF);
    QTest::newRow("yellow") << KY_OSD_COLOR_YELLOW << rgb(0xFF, 0xFF, 0x00);
    QTest::newRow("red") << KY_OSD_COLOR_RED << rgb(0xFF, 0x00, 0x00);
    QTest::newRow("green") << KY_OSD_COLOR_GREEN << rgb(0x00, 0xFF, 0x00);
    QTest::newRow("blue") << KY_OSD_COLOR_BLUE << rgb(0x00, 0x00, 0xFF);
    QTest::newRow("black") << KY_OSD_COLOR_BLACK << rgb(0, 0, 0);
    QTest::newRow("out of range is white") << 9 << rgb(0xFF, 0xFF, 0xFF);
}

void TestFerrow::textColours()
{
    QFETCH(int, index);
    QFETCH(QRgb, colour);
    Tile tile(352, 48);
    QCOMPARE(DrawOsd(tile.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"Camera 1", u"12:00:00", u"info", index), 1);
    const QImage shot = tile.shot();
    const int h = shot.height();
    const QSet<QRgb> expected = colour == 0 ? QSet<QRgb>{} : QSet<QRgb>{colour};
    QCOMPARE(coloursIn(shot, QRect(0, 0, 352 - FERROW_ICON_AREA_WIDTH, kBar)), expected);
    QCOMPARE(coloursIn(shot, QRect(0, h - kBar, 352, kBar)), expected);
    if (colour == 0)
        return;
    // Title from x = 2, the time at the bottom left, the info right-aligned.
    const QRect title = inkIn(shot, QRect(0, 0, 352 - FERROW_ICON_AREA_WIDTH, kBar));
    QVERIFY(title.left() >= 2 && title.left() < 6);
    const QRect bottomLeft = inkIn(shot, QRect(0, h - kBar, 176, kBar));
    QVERIFY(bottomLeft.left() >= 2 && bottomLeft.left() < 6);
    const QRect info = inkIn(shot, QRect(176, h - kBar, 176, kBar));
    QVERIFY(info.right() > 352 - 6);
}

void TestFerrow::longTextsAreCut()
{
    const int width = 200;
    Tile tile(width, 48);
    const QString longText(120, QLatin1Char('W'));
    const std::u16string text = longText.toStdU16String();
    QCOMPARE(DrawOsd(tile.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, text.c_str(), u"00:00", text.c_str(), 0), 1);
    QImage shot = tile.shot();
    const int h = shot.height();
    // The title stops before the icon area; the info ends at the right edge.
    const QRect title = inkIn(shot, QRect(0, 0, width, kBar));
    QVERIFY(title.right() < width - FERROW_ICON_AREA_WIDTH);
    QVERIFY(title.right() > width - FERROW_ICON_AREA_WIDTH - 20);
    const QRect bottom = inkIn(shot, QRect(0, h - kBar, width, kBar));
    QVERIFY(bottom.left() < 6 && bottom.right() > width - 6);

    // With no bottom-left text the info may use the whole bar.
    QCOMPARE(DrawOsd(tile.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, text.c_str(), 0), 1);
    shot = tile.shot();
    const QRect info = inkIn(shot, QRect(0, h - kBar, width, kBar));
    QVERIFY(info.left() < 12);
    QVERIFY(inkIn(shot, QRect(0, 0, width, kBar)).isNull());
}

void TestFerrow::idlePictureShowsTileNumber()
{
    // Tile index 9 shows "10" in white on black bars over a black picture,
    // exactly as the bars drawn with that title.
    Tile idle(176, 120, 9);
    Tile titled(176, 120, 0);
    const QByteArray frame = uniformI420(176, 120, 180, 100, 150);
    QCOMPARE(DrawImage(idle.handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(UpdateBounds(idle.handle.get(), 1), 1);
    QCOMPARE(DrawOsd(titled.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"10", u"", u"", KY_OSD_COLOR_WHITE), 1);
    const QImage shot = idle.shot();
    QCOMPARE(shot, titled.shot());
    QCOMPARE(coloursIn(shot, QRect(0, 0, 176, kBar)), QSet<QRgb>{rgb(0xFF, 0xFF, 0xFF)});
    QVERIFY(inkIn(shot, QRect(0, kBar, 176, 120)).isNull());
    DrawOsd(titled.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"1", u"", u"", KY_OSD_COLOR_WHITE);
    QVERIFY(titled.shot() != shot);
}

void TestFerrow::barsRedrawnOverOlderBars_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("wide") << 352 << 48;
    QTest::newRow("narrower than the icon area") << 80 << 48;
    QTest::newRow("one row of video") << 120 << 1;
}

void TestFerrow::barsRedrawnOverOlderBars()
{
    // Bars drawn again at the same size over every icon and long texts show
    // exactly what bars drawn once show, in the snapshot and in the window.
    QFETCH(int, width);
    QFETCH(int, height);
    Tile busy(width, height);
    Tile plain(width, height);
    const QString longText = QStringLiteral("Loading dock north entrance camera").repeated(3);
    const auto text = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    QCOMPARE(DrawOsd(busy.handle.get(), 1, 1, 0, 1, 1, 1, 1, 1, text(longText), text(longText), text(longText),
                     KY_OSD_COLOR_YELLOW),
             1);
    QCOMPARE(DrawOsd(busy.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"7", u"", u"", KY_OSD_COLOR_WHITE), 1);
    QCOMPARE(DrawOsd(plain.handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"7", u"", u"", KY_OSD_COLOR_WHITE), 1);
    QCOMPARE(busy.shot(), plain.shot());
    const auto shown = [](const Tile& tile) {
        return tile.window->property(surface::MemoryWindow::kPictureProperty).value<QImage>();
    };
    QVERIFY(!shown(plain).isNull());
    QCOMPARE(shown(busy), shown(plain));
}

void TestFerrow::presentDrawsIntoMemoryWindow()
{
    Tile tile(64, 48, 4);
    const QByteArray frame = uniformI420(64, 48, 126, 128, 128);
    QCOMPARE(DrawImage(tile.handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(DrawOsd(tile.handle.get(), 1, 0, 0, 0, 0, 0, 0, 0, u"Gate", u"", u"", 0), 1);
    QCOMPARE(Present(tile.handle.get()), 1);
    const QImage window = tile.window->property(surface::MemoryWindow::kPictureProperty).value<QImage>();
    QCOMPARE(window.size(), QSize(64, 48 + 2 * kBar));
    QVERIFY(near(rgbAt(window, 32, kBar + 24), rgb(128, 128, 128), 3));
    // What is in the window is what the snapshot composes at that size.
    QCOMPARE(window.convertToFormat(QImage::Format_RGB32), tile.shot());
}

void TestFerrow::presentOnLowWindow()
{
    // A client area lower than the two bars leaves an empty video area.
    auto window = makeWindow(100, 20);
    Handle handle = makeHandle();
    QCOMPARE(CreateDraw(handle.get(), windowId(*window), 64, 48), FERROW_DRAW_PLANAR);
    const QByteArray frame = uniformI420(64, 48, 126, 128, 128);
    QCOMPARE(DrawImage(handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(Present(handle.get()), 1);
    QCOMPARE(UpdateBounds(handle.get(), 0), 1);
    QCOMPARE(Present(handle.get()), 1);
    QVERIFY(!snapshot(handle.get(), 100, 20).isNull());
}

QTEST_MAIN(TestFerrow)
#include "tst_ferrow.moc"
