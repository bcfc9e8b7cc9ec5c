// An operator's hour, compressed: the whole program on two emulated units (4
// and 16 cameras) under openbox on the test's own X server, driven by a seeded
// random sequence of what an operator does — a unit or camera double-clicked
// in the site tree, a tile selected, a division chosen, a page turned, the
// live sub window off and on, a favourite group shown, Playback and back to
// Live, a layout loaded, the Download Utility opened, the main window clicked
// and the utility closed, "Alarm Ack" on and off, the pop-ups moved between
// the main and the sub window's role, a site or favourite sequence started
// and stopped, full screen in and out, the stream level chosen, a camera
// clicked onto a tile an acknowledged alarm left — while the units raise
// motion and alarm inputs that pop cameras up and now and then drop a live
// stream.
// After every step the test waits for what the operator must see: every tile
// bound to a camera in a shown live window shows that camera's moving
// pictures (decoded, and on the screen where no other window covers it: the
// emulator's pictures say which camera they are), the units stream exactly
// the cameras the tiles' views ask for, at the stream level the window's
// division gives, every tile lies inside its window, no window of the program is lost under the main window without a
// task-bar entry of its own, and the site tree marks exactly the cameras the
// tiles show. A failure names the seed and the steps that led to it.
//
// The run is chosen on the command line or in the environment:
//   tst_operatorhour [--seed N] [--steps N | --minutes M] [Qt Test options]
//   TESSIV_OPERATOR_SEED, TESSIV_OPERATOR_STEPS, TESSIV_OPERATOR_MINUTES
// Without them it plays the short run of the test suite.
#include "emulatedprogram.h"
#include "tilepictures.h"
#include "treeclick.h"
#include "windowmanagersession.h"
#include "x11input.h"
#include "x11windows.h"

#include "client/clientglobals.h"
#include "client/desktop/ownerlesswindows.h"
#include "client/download/kybackuputility.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsform.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/unit/zarimevents.h"
#include "tests/support/modalanswer.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/sitelistfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>

#include <cstdio>

#include <iterator>

namespace {

// The short run of the test suite: its pop-up meets an assignment early.
constexpr quint32 kSuiteSeed = 14;
constexpr int kSuiteSteps = 36;

// What the operator must see is there within this time after a step.
constexpr int kSettleMs = 15000;

// The X window a top-level widget has now. The toolkit makes a window's X
// window anew when it is shown after its stays-on-top hint changed (the
// live sub window lends that hint), and the widget keeps the id it took
// first, which then names no window.
xcb_window_t currentWindow(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return xcb_window_t(handle && handle->handle() ? handle->winId() : window->winId());
}
// The frame rate of the units: light enough for every tile of both live
// windows under the sanitizers on two cores.
const char kEmulatorFps[] = "8";
// Pop-ups close this long after their cameras' events end.
constexpr int kHoldSeconds = 4;
// A dropped stream is dropped after this many frames (some seconds).
constexpr int kDropAfterFrames = 40;
// Every so many of a unit's attached connections, at random, one is dropped.
constexpr int kDropGapMin = 4, kDropGapMax = 14;
// The units' sessions: keep-alives and the pause before a new connection.
constexpr int kKeepAliveMs = 1000;
// An event still on after this many steps is ended.
constexpr int kLongestEventSteps = 4;
// The dwell of the site sequence and of the favourite groups.
constexpr int kSequenceSeconds = 3;

const QString kUnit4 = QString::fromLatin1(emulatedUuid(0));
const QString kUnit16 = QString::fromLatin1(emulatedUuid(1));
const QString kViewedIcon = QStringLiteral(":/img/dvr_cam/camViewed.png");

// Two favourite groups that cycle: four cameras of the 16-camera unit, and
// both units on nine tiles.
QByteArray favouriteGroups()
{
    const auto disp = [](const QString &uuid, int channel) {
        return "<disp uuid=\"" + uuid.toUtf8() + "\" channel=\"" + QByteArray::number(channel) + "\"/>";
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><favoriteList>"
                     "<favorite div=\"4\" name=\"Yard four\" uuid=\"{00000000-0000-4000-8000-0000000000d1}\" "
                     "seq=\"1\" duration=\"3\">";
    for (int ch = 4; ch < 8; ++ch)
        xml += disp(kUnit16, ch);
    xml += "</favorite><favorite div=\"9\" name=\"Both nine\" uuid=\"{00000000-0000-4000-8000-0000000000d2}\" "
           "seq=\"1\" duration=\"3\">";
    for (int ch = 0; ch < 4; ++ch)
        xml += disp(kUnit4, ch);
    for (int ch = 10; ch < 15; ++ch)
        xml += disp(kUnit16, ch);
    return xml + "</favorite></favoriteList>";
}

// Pop-ups in the main window for motion and alarm inputs on every camera,
// a short hold, no bell.
void popUpOptions(KYOptionsForm &form)
{
    form.alarmPopupOn = true;
    form.alarmPopupOff = false;
    form.alarmMotion = true;
    form.alarmSensor = true;
    form.alarmDisplayChannel = false;
    form.alarmFavorite = false;
    form.alarmPopupDuration.setValue(kHoldSeconds);
    form.alarmBuzzerOn = false;
    form.alarmBuzzerOff = true;
    for (bool &monitor : form.alarmMonitor)
        monitor = false;
    form.alarmMonitor[KYOptionsForm::MonitorMain] = true;
    // Sequences move on within a few steps.
    form.sequenceDuration.setValue(kSequenceSeconds);
}

// The run's seed and length, from the command line (taken out of it before
// Qt Test reads it) or the environment.
struct RunChoice
{
    quint32 seed = kSuiteSeed;
    int steps = kSuiteSteps;
    double minutes = 0; // a run by time when above 0
};
RunChoice g_run;

void chooseRun(int &argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("TESSIV_OPERATOR_SEED"))
        g_run.seed = qEnvironmentVariable("TESSIV_OPERATOR_SEED").toUInt();
    if (!qEnvironmentVariableIsEmpty("TESSIV_OPERATOR_STEPS"))
        g_run.steps = qEnvironmentVariableIntValue("TESSIV_OPERATOR_STEPS");
    if (!qEnvironmentVariableIsEmpty("TESSIV_OPERATOR_MINUTES"))
        g_run.minutes = qEnvironmentVariable("TESSIV_OPERATOR_MINUTES").toDouble();
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = argv[i];
        if (i + 1 < argc && (name == "--seed" || name == "--steps" || name == "--minutes")) {
            const QByteArray value = argv[++i];
            if (name == "--seed")
                g_run.seed = value.toUInt();
            else if (name == "--steps") {
                g_run.steps = value.toInt();
                g_run.minutes = 0;
            } else
                g_run.minutes = value.toDouble();
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
}

enum class Step {
    DoubleClickUnit,
    DoubleClickCamera,
    SelectTile,
    Division,
    TurnPage,
    SubWindow,
    Favourite,
    Playback,
    Layout,
    Download,
    EventOn,
    EventOff,
    Quiet,
    AlarmAck,
    AlarmRole,
    Sequence,
    FullScreen,
    StreamLevel,
    CameraOntoAckedTile,
};

struct UnitEvent
{
    int unit;
    int channel;
    bool alarm; // an alarm input, else motion
    int since;  // the step that raised it
};

} // namespace

class TestOperatorHour : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void operatorHour();

private:
    Step chooseStep();
    // Does the step; what was done, or "!" and what went wrong.
    QString perform(Step step);
    QString doubleClickTree(QTreeWidgetItem *item);
    QString selectTile();
    QString chooseDivision();
    QString turnPage();
    QString toggleSubWindow();
    QString showFavourite();
    QString playbackAndBack();
    QString loadLayout();
    QString downloadUtility();
    QString raiseEvent();
    QString endEvent(int index);
    QString quiet();
    QString alarmAck();
    QString alarmRole();
    // Pop-ups from now on in the role of the main (0) or the sub (1) window.
    QString popUpsIn(int role);
    QString sequence();
    QString fullScreen();
    QString streamLevel();
    QString cameraOntoAckedTile();
    // A tile of a live window an acknowledged alarm left its camera on.
    ZarimCanvas *ackedTile() const;
    // The live window that fills the screen, if one does.
    QWidget *fullScreenWindow() const;
    void push(const QJsonObject &step) { m_emulator.writeLine(QJsonDocument(step).toJson(QJsonDocument::Compact)); }

