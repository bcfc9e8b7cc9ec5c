// Maps end to end, under the test's own X server: the main window built and
// logged in as the program does it, two emulated units, and a map file made
// by the test: map "Lobby map" holds camera 2 (index 1) and relay 1 of the
// first unit over a picture drawn here, map "Yard map" links to it. The
// emulator raises and clears alarm, motion and video loss for that camera
// and switches the relay; what the screen shows follows, on the item and on
// the other map's link icon. A double click on the camera, made through the
// X server, puts it on the selected live tile, and the Live tab shows it
// moving.
#include "emulatedprogram.h"
#include "tilepictures.h"
#include "x11input.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapinfo.h"
#include "common/maps/kymapitem.h"
#include "common/maps/kymovetabitem.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/unit/zarimevents.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/solidpicture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>
#include <QTest>

namespace {

constexpr int kStateWaitMs = 20000;
constexpr int kPictureWaitMs = 60000;
// A link icon changes within one poll; the bound leaves room for a loaded machine.
constexpr int kTickWaitMs = 5 * KYMoveTabItem::kPollMs + 2000;
const char kEmulatorFps[] = "12";
constexpr int kChannel = 1;
const QString kLobby = QString::fromLatin1(emulatedUuid(0));
const QString kLobbyMap = QStringLiteral("{a0000000-0000-4000-8000-0000000000e1}");
const QString kYardMap = QStringLiteral("{a0000000-0000-4000-8000-0000000000e2}");
const QColor kLobbyPicture(205, 205, 205);
const QColor kYardPicture(175, 195, 225);

QByteArray png(const QSize &size, const QColor &colour)
{
    return solidPicture(size, colour, "PNG");
}

// Share of the picture's opaque pixels that the screen shows at `at` within
// a small tolerance: the picture as drawn 1:1 over the map.
double pictureMatch(const QImage &screen, const QPoint &at, const QString &resource)
{
    const QImage picture = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, same = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) < 255 || !screen.rect().contains(at + QPoint(x, y)))
                continue;
            ++opaque;
            const QRgb s = screen.pixel(at + QPoint(x, y));
            if (qAbs(qRed(p) - qRed(s)) + qAbs(qGreen(p) - qGreen(s)) + qAbs(qBlue(p) - qBlue(s)) < 24)
                ++same;
        }
    return opaque ? double(same) / opaque : 0.0;
}

// Share of the region's pixels close to a colour.
// The state colours of the item and link pictures (client/img's lists), and
// the share of a 16 x 16 or link picture they cover at least: the pictures
// are outlines on a clear ground, so about a sixth of the square.
const QColor kConnectedGreen(0x27, 0xae, 0x60);
const QColor kAlarmRed(0xda, 0x44, 0x53);
const QColor kMotionOrange(0xf6, 0x74, 0x00);
const QColor kLossGrey(0x95, 0xa5, 0xa6);
const QColor kLinkInk(0x23, 0x26, 0x29);
constexpr double kStateColourShare = 0.08;

double colourShare(const QImage &screen, const QRect &region, const QColor &colour)
{
    int total = 0, near = 0;
    const QRect r = region.intersected(screen.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(screen.pixel(x, y));
            ++total;
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 40)
                ++near;
        }
    return total ? double(near) / total : 0.0;
}

} // namespace

class TestMapEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void itemShowsConnectedCamera();
    void alarmOnItemAndLink();
    void motionAndVideoLoss();
    void relayOutput();
    void doubleClickShowsCameraLive();

private:
    void push(uint word)
    {
        const QJsonObject step{{"kind", "event"}, {"unit", 0}, {"word", double(word)}, {"channel", kChannel}};
        QVERIFY(m_program.emulator.writeLine(QJsonDocument(step).toJson(QJsonDocument::Compact)));
    }
    void showMap(int index);
    // The camera item's icon on the screen is the state's picture, and its
    // colour is the one the picture is drawn in.
    void checkCameraShows(const char *resource, const QColor &fill);
    // The link icon on the screen is the state's picture.
    void checkLinkShows(int state, const QColor &fill);

    KYMapItem *camera() const { return m_window->mapCanvases[0]->items[0]; }
    KYMapItem *relay() const { return m_window->mapCanvases[0]->items[1]; }
    KYMoveTabItem *link() const { return m_window->mapCanvases[1]->moveTabs[0]; }

    EmulatedProgram m_program;
    MainWindow *m_window = nullptr;
    X11Input m_input;
};

