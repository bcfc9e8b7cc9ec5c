// The main window's live road against emulated units: what camera and unit
// requests put on the live windows in both connection modes, the live-mask
// bookkeeping of binding and release, the division-action rules, sequences,
// the sub window's close, stream levels, aspect modes and the close commands.
//
// One main window serves every test: it logs in to five emulated units
// (4, 5, 8, 33 and 64 cameras) the way the program does after login, plus a
// unit that is down and one without a user name. init() takes everything
// off the screens again.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kyunitconnection.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/modalexpectation.h"

#include <QDockWidget>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>

#include <cstring>

namespace {

const char kUnit4[] = "{unit-4}";
const char kUnit5[] = "{unit-5}";
const char kUnit8[] = "{unit-8}";
const char kUnit33[] = "{unit-33}";
const char kUnit64[] = "{unit-64}";
const char kDown[] = "{unit-down}";
const char kNoLogin[] = "{unit-nologin}";
const int kEmulatedCameras[] = {4, 5, 8, 33, 64};
const char *const kEmulatedUuids[] = {kUnit4, kUnit5, kUnit8, kUnit33, kUnit64};

const QString kProduct = QStringLiteral("Dravik Lumoran Tessiv Pro");
const QString kCameraViewed = QStringLiteral(":/img/dvr_cam/camViewed.png");
const QString kCameraConnected = QStringLiteral(":/img/dvr_cam/camConnected.png");
const QString kUnitViewed = QStringLiteral(":/img/dvr_cam/dvrViewed.png");
const QString kUnitConnected = QStringLiteral(":/img/dvr_cam/dvrConnected.png");

QByteArray unitXml(const char *uuid, int cameras, quint16 port, const QByteArray &credential)
{
    QByteArray xml = QByteArray("<unit uuid=\"") + uuid + "\" name=\"" + QByteArray(uuid).mid(1).chopped(1) +
                     "\" type=\"256\" camera=\"" + QByteArray::number(cameras) +
                     "\" sensor=\"4\" relay=\"2\" audio=\"1\" ip=\"127.0.0.1\" port=\"" + QByteArray::number(port) +
                     "\" id=\"" + credential + "\" pw=\"" + credential + "\">";
    for (int n = 0; n < cameras; ++n)
        xml += "<device name=\"CAM" + QByteArray::number(n + 1) + "\"/>";
    return xml + "</unit>";
}

uint64_t bits(int first, int count)
{
    uint64_t mask = 0;
    for (int ch = first; ch < first + count; ++ch)
        mask |= uint64_t(1) << ch;
    return mask;
}

VideoWindow *mainLive()
{
    return g_videoWindows[VIDEO_WINDOW_MAIN];
}

VideoWindow *subLive()
{
    return g_videoWindows[VIDEO_WINDOW_SUB];
}

// "name:channel" for a bound tile, "-" for a free one.
QString tileText(const ZarimCanvas *tile)
{
    if (!tile || !tile->hasSite())
        return QStringLiteral("-");
    return siteText(tile->site()->name) + QLatin1Char(':') + QString::number(tile->channel());
}

// The positions 0 to 63 of a window, free runs left out: "12=unit-8:0 13=unit-8:1".
QString windowText(const VideoWindow *window)
{
    QStringList parts;
    for (int p = 0; p < KY_RING_SIZE; ++p) {
        const ZarimCanvas *tile = window->canvasAt(p);
        if (tile->hasSite())
            parts << QString::number(p) + QLatin1Char('=') + tileText(tile);
    }
    return parts.join(QLatin1Char(' '));
}

QString expectedRun(const char *uuid, int first, int count)
{
    QStringList parts;
    const QString name = QString::fromLatin1(uuid).mid(1).chopped(1);
    for (int i = 0; i < count; ++i)
        parts << QString::number(first + i) + QLatin1Char('=') + name + QLatin1Char(':') + QString::number(i);
    return parts.join(QLatin1Char(' '));
}

// The division and page actions of the main window, as text: "PN:1 4 8" are
// Prev and Next enabled with 1x1, 2x2 and 1+7. The 8x8 action counts as 49.
struct DivisionAction
{
    QAction *action;
    int tiles;
};

QList<DivisionAction> divisionActions(MainWindow *w)
{
    Ui_MainWindow *ui = w->ui;
    return {{ui->action1x1, 1},  {ui->action2x2, 4},  {ui->action1_7, 8},   {ui->action3x3, 9},
            {ui->action2_8, 10}, {ui->action1_12, 13}, {ui->action4x4, 16}, {ui->action5x5, 25},
            {ui->action6x5, 30}, {ui->action32, 32},  {ui->action6x6, 36},  {w->action7x7, 49},
            {w->action8x8, 64}};
}

QString actionState(MainWindow *w)
{
    QString text = QString(w->ui->actionPrevGroup->isEnabled() ? QLatin1Char('P') : QLatin1Char('-')) +
                   (w->ui->actionNextGroup->isEnabled() ? QLatin1Char('N') : QLatin1Char('-')) + QLatin1Char(':');
    QStringList enabled;
    for (const DivisionAction &d : divisionActions(w))
        if (d.action->isEnabled())
            enabled << QString::number(d.tiles);
    return text + enabled.join(QLatin1Char(' '));
}

// limit < 0: every action and both page actions disabled; else the actions
// up to `limit` tiles (8x8 with 7x7, from 49) and both page actions enabled.
QString expectedActionState(int limit)
{
    if (limit < 0)
        return QStringLiteral("--:");
    QStringList enabled;
    for (int tiles : {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64})
        if ((tiles == 64 ? 49 : tiles) <= limit)
            enabled << QString::number(tiles);
    return QStringLiteral("PN:") + enabled.join(QLatin1Char(' '));
}

void setAllDivisionActions(MainWindow *w, bool on)
{
    w->ui->actionPrevGroup->setEnabled(on);
    w->ui->actionNextGroup->setEnabled(on);
    for (const DivisionAction &d : divisionActions(w))
        d.action->setEnabled(on);
}

// Answers the next modal message box with `button`, keeping what it showed.
struct BoxAnswer
{
    ModalExpectation expectation;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;

    void arm(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] { answer(button, 0); });
    }
    void answer(QMessageBox::StandardButton button, int tries)
    {
        QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<QMessageBox *>(top); candidate && candidate->isVisible())
                    box = candidate;
        }
        if (!box) {
            if (tries < 250)
                QTimer::singleShot(20, [this, button, tries] { answer(button, tries + 1); });
            return;
        }
        seen = true;
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->button(button)->click();
    }
};

} // namespace

class TstLiveRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cameraClickToggles_data();
    void cameraClickToggles();
    void cameraOnBothWindowsStaysMarked();
    void favouriteKeepsOtherPages_data();
    void favouriteKeepsOtherPages();
    void dropSwapsAndMoves();
    void unitRequests_data();
    void unitRequests();
    void multiFillKeepsShownCameras();
    void unknownUnitIsReported();

    void liveMaskBits_data();
    void liveMaskBits();
    void releaseEdgeCases();
    void hasSiteLogin_data();
    void hasSiteLogin();

    void enableDivisions_data();
    void enableDivisions();
    void sequenceStopByLimit_data();
    void sequenceStopByLimit();
    void sequenceStartStop_data();
    void sequenceStartStop();
    void divisionSlots_data();
    void divisionSlots();
    void aspectSlots_data();
    void aspectSlots();

    void subWindowCloseReleasesTiles();

    void streamLevels_data();
    void streamLevels();
    void streamLevelRequests_data();
    void streamLevelRequests();

    void allClose_data();
    void allClose();
    void disconnectKeepsOtherUnits();

