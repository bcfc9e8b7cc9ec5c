// The map's widgets: the item (size, placing, state pictures, turning and
// mirroring, label sides and display options), the canvas (picture fitting,
// items and labels, clicks, links, drags, refreshes, hostile positions), the
// link icon's poll, and the live states set from unit events.
#include "mapfixture.h"

#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapdrawing.h"
#include "common/maps/kymapfile.h"
#include "common/maps/kymapitem.h"
#include "common/maps/kymapmanager.h"
#include "common/maps/kymapstates.h"
#include "common/maps/kymovetabitem.h"
#include "common/unit/zarimevents.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>

namespace {

const QString kMapA = QStringLiteral("{a0000000-0000-4000-8000-000000000001}");
const QString kMapB = QStringLiteral("{a0000000-0000-4000-8000-000000000002}");
// Positions on a map are thousandths of its picture. On this page one step is 0.8 pixels across
// and 0.6 down, so a record at 500, 500 lies at 400, 300.
const QSize kPage(800, 600);

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    // The widget's events pass through this object first. Qt takes the filter off by itself when
    // the counter is destroyed, so a counter on the stack may go before its widget.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget. True would swallow it, and the widget would no
        // longer paint.
        return false;
    }
};

// One map shown as the main window shows it: a page of the tab widget with
// a canvas in it, over the maps of `content`.
struct CanvasWorld
{
    QTemporaryDir dir;
    QTabWidget tabs;
    KYMapManager manager{false};
    // The tab widget owns the pages and each page owns its canvas, as Qt children. These two lists
    // only point at them.
    QList<QWidget *> pages;
    QList<KYMapCanvas *> canvases;

    // The result is false when the file cannot be written or read or the window does not appear,
    // so callers wrap the call in QVERIFY. The list of sites is not copied and has to live as long
    // as the canvases may look something up in it.
    bool build(const QList<MapSpec> &maps, const QList<siteInfo *> *sites)
    {
        const QString path = dir.filePath(QStringLiteral("orvamap.xml"));
        if (!testfiles::writeAll(path, mapFileXml(maps)))
            return false;
        manager.setFilePaths(path, QString());
        if (!manager.loadMapFile())
            return false;
        // The sites must be known before the canvases load, because an item whose site is not
        // found gets no widget.
        manager.siteList = sites;
        // The 40 extra pixels leave room for the tab bar above the page.
        tabs.resize(kPage + QSize(0, 40));
        for (int i = 0; i < manager.mapCount(); ++i) {
            auto *page = new QWidget;
            tabs.addTab(page, manager.mapNameAt(i));
            auto *canvas = new KYMapCanvas(page);
            // The three members are set before loadMap is called, which needs the record, the
            // manager's folder and the sites.
            canvas->mapInfo = manager.mapAt(i);
            canvas->mapManager = &manager;
            canvas->tabWidget = &tabs;
            pages << page;
            canvases << canvas;
        }
        tabs.show();
        for (int i = 0; i < canvases.size(); ++i) {
            // The size is set after the tab widget is shown, since showing lays out the pages
            // anew. It also comes before loadMap, which takes the page's size for the white ground
            // of a map without a picture.
            pages[i]->resize(kPage);
            canvases[i]->loadMap();
            canvases[i]->resize(kPage);
            canvases[i]->show();
        }
        return QTest::qWaitForWindowExposed(&tabs);
    }
};

// A double click as a mouse gives it: press, release, the double click in
// place of the second press, release.
void doubleClick(QWidget *widget, const QPoint &at = QPoint(5, 5))
{
    // Qt sends the second press of a double click as an event of its own, so a widget sees one
    // ordinary press before it. The tests on the order of signals depend on this sequence.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

QImage rendered(QWidget *widget)
{
    // The fixed format without premultiplied alpha makes colours comparable with those of pictures
    // loaded from a file.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The mean hue of a picture's opaque, coloured pixels: its state colour.
int stateHue(const QString &path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    int sum = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Half-transparent edge pixels and those close to grey, black or white have no
            // dependable hue and are left out of the mean.
            if (c.alpha() == 255 && c.hsvSaturation() > 100) {
                sum += c.hsvHue();
                ++n;
            }
        }
    // Hues run from 0 to 359, so -1 cannot be mistaken for one. It means that the picture could
    // not be loaded or has no coloured pixel.
    return n ? sum / n : -1;
}

// Whether the widget shows the picture at its top left: every opaque pixel of
// the picture is there (its clear ground shows the map behind).
bool showsPicture(const QImage &shown, const QString &path)
{
    const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            // The mask drops the alpha byte, so only red, green and blue are compared. The shown
            // image has to be at least as large as the picture, because its pixels are read at the
            // same coordinates.
            if (qAlpha(p) == 255 && (shown.pixel(x, y) & 0xFFFFFF) != (p & 0xFFFFFF))
                return false;
        }
    return true;
}

// Pixels of the region close to the colour.
int pixelsNear(const QImage &image, const QRect &region, const QColor &colour)
{
    int n = 0;
    // The region may reach past the image; the part outside is cut off and counts as nothing.
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up. Against pure red, 240, 10, 10 differs by
            // 15 + 10 + 10 = 35 and counts, while 235, 10, 10 reaches 40 and does not.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

} // namespace

class TestMapWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void itemPlaceAt_data();
    void itemPlaceAt();
    void itemSize();
    void itemStatePictures();
    void itemTurnsAndMirrors();
    void itemLabelSides();
    void itemDisplayOptions_data();
    void itemDisplayOptions();

    void canvasMissingPicture();
    void canvasFitsAndPlaces();
    void canvasItemsAndLabels();
    void canvasClicks();
    void canvasLinks();
    void canvasRefusesDrags();
    void canvasRefresh();
    void canvasHostilePositions_data();
    void canvasHostilePositions();

    void linkPlaceAt();
    void linkFollowsTargetMap();
    void linkWithoutItemsNeverRepaints();

    void cameraFlags();
    void cameraEvents_data();
    void cameraEvents();
    void relayStates_data();
    void relayStates();

private:
    // These records serve every test of the class. A test that changes a camera name or the relays
    // puts the old values back before it ends.
    QList<siteInfo *> m_sites;
};