    // What the operator would find wrong now; empty when nothing.
    QString faults();
    QString tileFaults(const QImage &screen);
    // What is wrong with a tile's picture on the screen: not its camera's,
    // or standing still.
    QString pictureFault(ZarimCanvas *tile, const QRect &picture, const QImage &screen);
    // A tile too small for its picture's code block on the screen (64 tiles
    // at a picture's own aspect in a small window) names its camera through
    // the picture it decoded last.
    QString decodedPictureFault(ZarimCanvas *tile, const QImage &last);
    // Empty when `seen` is the camera the tile is titled with.
    static QString otherCamera(ZarimCanvas *tile, const CameraPicture &seen);
    QString streamFaults();
    QString markFaults();
    QString lostWindows();
    // The picture area is under another window of the program.
    bool covered(const ZarimCanvas *tile, const QRect &picture);
    // Waits up to kSettleMs for faults() to be empty; the last fault if not.
    QString settle();

    QString windowName(const VideoWindow *window) const;
    // The live windows on the screen and how many of their tiles show a camera.
    QString shownTiles() const;
    QString cameraName(const ZarimCanvas *tile) const;
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }
    // The program holds the unit's camera in motion or alarm.
    bool eventOn(int unit, int channel, bool alarm) const
    {
        const siteInfo *s = site(unit ? kUnit16 : kUnit4);
        return alarm ? s->sensorOn[channel] != 0 : s->motionOn[channel] != 0;
    }
    siteInfo *randomUnit() { return site(m_random.bounded(2) ? kUnit16 : kUnit4); }

    // As the program's main has it: windows without an owner are windows of their own.
    OwnerlessWindows m_ownerlessWindows;
    EmulatedProgram m_program;
    EmulatorProcess &m_emulator = m_program.emulator;
    MainWindow *m_window = nullptr;
    WindowManagerSession m_windowManager;
    QTemporaryDir m_windowManagerHome;
    std::unique_ptr<X11Windows> m_windows;
    std::unique_ptr<X11Input> m_input;
    QRandomGenerator m_random;
    QStringList m_steps;
    QList<UnitEvent> m_events;
    // An event was raised since the pop-ups last closed.
    bool m_raisedSinceQuiet = false;
    // Tiles whose alarm camera "Alarm Ack" kept on screen, as they were then.
    QList<QPointer<ZarimCanvas>> m_ackedTiles;
    QString m_layouts[2];
    int m_step = 0;
    // The screen the last look for faults saw: a fault found within a step
    // (the Download Utility's, before the utility closes) is kept as it was
    // seen, not as the screen is once the step has gone on.
    QImage m_seenScreen;
    // The screen of the step's last look, and the tiles seen moving since
    // the step: a picture moves between two looks.
    QImage m_earlierScreen;
    QSet<const ZarimCanvas *> m_moving;
};