private:
    siteInfo *site(const char *uuid) const { return m_window->siteManager->findSite(QString::fromLatin1(uuid)); }
    void setMultiSites(bool on);
    void setLevel(int level);
    // Takes the unit's camera items away as its disconnection does; the
    // returned session id brings them back with reconnect().
    QByteArray disconnectUnit(const char *uuid);
    void reconnect(const char *uuid, const QByteArray &sid);
    QString optionsPath() const { return m_window->softwareOptions->optionsPath(); }

    EmulatorProcess m_emulator;
    KYAccountManager *m_accounts = nullptr;
    MainWindow *m_window = nullptr;
};

void TstLiveRoad::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    // One frame a second is enough: the tests look at bindings, not pictures.
    QVERIFY2(m_emulator.start({"--units", "5", "--unit-cameras", "4,5,8,33,64", "--fps", "1"}),
             qPrintable(m_emulator.errorString()));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QCOMPARE(units.size(), 5);

    m_accounts = loggedInAdministrator(QDir::homePath());
    QVERIFY(m_accounts);

    const QString folder = KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray admin = QByteArray("admin").toBase64();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siteinfo><folder name=\"Emulated\">";
    for (int i = 0; i < 5; ++i)
        xml += unitXml(kEmulatedUuids[i], kEmulatedCameras[i], quint16(units.at(i).toObject().value("port").toInt()),
                       admin);
    xml += "</folder><folder name=\"Away\">" + unitXml(kDown, 4, closedPort(), admin) +
           unitXml(kNoLogin, 4, closedPort(), "undefined") + "</folder></siteinfo>";
    QFile list(folder + QStringLiteral("/remotesite.xml"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(xml);
    list.close();

    m_window = new MainWindow;
    // A busy machine must not lower the stream level in the middle of a test:
    // a watch without processor figures runs no timer.
    m_window->startCpuWatch(new CpuLoadWatch(QDir::homePath() + QStringLiteral("/no-such-stat")));
    QCOMPARE(m_window->cpuTimerId, 0);
    // As main() does before the event loop: the sub window stays closed.
    m_window->initLiveSubWindow();
    m_window->resize(1280, 960);
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, 10000);
    // Camera items exist once each unit has logged in.
    for (int i = 0; i < 5; ++i) {
        siteInfo *s = site(kEmulatedUuids[i]);
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(s->channelItems[kEmulatedCameras[i] - 1] != nullptr, 30000);
        QCOMPARE(s->treeItem->childCount(), kEmulatedCameras[i]);
    }
    QVERIFY(site(kDown) && !site(kDown)->channelItems[0]);
    QVERIFY(site(kNoLogin));
    QVERIFY(mainLive()->canvasAt(0)->isVisible());
}

void TstLiveRoad::cleanupTestCase()
{
    if (m_window) {
        init();
        delete m_window;
        m_window = nullptr;
    }
    m_emulator.stop();
    g_accountManager = nullptr;
    delete m_accounts;
}

void TstLiveRoad::init()
{
    MainWindow *w = m_window;
    if (mainLive()->sequenceRunning) {
        w->btnSequence->setChecked(false);
        w->sequence(false);
    }
    if (subLive()->subWindowShown)
        w->viewLiveSubWindow(false);
    w->ui->tabWidget->setCurrentIndex(0);
    setMultiSites(false);
    w->mainAllClose();
    mainLive()->current = 0;
    mainLive()->setDivision(16, true, false);
    mainLive()->divisionLimit = 16;
    mainLive()->canvasSelected(0);
    w->enableDivisions(0);
    w->sitePaging = false;
    if (w->globalResolution != GLOBAL_RES_AUTO)
        w->globalResAuto();
    QCOMPARE(windowText(mainLive()), QString());
    QCOMPARE(windowText(subLive()), QString());
    // Bits a failed test left behind would fail the next one too; each test
    // checks its own.
    for (siteInfo *s : w->siteManager->sites()) {
        if (s->liveMask) {
            qWarning("live mask %llx of %s left set", static_cast<unsigned long long>(s->liveMask), s->uuid);
            s->liveMask = 0;
        }
    }
}

void TstLiveRoad::setMultiSites(bool on)
{
    if (m_window->multiSites == on)
        return;
    KYOptionsForm &form = m_window->softwareOptions->form();
    form.conModeSingle = !on;
    form.conModeMulti = on;
    QVERIFY(m_window->softwareOptions->saveOptions());
    QCOMPARE(m_window->multiSites, on);
}

void TstLiveRoad::setLevel(int level)
{
    if (m_window->globalResolution == level)
        return;
    if (level == GLOBAL_RES_HIGH) {
        BoxAnswer answer;
        answer.arm(QMessageBox::Ok);
        m_window->globalResHigh();
        QVERIFY(answer.seen);
    } else {
        m_window->setGlobalRes(level);
    }
    QCOMPARE(m_window->globalResolution, level);
}

QByteArray TstLiveRoad::disconnectUnit(const char *uuid)
{
    const QByteArray sid = siteSessionId(*site(uuid));
    m_window->disconnectedUnit(QString::fromLatin1(uuid), KYUnitConnection::kLost);
    return sid;
}

void TstLiveRoad::reconnect(const char *uuid, const QByteArray &sid)
{
    m_window->connectedUnit(QString::fromLatin1(uuid), sid);
    QVERIFY(site(uuid)->channelItems[0]);
}

// ---- camera and unit requests --------------------------------------------------------------------

void TstLiveRoad::cameraClickToggles_data()
{
    QTest::addColumn<bool>("multi");
    QTest::newRow("single site") << false;
    QTest::newRow("multiple sites") << true;
}

// A click on a camera that a live window shows turns that tile off; the next
// click shows it on the current tile again, on whichever live window.
void TstLiveRoad::cameraClickToggles()
{
    QFETCH(bool, multi);
    setMultiSites(multi);
    MainWindow *w = m_window;
    siteInfo *unit = site(kUnit4);
    QTreeWidgetItem *camera = unit->channelItems[1];
    const QString uuid = QString::fromLatin1(kUnit4);

    mainLive()->canvasSelected(2);
    QVERIFY(w->assignSite(camera, uuid, true, 1));
    ZarimCanvas *tile = mainLive()->canvasAt(2);
    QCOMPARE(windowText(mainLive()), QStringLiteral("2=unit-4:1"));
    QCOMPARE(tile->cameraItem, camera);
    QVERIFY(tile->hasView()); // visible: the stream runs
    QCOMPARE(unit->liveMask, bits(1, 1));
    QVERIFY(unit->status & KY_SITE_STATUS_LIVE);
    QCOMPARE(KYSiteIcons::itemIconPath(camera), kCameraViewed);
    QCOMPARE(KYSiteIcons::itemIconPath(unit->treeItem), kUnitViewed);

    // Off: the tile is freed and stopped, the tree shows it connected again.
    QVERIFY(w->assignSite(camera, uuid, true, 1));
    QCOMPARE(windowText(mainLive()), QString());
    QVERIFY(!tile->hasView());
    QVERIFY(!tile->cameraItem);
    QCOMPARE(unit->liveMask, uint64_t(0));
    QVERIFY(!(unit->status & KY_SITE_STATUS_LIVE));
    QCOMPARE(KYSiteIcons::itemIconPath(camera), kCameraConnected);
    QCOMPARE(KYSiteIcons::itemIconPath(unit->treeItem), kUnitConnected);

    // On again, on the tile that is current now.
    mainLive()->canvasSelected(5);
    QVERIFY(w->assignSite(camera, uuid, true, 1));
    QCOMPARE(windowText(mainLive()), QStringLiteral("5=unit-4:1"));

    // From the sub window, a click on the camera the main window shows turns it off there.
    w->viewLiveSubWindow(true);
    QCOMPARE(g_currentVideoWindow, subLive());
    QVERIFY(w->assignSite(camera, uuid, true, 1));
    QCOMPARE(windowText(mainLive()), QString());
    QCOMPARE(windowText(subLive()), QString());
    QVERIFY(w->assignSite(camera, uuid, true, 1));
    QCOMPARE(windowText(subLive()), QStringLiteral("0=unit-4:1"));
    QCOMPARE(unit->liveMask, bits(1, 1));

    // The tree's own road: a left click shows the camera and moves the
    // selection on to the next free tile, so successive clicks fill the page.
    w->viewLiveSubWindow(false);
    mainLive()->canvasSelected(0);
    w->siteTreeLeftPress = true;
    w->treeRSiteClicked(unit->channelItems[2], 0);
    w->treeRSiteClicked(unit->channelItems[3], 0);
    w->siteTreeLeftPress = false;
    QCOMPARE(windowText(mainLive()), QStringLiteral("0=unit-4:2 1=unit-4:3"));
    QCOMPARE(mainLive()->current, 2);
}