void TestMapWidgets::initTestCase()
{
    // Resources linked in from a static library have to be registered by hand, or the linker may
    // leave them out. The check at the end of this function finds that at once, before a missing
    // icon fails some other test.
    Q_INIT_RESOURCE(img);
    m_sites = {mapTestSite(kSiteA, QStringLiteral("Site A"), KY_UNIT_TYPE_DVR, 4, 4, {"Gate", "Hall"}),
               mapTestSite(kSiteB, QStringLiteral("Site B"), KY_UNIT_TYPE_NVR, 2, 2)};
    QVERIFY(!QImage(QLatin1String(KY_MAP_CAMERA_ICON)).isNull());
}

void TestMapWidgets::cleanupTestCase()
{
    for (siteInfo *site : std::as_const(m_sites))
        siteDeleteRecord(site);
}

// ---- The item

void TestMapWidgets::itemPlaceAt_data()
{
    // A position is the picture's size times the stored value times 0.001, cut to a whole number.
    // Only the lower edge is guarded: when the top plus 19 reaches the height, the top becomes the
    // height less 20.
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("expected");
    // 594 + 19 >= 600: the top becomes 600 - 20.
    QTest::newRow("near the bottom") << 500 << 990 << 800 << 600 << QPoint(400, 580);
    // 100 x (290 x 0.001) is 28.999...: truncated to 28.
    QTest::newRow("double formula") << 290 << 0 << 100 << 100 << QPoint(28, 0);
    QTest::newRow("top left") << 0 << 0 << 800 << 600 << QPoint(0, 0);
    // 968 gives 580.8, cut to 580. 580 + 19 is 599 and still below 600, so the clamp does not act,
    // though it would give the same 580.
    QTest::newRow("last free row") << 0 << 968 << 800 << 600 << QPoint(0, 580);
    QTest::newRow("just above") << 0 << 965 << 800 << 600 << QPoint(0, 579);
    // Values below zero stay negative. An item may lie left of or above the picture.
    QTest::newRow("negative") << -250 << -100 << 800 << 600 << QPoint(-200, -60);
    // There is no clamp across: 1500 thousandths of 800 are 1200, outside the picture.
    QTest::newRow("past the right") << 1500 << 500 << 800 << 600 << QPoint(1200, 300);
    // 2147483647 thousandths of 800 are 1717986917.6, which still fits an int, so x is only cut.
    // The height is clamped to 580.
    QTest::newRow("int max") << INT_MAX << INT_MAX << 800 << 600 << QPoint(1717986917, 580);
    // Beyond int the position ends at its limits instead of being undefined.
    QTest::newRow("past int") << INT_MAX << INT_MAX << 1000000 << 1000000 << QPoint(INT_MAX, 999980);
    // Downwards the clamp for the lower edge has no effect, so both values end at the lowest int.
    QTest::newRow("below int") << INT_MIN << INT_MIN << 1000000 << 1000000 << QPoint(INT_MIN, INT_MIN);
    // With no height the top is 0, and 0 + 19 already reaches it, which gives 0 - 20.
    QTest::newRow("no picture") << 500 << 500 << 0 << 0 << QPoint(0, -20);
}

void TestMapWidgets::itemPlaceAt()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, expected);
    KYMapItem item(nullptr);
    QCOMPARE(item.placeAt(x, y, width, height), expected);
    // The returned point is also kept in the item, and both have to agree.
    QCOMPARE(QPoint(item.posX, item.posY), expected);
}

void TestMapWidgets::itemSize()
{
    KYMapItem item(nullptr);
    // The expected sizes are measured with this font. QFontInfo tells which font is really used,
    // so a machine without it fails here and not with puzzling widths below.
    QVERIFY(QFontInfo(item.font).family().contains(QLatin1String("DejaVu")));
    QCOMPARE(item.font.pointSize(), 9);
    const QFontMetrics metrics(item.font);
    // The icon is set before the label, because setLabel works out the item's size from both.
    item.icon = QImage(20, 18, QImage::Format_ARGB32_Premultiplied);

    // Anything narrower than 8 pixels, the empty label too, gives 40.
    QString narrow = QStringLiteral("i");
    // This checks the test's own premise, that the letter really is below the limit in the font in
    // use.
    QVERIFY(metrics.horizontalAdvance(narrow) < 8);
    for (const QString &label : {QString(), narrow}) {
        item.setLabel(label);
        QCOMPARE(item.itemWidth, 40);
        QCOMPARE(item.width(), 40);
    }
    const QString label = QStringLiteral("Front gate camera:Site A");
    item.setLabel(label);
    QCOMPARE(item.label, label);
    // The parts are the icon, a gap of 7, the text and 5 at the end. A text 8 pixels wide would
    // give 20 + 7 + 8 + 5 = 40, so the width grows without a jump from the fixed 40 of shorter
    // labels.
    QCOMPARE(item.itemWidth, 20 + 7 + metrics.horizontalAdvance(label) + 5);
    // The larger of icon height + 5 and icon width + 7, then a line and 5.
    QCOMPARE(item.itemHeight, 27 + metrics.height() + 5);
    // With this icon the upper part is the larger of 18 + 5 = 23 and 20 + 7 = 27. The widget and
    // its drawing buffer must both follow the new size.
    QCOMPARE(item.size(), QSize(item.itemWidth, item.itemHeight));
    QCOMPARE(item.buffer.size(), item.size());
    QCOMPARE(item.buffer.format(), QImage::Format_ARGB32_Premultiplied);
}