void TestOperatorHour::initTestCase()
{
    qInfo("operator's hour: seed %u, %s", g_run.seed,
          g_run.minutes > 0 ? qPrintable(QStringLiteral("%1 minutes").arg(g_run.minutes))
                            : qPrintable(QStringLiteral("%1 steps").arg(g_run.steps)));
    m_random.seed(g_run.seed);
    PulseAudioServer::useNoServer(QDir::tempPath());
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (the test's XVFB option)");
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString managing = m_windowManager.start(display, m_windowManagerHome.path());
    QVERIFY2(managing.isEmpty(), qPrintable(managing));
    m_windows = std::make_unique<X11Windows>(qPrintable(display));
    m_input = std::make_unique<X11Input>();
    QVERIFY(m_windows->ready() && m_input->ready());

    // The units drop some attached connections, chosen by the seed: a live
    // stream ends now and then and its tile must connect again.
    QStringList drops;
    const int attaches = g_run.minutes > 0 ? int(g_run.minutes * 200) : g_run.steps * 10;
    for (int n = kDropGapMin + int(m_random.bounded(kDropGapMax - kDropGapMin)); n < attaches;
         n += kDropGapMin + int(m_random.bounded(kDropGapMax - kDropGapMin)))
        drops << QStringLiteral("--fault") << QStringLiteral("drop:%1@%2").arg(kDropAfterFrames).arg(n);
    m_program.emulatorArguments = QStringList{QStringLiteral("--event-stdin")} + drops;
    m_program.options = popUpOptions;
    // The units' events read as they come, as on a real site.
    m_program.beforeShow = [](MainWindow &window) {
        window.siteManager->setControllerTiming(shortUnitTiming(kKeepAliveMs, kKeepAliveMs));
    };
    const QString error = m_program.start(QLatin1String(kEmulatorFps), {{"favoritesite.xml", favouriteGroups()}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QVERIFY(m_window->optionCopy.alarmPopup);
    QCOMPARE(m_window->favoriteManager->groups().size(), 2);

    // The two arrangements kept as layout files, as "Save Layout" keeps them.
    const QAction *arrangements[] = {m_window->ui->actionSimple, m_window->ui->actionComplex};
    for (int i = 0; i < 2; ++i) {
        const_cast<QAction *>(arrangements[i])->trigger();
        m_layouts[i] = m_program.home.path() + QStringLiteral("/layout%1.lay").arg(i);
        QString why;
        QVERIFY2(m_window->saveLayoutFile(m_layouts[i], &why), qPrintable(why));
    }
    m_window->raiseSiteDock(false);
    const QString start = settle();
    QVERIFY2(start.isEmpty(), qPrintable(start));
}

void TestOperatorHour::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
}

Step TestOperatorHour::chooseStep()
{
    // An event on the units has popped a camera up in the main window: what
    // the operator does meanwhile is what the test is most after.
    const bool popUp = m_raisedSinceQuiet;
    struct Weight
    {
        Step step;
        int weight;
    };
    const Weight weights[] = {
        {Step::DoubleClickUnit, popUp ? 8 : 4},
        {Step::DoubleClickCamera, popUp ? 5 : 3},
        {Step::SelectTile, 2},
        {Step::Division, 3},
        {Step::TurnPage, 2},
        {Step::SubWindow, 2},
        {Step::Favourite, popUp ? 3 : 1},
        {Step::Playback, 1},
        {Step::Layout, 1},
        {Step::Download, 1},
        {Step::EventOn, popUp ? 1 : 4},
        {Step::EventOff, m_events.isEmpty() ? 0 : 3},
        {Step::Quiet, popUp ? 3 : 0},
        {Step::AlarmAck, popUp || m_window->alarmAcknowledged ? 3 : 1},
        {Step::AlarmRole, 1},
        {Step::Sequence, g_videoWindows[VIDEO_WINDOW_MAIN]->sequenceRunning ? 3 : 1},
        {Step::FullScreen, 1},
        {Step::StreamLevel, 1},
        {Step::CameraOntoAckedTile, ackedTile() ? 4 : 0},
    };
    int total = 0;
    for (const Weight &w : weights)
        total += w.weight;
    int pick = int(m_random.bounded(total));
    for (const Weight &w : weights) {
        if (pick < w.weight)
            return w.step;
        pick -= w.weight;
    }
    return Step::Quiet;
}

QString TestOperatorHour::perform(Step step)
{
    // Events on too long end first, in the order they came.
    QStringList done;
    while (!m_events.isEmpty() && m_step - m_events.first().since >= kLongestEventSteps)
        done << endEvent(0);
    // A window filling the screen hides the bars, docks and tree the other
    // steps use: the operator leaves it first.
    const QList<Step> withFullScreen = {Step::SelectTile, Step::EventOn, Step::EventOff, Step::Quiet};
    if (fullScreenWindow() && !withFullScreen.contains(step))
        step = Step::FullScreen;
    QString what;
    switch (step) {
    case Step::DoubleClickUnit:
        what = doubleClickTree(randomUnit()->treeItem);
        break;
    case Step::DoubleClickCamera: {
        siteInfo *unit = randomUnit();
        what = doubleClickTree(unit->channelItems[m_random.bounded(unit->treeItem->childCount())]);
        break;
    }
    case Step::SelectTile:
        what = selectTile();
        break;
    case Step::Division:
        what = chooseDivision();
        break;
    case Step::TurnPage:
        what = turnPage();
        break;
    case Step::SubWindow:
        what = toggleSubWindow();
        break;
    case Step::Favourite:
        what = showFavourite();
        break;
    case Step::Playback:
        what = playbackAndBack();
        break;
    case Step::Layout:
        what = loadLayout();
        break;
    case Step::Download:
        what = downloadUtility();
        break;
    case Step::EventOn:
        what = raiseEvent();
        break;
    case Step::EventOff:
        // The one chosen may have ended above already.
        what = m_events.isEmpty() ? QStringLiteral("no event left to end")
                                  : endEvent(int(m_random.bounded(m_events.size())));
        break;
    case Step::Quiet:
        what = quiet();
        break;
    case Step::AlarmAck:
        what = alarmAck();
        break;
    case Step::AlarmRole:
        what = alarmRole();
        break;
    case Step::Sequence:
        what = sequence();
        break;
    case Step::FullScreen:
        what = fullScreen();
        break;
    case Step::StreamLevel:
        what = streamLevel();
        break;
    case Step::CameraOntoAckedTile:
        what = cameraOntoAckedTile();
        break;
    }
    return (done + QStringList{what}).join(QStringLiteral("; "));
}

QString TestOperatorHour::doubleClickTree(QTreeWidgetItem *item)
{
    if (!item)
        return QStringLiteral("!the unit has no such item");
    // The site list's tab first, where a favourite sequence left the favourites.
    m_window->raiseSiteDock(false);
    QTreeWidget *tree = m_window->ui->treeRSite;
    if (!QTest::qWaitFor([&] { return tree->isVisible(); }, kSettleMs))
        return QStringLiteral("!the site tree is not shown");
    const QString failure = doubleClickTreeItem(tree, item);
    if (!failure.isEmpty())
        return QLatin1Char('!') + failure;
    const QString target = windowName(g_currentVideoWindow);
    return item->parent() && item->parent()->parent()
               ? QStringLiteral("camera \"%1\" of %2 double-clicked (%3)")
                     .arg(item->text(0), item->parent()->text(0), target)
               : QStringLiteral("unit \"%1\" double-clicked (%2)").arg(item->text(0), target);
}

QString TestOperatorHour::selectTile()
{
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    const bool inSub = sub && sub->isVisible() && m_random.bounded(2);
    VideoWindow *window = inSub ? sub : g_videoWindows[VIDEO_WINDOW_MAIN];
    const int position = int(m_random.bounded(window->division));
    ZarimCanvas *tile = window->canvasAt(position);
    if (!window->isVisible() || !tile || !tile->isVisible())
        return QStringLiteral("tile %1 of %2 not in sight to select").arg(position + 1).arg(windowName(window));
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    return QStringLiteral("tile %1 of %2 selected").arg(position + 1).arg(windowName(window));
}

QString TestOperatorHour::chooseDivision()
{
    static const int kDivisions[] = {1, 4, 9, 16, 8, 13, 64};
    const int tiles = kDivisions[m_random.bounded(int(std::size(kDivisions)))];
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    QAction *action = nullptr;
    if (g_currentVideoWindow == sub && sub->isVisible()) {
        action = sub->divisionAction(tiles);
    } else {
        const QHash<int, QAction *> main{
            {1, m_window->ui->action1x1},  {4, m_window->ui->action2x2},   {8, m_window->ui->action1_7},
            {9, m_window->ui->action3x3},  {13, m_window->ui->action1_12}, {16, m_window->ui->action4x4},
            {64, m_window->action8x8}};
        action = main.value(tiles);
    }
    const QString where = windowName(g_currentVideoWindow);
    if (!action || !action->isEnabled())
        return QStringLiteral("division %1 chosen, not offered (%2)").arg(tiles).arg(where);
    action->trigger();
    return QStringLiteral("division %1 chosen (%2)").arg(tiles).arg(where);
}

QString TestOperatorHour::turnPage()
{
    const bool forward = m_random.bounded(3) != 0;
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    const bool inSub = g_currentVideoWindow == sub && sub->isVisible();
    QAction *action = inSub ? (forward ? sub->actionNextGroup : sub->actionPrevGroup)
                            : (forward ? m_window->ui->actionNextGroup : m_window->ui->actionPrevGroup);
    const QString what = QStringLiteral("page turned %1 (%2)")
                             .arg(forward ? QStringLiteral("forward") : QStringLiteral("back"),
                                  windowName(g_currentVideoWindow));
    if (!action->isEnabled())
        return what + QStringLiteral(", not offered");
    action->trigger();
    return what;
}

QString TestOperatorHour::toggleSubWindow()
{
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    const bool opening = !sub->subWindowShown;
    m_window->ui->actionLiveSubWindow->trigger();
    if (opening && !QTest::qWaitForWindowExposed(sub, kSettleMs))
        return QStringLiteral("!the live sub window was not shown");
    return opening ? QStringLiteral("live sub window on") : QStringLiteral("live sub window off");
}

QString TestOperatorHour::showFavourite()
{
    // The favourite sequence shows its next group; stopped at once, the
    // tiles keep it.
    if (g_videoWindows[VIDEO_WINDOW_MAIN]->sequenceRunning)
        return QStringLiteral("favourite group not shown: a sequence runs");
    m_window->actionSeqFavorite->trigger();
    m_window->btnSequence->click();
    const bool started = g_videoWindows[VIDEO_WINDOW_MAIN]->sequenceRunning;
    if (started)
        m_window->btnSequence->click();
    return started ? QStringLiteral("favourite group shown through the sequence")
                   : QStringLiteral("favourite sequence did not start (%1)").arg(windowName(g_currentVideoWindow));
}

QString TestOperatorHour::playbackAndBack()
{
    QAction *toggle = m_window->ui->actionTbPlaybackRemote;
    const bool live = m_window->currentTabIndex() == KY_PAGE_LIVE;
    if (!toggle->isEnabled())
        return QStringLiteral("Playback not offered");
    toggle->trigger();
    if (m_window->currentTabIndex() == (live ? KY_PAGE_LIVE : KY_PAGE_PLAYBACK))
        return QStringLiteral("!the page did not change");
    return live ? QStringLiteral("Playback") : QStringLiteral("back to Live");
}

QString TestOperatorHour::loadLayout()
{
    const int which = int(m_random.bounded(2));
    QString why;
    if (!m_window->loadLayoutFile(m_layouts[which], &why))
        return QStringLiteral("!layout not loaded: ") + why;
    return which ? QStringLiteral("the full layout loaded") : QStringLiteral("the basic layout loaded");
}

QString TestOperatorHour::downloadUtility()
{
    // Tools > Download on a unit chosen in the tree; then the operator clicks
    // into the main window (its status bar), which the window manager raises;
    // the utility must stay where the operator finds it again, and is closed.
    siteInfo *unit = randomUnit();
    m_window->raiseSiteDock(false);
    m_window->ui->treeRSite->setCurrentItem(unit->treeItem);
    if (!m_window->ui->actionDownload->isEnabled())
        return QStringLiteral("Download not offered");
    m_window->ui->actionDownload->trigger();
    KYBackupUtility *utility = m_window->backupUtilities.value(siteText(unit->uuid));
    if (!utility || !QTest::qWaitForWindowExposed(utility, kSettleMs))
        return QStringLiteral("!the Download Utility was not shown");
    const xcb_window_t main = currentWindow(m_window);
    const QPoint click = QPoint(m_windows->geometry(main).right() - 40, m_windows->geometry(main).bottom() - 4);
    if (!m_windows->windowManagerRoundTrip(kSettleMs) || !m_input->click(click) ||
        !m_windows->windowManagerRoundTrip(kSettleMs) || !m_windows->programRoundTrip(main, kSettleMs))
        return QStringLiteral("!the click into the main window was not handled");
    const QString lost = settle();
    utility->close();
    const QString what = QStringLiteral("Download Utility of %1 opened, the main window clicked, the utility closed")
                             .arg(siteText(unit->name));
    return lost.isEmpty() ? what : QStringLiteral("!") + what + QStringLiteral(": ") + lost;
}

QString TestOperatorHour::raiseEvent()
{
    const int unit = int(m_random.bounded(2));
    const int channel = int(m_random.bounded(unit ? 16 : 4));
    const bool alarm = m_random.bounded(2);
    push({{"kind", "event"},
          {"unit", unit},
          {"word", double(alarm ? ZARIM_EVENT_ALARM_ON : ZARIM_EVENT_MOTION_ON)},
          {"channel", channel}});
    m_events.append({unit, channel, alarm, m_step});
    m_raisedSinceQuiet = true;
    // The next step comes once the program has the event, as the operator
    // sees it: the camera's state in the tree.
    if (!QTest::qWaitFor([&] { return eventOn(unit, channel, alarm); }, kSettleMs))
        return QStringLiteral("!the event did not reach the program");
    return QStringLiteral("%1 on camera %2 of %3")
        .arg(alarm ? QStringLiteral("alarm input") : QStringLiteral("motion"))
        .arg(channel + 1)
        .arg(unit ? QStringLiteral("Yard DVR") : QStringLiteral("Lobby DVR"));
}

QString TestOperatorHour::endEvent(int index)
{
    const UnitEvent event = m_events.takeAt(index);
    push({{"kind", "event"},
          {"unit", event.unit},
          {"word", double(event.alarm ? ZARIM_EVENT_ALARM_OFF : ZARIM_EVENT_MOTION_OFF)},
          {"channel", event.channel}});
    if (!QTest::qWaitFor([&] { return !eventOn(event.unit, event.channel, event.alarm); }, kSettleMs))
        return QStringLiteral("!the end of an event did not reach the program");
    return QStringLiteral("%1 off on camera %2 of %3")
        .arg(event.alarm ? QStringLiteral("alarm input") : QStringLiteral("motion"))
        .arg(event.channel + 1)
        .arg(event.unit ? QStringLiteral("Yard DVR") : QStringLiteral("Lobby DVR"));
}

QString TestOperatorHour::quiet()
{
    // Every event ends and the operator watches the pop-ups close.
    QStringList ended;
    while (!m_events.isEmpty())
        ended << endEvent(0);
    m_raisedSinceQuiet = false;
    const bool closed = QTest::qWaitFor(
        [&] { return !m_window->alarmPopupOpen[0] && !m_window->alarmPopupOpen[1]; }, kHoldSeconds * 1000 * 10);
    if (!closed) {
        QStringList held;
        for (const ZarimCanvas *tile : m_window->alarmWindows[0]->ring())
            if (tile->hasSite())
                held << QStringLiteral("%1%2").arg(cameraName(tile), tile->hasView() ? QString() : QStringLiteral(" (no view)"));
        ended << QStringLiteral("!a pop-up stayed open, holding ") + held.join(QStringLiteral(", "));
    } else {
        ended << QStringLiteral("the pop-ups closed");
    }
    return ended.join(QStringLiteral("; "));
}

QString TestOperatorHour::alarmAck()
{
    // The tool bar's button, as the operator presses it.
    QAction *ack = m_window->ui->actionTbAlarmAck;
    if (!ack->isEnabled())
        return QStringLiteral("Alarm Ack not offered");
    QStringList open;
    for (int role = 0; role < 2; ++role) {
        if (m_window->alarmPopupOpen[role])
            open << windowName(m_window->alarmWindows[role]);
    }
    ack->trigger();
    if (!m_window->alarmAcknowledged)
        return QStringLiteral("Alarm Ack off");
    // The cameras the pop-ups held stay as tiles of the live windows.
    for (int role = 0; role < 2; ++role) {
        for (ZarimCanvas *tile : g_videoWindows[role]->ring())
            if (open.size() && tile->hasSite() && !m_ackedTiles.contains(tile))
                m_ackedTiles << tile;
    }
    return open.isEmpty() ? QStringLiteral("Alarm Ack on, no pop-up open")
                          : QStringLiteral("Alarm Ack on over ") + open.join(QStringLiteral(" and "));
}

QString TestOperatorHour::alarmRole()
{
    return popUpsIn(m_window->optionCopy.alarmMonitor == KY_ALARM_MONITOR_SUB ? VIDEO_WINDOW_MAIN : VIDEO_WINDOW_SUB);
}

QString TestOperatorHour::popUpsIn(int role)
{
    // The options dialog's choice of the monitor, applied as its Ok applies it.
    KYOptionsForm &form = m_window->softwareOptions->form();
    for (bool &monitor : form.alarmMonitor)
        monitor = false;
    form.alarmMonitor[role == VIDEO_WINDOW_SUB ? KYOptionsForm::MonitorSub : KYOptionsForm::MonitorMain] = true;
    if (!m_window->softwareOptions->saveOptions())
        return QStringLiteral("!the options were not saved");
    return role == VIDEO_WINDOW_SUB ? QStringLiteral("pop-ups now in the live sub window's role")
                                    : QStringLiteral("pop-ups now in the main live window's role");
}

QString TestOperatorHour::sequence()
{
    VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
    if (main->sequenceRunning) {
        m_window->btnSequence->click();
        return main->sequenceRunning ? QStringLiteral("!the sequence did not stop") : QStringLiteral("sequence stopped");
    }
    // A site sequence starts at the unit chosen in the tree.
    const bool favourite = m_random.bounded(2);
    if (favourite) {
        m_window->actionSeqFavorite->trigger();
    } else {
        m_window->raiseSiteDock(false);
        m_window->ui->treeRSite->setCurrentItem(randomUnit()->treeItem);
        m_window->actionSeqSite->trigger();
    }
    m_window->btnSequence->click();
    const QString kind = favourite ? QStringLiteral("favourite") : QStringLiteral("site");
    return main->sequenceRunning ? kind + QStringLiteral(" sequence started")
                                 : kind + QStringLiteral(" sequence not started (%1)").arg(windowName(g_currentVideoWindow));
}

QWidget *TestOperatorHour::fullScreenWindow() const
{
    for (QWidget *window : {static_cast<QWidget *>(m_window), static_cast<QWidget *>(g_videoWindows[VIDEO_WINDOW_SUB])})
        if (window && window->isVisible() && window->isFullScreen())
            return window;
    return nullptr;
}

QString TestOperatorHour::fullScreen()
{
    if (QWidget *full = fullScreenWindow()) {
        // Escape on the window, as the operator leaves it.
        QTest::keyClick(full, Qt::Key_Escape);
        const bool left = QTest::qWaitFor([&] { return !full->isFullScreen(); }, kSettleMs);
        const QString which = full == m_window ? QStringLiteral("the main window") : QStringLiteral("the live sub window");
        return left ? which + QStringLiteral(" left full screen") : QStringLiteral("!") + which + QStringLiteral(" stayed full screen");
    }
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    const bool inSub = sub->isVisible() && m_random.bounded(2);
    QAction *action = inSub ? sub->actionFullScreen : m_window->ui->actionFullScreen;
    QWidget *window = inSub ? static_cast<QWidget *>(sub) : static_cast<QWidget *>(m_window);
    const QString which = inSub ? QStringLiteral("the live sub window") : QStringLiteral("the main window");
    if (!action->isEnabled())
        return QStringLiteral("full screen not offered for ") + which;
    action->trigger();
    if (!QTest::qWaitFor([&] { return window->isFullScreen() && window->isVisible(); }, kSettleMs))
        return QStringLiteral("!") + which + QStringLiteral(" did not fill the screen");
    return which + QStringLiteral(" full screen");
}

QString TestOperatorHour::streamLevel()
{
    const struct
    {
        QAction *action;
        const char *name;
    } levels[] = {{m_window->actionResAuto, "Auto"},
                  {m_window->actionResPrimary, "Primary"},
                  {m_window->actionResSecondary, "Secondary"},
                  {m_window->actionResMjpeg, "MJPEG"}};
    const auto &level = levels[m_random.bounded(int(std::size(levels)))];
    if (!level.action->isEnabled() || !level.action->isVisible())
        return QStringLiteral("stream level %1 not offered").arg(QLatin1String(level.name));
    // "Primary" asks first; the operator goes on.
    ModalAnswer answer(QMessageBox::Ok);
    level.action->trigger();
    return QStringLiteral("stream level %1 chosen").arg(QLatin1String(level.name));
}

ZarimCanvas *TestOperatorHour::ackedTile() const
{
    // Still a live window's tile showing the camera the alarm left there.
    for (const QPointer<ZarimCanvas> &tile : m_ackedTiles) {
        if (!tile || !tile->hasSite() || !tile->isVisible())
            continue;
        for (int role = 0; role < 2; ++role)
            if (g_videoWindows[role]->indexOfCanvas(tile) >= 0 && !g_videoWindows[role]->sequenceRunning)
                return tile;
    }
    return nullptr;
}

QString TestOperatorHour::cameraOntoAckedTile()
{
    // The operator selects the tile the alarm left; with Alarm Ack off, the
    // next pop-up stands in for that window, and meanwhile a camera of the
    // other unit is clicked in the tree: once the pop-up has gone, the tile
    // is to show that camera.
    ZarimCanvas *tile = ackedTile();
    if (!tile)
        return QStringLiteral("no tile left by an acknowledged alarm");
    m_ackedTiles.removeAll(tile);
    const int role = g_videoWindows[VIDEO_WINDOW_MAIN]->indexOfCanvas(tile) >= 0 ? VIDEO_WINDOW_MAIN : VIDEO_WINDOW_SUB;
    const QString before = cameraName(tile);
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    QStringList done;
    if (m_window->alarmAcknowledged) {
        m_window->ui->actionTbAlarmAck->trigger();
        done << QStringLiteral("Alarm Ack off");
    }
    if (m_window->optionCopy.alarmMonitor != (role == VIDEO_WINDOW_SUB ? KY_ALARM_MONITOR_SUB : KY_ALARM_MONITOR_MAIN))
        done << popUpsIn(role);
    // A camera the other window's open pop-up shows stays there: with that
    // pop-up open, the event may not come to this window.
    if (!m_window->alarmPopupOpen[1 - role]) {
        done << raiseEvent();
        if (done.join(QString()).contains(QLatin1Char('!')) ||
            !QTest::qWaitFor([&] { return m_window->alarmPopupOpen[role]; }, kSettleMs))
            return QStringLiteral("!") + done.join(QStringLiteral("; ")) + QStringLiteral(": no pop-up came");
    }
    const QString other = siteText(tile->site()->uuid) == kUnit4 ? kUnit16 : kUnit4;
    siteInfo *unit = site(other);
    QTreeWidgetItem *camera = unit->channelItems[m_random.bounded(unit->treeItem->childCount())];
    m_window->raiseSiteDock(false);
    const QString missed = clickTreeItem(m_window->ui->treeRSite, camera);
    if (!missed.isEmpty())
        return QStringLiteral("!") + missed;
    done << QStringLiteral("camera \"%1\" of %2 clicked onto the tile that showed %3 after Alarm Ack%4")
                .arg(camera->text(0), siteText(unit->name), before,
                     m_window->alarmPopupOpen[role] ? QStringLiteral(", behind the pop-up") : QString());
    return done.join(QStringLiteral("; "));
}

// ---- what the operator must see -------------------------------------------------------------

QString TestOperatorHour::windowName(const VideoWindow *window) const
{
    if (!window)
        return QStringLiteral("no window");
    if (window == m_window->alarmWindows[0])
        return QStringLiteral("the main window's alarm pop-up");
    if (window == m_window->alarmWindows[1])
        return QStringLiteral("the sub window's alarm pop-up");
    return window->role == VIDEO_WINDOW_SUB ? QStringLiteral("the live sub window")
                                            : QStringLiteral("the main live window");
}

QString TestOperatorHour::shownTiles() const
{
    QStringList shown;
    for (const VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB],
                                      m_window->alarmWindows[0], m_window->alarmWindows[1]}) {
        if (!window || !window->isVisible())
            continue;
        int live = 0;
        for (const ZarimCanvas *tile : window->ring())
            live += tile->isVisible() && tile->hasSite();
        shown << QStringLiteral("%1: %2 of %3 tiles").arg(windowName(window)).arg(live).arg(window->division);
    }
    return shown.join(QStringLiteral(", "));
}