// One camera on a tile of each live window (a unit or a favourite group shown
// on both): the sub window's close releases its tile, and the camera the main
// window still shows stays marked shown.
void TstLiveRoad::cameraOnBothWindowsStaysMarked()
{
    MainWindow *w = m_window;
    siteInfo *unit = site(kUnit4);
    QTreeWidgetItem *camera = unit->channelItems[1];
    w->assignCanvas(mainLive()->canvasAt(0), unit, 1);
    w->viewLiveSubWindow(true);
    w->assignCanvas(subLive()->canvasAt(0), unit, 1);
    QCOMPARE(unit->liveMask, bits(1, 1));
    w->viewLiveSubWindow(false);
    QCOMPARE(windowText(subLive()), QString());
    QCOMPARE(windowText(mainLive()), QStringLiteral("0=unit-4:1"));
    QCOMPARE(unit->liveMask, bits(1, 1));
    QCOMPARE(KYSiteIcons::itemIconPath(camera), kCameraViewed);
    w->releaseCanvas(mainLive()->canvasAt(0), nullptr);
    QCOMPARE(unit->liveMask, uint64_t(0));
    QCOMPARE(KYSiteIcons::itemIconPath(camera), kCameraConnected);
}

void TstLiveRoad::favouriteKeepsOtherPages_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<QStringList>("bound"); // "position=unit:channel" before the group
    QTest::addColumn<QStringList>("group"); // "unit:channel" per cell, empty for an empty cell
    QTest::addColumn<QString>("shown");
    QTest::newRow("smaller group, a camera on another page")
        << 4 << QStringList{"0=unit-4:0", "1=unit-4:1", "2=unit-4:2", "3=unit-4:3", "20=unit-8:0"}
        << QStringList{"unit-5:0"} << QStringLiteral("0=unit-5:0 20=unit-8:0");
    // The group's cells 1 to 3 lie off the 1x1 page: their cameras go, also
    // under the empty cell; a camera past the group stays.
    QTest::newRow("larger group over tiles off the page")
        << 1 << QStringList{"0=unit-4:0", "1=unit-4:1", "2=unit-4:2", "9=unit-8:1"}
        << QStringList{"unit-5:0", "", "unit-5:2", "unit-5:3"}
        << QStringLiteral("0=unit-5:0 2=unit-5:2 3=unit-5:3 9=unit-8:1");
}

// A favourite group takes the first page and the tiles it binds, and no
// other: cameras on other pages keep their tiles and their marks, and no
// camera it replaced stays marked shown.
void TstLiveRoad::favouriteKeepsOtherPages()
{
    QFETCH(int, division);
    QFETCH(QStringList, bound);
    QFETCH(QStringList, group);
    QFETCH(QString, shown);
    MainWindow *w = m_window;
    // "unit-4:2", also after "position=": the unit's record and the channel.
    const auto cameraOf = [this](const QString &text) {
        const QString camera = text.section(QLatin1Char('='), -1);
        const QString uuid = QLatin1Char('{') + camera.section(QLatin1Char(':'), 0, 0) + QLatin1Char('}');
        return qMakePair(site(qPrintable(uuid)), camera.section(QLatin1Char(':'), 1).toInt());
    };
    mainLive()->setDivision(division, false, false);
    for (const QString &line : bound) {
        const auto [unit, channel] = cameraOf(line);
        w->assignCanvas(mainLive()->canvasAt(line.section(QLatin1Char('='), 0, 0).toInt()), unit, channel);
    }
    favoriteInfo *favorite = favoriteNewGroup(int(group.size()));
    QVERIFY(favorite);
    for (int i = 0; i < group.size(); ++i) {
        if (group[i].isEmpty())
            continue;
        const auto [unit, channel] = cameraOf(group[i]);
        qstrncpy(favorite->entries[i].uuid, unit->uuid, sizeof favorite->entries[i].uuid);
        favorite->entries[i].channel = channel;
    }
    w->showFavorite(favorite, false);
    favoriteDeleteGroup(favorite);

    QCOMPARE(mainLive()->division, int(group.size()));
    QCOMPARE(windowText(mainLive()), shown);
    // Every unit's mask and every camera's mark follow the tiles.
    QHash<siteInfo *, uint64_t> masks;
    for (const QString &tile : shown.split(QLatin1Char(' '))) {
        const auto [unit, channel] = cameraOf(tile);
        masks[unit] |= bits(channel, 1);
    }
    for (const QString &line : bound + group) {
        if (line.isEmpty())
            continue;
        const auto [unit, channel] = cameraOf(line);
        QCOMPARE(unit->liveMask, masks.value(unit));
        QCOMPARE(KYSiteIcons::itemIconPath(unit->channelItems[channel]),
                 masks.value(unit) & bits(channel, 1) ? kCameraViewed : kCameraConnected);
    }
}

// A drop swaps two tiles of one window, moves a camera over from the other
// live window, and empties the tile that already shows the dropped camera.
void TstLiveRoad::dropSwapsAndMoves()
{
    MainWindow *w = m_window;
    siteInfo *unit = site(kUnit4);
    const QString uuid = QString::fromLatin1(kUnit4);
    VideoWindow *main = mainLive();
    main->canvasSelected(0);
    QVERIFY(w->assignSite(unit->channelItems[0], uuid, true, 0));
    main->canvasSelected(1);
    QVERIFY(w->assignSite(unit->channelItems[1], uuid, true, 1));
    ZarimCanvas *showing0 = main->canvasAt(0);

    // Onto a free tile: the showing tile itself moves, its stream keeps running.
    main->canvasSelected(3);
    QVERIFY(w->assignSite(unit->channelItems[0], uuid, true, 0, true));
    QCOMPARE(windowText(main), QStringLiteral("1=unit-4:1 3=unit-4:0"));
    QCOMPARE(main->canvasAt(3), showing0);
    QVERIFY(showing0->hasView());
    QCOMPARE(unit->liveMask, bits(0, 2));

    // Onto a tile that shows another camera: that camera is released.
    main->canvasSelected(3);
    QVERIFY(w->assignSite(unit->channelItems[1], uuid, true, 1, true));
    QCOMPARE(windowText(main), QStringLiteral("3=unit-4:1"));
    QCOMPARE(unit->liveMask, bits(1, 1));

    // Onto the tile that shows it: emptied.
    main->canvasSelected(3);
    QVERIFY(w->assignSite(unit->channelItems[1], uuid, true, 1, true));
    QCOMPARE(windowText(main), QString());
    QCOMPARE(unit->liveMask, uint64_t(0));

    // A source on a hidden page is shown and started in the drop target's place.
    main->setDivision(4, true, false);
    w->assignCanvas(main->canvasAt(6), unit, 3);
    QVERIFY(main->canvasAt(6)->isHidden());
    QVERIFY(!main->canvasAt(6)->hasView()); // bound, but no stream while hidden
    ZarimCanvas *hidden = main->canvasAt(6);
    main->canvasSelected(1);
    QVERIFY(w->assignSite(unit->channelItems[3], uuid, true, 3, true));
    QCOMPARE(windowText(main), QStringLiteral("1=unit-4:3"));
    QCOMPARE(main->canvasAt(1), hidden);
    QVERIFY(hidden->isVisible());
    QVERIFY(hidden->hasView());
    QVERIFY(main->canvasAt(6)->isHidden());

    // From the other live window: moved, the tile there is emptied.
    w->viewLiveSubWindow(true);
    QVERIFY(w->assignSite(unit->channelItems[2], uuid, true, 2));
    QCOMPARE(windowText(subLive()), QStringLiteral("0=unit-4:2"));
    main->canvasSelected(2);
    QVERIFY(w->assignSite(unit->channelItems[2], uuid, true, 2, true));
    QCOMPARE(windowText(subLive()), QString());
    QCOMPARE(windowText(main), QStringLiteral("1=unit-4:3 2=unit-4:2"));
    QCOMPARE(unit->liveMask, bits(2, 2));
}