void TestMapWidgets::itemStatePictures()
{
    KYMapItem item(nullptr);
    mapItemInfo record{};
    // The item only points at the record. Its type is changed further down and the next call
    // already answers for the new one.
    item.info = &record;
    record.type = KY_MAP_ITEM_CAMERA;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_CAMERA_ICON));
    item.motion = true;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_CAMERA_MOTION_ICON));
    item.alarm = true;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_CAMERA_ALARM_ICON));
    item.disconnected = true;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_CAMERA_LOSS_ICON));
    // Video loss over alarm over motion; clearing the loss shows the alarm again.
    item.disconnected = false;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_CAMERA_ALARM_ICON));
    // Each type looks at its own flags only. The relay flag is set here and first shows when the
    // type changes to relay below.
    item.relayOn = true; // not a camera's state
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_CAMERA_ALARM_ICON));

    record.type = KY_MAP_ITEM_RELAY;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_RELAY_ON_ICON));
    item.relayOn = false;
    QCOMPARE(item.statePicturePath(), QLatin1String(KY_MAP_RELAY_OFF_ICON));
    record.type = KY_MAP_ITEM_SENSOR;
    // A sensor has no state pictures. The empty path leaves it with the icon it was given, which
    // the drawing tests below make use of.
    QVERIFY(item.statePicturePath().isEmpty());

    // The pictures differ in colour: motion is not the alarm's red.
    const int alarm = stateHue(QLatin1String(KY_MAP_CAMERA_ALARM_ICON));
    const int motion = stateHue(QLatin1String(KY_MAP_CAMERA_MOTION_ICON));
    QVERIFY(alarm >= 0 && motion >= 0);
    // Hue is measured in degrees. 20 of them are enough to see the two states apart on a map.
    QVERIFY2(qAbs(alarm - motion) > 20, qPrintable(QStringLiteral("%1 %2").arg(alarm).arg(motion)));
}

void TestMapWidgets::itemTurnsAndMirrors()
{
    // A sensor keeps the icon it was given: 20 x 10, a marker at the top right.
    QWidget background;
    background.resize(200, 200);
    QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    // Each call builds an item of its own and deletes it before the record on this stack frame
    // goes away, since the item keeps a pointer to that record.
    const auto paintedIcon = [&](int angle, int flip) {
        mapItemInfo record{};
        record.type = KY_MAP_ITEM_SENSOR;
        record.angle = angle;
        record.flip = flip;
        auto *item = new KYMapItem(&background);
        item->info = &record;
        item->picture = &picture;
        item->icon = QImage(20, 10, QImage::Format_ARGB32_Premultiplied);
        item->icon.fill(Qt::blue);
        // The marker covers columns 15 to 19 and rows 0 to 4, so its 25 pixels show at which
        // corner it ends up after turning and mirroring.
        for (int y = 0; y < 5; ++y)
            for (int x = 15; x < 20; ++x)
                item->icon.setPixelColor(x, y, Qt::red);
        item->setLabel(QString());
        const QImage shown = rendered(item);
        delete item;
        return shown;
    };
    // The icon is drawn at (2, 2).
    const QImage plain = paintedIcon(0, 0);
    QCOMPARE(pixelsNear(plain, QRect(2 + 15, 2, 5, 5), Qt::red), 25);
    // A quarter turn clockwise: 10 x 20, the marker at the bottom right.
    const QImage turned = paintedIcon(90, 0);
    // In the turn a pixel at x, y goes to 9 - y, x. Columns 15 to 19 become rows 15 to 19, and
    // rows 0 to 4 become columns 9 down to 5.
    QCOMPARE(pixelsNear(turned, QRect(2 + 5, 2 + 15, 5, 5), Qt::red), 25);
    // The count has to be exact, which shows that a quarter turn neither blurs nor loses pixels.
    QCOMPARE(pixelsNear(turned, QRect(2, 2, 10, 20), Qt::blue), 200 - 25);
    // Then mirrored left-right: the bottom left.
    const QImage mirrored = paintedIcon(90, 1);
    // Mirroring comes after the turn and works on the 10 x 20 picture: columns 5 to 9 become 4
    // down to 0. Mirrored first, the marker would have ended at the top right.
    QCOMPARE(pixelsNear(mirrored, QRect(2, 2 + 15, 5, 5), Qt::red), 25);
    // Top-bottom, and both.
    QCOMPARE(pixelsNear(paintedIcon(0, 2), QRect(2 + 15, 2 + 5, 5, 5), Qt::red), 25);
    QCOMPARE(pixelsNear(paintedIcon(0, 3), QRect(2, 2 + 5, 5, 5), Qt::red), 25);
    // An unknown value mirrors nothing. The value is compared as a whole: taken as bits, 7 would
    // contain both 1 and 2 and mirror both ways.
    QCOMPARE(pixelsNear(paintedIcon(0, 7), QRect(2 + 15, 2, 5, 5), Qt::red), 25);
}

void TestMapWidgets::itemLabelSides()
{
    QWidget background;
    background.resize(300, 200);
    QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    const QString label = QStringLiteral("WWWW:Site A");
    const auto paint = [&](int side, const QColor &iconColour) {
        mapItemInfo record{};
        record.type = KY_MAP_ITEM_SENSOR;
        record.posName = side;
        auto *item = new KYMapItem(&background);
        item->info = &record;
        item->picture = &picture;
        item->icon = QImage(20, 18, QImage::Format_ARGB32_Premultiplied);
        item->icon.fill(iconColour);
        item->setLabel(label);
        const QImage shown = rendered(item);
        delete item;
        return shown;
    };
    // Only the device part is shown, so the text to look for is WWWW and not the whole label. The
    // options are global to the program and stay like this for the tests that run later.
    g_mapDisplayOptions = {true, false};
    const int textWidth = QFontMetrics(mapLabelFont()).horizontalAdvance(QStringLiteral("WWWW"));
    // Left: the icon 10 pixels after the end of the displayed text.
    const QImage left = paint(KY_MAP_LABEL_LEFT, Qt::green);
    // All 360 pixels of the icon must be at the new place, and none at the usual one, where the
    // text now stands.
    QCOMPARE(pixelsNear(left, QRect(textWidth + 10, 2, 20, 18), Qt::green), 20 * 18);
    QCOMPARE(pixelsNear(left, QRect(2, 2, 20, 18), Qt::green), 0);
    // Bottom: the icon at (2, 2) and the text below it, ending on the baseline 35.
    const QImage bottom = paint(KY_MAP_LABEL_BOTTOM, Qt::green);
    QCOMPARE(pixelsNear(bottom, QRect(2, 2, 20, 18), Qt::green), 20 * 18);
    // The rows from 24 to 35 hold the text. The letter W has nothing below the baseline, so the
    // four rows after it must be free of black.
    QVERIFY(pixelsNear(bottom, QRect(2, 24, textWidth, 12), Qt::black) > 0);
    QCOMPARE(pixelsNear(bottom, QRect(2, 36, textWidth, 4), Qt::black), 0);
    // Right: the text from x 25.
    const QImage right = paint(KY_MAP_LABEL_RIGHT, Qt::green);
    // The icon ends at column 21. No black left of column 24 means that the text does not run into
    // it.
    QCOMPARE(pixelsNear(right, QRect(0, 0, 24, 40), Qt::black), 0);
    QVERIFY(pixelsNear(right, QRect(25, 2, textWidth, 14), Qt::black) > 0);
}