QString TestOperatorHour::cameraName(const ZarimCanvas *tile) const
{
    const siteInfo *unit = m_window->siteManager->findSite(siteText(tile->site()->uuid));
    return QStringLiteral("%1 camera %2").arg(unit ? siteText(unit->name) : QStringLiteral("?")).arg(tile->channel() + 1);
}

bool TestOperatorHour::covered(const ZarimCanvas *tile, const QRect &picture)
{
    const QVector<quint32> stacking = m_windows->stacking();
    const int own = stacking.indexOf(quint32(currentWindow(tile->window())));
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (!other->isVisible() || other == tile->window() || !other->testAttribute(Qt::WA_WState_Created))
            continue;
        const xcb_window_t window = currentWindow(other);
        const int at = stacking.indexOf(quint32(window));
        if ((at < 0 || at > own) && m_windows->frameGeometry(window).intersects(picture))
            return true;
    }
    return false;
}

QString TestOperatorHour::tileFaults(const QImage &screen)
{
    QStringList found;
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB],
                                m_window->alarmWindows[0], m_window->alarmWindows[1]}) {
        if (!window || !window->isVisible())
            continue;
        const QWidget *top = window->window();
        const QRect area = QRect(window->mapTo(top, QPoint()), window->size()).intersected(top->rect());
        for (int i = 0; i < window->ring().size(); ++i) {
            ZarimCanvas *tile = window->ring().at(i);
            if (!tile->isVisible())
                continue;
            const QString name = QStringLiteral("tile %1 of %2").arg(window->indexOfCanvas(tile) + 1).arg(windowName(window));
            if (!area.contains(QRect(tile->mapTo(top, QPoint()), tile->size())))
                found << name + QStringLiteral(" reaches past its window");
            if (!tile->hasSite())
                continue;
            QImage last;
            const bool live = window == g_videoWindows[VIDEO_WINDOW_MAIN] || window == g_videoWindows[VIDEO_WINDOW_SUB];
            const int level = ZarimCanvas::liveStreamType(m_window->globalResolution, window->division);
            if (!tile->hasView())
                found << QStringLiteral("%1 (%2) is bound but shows no stream").arg(name, cameraName(tile));
            else if (!tile->viewStreamsOwnCamera())
                found << QStringLiteral("%1 (%2) streams another camera").arg(name, cameraName(tile));
            else if (live && tile->streamType() != level)
                found << QStringLiteral("%1 (%2) asks for stream %3, the level gives %4 at %5 tiles")
                             .arg(name, cameraName(tile))
                             .arg(tile->streamType())
                             .arg(level)
                             .arg(window->division);
            else if (!tile->getLastImage(&last) || last.isNull())
                found << QStringLiteral("%1 (%2) has no picture").arg(name, cameraName(tile));
            else {
                const QRect picture = pictureOnScreen(tile, screen);
                if (picture.isEmpty() || covered(tile, picture))
                    continue;
                const QString wrong =
                    readableOnScreen(tile) ? pictureFault(tile, picture, screen) : decodedPictureFault(tile, last);
                if (!wrong.isEmpty())
                    found << QStringLiteral("%1 (%2) %3").arg(name, cameraName(tile), wrong);
            }
        }
    }
    return found.join(QStringLiteral("; "));
}