void TstLiveRoad::unitRequests_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<int>("currentTile");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("first");      // position of channel 0
    QTest::addColumn<int>("shown");      // channels 0 .. shown-1 on first ..
    QTest::addColumn<bool>("paging");
    QTest::addColumn<int>("actionLimit");
    QTest::addColumn<bool>("againDrop"); // the second request is a drop
    QTest::addColumn<int>("againShown"); // channels shown after it

    // Single Site: the whole unit on the window, in the smallest square division.
    QTest::newRow("single, 5 cameras -> 9, click again turns off")
        << false << kUnit5 << 0 << true << 9 << 0 << 5 << true << 9 << false << 0;
    QTest::newRow("single, 33 cameras -> 36") << false << kUnit33 << 0 << true << 36 << 0 << 33 << true << 36 << false << 0;
    QTest::newRow("single, 4 cameras from tile 7, dropped again shows whole")
        << false << kUnit4 << 7 << true << 4 << 0 << 4 << true << 4 << true << 4;
    QTest::newRow("single, disconnected unit: division only")
        << false << kDown << 0 << true << 4 << 0 << 0 << true << 4 << false << 0;
    QTest::newRow("single, no user name: refused")
        << false << kNoLogin << 0 << false << 16 << 0 << 0 << false << 64 << false << 0;
    // Multiple Sites: the unit fills the page from the current tile.
    QTest::newRow("multi, 8 cameras at 12 of 16, not all fit: click fills again")
        << true << kUnit8 << 12 << true << 16 << 12 << 4 << false << 64 << false << 4;
    QTest::newRow("multi, 4 cameras at 0, click again turns off")
        << true << kUnit4 << 0 << true << 16 << 0 << 4 << false << 64 << false << 0;
    QTest::newRow("multi, 4 cameras, dropped again fills")
        << true << kUnit4 << 0 << true << 16 << 0 << 4 << false << 64 << true << 4;
}

void TstLiveRoad::unitRequests()
{
    QFETCH(bool, multi);
    QFETCH(QString, uuid);
    QFETCH(int, currentTile);
    QFETCH(bool, result);
    QFETCH(int, division);
    QFETCH(int, first);
    QFETCH(int, shown);
    QFETCH(bool, paging);
    QFETCH(int, actionLimit);
    QFETCH(bool, againDrop);
    QFETCH(int, againShown);
    setMultiSites(multi);
    MainWindow *w = m_window;
    siteInfo *unit = w->siteManager->findSite(uuid);
    QVERIFY(unit);
    const QByteArray uuidBytes = uuid.toLatin1();
    mainLive()->canvasSelected(currentTile);
    // A unit without a user name asks for one ("Site Settings") each time; here it is cancelled.
    ModalAnswer answers;
    const bool noLogin = uuid == QLatin1String(kNoLogin);
    for (int i = 0; noLogin && i < 2; ++i) {
        answers.onDialog([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Site Settings"));
            dialog->reject();
        });
    }

    QCOMPARE(w->assignSite(unit->treeItem, uuid, false, 0), result);
    QCOMPARE(mainLive()->division, division);
    QCOMPARE(windowText(mainLive()), expectedRun(uuidBytes.constData(), first, shown));
    QCOMPARE(unit->liveMask, bits(0, shown));
    QCOMPARE(w->sitePaging, paging);
    QCOMPARE(actionState(w), expectedActionState(actionLimit));
    if (shown) {
        QCOMPARE(bool(unit->status & KY_SITE_STATUS_LIVE), true);
        QCOMPARE(KYSiteIcons::itemIconPath(unit->treeItem), kUnitViewed);
        for (int i = 0; i < shown; ++i)
            QVERIFY2(mainLive()->canvasAt(first + i)->hasView(), qPrintable(QString::number(first + i)));
    }
    if (!multi && result)
        QCOMPARE(mainLive()->divisionLimit, division);

    QCOMPARE(w->assignSite(unit->treeItem, uuid, false, 0, againDrop), result);
    QCOMPARE(answers.pendingHandlers(), 0);
    QCOMPARE(windowText(mainLive()), expectedRun(uuidBytes.constData(), first, againShown));
    QCOMPARE(unit->liveMask, bits(0, againShown));
    if (shown && !againShown) {
        // Turned off: the division actions are free again, one-site paging ends.
        QVERIFY(!(unit->status & KY_SITE_STATUS_LIVE));
        QCOMPARE(actionState(w), expectedActionState(64));
        QVERIFY(!w->sitePaging);
    }
}

// Multiple Sites: a camera of the unit that the window shows already is
// moved into its place with its running view, not released and bound again.
void TstLiveRoad::multiFillKeepsShownCameras()
{
    setMultiSites(true);
    MainWindow *w = m_window;
    siteInfo *unit = site(kUnit4);
    const QString uuid = QString::fromLatin1(kUnit4);
    mainLive()->canvasSelected(5);
    QVERIFY(w->assignSite(unit->channelItems[1], uuid, true, 1));
    ZarimCanvas *showing = mainLive()->canvasAt(5);
    QVERIFY(showing->hasView());

    mainLive()->canvasSelected(0);
    QVERIFY(w->assignSite(unit->treeItem, uuid, false, 0));
    QCOMPARE(windowText(mainLive()), expectedRun(kUnit4, 0, 4));
    QCOMPARE(mainLive()->canvasAt(1), showing);
    QVERIFY(showing->hasView());
    QCOMPARE(unit->liveMask, bits(0, 4));
}

void TstLiveRoad::unknownUnitIsReported()
{
    MainWindow *w = m_window;
    mainLive()->canvasSelected(0);
    QVERIFY(w->assignSite(site(kUnit4)->channelItems[0], QString::fromLatin1(kUnit4), true, 0));
    BoxAnswer answer;
    answer.arm(QMessageBox::Ok);
    QVERIFY(!w->assignSite(nullptr, QStringLiteral("{nowhere}"), false, 0));
    QVERIFY(answer.seen);
    QCOMPARE(answer.text, QStringLiteral("Not Found Site Information.\nPlease Site Setup Again."));
    QCOMPARE(answer.title, kProduct);
    QCOMPARE(answer.icon, QMessageBox::Critical);
    QCOMPARE(windowText(mainLive()), QStringLiteral("0=unit-4:0"));
}

// ---- binding and release ------------------------------------------------------------------------------