void TestMapEndToEnd::initTestCase()
{
    QVERIFY(m_input.ready());
    m_program.emulatorArguments = {QStringLiteral("--event-stdin")};
    const QByteArray maps = mapFileXml(
        {MapSpec{QStringLiteral("Lobby map"),
                 kLobbyMap,
                 QStringLiteral("lobby.png"),
                 0,
                 {{kLobby, kChannel, 250, 300, KY_MAP_ITEM_CAMERA}, {kLobby, 0, 600, 300, KY_MAP_ITEM_RELAY}},
                 {},
                 {}},
         MapSpec{QStringLiteral("Yard map"),
                 kYardMap,
                 QStringLiteral("yard.png"),
                 0,
                 {},
                 {{QStringLiteral("Lobby map"), kLobbyMap}},
                 {{300, 300, QStringLiteral("Lobby map"), 0}}}});
    const QString error = m_program.start(QLatin1String(kEmulatorFps),
                                          {{QStringLiteral("orvamap.xml"), maps},
                                           {QStringLiteral("lobby.png"), png(QSize(640, 400), kLobbyPicture)},
                                           {QStringLiteral("yard.png"), png(QSize(640, 400), kYardPicture)}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QCOMPARE(m_window->mapCanvases.size(), 2);
    QCOMPARE(m_window->mapCanvases[0]->items.size(), 2);
    QCOMPARE(link()->targetCanvas.data(), m_window->mapCanvases[0]);
    // The relay item needs the unit's relay count from its device information.
    QTRY_VERIFY_WITH_TIMEOUT(m_program.site(kLobby)->relay >= 1, kStateWaitMs);
    m_window->ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
    // The Map tab opens the live sub window, which would cover the map on a
    // screen without a window manager: closed again (the main live window
    // is current once more).
    QTRY_VERIFY(g_videoWindows[VIDEO_WINDOW_SUB]->subWindowShown);
    m_window->viewLiveSubWindow(false);
    QVERIFY(!g_videoWindows[VIDEO_WINDOW_SUB]->subWindowShown);
}

void TestMapEndToEnd::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
}

void TestMapEndToEnd::showMap(int index)
{
    m_window->mapTabs->setCurrentIndex(index);
    KYMapCanvas *canvas = m_window->mapCanvases[index];
    QTRY_VERIFY(canvas->isVisible() && !canvas->scaledImage.isNull());
    QTest::qWait(200); // the page's paint reaches the X server
}

void TestMapEndToEnd::checkCameraShows(const char *resource, const QColor &fill)
{
    const QPoint at = camera()->mapToGlobal(QPoint(2, 2));
    QImage screen;
    QTRY_VERIFY_WITH_TIMEOUT((screen = grabScreen(), pictureMatch(screen, at, QLatin1String(resource)) > 0.9),
                             kStateWaitMs);
    QVERIFY2(colourShare(screen, QRect(at, QSize(16, 16)), fill) > kStateColourShare, resource);
}

void TestMapEndToEnd::checkLinkShows(int state, const QColor &fill)
{
    QTRY_COMPARE_WITH_TIMEOUT(link()->state, state, kTickWaitMs);
    const QPoint at = link()->mapToGlobal(QPoint(0, 0));
    const QString resource = QLatin1String(KYMoveTabItem::statePicture(state));
    QImage screen;
    QTRY_VERIFY_WITH_TIMEOUT((screen = grabScreen(), pictureMatch(screen, at, resource) > 0.9), kStateWaitMs);
    QVERIFY2(colourShare(screen, QRect(at, QImage(resource).size()), fill) > kStateColourShare, qPrintable(resource));
}

void TestMapEndToEnd::itemShowsConnectedCamera()
{
    showMap(0);
    // The map picture around the item, the connected camera's green on it.
    const QImage screen = grabScreen();
    const QRect canvas(m_window->mapCanvases[0]->mapToGlobal(QPoint(0, 0)), QSize(100, 100));
    QVERIFY(colourShare(screen, canvas, kLobbyPicture) > 0.9);
    checkCameraShows(KY_MAP_CAMERA_ICON, kConnectedGreen);
    QCOMPARE(camera()->label, QStringLiteral("CAM2:Lobby DVR"));
}

void TestMapEndToEnd::alarmOnItemAndLink()
{
    showMap(0);
    push(ZARIM_EVENT_ALARM_ON);
    QTRY_VERIFY_WITH_TIMEOUT(camera()->alarm, kStateWaitMs);
    checkCameraShows(KY_MAP_CAMERA_ALARM_ICON, kAlarmRed);
    // The other map's link icon, within a tick.
    showMap(1);
    checkLinkShows(KY_MOVE_TAB_ALARM, kAlarmRed);

    push(ZARIM_EVENT_ALARM_OFF);
    QTRY_VERIFY_WITH_TIMEOUT(!camera()->alarm, kStateWaitMs);
    checkLinkShows(KY_MOVE_TAB_NORMAL, kLinkInk);
    showMap(0);
    checkCameraShows(KY_MAP_CAMERA_ICON, kConnectedGreen);
}

void TestMapEndToEnd::motionAndVideoLoss()
{
    showMap(0);
    push(ZARIM_EVENT_MOTION_ON);
    QTRY_VERIFY_WITH_TIMEOUT(camera()->motion, kStateWaitMs);
    checkCameraShows(KY_MAP_CAMERA_MOTION_ICON, kMotionOrange);
    // Video loss shows over motion.
    push(ZARIM_EVENT_VIDEO_LOSS);
    QTRY_VERIFY_WITH_TIMEOUT(camera()->disconnected, kStateWaitMs);
    checkCameraShows(KY_MAP_CAMERA_LOSS_ICON, kLossGrey);
    showMap(1);
    checkLinkShows(KY_MOVE_TAB_MOTION, kMotionOrange);

    push(ZARIM_EVENT_VIDEO_RECOVERED | ZARIM_EVENT_MOTION_OFF);
    QTRY_VERIFY_WITH_TIMEOUT(!camera()->disconnected && !camera()->motion, kStateWaitMs);
    checkLinkShows(KY_MOVE_TAB_NORMAL, kLinkInk);
    showMap(0);
    checkCameraShows(KY_MAP_CAMERA_ICON, kConnectedGreen);
}

void TestMapEndToEnd::relayOutput()
{
    showMap(0);
    const QPoint at = relay()->mapToGlobal(QPoint(2, 2));
    QTRY_VERIFY_WITH_TIMEOUT(pictureMatch(grabScreen(), at, QLatin1String(KY_MAP_RELAY_OFF_ICON)) > 0.9,
                             kStateWaitMs);
    const QJsonObject on{{"kind", "relay"}, {"unit", 0}, {"states", QJsonArray{1, 0}}};
    QVERIFY(m_program.emulator.writeLine(QJsonDocument(on).toJson(QJsonDocument::Compact)));
    QTRY_VERIFY_WITH_TIMEOUT(relay()->relayOn, kStateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pictureMatch(grabScreen(), at, QLatin1String(KY_MAP_RELAY_ON_ICON)) > 0.9,
                             kStateWaitMs);
    const QJsonObject off{{"kind", "relay"}, {"unit", 0}, {"states", QJsonArray{0, 0}}};
    QVERIFY(m_program.emulator.writeLine(QJsonDocument(off).toJson(QJsonDocument::Compact)));
    QTRY_VERIFY_WITH_TIMEOUT(!relay()->relayOn, kStateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pictureMatch(grabScreen(), at, QLatin1String(KY_MAP_RELAY_OFF_ICON)) > 0.9,
                             kStateWaitMs);
}

void TestMapEndToEnd::doubleClickShowsCameraLive()
{
    showMap(0);
    VideoWindow *live = g_videoWindows[VIDEO_WINDOW_MAIN];
    QCOMPARE(g_currentVideoWindow, live);
    live->canvasSelected(0);
    ZarimCanvas *tile = live->canvasAt(0);
    QVERIFY(!tile->hasSite());

    // A double click through the X server on the camera's icon.
    QVERIFY(m_input.click(camera()->mapToGlobal(QPoint(8, 8)), 2));
    QTRY_VERIFY_WITH_TIMEOUT(tile->hasSite(), kStateWaitMs);
    QCOMPARE(siteText(tile->site()->uuid), kLobby);
    QCOMPARE(tile->channel(), kChannel);
    QCOMPARE(tile->cameraItem, m_program.site(kLobby)->channelItems[kChannel]);
    // The press selected the camera's entry in the map tree.
    QTreeWidgetItem *entry = m_window->ui->treeMapView->currentItem();
    QVERIFY(entry);
    QCOMPARE(entry->data(0, KY_ITEM_ROLE_UUID).toString(), mapDeviceKey(kLobby, KY_MAP_ITEM_CAMERA, kChannel));
    // It runs behind the Map tab; the selection went on to the next tile.
    QVERIFY(tile->hasView());
    QCOMPARE(live->current, 1);

    m_window->ui->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    QImage last;
    QTRY_VERIFY_WITH_TIMEOUT(tile->getLastImage(&last) && !last.isNull(), kPictureWaitMs);
    // The emulator's test pattern on the screen: several saturated hues, not dark.
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = picturesMissing({tile}, grabScreen(), 1)).isEmpty(), qPrintable(missing),
                              kPictureWaitMs);
}

QTEST_MAIN(TestMapEndToEnd)
#include "tst_mapendtoend.moc"