QString TestOperatorHour::pictureFault(ZarimCanvas *tile, const QRect &picture, const QImage &screen)
{
    const CameraPicture seen = readCameraPicture(screen, picture);
    if (!seen.read())
        return QStringLiteral("shows no camera's picture on the screen: %1 (drawing handle %2, native window %3)")
            .arg(seen.problem, tile->hasFerrowHandle() ? QStringLiteral("bound") : QStringLiteral("none"))
            .arg(tile->internalWinId());
    if (const QString other = otherCamera(tile, seen); !other.isEmpty())
        return other;
    if (!m_moving.contains(tile)) {
        if (m_earlierScreen.isNull() || !cameraPictureMoved(m_earlierScreen, screen, seen))
            return QStringLiteral("shows a picture that stands still");
        m_moving.insert(tile);
    }
    return QString();
}

QString TestOperatorHour::decodedPictureFault(ZarimCanvas *tile, const QImage &last)
{
    const CameraPicture decoded = readCameraPicture(last);
    if (!decoded.read())
        return QStringLiteral("decoded no camera's picture: %1").arg(decoded.problem);
    return otherCamera(tile, decoded);
}

QString TestOperatorHour::otherCamera(ZarimCanvas *tile, const CameraPicture &seen)
{
    const int unit = emulatedIndex(siteTextBytes(tile->site()->uuid));
    if (seen.unit != unit || seen.channel != tile->channel())
        return QStringLiteral("is titled \"%1\" but shows %2").arg(tile->composeTitle(), seen.text());
    return QString();
}