void TestMapWidgets::itemDisplayOptions_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("device");
    QTest::addColumn<bool>("site");
    QTest::addColumn<QString>("shown");
    QTest::newRow("both") << "Gate:Site A" << true << true << "Gate:Site A";
    QTest::newRow("device only") << "Gate:Site A" << true << false << "Gate";
    QTest::newRow("site only") << "Gate:Site A" << false << true << "Site A";
    QTest::newRow("sensor, site only") << "Sensor1:Site A" << false << true << "Site A";
    QTest::newRow("no colon, site only") << "Gate" << false << true << "";
    // The label is split at every colon and the site is the second piece, not all that follows the
    // first colon. The rest of such a site name is lost unless both parts are shown.
    QTest::newRow("site name with a colon") << "Gate:Site:A" << false << true << "Site";
    QTest::newRow("neither") << "Gate:Site A" << false << false << "";
    // A camera its site does not have gets a label like this, so with the device part alone
    // nothing is written beside the icon.
    QTest::newRow("empty device part") << ":Site A" << true << false << "";
}

void TestMapWidgets::itemDisplayOptions()
{
    QFETCH(QString, label);
    QFETCH(bool, device);
    QFETCH(bool, site);
    QFETCH(QString, shown);
    // The options are passed in, so the global ones set by another test have no influence here.
    QCOMPARE(KYMapItem::displayedText(label, KYMapDisplayOptions{device, site}), shown);
}

// ---- The canvas

void TestMapWidgets::canvasMissingPicture()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, QStringLiteral("gone.png"), 0, {}, {}, {}}}, &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    // White, of the page's size at load time, scaled like a picture later.
    QCOMPARE(canvas->sourceImage.size(), kPage);
    QCOMPARE(canvas->sourceImage.pixelColor(400, 300), QColor(Qt::white));
    QCOMPARE(canvas->scaledImage.size(), kPage);
    world.pages[0]->resize(400, 600);
    canvas->resize(400, 600);
    // The width is the tighter side: 400 / 800 is 0.5, and half of 600 is 300. The lower half of
    // the page stays empty.
    QCOMPARE(canvas->scaledImage.size(), QSize(400, 300));
    QCOMPARE(canvas->scaledImage.format(), QImage::Format_ARGB32_Premultiplied);
}

void TestMapWidgets::canvasFitsAndPlaces()
{
    CanvasWorld world;
    // The picture has to exist before build loads the map. Its relative name is looked up beside
    // the map file, which lies in the same folder.
    QVERIFY(writePicture(world.dir.filePath(QStringLiteral("wide.png")), QSize(400, 100), QColor(40, 90, 200)));
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, QStringLiteral("wide.png"), 0,
                                 {{kSiteA, 0, 500, 500, KY_MAP_ITEM_CAMERA}, {kSiteA, 1, 500, 990, KY_MAP_ITEM_CAMERA}},
                                 {},
                                 {{250, 500, QStringLiteral("A"), 0}}}},
                        &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    // The aspect is kept: 800 x 200 at the top left; positions are of the picture.
    QCOMPARE(canvas->scaledImage.size(), QSize(800, 200));
    QCOMPARE(canvas->items.size(), 2);
    // Half of the scaled picture's 200 rows is 100. Measured on the page the item would lie at
    // 300.
    QCOMPARE(canvas->items[0]->pos(), QPoint(400, 100));
    // The bottom clamp: 198 + 19 >= 200, so 20 pixels above the edge.
    QCOMPARE(canvas->items[1]->pos(), QPoint(400, 180));
    // A link icon uses the same scale: 250 thousandths of 800 are 200, and half of 200 is 100.
    QCOMPARE(canvas->moveTabs[0]->pos(), QPoint(200, 100));
    QCOMPARE(canvas->moveTabs[0]->toolTip(), QStringLiteral("Go to A"));

    // What shows: the picture, the dotted red frame past its bottom edge,
    // the page's own background below.
    const QImage shown = rendered(canvas);
    QCOMPARE(shown.pixelColor(100, 50), QColor(40, 90, 200));
    // The strip holds 2400 pixels. Only a lower bound is asked for, since the frame is dotted and
    // its exact pattern does not matter.
    QVERIFY(pixelsNear(shown, QRect(0, 200, 800, 3), Qt::red) > 100);
    QCOMPARE(pixelsNear(shown, QRect(0, 260, 800, 300), QColor(40, 90, 200)), 0);
    // An item shows the picture around its icon.
    const QImage item = rendered(canvas->items[0]);
    // The chosen pixel is near the lower right corner, away from the icon. The item is a widget of
    // its own and has to draw the matching piece of the map itself.
    QCOMPARE(item.pixelColor(item.width() - 2, item.height() - 2), QColor(40, 90, 200));

    // A lower page: refitted, placed again, the frame past the right edge.
    world.pages[0]->resize(800, 100);
    canvas->resize(800, 100);
    // Now the height is the limit: 100 / 100 is 1 against 800 / 400 = 2, so the picture keeps its
    // own size and the free space is on the right.
    QCOMPARE(canvas->scaledImage.size(), QSize(400, 100));
    QCOMPARE(canvas->items[0]->pos(), QPoint(200, 50));
    // 99 + 19 reaches the height of 100, so the item moves to 100 - 20 = 80.
    QCOMPARE(canvas->items[1]->pos(), QPoint(200, 80));
    QVERIFY(pixelsNear(rendered(canvas), QRect(400, 0, 3, 100), Qt::red) > 20);
}