void TstLiveRoad::liveMaskBits_data()
{
    QTest::addColumn<QList<int>>("channels"); // bound to tiles 0, 1, ...; the first is released
    QTest::newRow("channel 40") << QList<int>{40};
    QTest::newRow("channel 31") << QList<int>{31};
    QTest::newRow("channel 63") << QList<int>{63};
    QTest::newRow("channels 0 and 5, release 0") << QList<int>{0, 5};
}

void TstLiveRoad::liveMaskBits()
{
    QFETCH(QList<int>, channels);
    MainWindow *w = m_window;
    siteInfo *unit = site(kUnit64);
    uint64_t all = 0;
    for (int i = 0; i < channels.size(); ++i) {
        const int ch = channels[i];
        ZarimCanvas *tile = mainLive()->canvasAt(i);
        w->assignCanvas(tile, unit, ch);
        all |= bits(ch, 1);
        QCOMPARE(unit->liveMask, all);
        QCOMPARE(tile->cameraItem, unit->channelItems[ch]);
        QCOMPARE(tile->channel(), ch);
        QCOMPARE(unit->curChannel, ch);
        QCOMPARE(tile->site()->curChannel, ch); // the copy carries the tile's own channel
        QVERIFY(tile->hasView());
        QCOMPARE(KYSiteIcons::itemIconPath(unit->channelItems[ch]), kCameraViewed);
    }
    QVERIFY(unit->status & KY_SITE_STATUS_LIVE);

    ZarimCanvas *first = mainLive()->canvasAt(0);
    w->releaseCanvas(first, nullptr);
    const uint64_t rest = all & ~bits(channels[0], 1);
    QCOMPARE(unit->liveMask, rest);
    QVERIFY(!(unit->status & KY_SITE_STATUS_LIVE)); // cleared by any release
    QVERIFY(!first->hasSite());
    QVERIFY(!first->cameraItem);
    QVERIFY(!first->hasView());
    QCOMPARE(first->channel(), channels[0]); // a release keeps the tile's channel
    QCOMPARE(KYSiteIcons::itemIconPath(unit->channelItems[channels[0]]), kCameraConnected);
    QCOMPARE(KYSiteIcons::itemIconPath(unit->treeItem), rest ? kUnitViewed : kUnitConnected);

    // A second release of the free tile touches nothing.
    unit->status |= KY_SITE_STATUS_LIVE;
    w->releaseCanvas(first, nullptr);
    QCOMPARE(unit->liveMask, rest);
    QVERIFY(unit->status & KY_SITE_STATUS_LIVE);
    for (int i = 1; i < channels.size(); ++i)
        w->releaseCanvas(mainLive()->canvasAt(i), nullptr);
    QCOMPARE(unit->liveMask, uint64_t(0));
}

void TstLiveRoad::releaseEdgeCases()
{
    MainWindow *w = m_window;
    VideoWindow *main = mainLive();

    // A disconnected unit's channel is never bound.
    siteInfo *down = site(kDown);
    const uint32_t downStatus = down->status;
    w->assignCanvas(main->canvasAt(0), down, 0);
    QVERIFY(!main->canvasAt(0)->hasSite());
    QVERIFY(!main->canvasAt(0)->cameraItem);
    QCOMPARE(down->liveMask, uint64_t(0));
    QCOMPARE(down->status, downStatus);

    // A tile of a hidden page keeps the binding and the icon, without a stream.
    siteInfo *unit4 = site(kUnit4);
    main->setDivision(4, true, false);
    w->assignCanvas(main->canvasAt(10), unit4, 2);
    QCOMPARE(tileText(main->canvasAt(10)), QStringLiteral("unit-4:2"));
    QVERIFY(!main->canvasAt(10)->hasView());
    QCOMPARE(KYSiteIcons::itemIconPath(unit4->channelItems[2]), kCameraViewed);
    w->releaseCanvas(main->canvasAt(10), nullptr);
    QCOMPARE(unit4->liveMask, uint64_t(0));
    main->setDivision(16, true, false);

    // A tile whose site was deleted from the registry meanwhile: freed, no record touched.
    siteInfo gone{};
    std::strcpy(gone.uuid, "{gone}");
    std::strcpy(gone.name, "gone");
    gone.camera = 4;
    gone.curChannel = 3;
    ZarimCanvas *orphan = main->canvasAt(4);
    orphan->setSite(&gone, 3);
    QVERIFY(orphan->hasSite());
    w->releaseCanvas(orphan, nullptr);
    QVERIFY(!orphan->hasSite());
    for (const siteInfo *s : w->siteManager->sites())
        QCOMPARE(s->liveMask, uint64_t(0));

    // Selecting a tile whose unit left the registry: the control docks go
    // off and the stale camera item is never followed (ASan watches).
    w->controlDockEnable(true);
    auto *staleItem = new QTreeWidgetItem;
    delete staleItem;
    orphan->setSite(&gone, 3);
    orphan->cameraItem = staleItem;
    main->canvasSelected(4);
    QVERIFY(!w->ui->dockAControlContents->isEnabled());
    QVERIFY(!w->ui->dockCControlContents->isEnabled());
    QVERIFY(!w->ui->dockPTZContents->isEnabled());
    QVERIFY(!w->ui->btnAlarmOutOn1->isEnabled());
    w->releaseCanvas(orphan, nullptr);
    QVERIFY(!orphan->cameraItem);

    // A unit that disconnects while two of its cameras are on tiles: its
    // tiles are released before its camera items go.
    siteInfo *unit8 = site(kUnit8);
    w->assignCanvas(main->canvasAt(1), unit8, 2);
    w->assignCanvas(main->canvasAt(2), unit8, 3);
    const QByteArray sid = disconnectUnit(kUnit8);
    QVERIFY(!unit8->channelItems[2]);
    QVERIFY(!main->canvasAt(1)->hasSite());
    QVERIFY(!main->canvasAt(2)->hasSite());
    QCOMPARE(unit8->liveMask, uint64_t(0));
    reconnect(kUnit8, sid);

    // Releasing a channel whose item is gone (a rebuild took it from under
    // the tile) still clears its bit: a bit left set would mark the channel
    // as shown for the rest of the program.
    w->assignCanvas(main->canvasAt(1), unit8, 2);
    w->assignCanvas(main->canvasAt(2), unit8, 3);
    QTreeWidgetItem *const item = unit8->channelItems[2];
    unit8->channelItems[2] = nullptr;
    main->canvasSelected(1); // follows no item the registry lost
    QCOMPARE(g_selectedCanvas, main->canvasAt(1));
    w->releaseCanvas(main->canvasAt(1), nullptr);
    QVERIFY(!main->canvasAt(1)->hasSite());
    QCOMPARE(unit8->liveMask, bits(3, 1));
    unit8->channelItems[2] = item;
    QVERIFY(w->assignSite(unit8->channelItems[3], QString::fromLatin1(kUnit8), true, 3));
    QVERIFY(!main->canvasAt(2)->hasSite());
    QCOMPARE(unit8->liveMask, uint64_t(0));
}

void TstLiveRoad::hasSiteLogin_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QByteArray>("id"); // empty: left as loaded
    QTest::addColumn<bool>("login");
    QTest::newRow("\"undefined\"") << kUnit4 << QByteArray("undefined") << false;
    QTest::newRow("empty id") << kUnit4 << QByteArray("") << true;
    QTest::newRow("\"undefinedX\"") << kUnit4 << QByteArray("undefinedX") << true;
    QTest::newRow("\"undefine\"") << kUnit4 << QByteArray("undefine") << true;
    QTest::newRow("loaded \"undefined\"") << kNoLogin << QByteArray() << false;
    QTest::newRow("no such unit") << "{nowhere}" << QByteArray() << false;
}