QString TestOperatorHour::streamFaults()
{
    // Every view of a tile, shown or not, and nothing else.
    static const char *const kStreams[] = {"primary", "secondary", "jpeg"};
    QStringList asked;
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB],
                                m_window->alarmWindows[0], m_window->alarmWindows[1]}) {
        for (const ZarimCanvas *tile : window->ring()) {
            if (!tile->hasView())
                continue;
            const int type = tile->streamType();
            asked << QStringLiteral("unit %1 channel %2 %3 live")
                         .arg(emulatedIndex(siteTextBytes(tile->site()->uuid)))
                         .arg(tile->channel())
                         .arg(QLatin1String(type >= 0 && type < 3 ? kStreams[type] : "?"));
        }
    }
    asked.sort();
    QStringList streamed;
    for (const EmulatorStream &stream : m_emulator.streams())
        if (stream.kind == QLatin1String("live"))
            streamed << stream.text();
    streamed.sort();
    if (asked == streamed)
        return QString();
    return QStringLiteral("the units stream [%1], the tiles' views ask for [%2]")
        .arg(streamed.join(QStringLiteral(", ")), asked.join(QStringLiteral(", ")));
}

QString TestOperatorHour::markFaults()
{
    QStringList found;
    for (siteInfo *unit : m_window->siteManager->sites()) {
        const int cameras = std::min(siteClampCameraCount(unit->camera), KY_MAX_CHANNELS);
        for (int ch = 0; ch < cameras; ++ch) {
            bool bound = false;
            for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
                for (const ZarimCanvas *tile : window->ring())
                    bound = bound || (tile->hasSite() && tile->channel() == ch &&
                                      siteText(tile->site()->uuid) == siteText(unit->uuid));
            }
            const bool marked = unit->liveMask & (uint64_t(1) << ch);
            const QString camera = QStringLiteral("%1 camera %2").arg(siteText(unit->name)).arg(ch + 1);
            if (bound != marked)
                found << camera + (marked ? QStringLiteral(" is marked shown, on no tile")
                                          : QStringLiteral(" is on a tile, not marked shown"));
            const QTreeWidgetItem *item = unit->channelItems[ch];
            // Motion, an alarm input or a lost signal have icons of their own.
            if (!item || unit->motionOn[ch] || unit->sensorOn[ch] || unit->panicOn[ch] || unit->noVideo[ch])
                continue;
            if ((KYSiteIcons::itemIconPath(item) == kViewedIcon) != bound)
                found << camera + (bound ? QStringLiteral("'s tree icon does not say viewed")
                                         : QStringLiteral("'s tree icon says viewed"));
        }
    }
    return found.join(QStringLiteral("; "));
}