void TestMapWidgets::canvasItemsAndLabels()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"),
                                 kMapA,
                                 {},
                                 0,
                                 {{QString(), 0, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteA, 0, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteA, 9, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteA, -1, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteMissing, 0, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteB, 0, 0, 0, KY_MAP_ITEM_SENSOR},
                                  {kSiteB, 3, 0, 0, KY_MAP_ITEM_RELAY},
                                  {kSiteB, 0, 0, 0, KY_MAP_ITEM_AUDIO},
                                  {kSiteB, INT_MAX, 0, 0, KY_MAP_ITEM_SENSOR}},
                                 {},
                                 {}}},
                        &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    // Seven labels are expected from nine records. The last one adds 1 to the highest int, which
    // has to be worked out in a wider type to give 2147483648 and not a negative number.
    QStringList labels;
    for (const KYMapItem *item : std::as_const(canvas->items))
        labels << item->label;
    // No widget for the empty uuid nor for the missing site; the channel the
    // site lacks has an empty device part.
    QCOMPARE(labels, QStringList({"Gate:Site A", ":Site A", ":Site A", "Sensor1:Site B", "Relay4:Site B", ":Site B",
                                  "Sensor2147483648:Site B"}));
    // Records without a widget stay in the map, so they can come into view when their site turns
    // up in a later list.
    QCOMPARE(canvas->mapInfo->items.size(), size_t(9)); // the records stay
    // Icons fitted into 20 x 20, never enlarged.
    QCOMPARE(canvas->items[0]->icon.size(), QSize(16, 16));
    QVERIFY(canvas->items[3]->icon.width() <= 20 && canvas->items[3]->icon.height() <= 20);
    // The sensor picture fills the width of the box, and its height follows from the aspect.
    QCOMPARE(canvas->items[3]->icon.width(), 20);

    // The key has the same form as in the map tree: site, type, index. An entry chosen there can
    // thus be found on the canvas.
    QCOMPARE(canvas->findItem(kSiteB + QStringLiteral(":2:3")), canvas->items[4]);
    QVERIFY(!canvas->findItem(kSiteMissing + QStringLiteral(":0:0")));
    QVERIFY(!canvas->findItem(QStringLiteral(":0:0")));
}

void TestMapWidgets::canvasClicks()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0,
                                 {{kSiteA, 2, 100, 100, KY_MAP_ITEM_CAMERA}, {kSiteB, 1, 500, 100, KY_MAP_ITEM_SENSOR}},
                                 {},
                                 {}}},
                        &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    KYMapItem *camera = canvas->items[0];
    KYMapItem *sensor = canvas->items[1];
    // Both signals write into one list, so their order can be checked as well as their values.
    QStringList calls;
    connect(canvas, &KYMapCanvas::selectedDevice, this, [&](QString mid, QString uuid, int type, int index) {
        // The map's id is logged as 1 when it is the right one, which keeps the expected lines
        // short.
        calls << QStringLiteral("selected %1 %2 %3 %4").arg(mid == kMapA).arg(uuid, QString::number(type)).arg(index);
    });
    connect(canvas, &KYMapCanvas::assignMapSite, this, [&](QString mid, QString uuid, int type, int index) {
        calls << QStringLiteral("assign %1 %2 %3 %4").arg(mid == kMapA).arg(uuid, QString::number(type)).arg(index);
    });

    // A right press selects nothing and says nothing.
    QTest::mousePress(camera, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(camera, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(calls.isEmpty());
    QVERIFY(!canvas->selectedItem && !camera->selected);

    // A sensor: selected and reported, a double click asks for nothing more.
    doubleClick(sensor);
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.filter(QStringLiteral("assign")).size(), 0);
    // The line reads: right map, site B, type 1 for a sensor, index 1.
    QCOMPARE(calls.first(), QStringLiteral("selected 1 %1 1 1").arg(kSiteB));
    QVERIFY(sensor->selected);
    QCOMPARE(canvas->selectedItem, sensor);

    // A camera: the press's report first, then the live request with type 0.
    calls.clear();
    doubleClick(camera);
    // How often a double click reports the selection is left open. Fixed are the report that comes
    // first, the live request that comes last, and that there is just one request.
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls.first(), QStringLiteral("selected 1 %1 0 2").arg(kSiteA));
    QCOMPARE(calls.last(), QStringLiteral("assign 1 %1 0 2").arg(kSiteA));
    QCOMPARE(calls.filter(QStringLiteral("assign")).size(), 1);
    // One item is selected at a time: marking the camera has taken the mark off the sensor.
    QVERIFY(camera->selected && !sensor->selected);
    QCOMPARE(canvas->selectedItem, camera);

    // selectItem(null) keeps the mark; a left press on the background clears it.
    canvas->selectItem(canvas->findItem(kSiteB + QStringLiteral(":1:7")));
    // No item has the key :1:7, so findItem gave null to selectItem, and the camera keeps its
    // mark.
    QCOMPARE(canvas->selectedItem, camera);
    calls.clear();
    // The items lie near 80, 60 and 400, 60, so this point hits the bare map.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    QVERIFY(!canvas->selectedItem && !camera->selected);
    // Clearing the selection is silent; neither signal is sent for it.
    QVERIFY(calls.isEmpty());
}

void TestMapWidgets::canvasLinks()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0, {}, {},
                                 {{0, 0, QStringLiteral("B"), 1},
                                  {0, 300, QStringLiteral("Gone"), 1},
                                  {0, 600, QStringLiteral("B"), 0},
                                  {0, 900, QString(), -1}}},
                         MapSpec{QStringLiteral("B"), kMapB, {}, 0, {}, {}, {}},
                         MapSpec{QStringLiteral("B"), kMapB, {}, 0, {}, {}, {}}},
                        &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    QCOMPARE(canvas->moveTabs.size(), 4);
    QTabWidget &tabs = world.tabs;
    // Each try starts from the first tab. A result of 0 therefore means that the link changed
    // nothing.
    const auto clickLink = [&](int link) {
        tabs.setCurrentIndex(0);
        doubleClick(canvas->moveTabs[link], QPoint(3, 3));
        return tabs.currentIndex();
    };
    // The tab at the index has the name: that tab.
    QCOMPARE(clickLink(0), 1);
    // No tab of that name: nothing changes.
    QCOMPARE(clickLink(1), 0);
    // Index 0 names another map: the tabs of the name in turn, the later stays.
    QCOMPARE(clickLink(2), 2);
    // An empty name at index -1 matches nothing.
    QCOMPARE(clickLink(3), 0);
    // A right click: no menu, nothing.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), canvas->moveTabs[0]->mapToGlobal(QPoint(3, 3)));
    // The event is sent straight to the icon. The open tab must be the same afterwards.
    QVERIFY(QApplication::sendEvent(canvas->moveTabs[0], &menu));
    QCOMPARE(tabs.currentIndex(), 0);
}