void TstLiveRoad::hasSiteLogin()
{
    QFETCH(QString, uuid);
    QFETCH(QByteArray, id);
    QFETCH(bool, login);
    siteInfo *s = m_window->siteManager->findSite(uuid);
    char saved[sizeof s->id] = {};
    if (s && !id.isNull()) {
        std::memcpy(saved, s->id, sizeof saved);
        std::memset(s->id, 0, sizeof s->id);
        std::memcpy(s->id, id.constData(), size_t(id.size()));
    }
    const bool answer = m_window->hasSiteLogin(uuid);
    if (s && !id.isNull())
        std::memcpy(s->id, saved, sizeof saved);
    QCOMPARE(answer, login);
}

// ---- divisions, sequences, aspect ------------------------------------------------------------------------

void TstLiveRoad::enableDivisions_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("limit"); // see expectedActionState
    QTest::newRow("3: 1x1 only") << 3 << 3;
    QTest::newRow("8: up to 1+7") << 8 << 8;
    QTest::newRow("48: all but 7x7 and 8x8") << 48 << 48;
    QTest::newRow("49: 7x7 and 8x8 together") << 49 << 64;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("1: none") << 1 << -1;
    QTest::newRow("0: all") << 0 << 64;
    QTest::newRow("negative: all") << -7 << 64;
}

void TstLiveRoad::enableDivisions()
{
    QFETCH(int, cameras);
    QFETCH(int, limit);
    // Each action starts in the state that the rule must change.
    setAllDivisionActions(m_window, limit < 0);
    m_window->enableDivisions(cameras);
    QCOMPARE(actionState(m_window), expectedActionState(limit));
    setAllDivisionActions(m_window, limit >= 64);
    m_window->enableDivisions(cameras);
    QCOMPARE(actionState(m_window), expectedActionState(limit));
}

void TstLiveRoad::sequenceStopByLimit_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<int>("divisionLimit");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("paging");
    QTest::newRow("single, no limit") << false << 0 << 64 << true;
    QTest::newRow("single, one camera") << false << 1 << -1 << true;
    QTest::newRow("single, 4 cameras") << false << 4 << 4 << true;
    QTest::newRow("single, 16") << false << 16 << 16 << true;
    QTest::newRow("single, 36") << false << 36 << 36 << true;
    QTest::newRow("single, 49") << false << 49 << 64 << true;
    QTest::newRow("single, negative counts as 64") << false << -1 << 64 << true;
    QTest::newRow("multi, one camera: all") << true << 1 << 64 << false;
}

// Stopping a sequence unlocks the actions by what the window shows.
void TstLiveRoad::sequenceStopByLimit()
{
    QFETCH(bool, multi);
    QFETCH(int, divisionLimit);
    QFETCH(int, limit);
    QFETCH(bool, paging);
    setMultiSites(multi);
    setAllDivisionActions(m_window, false);
    m_window->sitePaging = false;
    mainLive()->divisionLimit = divisionLimit;
    m_window->sequence(false);
    QCOMPARE(actionState(m_window), expectedActionState(limit));
    QCOMPARE(m_window->sitePaging, paging);
    QCOMPARE(m_window->btnSequence->menu(), m_window->menuSequence);
    QCOMPARE(m_window->btnSequence->popupMode(), QToolButton::MenuButtonPopup);
}

void TstLiveRoad::sequenceStartStop_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("starts");
    // Single Site: a unit with no more cameras than the division has nothing to cycle.
    QTest::newRow("4 cameras at 16: refused") << kUnit4 << false;
    QTest::newRow("64 cameras at 16: runs") << kUnit64 << true;
}

void TstLiveRoad::sequenceStartStop()
{
    QFETCH(QString, uuid);
    QFETCH(bool, starts);
    MainWindow *w = m_window;
    siteInfo *unit = w->siteManager->findSite(uuid);
    w->ui->treeRSite->setCurrentItem(unit->channelItems[1]);
    w->sitePaging = true;
    const QString before = actionState(w);

    w->btnSequence->setChecked(true);
    w->sequence(true);
    QCOMPARE(mainLive()->sequenceRunning, starts);
    QCOMPARE(w->btnSequence->isChecked(), starts);
    if (!starts) {
        QCOMPARE(actionState(w), before);
        QCOMPARE(w->btnSequence->menu(), w->menuSequence);
        QVERIFY(w->sitePaging);
        QCOMPARE(windowText(mainLive()), QString());
        return;
    }
    QVERIFY(!w->btnSequence->menu());
    QCOMPARE(w->btnSequence->popupMode(), QToolButton::DelayedPopup);
    QCOMPARE(actionState(w), expectedActionState(-1));
    QVERIFY(!w->sitePaging);
    QVERIFY(w->ui->dockRSite->isVisible());
    // The first step shows the unit's first page.
    QCOMPARE(windowText(mainLive()), expectedRun(kUnit64, 0, 16));

    // Every request is refused while the sequence runs, and nothing changes.
    const QString shown = windowText(mainLive());
    siteInfo *unit4 = site(kUnit4);
    QVERIFY(!w->assignSite(unit4->channelItems[0], QString::fromLatin1(kUnit4), true, 0));
    QVERIFY(!w->assignSite(unit4->treeItem, QString::fromLatin1(kUnit4), false, 0));
    QVERIFY(!w->assignSite(unit->channelItems[0], uuid, true, 0));
    QCOMPARE(windowText(mainLive()), shown);
    QCOMPARE(unit4->liveMask, uint64_t(0));

    w->btnSequence->setChecked(false);
    w->sequence(false);
    QVERIFY(!mainLive()->sequenceRunning);
    QCOMPARE(w->btnSequence->menu(), w->menuSequence);
    QCOMPARE(w->btnSequence->popupMode(), QToolButton::MenuButtonPopup);
    const int limit = mainLive()->divisionLimit;
    QCOMPARE(actionState(w), expectedActionState(limit == 1 ? -1 : (limit <= 0 ? 64 : limit)));
    QVERIFY(w->sitePaging);
    QCOMPARE(windowText(mainLive()), shown); // the tiles keep the last step
}

void TstLiveRoad::divisionSlots_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shownDivision");
    QTest::addColumn<bool>("nextEnabled");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("pageFirst");
    QTest::newRow("Map page: nothing") << 1 << 16 << true << 4 << 16 << 0;
    QTest::newRow("Map page, shown division: nothing") << 1 << 16 << true << 16 << 16 << 0;
    QTest::newRow("another division") << 0 << 16 << true << 4 << 4 << 0;
    QTest::newRow("shown division pages forward") << 0 << 16 << true << 16 << 16 << 16;
    QTest::newRow("shown division, Next disabled: nothing") << 0 << 16 << false << 16 << 16 << 0;
    QTest::newRow("8x8 again: nothing") << 0 << 64 << true << 64 << 64 << 0;
}

void TstLiveRoad::divisionSlots()
{
    QFETCH(int, page);
    QFETCH(int, shownDivision);
    QFETCH(bool, nextEnabled);
    QFETCH(int, chosen);
    QFETCH(int, division);
    QFETCH(int, pageFirst);
    MainWindow *w = m_window;
    mainLive()->setDivision(shownDivision, true, false);
    const int subDivision = subLive()->division;
    w->ui->actionNextGroup->setEnabled(nextEnabled);
    w->ui->tabWidget->setCurrentIndex(page);
    QCOMPARE(w->currentTabIndex(), page);
    switch (chosen) {
    case 4: w->setDiv2x2(); break;
    case 16: w->setDiv4x4(); break;
    case 64: w->setDiv8x8(); break;
    default: QFAIL("no slot in the table");
    }
    QCOMPARE(mainLive()->division, division);
    QCOMPARE(mainLive()->pageFirst, pageFirst);
    QCOMPARE(subLive()->division, subDivision);
}