QString TestOperatorHour::lostWindows()
{
    const xcb_window_t main = currentWindow(m_window);
    if (m_windows->state(main) != X11Windows::Normal || !m_windows->viewable(main))
        return QStringLiteral("the main window is not on the screen");
    QStringList found;
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other == m_window || !other->isVisible() || other->windowType() == Qt::Popup ||
            other->windowType() == Qt::ToolTip || !other->testAttribute(Qt::WA_WState_Created))
            continue;
        const xcb_window_t window = currentWindow(other);
        if (!m_windows->stackedAbove(window, main) && !m_windows->windowOfItsOwn(window))
            found << QStringLiteral("\"%1\" lies under the main window with no task-bar entry of its own")
                         .arg(other->windowTitle());
    }
    return found.join(QStringLiteral("; "));
}

QString TestOperatorHour::faults()
{
    m_seenScreen = grabScreen();
    const QString tiles = tileFaults(m_seenScreen);
    m_earlierScreen = m_seenScreen;
    const QString streams = streamFaults();
    const QString marks = markFaults();
    const QString windows = lostWindows();
    QStringList all;
    for (const QString &part : {tiles, streams, marks, windows})
        if (!part.isEmpty())
            all << part;
    return all.join(QStringLiteral("; "));
}

QString TestOperatorHour::settle()
{
    QString fault;
    const bool settled = QTest::qWaitFor([&] { return (fault = faults()).isEmpty(); }, kSettleMs);
    return settled ? QString() : fault;
}