void TestMapWidgets::canvasRefusesDrags()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0, {{kSiteA, 0, 0, 0, 0}}, {}, {}}}, &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    // Without accepting drops the widget is no target for Qt at all. The events sent by hand below
    // check that it would not take them either.
    QVERIFY(!canvas->acceptDrops());
    QMimeData data;
    // This is the format in which Qt's item views pack dragged entries, so it stands for an entry
    // dragged from a tree.
    data.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("unit"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    QVERIFY(!drop.isAccepted());
    // The refused drop has not added an item to the map.
    QCOMPARE(canvas->items.size(), 1);
}

void TestMapWidgets::canvasRefresh()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0,
                                 {{kSiteA, 0, 500, 500, KY_MAP_ITEM_CAMERA}, {kSiteB, 0, 100, 100, KY_MAP_ITEM_CAMERA}},
                                 {},
                                 {{10, 10, QStringLiteral("A"), 0}}}},
                        &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    // Pointers to the link icons are kept so that the end of the test can show they are the same
    // widgets.
    const QList<KYMoveTabItem *> links = canvas->moveTabs;
    canvas->selectItem(canvas->items[0]);
    // The state is set on the widget directly. It lives only there and not in the map record,
    // which is why new widgets later start without it.
    canvas->items[0]->alarm = true;

    // Camera names arrived: labels renewed in place, states and selection kept.
    QVERIFY(siteSetCameraName(*m_sites[0], 0, "Front gate"));
    const QList<KYMapItem *> before = canvas->items;
    canvas->refreshItems(false);
    // The lists hold pointers, so equality means that the very same widgets are still in use.
    QCOMPARE(canvas->items, before);
    QCOMPARE(canvas->items[0]->label, QStringLiteral("Front gate:Site A"));
    QVERIFY(canvas->items[0]->alarm && canvas->items[0]->selected);
    QVERIFY(siteSetCameraName(*m_sites[0], 0, "Gate"));

    // The site list changed: site B left it. New widgets, placed at once,
    // no selection mark and no state; the link icons stay.
    const QList<siteInfo *> fewer = {m_sites[0]};
    // The manager now points at a list on this stack frame. The last line of the test sets it back
    // before that list goes out of scope.
    world.manager.siteList = &fewer;
    canvas->refreshItems(true);
    QCOMPARE(canvas->items.size(), 1);
    // The old pointers are only compared, never followed, as their widgets may be gone by now.
    QVERIFY(!before.contains(canvas->items[0]));
    QVERIFY(!canvas->selectedItem && !canvas->items[0]->selected && !canvas->items[0]->alarm);
    QCOMPARE(canvas->items[0]->pos(), QPoint(400, 300));
    // A child widget made after its parent was shown stays hidden until it is shown itself, so the
    // refresh has to do that.
    QVERIFY(canvas->items[0]->isVisible());
    QCOMPARE(canvas->moveTabs, links);
    world.manager.siteList = &m_sites;
}

void TestMapWidgets::canvasHostilePositions_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("angle");
    QTest::newRow("int max") << INT_MAX << INT_MAX << INT_MAX << INT_MAX;
    QTest::newRow("int min") << INT_MIN << INT_MIN << INT_MIN << INT_MIN;
    QTest::newRow("mixed") << INT_MAX << INT_MIN << -1 << 359;
    // 1001 and -1 are the first values outside the range from 0 to 1000 that the picture covers.
    QTest::newRow("just outside") << 1001 << -1 << 2 << -90;
}

void TestMapWidgets::canvasHostilePositions()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, index);
    QFETCH(int, angle);
    CanvasWorld world;
    QVERIFY(writePicture(world.dir.filePath(QStringLiteral("p.png")), QSize(320, 240), Qt::gray));
    MapItemSpec item{kSiteA, 0, x, y, KY_MAP_ITEM_CAMERA, 1, angle, 3};
    // The relay takes the coordinates the other way round, so each row also tries the opposite
    // corner. The lowest int has no positive counterpart, and negating it would overflow, so the
    // highest is used instead.
    MapItemSpec relay{kSiteA, index, y, x, KY_MAP_ITEM_RELAY, 2, angle == INT_MIN ? INT_MAX : -angle, 2};
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, QStringLiteral("p.png"), 0, {item, relay}, {},
                                 {{x, y, QStringLiteral("A"), index}, {y, x, QString(), index}}}},
                        &m_sites));
    KYMapCanvas *canvas = world.canvases[0];
    // Laid out, drawn and clicked without anything undefined.
    for (KYMapItem *shown : std::as_const(canvas->items)) {
        // Qt limits widget geometry to 16777215 pixels, while the computed position can be over a
        // thousand million. The widget has to be kept inside that range when it is moved.
        QVERIFY(qAbs(shown->x()) <= QWIDGETSIZE_MAX && qAbs(shown->y()) <= QWIDGETSIZE_MAX);
        // Both flags are set on every item, so the camera draws its alarm picture and the relay
        // the one for on, whichever of the two this is.
        shown->alarm = shown->relayOn = true;
        QVERIFY(!rendered(shown).isNull());
    }
    for (KYMoveTabItem *link : std::as_const(canvas->moveTabs)) {
        QVERIFY(!rendered(link).isNull());
        // The link's index is as extreme as the rest, so the search for its tab must check the
        // index before using it.
        doubleClick(link, QPoint(1, 1));
    }
    QVERIFY(!rendered(canvas).isNull());
    world.pages[0]->resize(1, 1);
    // At one pixel the scaled picture shrinks to almost nothing, and drawing still has to give an
    // image.
    canvas->resize(1, 1);
    QVERIFY(!rendered(canvas).isNull());
}

// ---- The link icon