void TstLiveRoad::aspectSlots_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("16:9") << 1 << 3 << "16:9";
    QTest::newRow("4:3") << 0 << 2 << "4:3";
    QTest::newRow("stretch") << 3 << 0 << "Stretch";
    QTest::newRow("native") << 2 << 1 << "Native";
    QTest::newRow("mode in force: no save") << 3 << 3 << "16:9";
}

void TstLiveRoad::aspectSlots()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    MainWindow *w = m_window;
    const auto choose = [w](int mode) {
        switch (mode) {
        case 0: w->aspectRatioStretch(); break;
        case 1: w->aspectRatioNative(); break;
        case 2: w->aspectRatio4x3(); break;
        default: w->aspectRatio16x9();
        }
    };
    choose(from);
    QCOMPARE(w->aspectRatio, from);
    QVERIFY(QFile::remove(optionsPath()));
    choose(to);
    QCOMPARE(w->aspectRatio, to);
    QCOMPARE(w->btnAspectRatio->text(), text);
    const QAction *actions[] = {w->ui->actionStretch, w->ui->actionNative, w->ui->action4x3, w->ui->action16x9};
    for (int mode = 0; mode < 4; ++mode)
        QCOMPARE(actions[mode]->isChecked(), mode == to);
    QCOMPARE(QFile::exists(optionsPath()), from != to);
    if (!QFile::exists(optionsPath()))
        QVERIFY(w->softwareOptions->saveOptions());
    QCOMPARE(w->softwareOptions->aspectRatio, to);
    // The tiles size their pictures by the chosen mode, also once the
    // options have been applied again (as the sub window's switch does).
    QCOMPARE(g_tileOptions.aspectRatio.load(), to);
    QVERIFY(w->softwareOptions->saveOptions());
    QCOMPARE(g_tileOptions.aspectRatio.load(), to);
}

// ---- the sub window ------------------------------------------------------------------------------------------

// Closing the sub window with its own close button releases every tile it
// shows, also one whose camera left the site tree, and hands the selection back.
void TstLiveRoad::subWindowCloseReleasesTiles()
{
    MainWindow *w = m_window;
    VideoWindow *sub = subLive();
    siteInfo *unit4 = site(kUnit4);
    siteInfo *unit8 = site(kUnit8);
    mainLive()->canvasSelected(3);

    w->ui->actionLiveSubWindow->trigger();
    QVERIFY(sub->subWindowShown);
    QVERIFY(sub->isVisible());
    QVERIFY(w->ui->actionLiveSubWindow->isChecked());
    QVERIFY(w->softwareOptions->viewSubWin);
    QCOMPARE(g_currentVideoWindow, sub);
    QCOMPARE(g_selectedCanvas, sub->canvasAt(0));

    QVERIFY(w->assignSite(unit4->channelItems[0], QString::fromLatin1(kUnit4), true, 0));
    sub->canvasSelected(1);
    QVERIFY(w->assignSite(unit4->channelItems[1], QString::fromLatin1(kUnit4), true, 1));
    sub->canvasSelected(2);
    QVERIFY(w->assignSite(unit8->channelItems[5], QString::fromLatin1(kUnit8), true, 5));
    // A camera of the main window stays.
    w->assignCanvas(mainLive()->canvasAt(3), unit4, 3);
    QCOMPARE(windowText(sub), QStringLiteral("0=unit-4:0 1=unit-4:1 2=unit-8:5"));
    const QList<ZarimCanvas *> subTiles{sub->canvasAt(0), sub->canvasAt(1), sub->canvasAt(2)};
    // The 8-camera unit leaves the site tree (as the site set-up removes a
    // unit) while its camera is on the sub window.
    QTreeWidgetItem *const folder = unit8->treeItem->parent();
    const int row = folder->indexOfChild(unit8->treeItem);
    QTreeWidgetItem *const unitItem = folder->takeChild(row);

    sub->close();
    QVERIFY(!sub->subWindowShown);
    QVERIFY(!sub->isVisible());
    QVERIFY(!w->ui->actionLiveSubWindow->isChecked());
    QVERIFY(!w->softwareOptions->viewSubWin);
    QCOMPARE(windowText(sub), QString());
    for (ZarimCanvas *tile : subTiles)
        QVERIFY(!tile->hasView());
    QCOMPARE(unit4->liveMask, bits(3, 1));
    QCOMPARE(unit8->liveMask, uint64_t(0));
    QVERIFY(!(unit4->status & KY_SITE_STATUS_LIVE)); // cleared for every site of the tree
    QCOMPARE(windowText(mainLive()), QStringLiteral("3=unit-4:3"));
    QCOMPARE(g_currentVideoWindow, mainLive());
    QCOMPARE(g_selectedCanvas, mainLive()->canvasAt(3));
    folder->insertChild(row, unitItem);
}

// ---- stream levels ------------------------------------------------------------------------------------------

void TstLiveRoad::streamLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("stream");    // ZarimCanvas::streamType of the main window's tiles
    QTest::addColumn<int>("subStream"); // of the sub window's tiles (division 16)
    QTest::addColumn<QString>("text");
    QTest::newRow("auto, 2x2: primary") << int(GLOBAL_RES_AUTO) << 4 << 0 << 1 << "Auto";
    QTest::newRow("auto, 1x1: primary") << int(GLOBAL_RES_AUTO) << 1 << 0 << 1 << "Auto";
    QTest::newRow("auto, 3x3: secondary") << int(GLOBAL_RES_AUTO) << 9 << 1 << 1 << "Auto";
    QTest::newRow("primary") << int(GLOBAL_RES_HIGH) << 9 << 0 << 0 << "Primary";
    QTest::newRow("secondary") << int(GLOBAL_RES_MID) << 1 << 1 << 1 << "Secondary";
    QTest::newRow("mjpeg") << int(GLOBAL_RES_LOW) << 1 << 2 << 2 << "MJPEG";
}

void TstLiveRoad::streamLevels()
{
    QFETCH(int, level);
    QFETCH(int, division);
    QFETCH(int, stream);
    QFETCH(int, subStream);
    QFETCH(QString, text);
    MainWindow *w = m_window;
    QCOMPARE(subLive()->division, 16);
    w->assignCanvas(mainLive()->canvasAt(0), site(kUnit4), 0);
    mainLive()->setDivision(division, true, false);
    setLevel(level == GLOBAL_RES_MID ? GLOBAL_RES_LOW : GLOBAL_RES_MID);
    setLevel(level);

    for (ZarimCanvas *tile : mainLive()->ring())
        QCOMPARE(tile->streamType(), stream);
    for (ZarimCanvas *tile : subLive()->ring())
        QCOMPARE(tile->streamType(), subStream);
    QVERIFY(mainLive()->canvasAt(0)->hasView()); // the running view asks for the new stream itself
    QCOMPARE(w->btnResolution->text(), text);
    const QAction *actions[] = {w->actionResAuto, w->actionResPrimary, w->actionResSecondary, w->actionResMjpeg};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(actions[i]->isChecked(), i == level);
    QCOMPARE(w->softwareOptions->globalResolution, level);
    QCOMPARE(w->ui->actionAudio->isEnabled(), division == 1 && level != GLOBAL_RES_LOW);
    // A tile started later picks the level's stream by the division shown then.
    w->releaseCanvas(mainLive()->canvasAt(0), nullptr);
    w->assignCanvas(mainLive()->canvasAt(0), site(kUnit4), 1);
    QCOMPARE(mainLive()->canvasAt(0)->streamType(), stream);
}