void TestOperatorHour::operatorHour()
{
    QElapsedTimer clock;
    clock.start();
    const auto more = [&] {
        return g_run.minutes > 0 ? clock.elapsed() < qint64(g_run.minutes * 60000) : m_step < g_run.steps;
    };
    // The run ends as the operator watches the last pop-ups close.
    for (bool last = false; !last;) {
        last = !more();
        ++m_step;
        // The hour begins as a camera pops up, as on a site some seconds
        // after login.
        const Step step = last ? Step::Quiet : m_step == 1 ? Step::EventOn : chooseStep();
        m_seenScreen = m_earlierScreen = QImage();
        m_moving.clear();
        const QString what = perform(step);
        m_steps << QStringLiteral("%1. %2").arg(m_step).arg(what);
        qInfo("%s [%s]", qPrintable(m_steps.last()), qPrintable(shownTiles()));
        // A step that could not be done says so after a "!".
        const int broken = what.indexOf(QLatin1Char('!'));
        const QString fault = broken >= 0 ? what.mid(broken + 1) : settle();
        if (!fault.isEmpty()) {
            // The screen that showed the fault, else as the fault left it,
            // kept beside the test.
            const QString shot = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/operatorhour-seed%1.png").arg(g_run.seed);
            (m_seenScreen.isNull() ? grabScreen() : m_seenScreen).save(shot);
            const QString report = QStringLiteral("seed %1, after step %2 (%3 s): %4\nThe screen: %6\nThe steps "
                                                  "(again: --seed %1 --steps %2):\n%5")
                                       .arg(g_run.seed)
                                       .arg(m_step)
                                       .arg(clock.elapsed() / 1000)
                                       .arg(fault, m_steps.join(QLatin1Char('\n')), shot);
            QFAIL(qPrintable(report));
        }
    }
    // Past Qt Test's own output: a long run's trace outgrows the number of
    // messages it prints, and this line is what the run reports.
    std::printf("operator's hour: seed %u, %d steps in %lld s, all seen as they should be\n", g_run.seed, m_step,
                static_cast<long long>(clock.elapsed() / 1000));
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    chooseRun(argc, argv);
    // A long run by hand outlasts Qt Test's own limit on a test function
    // (five minutes), which would end it as a time-out.
    constexpr double kMinutesLeeway = 10, kMinutesPerStep = 0.2;
    const double runMinutes = g_run.minutes > 0 ? g_run.minutes : g_run.steps * kMinutesPerStep;
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT") && (g_run.minutes > 0 || g_run.steps != kSuiteSteps))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64((runMinutes + kMinutesLeeway) * 60000)));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestOperatorHour test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_operatorhour.moc"