void TestMapWidgets::linkPlaceAt()
{
    moveTabInfo record{};
    record.x = 500;
    record.y = 500;
    siteSetText(record.name, QStringLiteral("Roof"));
    KYMoveTabItem link(&record, nullptr);
    QCOMPARE(link.text, QStringLiteral("Roof"));
    const QImage icon{QString::fromLatin1(KY_MAP_LINK_ICON)};
    // The width is the icon, a gap of 3 and the name in the link's own font. The height is that of
    // the icon alone.
    QCOMPARE(link.size(), QSize(icon.width() + 3 + QFontMetrics(link.font).horizontalAdvance(QStringLiteral("Roof")),
                                icon.height()));
    QCOMPARE(link.placeAt(800, 600), QPoint(400, 300));
    record.x = 290;
    // The record is read again on each call. 290 thousandths of 100 come out just below 29 in
    // floating point and are cut to 28, the same as for an item.
    QCOMPARE(link.placeAt(100, 100).x(), 28);
    record.x = INT_MAX;
    record.y = INT_MIN;
    // Results beyond int end at its limits, upwards and downwards, since converting such a value
    // directly would be undefined.
    QCOMPARE(link.placeAt(1000000, 1000000), QPoint(INT_MAX, INT_MIN));
    QCOMPARE(QPoint(link.posX, link.posY), QPoint(INT_MAX, INT_MIN));
    QVERIFY(!rendered(&link).isNull()); // no picture: transparent around the label
}

void TestMapWidgets::linkFollowsTargetMap()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0, {}, {}, {{100, 100, QStringLiteral("B"), 1}}},
                         MapSpec{QStringLiteral("B"), kMapB, {}, 0,
                                 {{kSiteA, 0, 0, 0, KY_MAP_ITEM_CAMERA}, {kSiteA, 1, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteA, 0, 0, 0, KY_MAP_ITEM_RELAY}},
                                 {},
                                 {}}},
                        &m_sites));
    KYMoveTabItem *link = world.canvases[0]->moveTabs[0];
    const QList<KYMapItem *> &items = world.canvases[1]->items;
    // Not bound yet: no poll, normal whatever the target does.
    items[0]->alarm = true;
    // Three intervals are long enough for a running poll to have noticed the alarm.
    QTest::qWait(3 * KYMoveTabItem::kPollMs);
    QCOMPARE(link->state, int(KY_MOVE_TAB_NORMAL));
    QVERIFY(!link->timer);

    // The target is set before the timer starts, so the first poll already has a canvas to look
    // at.
    link->targetCanvas = world.canvases[1];
    link->startEventTimer();
    QCOMPARE(link->timer->interval(), KYMoveTabItem::kPollMs);
    items[1]->motion = true;
    // One item has an alarm and the other motion: the alarm wins. The state changes with the next
    // poll, so the check is repeated until it holds or the time runs out.
    QTRY_COMPARE(link->state, int(KY_MOVE_TAB_ALARM));
    // The shown picture follows the state.
    QTRY_VERIFY(showsPicture(rendered(link), QLatin1String(KY_MAP_LINK_ALARM_ICON)));
    items[0]->alarm = false;
    // With the alarm gone the motion of the other item is what remains, although nothing was set
    // anew for it.
    QTRY_COMPARE(link->state, int(KY_MOVE_TAB_MOTION));
    items[1]->motion = false;
    // Video loss and relay states do not count.
    items[0]->disconnected = true;
    items[2]->relayOn = true;
    // A camera without video and a relay that is on leave the icon normal. Only alarm and motion
    // on the target map are looked at.
    QTRY_COMPARE(link->state, int(KY_MOVE_TAB_NORMAL));
}

void TestMapWidgets::linkWithoutItemsNeverRepaints()
{
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0, {}, {}, {{100, 100, QStringLiteral("B"), 1}}},
                         MapSpec{QStringLiteral("B"), kMapB, {}, 0, {}, {}, {}}},
                        &m_sites));
    KYMoveTabItem *link = world.canvases[0]->moveTabs[0];
    link->targetCanvas = world.canvases[1];
    link->startEventTimer();
    QTest::qWait(KYMoveTabItem::kPollMs); // the first paint settles
    // The counter starts after the wait, so the paints of the first showing are not included.
    const PaintCounter counter(link);
    QTest::qWait(5 * KYMoveTabItem::kPollMs);
    // Five polls without a change ask for no repaint. An icon that repainted at each poll would
    // draw all the time for nothing.
    QCOMPARE(counter.paints, 0);
    QCOMPARE(link->state, int(KY_MOVE_TAB_NORMAL));
}

// ---- Live states

void TestMapWidgets::cameraFlags()
{
    CanvasWorld world;
    // The same camera goes on both maps. The other items differ from it in one thing each: the
    // index, the type or the site.
    const MapItemSpec camera{kSiteA, 1, 0, 0, KY_MAP_ITEM_CAMERA};
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0,
                                 {camera, {kSiteA, 2, 0, 0, KY_MAP_ITEM_CAMERA}, {kSiteA, 1, 0, 0, KY_MAP_ITEM_SENSOR},
                                  {kSiteB, 1, 0, 0, KY_MAP_ITEM_CAMERA}},
                                 {},
                                 {}},
                         MapSpec{QStringLiteral("B"), kMapB, {}, 0, {camera}, {}, {}}},
                        &m_sites));
    using KYMapStates::CameraFlag;
    const QList<KYMapCanvas *> &canvases = world.canvases;
    // The camera on both maps, nothing else.
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA, 1, CameraFlag::Alarm, true), 2);
    // The call returned 2, the number of items whose flag changed, and here both of them are
    // looked at.
    QVERIFY(canvases[0]->items[0]->alarm && canvases[1]->items[0]->alarm);
    QVERIFY(!canvases[0]->items[1]->alarm && !canvases[0]->items[2]->alarm && !canvases[0]->items[3]->alarm);
    // Unchanged: nothing to repaint.
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA, 1, CameraFlag::Alarm, true), 0);
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA, 1, CameraFlag::Motion, true), 2);
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA, 1, CameraFlag::VideoLoss, true), 2);
    // The three flags are independent. Video loss hides the motion picture but does not clear the
    // flag, so it shows again once the video is back.
    QVERIFY(canvases[0]->items[0]->disconnected && canvases[0]->items[0]->motion);
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA, 1, CameraFlag::Alarm, false), 2);
    QVERIFY(!canvases[1]->items[0]->alarm);
    // Motion is still set on both items, so a match would clear it and return 2. The 0 shows that
    // the id in capitals fits no item.
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA.toUpper(), 1, CameraFlag::Motion, false), 0);
    QCOMPARE(KYMapStates::setCameraFlag(canvases, kSiteA, -1, CameraFlag::Motion, false), 0);
}