void TstLiveRoad::streamLevelRequests_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("cancelPrimary");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("applied");
    QTest::newRow("level in force: nothing") << int(GLOBAL_RES_MID) << int(GLOBAL_RES_MID) << false
                                             << int(GLOBAL_RES_MID) << false;
    QTest::newRow("CPU watch at auto: MJPEG") << int(GLOBAL_RES_AUTO) << int(GLOBAL_RES_LOW) << false
                                              << int(GLOBAL_RES_LOW) << true;
    QTest::newRow("CPU watch at MJPEG: MJPEG again") << int(GLOBAL_RES_LOW) << int(GLOBAL_RES_LOW) + 1 << false
                                                     << int(GLOBAL_RES_LOW) << true;
    QTest::newRow("primary cancelled") << int(GLOBAL_RES_MID) << int(GLOBAL_RES_HIGH) << true
                                       << int(GLOBAL_RES_MID) << false;
    QTest::newRow("negative level: nothing") << int(GLOBAL_RES_MID) << -1 << false << int(GLOBAL_RES_MID) << false;
}

// Whether a request applies is seen on a tile and a check mark set wrong
// beforehand, and on the options file removed beforehand.
void TstLiveRoad::streamLevelRequests()
{
    QFETCH(int, start);
    QFETCH(int, request);
    QFETCH(bool, cancelPrimary);
    QFETCH(int, level);
    QFETCH(bool, applied);
    MainWindow *w = m_window;
    setLevel(start);
    QAction *const actions[] = {w->actionResAuto, w->actionResPrimary, w->actionResSecondary, w->actionResMjpeg};
    ZarimCanvas *probe = mainLive()->canvasAt(20);
    probe->setStream(0);
    actions[level]->setChecked(false);
    QVERIFY(QFile::remove(optionsPath()));

    BoxAnswer answer;
    if (cancelPrimary) {
        answer.arm(QMessageBox::Cancel);
        actions[GLOBAL_RES_HIGH]->trigger(); // checks the action before the question
    } else {
        w->setGlobalRes(request);
    }
    QCOMPARE(answer.seen, cancelPrimary);
    if (cancelPrimary) {
        QCOMPARE(answer.text,
                 QStringLiteral("changing to \"Primary\" may cause computer to freeze!\nDo you want to continue?"));
        QCOMPARE(answer.title, kProduct);
        QVERIFY(!actions[GLOBAL_RES_HIGH]->isChecked());
    }
    QCOMPARE(w->globalResolution, level);
    QCOMPARE(probe->streamType(), applied ? (level == GLOBAL_RES_LOW ? 2 : 1) : 0);
    QCOMPARE(actions[level]->isChecked(), applied);
    QCOMPARE(QFile::exists(optionsPath()), applied);
    QCOMPARE(w->btnResolution->text(), actions[level]->text());
    if (!applied)
        QVERIFY(w->softwareOptions->saveOptions());
}

// ---- close commands ------------------------------------------------------------------------------------------

void TstLiveRoad::allClose_data()
{
    QTest::addColumn<bool>("sequence");
    QTest::newRow("whole unit shown") << false;
    QTest::newRow("sequence running") << true;
}

// "All Close" empties the main window, leaves the sub window alone, and
// either stops the running sequence or frees every division action.
void TstLiveRoad::allClose()
{
    QFETCH(bool, sequence);
    MainWindow *w = m_window;
    siteInfo *unit4 = site(kUnit4);
    w->viewLiveSubWindow(true);
    QVERIFY(w->assignSite(unit4->channelItems[3], QString::fromLatin1(kUnit4), true, 3));
    mainLive()->canvasSelected(0);
    if (sequence) {
        w->ui->treeRSite->setCurrentItem(site(kUnit64)->treeItem);
        w->btnSequence->setChecked(true);
        w->sequence(true);
        QVERIFY(mainLive()->sequenceRunning);
    } else {
        QVERIFY(w->assignSite(site(kUnit5)->treeItem, QString::fromLatin1(kUnit5), false, 0));
        QCOMPARE(actionState(w), expectedActionState(9));
        QVERIFY(w->sitePaging);
    }
    QVERIFY(!windowText(mainLive()).isEmpty());

    w->ui->actionAllClose->trigger();
    QCOMPARE(windowText(mainLive()), QString());
    for (ZarimCanvas *tile : mainLive()->ring())
        QVERIFY(!tile->hasView());
    QCOMPARE(site(kUnit5)->liveMask, uint64_t(0));
    QCOMPARE(site(kUnit64)->liveMask, uint64_t(0));
    QVERIFY(!w->sitePaging);
    QVERIFY(!mainLive()->sequenceRunning);
    QVERIFY(!w->btnSequence->isChecked());
    QCOMPARE(w->btnSequence->menu(), w->menuSequence);
    if (!sequence)
        QCOMPARE(actionState(w), expectedActionState(64));
    QCOMPARE(windowText(subLive()), QStringLiteral("0=unit-4:3"));
    QVERIFY(subLive()->canvasAt(0)->hasView());
    QCOMPARE(unit4->liveMask, bits(3, 1));
}

// "Disconnect" takes one unit off both live windows and keeps the others.
void TstLiveRoad::disconnectKeepsOtherUnits()
{
    MainWindow *w = m_window;
    siteInfo *unit4 = site(kUnit4);
    siteInfo *unit5 = site(kUnit5);
    const QString uuid4 = QString::fromLatin1(kUnit4);
    const auto showUnits = [&] {
        for (int ch = 0; ch < 2; ++ch) {
            mainLive()->canvasSelected(ch);
            QVERIFY(w->assignSite(unit4->channelItems[ch], uuid4, true, ch));
        }
        mainLive()->canvasSelected(2);
        QVERIFY(w->assignSite(unit5->channelItems[0], QString::fromLatin1(kUnit5), true, 0));
        setAllDivisionActions(w, false);
        w->sitePaging = true;
    };
    showUnits();
    w->viewLiveSubWindow(true);
    QVERIFY(w->assignSite(unit4->channelItems[2], uuid4, true, 2));
    setAllDivisionActions(w, false);
    w->sitePaging = true;

    w->canDisconnecting(site(kUnit8)->treeItem); // nothing of it on a tile
    QVERIFY(!w->actionSiteDisconnect->isEnabled());
    w->canDisconnecting(unit4->treeItem);
    QVERIFY(w->actionSiteDisconnect->isEnabled());
    QCOMPARE(w->disconnectItem, unit4->treeItem);

    // On the Playback tab it only ends the playback.
    w->ui->tabWidget->setCurrentIndex(2);
    w->actionSiteDisconnect->trigger();
    QCOMPARE(windowText(subLive()), QStringLiteral("0=unit-4:2"));
    w->ui->tabWidget->setCurrentIndex(0);
    // Entering the Playback tab closed the main window's views: shown again.
    w->mainAllClose(true);
    showUnits();
    w->canDisconnecting(unit4->treeItem);

    w->actionSiteDisconnect->trigger();
    QCOMPARE(windowText(mainLive()), QStringLiteral("2=unit-5:0"));
    QCOMPARE(windowText(subLive()), QString());
    QCOMPARE(unit4->liveMask, uint64_t(0));
    QCOMPARE(unit5->liveMask, bits(0, 1));
    QVERIFY(mainLive()->canvasAt(2)->hasView());
    QCOMPARE(actionState(w), expectedActionState(64));
    QVERIFY(!w->sitePaging);
    // The unit's own connection stays up.
    QVERIFY(unit4->channelItems[0]);
    QCOMPARE(unit4->status & KY_SITE_STATUS_CONNECTED_MASK, KY_SITE_STATUS_CONNECTED_MASK);
}

QTEST_MAIN(TstLiveRoad)
#include "tst_liveroad.moc"