void TestMapWidgets::cameraEvents_data()
{
    // The column type has to be uint, like the event constants in the rows and the type fetched in
    // the test; Qt Test checks that they agree.
    QTest::addColumn<uint>("bit");
    QTest::addColumn<QString>("flags"); // the camera's motion, alarm and video loss after the bit, from all set
    QTest::newRow("motion on") << ZARIM_EVENT_MOTION_ON << "111";
    QTest::newRow("motion off") << ZARIM_EVENT_MOTION_OFF << "011";
    QTest::newRow("alarm on") << ZARIM_EVENT_ALARM_ON << "111";
    // Clearing the middle digit only leaves motion and video loss alone. The end of a panic does
    // the same, as panic and alarm share one flag.
    QTest::newRow("alarm off") << ZARIM_EVENT_ALARM_OFF << "101";
    QTest::newRow("panic on") << ZARIM_EVENT_PANIC_ON << "111";
    QTest::newRow("panic off") << ZARIM_EVENT_PANIC_OFF << "101";
    QTest::newRow("video loss") << ZARIM_EVENT_VIDEO_LOSS << "111";
    QTest::newRow("video recovered") << ZARIM_EVENT_VIDEO_RECOVERED << "110";
    QTest::newRow("record on") << ZARIM_EVENT_RECORD_ON << "111";
    QTest::newRow("text in") << ZARIM_EVENT_TEXT_IN << "111";
    // Despite its name this event resets none of the three flags.
    QTest::newRow("clear") << ZARIM_EVENT_CLEAR << "111";
}

void TestMapWidgets::cameraEvents()
{
    QFETCH(uint, bit);
    QFETCH(QString, flags);
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0, {{kSiteA, 3, 0, 0, KY_MAP_ITEM_CAMERA}}, {}, {}}},
                        &m_sites));
    KYMapItem *camera = world.canvases[0]->items[0];
    // All flags start set, so each event that clears one can be seen. An event that sets a flag,
    // or has nothing to do with the camera, leaves 111.
    camera->motion = camera->alarm = camera->disconnected = true;
    // The expected return value follows from the row: one item changed, or none.
    const bool changes = flags != QLatin1String("111");
    QCOMPARE(KYMapStates::applyCameraEvent(world.canvases, kSiteA, 3, bit), changes ? 1 : 0);
    const QString after = QString::number(camera->motion) + QString::number(camera->alarm) +
                          QString::number(camera->disconnected);
    QCOMPARE(after, flags);
    // Another channel of the site is not this camera.
    camera->motion = camera->alarm = camera->disconnected = true;
    // The event is for channel 2 and the item is channel 3. Even an event that clears a flag must
    // change nothing here.
    QCOMPARE(KYMapStates::applyCameraEvent(world.canvases, kSiteA, 2, bit), 0);
}

void TestMapWidgets::relayStates_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<int>("relays"); // the site's relay count
    QTest::addColumn<bool>("follows");
    // An index is followed only from 0 up to below the site's relay count, and never beyond the
    // first four. With 4 relays the last is 3; with a count of 9, index 4 is still left out.
    QTest::newRow("first") << 0 << 4 << true;
    QTest::newRow("last") << 3 << 4 << true;
    QTest::newRow("negative") << -1 << 4 << false;
    QTest::newRow("equal to the count") << 2 << 2 << false;
    QTest::newRow("past four") << 4 << 9 << false;
    QTest::newRow("int min") << INT_MIN << 4 << false;
    // The count is as high as the index here, so the limit of four has to hold even when the count
    // would allow a great deal more.
    QTest::newRow("int max") << INT_MAX << INT_MAX << false;
}

void TestMapWidgets::relayStates()
{
    QFETCH(int, idx);
    QFETCH(int, relays);
    QFETCH(bool, follows);
    CanvasWorld world;
    QVERIFY(world.build({MapSpec{QStringLiteral("A"), kMapA, {}, 0,
                                 {{kSiteA, idx, 0, 0, KY_MAP_ITEM_RELAY}, {kSiteA, idx, 0, 0, KY_MAP_ITEM_CAMERA},
                                  {kSiteB, idx, 0, 0, KY_MAP_ITEM_RELAY}},
                                 {},
                                 {}}},
                        &m_sites));
    siteInfo &site = *m_sites[0];
    const int savedRelays = site.relay;
    site.relay = relays;
    // All states are on, so a relay that stays off was left out because of its index and not
    // because of its state.
    std::fill(std::begin(site.relayOn), std::end(site.relayOn), uint8_t(1));
    KYMapItem *relay = world.canvases[0]->items[0];
    // The paints of the first showing should be over before the counter is attached.
    QTest::qWait(50);
    const PaintCounter counter(relay);

    QCOMPARE(KYMapStates::applyRelayStates(world.canvases, site), follows ? 1 : 0);
    QCOMPARE(relay->relayOn, follows);
    // The camera has the same site and index, and the relay of site B the same type and index.
    // Neither may follow the states of site A.
    QVERIFY(!world.canvases[0]->items[1]->relayOn && !world.canvases[0]->items[2]->relayOn);
    // The same states again: no change and no repaint.
    QCoreApplication::processEvents();
    // Pending paint events are worked off first, so this number contains the repaint caused by the
    // change above.
    const int paints = counter.paints;
    QCOMPARE(KYMapStates::applyRelayStates(world.canvases, site), 0);
    QTest::qWait(50);
    QCOMPARE(counter.paints, paints);
    if (follows) {
        QCOMPARE(paints, 1);
        // The index is known to lie from 0 to 3 in this branch, so it may be used on the array.
        // Switching one relay off must be reported as one change.
        site.relayOn[idx] = 0;
        QCOMPARE(KYMapStates::applyRelayStates(world.canvases, site), 1);
        QVERIFY(!relay->relayOn);
    }
    // The site is shared with the other tests, so the states and the count go back to what they
    // were.
    std::fill(std::begin(site.relayOn), std::end(site.relayOn), uint8_t(0));
    site.relay = savedRelays;
}

QTEST_MAIN(TestMapWidgets)
#include "tst_mapwidgets.moc"
