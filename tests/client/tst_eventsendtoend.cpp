// Unit events end to end, under the test's own X server: the main window
// built and logged in as the program does it, two emulated units, alarm
// pop-ups for alarm inputs with the bell on. The emulator pushes a record
// status with two disks, the relays and a clock report, then an alarm input
// on channel index 1: the alarm window shows that camera's moving pictures,
// the trace shows the "Alarm 2 On" row, the status view shows the unit's
// record and disk icons. Without "Alarm Ack" the hold time closes the
// pop-up; a unit chosen in the site tree while a pop-up stands in for its
// window shows its cameras once the pop-up has gone; "Alarm Ack" clicked through the X server keeps the camera on
// screen, a later alarm pops up nothing, and the unit hears nothing but
// keep-alives.
#include "emulatedprogram.h"
#include "tilepictures.h"
#include "treeclick.h"
#include "x11input.h"

#include "client/clientglobals.h"
#include "client/events/kystatusviewcontrol.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsform.h"
#include "common/options/kyoptionvariables.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/unit/zarimevents.h"
#include "tests/support/messagecapture.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/statusicons.h"
#include "tests/support/sitelistfixture.h"

#include <QDir>
#include <QDockWidget>
#include <QJsonDocument>
#include <QTableWidget>
#include <QToolBar>
#include <QTest>

#include <memory>
#include <utility>

namespace {

constexpr int kConnectWaitMs = 60000;
constexpr int kPictureWaitMs = 60000;
constexpr int kHoldSeconds = 2;
constexpr int kKeepAliveMs = 1000;
// Between two grabs of a moving camera: time for its picture to change.
constexpr int kMotionMs = 700;
const char kEmulatorFps[] = "12";
const QString kLobby = QString::fromLatin1(emulatedUuid(0));

// Pop-ups and the bell on for alarm inputs, a short hold.
void alarmOptions(KYOptionsForm &form)
{
    form.alarmPopupOn = true;
    form.alarmPopupOff = false;
    form.alarmSensor = true;
    form.alarmPopupDuration.setValue(kHoldSeconds);
    form.alarmBuzzerOn = true;
    form.alarmBuzzerOff = false;
    form.alarmBuzzerDuration.setValue(kHoldSeconds);
    for (bool &monitor : form.alarmMonitor)
        monitor = false;
    form.alarmMonitor[KYOptionsForm::MonitorMain] = true;
}

} // namespace

class TestEventsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordRelaysAndClock();
    void alarmPopsUpWithItsCamera();
    void holdTimeClosesPopup();
    void unitChosenDuringPopupShowsAfterIt_data();
    void unitChosenDuringPopupShowsAfterIt();
    void ackKeepsCameraAndMutesLaterAlarms();
    void cameraClickedOntoAcknowledgedTile();

private:
    void push(const QJsonObject &step)
    {
        QVERIFY(m_emulator.writeLine(QJsonDocument(step).toJson(QJsonDocument::Compact)));
    }
    void alarmInput(uint word, int channel)
    {
        push({{"kind", "event"}, {"unit", 0}, {"word", double(word)}, {"channel", channel}});
    }
    siteInfo *lobby() const { return m_window->siteManager->findSite(kLobby); }
    VideoWindow *liveWindow() const { return g_videoWindows[VIDEO_WINDOW_MAIN]; }
    // The alarm window shows channel 1's live pictures: grabbed twice, both
    // coloured, changed between.
    void checkMovingCamera(VideoWindow *window, const QString &shot);

    EmulatedProgram m_program;
    EmulatorProcess &m_emulator = m_program.emulator;
    MainWindow *m_window = nullptr;
};

void TestEventsEndToEnd::initTestCase()
{
    // The bell's sound itself has its own test; here no sound server answers.
    PulseAudioServer::useNoServer(QDir::tempPath());
    m_program.emulatorArguments = {QStringLiteral("--event-stdin")};
    m_program.options = alarmOptions;
    // Keep-alives every second, so the unit's side of the session shows in the test's time.
    m_program.beforeShow = [](MainWindow &window) {
        window.siteManager->setControllerTiming(shortUnitTiming(kKeepAliveMs, 1000));
    };
    const QString error = m_program.start(QLatin1String(kEmulatorFps));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QVERIFY(m_window->optionCopy.alarmPopup && m_window->optionCopy.alarmSensor && m_window->optionCopy.alarmBuzzer);
    m_window->ui->dockStatusView->show();
    m_window->ui->dockStatusView->raise();
    captureMessages();
}

void TestEventsEndToEnd::cleanupTestCase()
{
    restoreMessages();
    m_window = nullptr;
    m_program.stop();
}

void TestEventsEndToEnd::recordRelaysAndClock()
{
    push({{"kind", "record"}, {"unit", 0}, {"recording", 1}, {"active", 1}, {"disks", QJsonArray{0x0821, 0x0100}},
          {"flags", 2}});
    push({{"kind", "relay"}, {"unit", 0}, {"states", QJsonArray{1, 0}}});
    // The unit's clock an hour ahead of the PC's UTC, in daylight saving.
    push({{"kind", "event"}, {"unit", 0}, {"word", double(ZARIM_EVENT_TIME_REPORT)}, {"time", 3600}, {"dst", 1}});
    QTRY_VERIFY_WITH_TIMEOUT(lobby()->hddCount == 2 && lobby()->relayOn[0] == 1 && lobby()->clockReported,
                             kConnectWaitMs);
    QVERIFY(qAbs(lobby()->timeOffset - 3600) <= 5);

    // The status view's row of the unit, as the screen shows it.
    QTableWidget *table = m_window->ui->tableSiteStatusWidget;
    const KYStatusViewControl *control = m_window->statusViewControl;
    const int row = control->rowOf(kLobby);
    QVERIFY(row >= 0);
    const int rec = control->columnIndex(KYStatusViewControl::ColumnRecord);
    const int hdd = control->columnIndex(KYStatusViewControl::ColumnHdd);
    const int clock = control->columnIndex(KYStatusViewControl::ColumnTime);
    QTRY_VERIFY_WITH_TIMEOUT(table->item(row, clock) && table->item(row, clock)->text().endsWith(QLatin1String(" DST")),
                             10000);
    table->scrollToItem(table->item(row, rec));
    QTest::qWait(500);
    const QImage screen = grabScreen();
    QVERIFY(screen.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/eventsendtoend-status.png")));
    const auto cellOrigin = [&](int column) {
        return table->viewport()->mapToGlobal(table->visualItemRect(table->item(row, column)).topLeft());
    };
    const auto iconOnScreen = [&](int column, const char *icon, int x) {
        const QImage expected = statusIconOnWhite(icon);
        const QPoint at = cellOrigin(column) + QPoint(x, 0);
        return screen.copy(QRect(at, expected.size())) == expected;
    };
    QVERIFY2(iconOnScreen(rec, "recordon.png", 8), "the record icon is not on the screen");
    QVERIFY2(iconOnScreen(hdd, "diskidle2.png", 0), "the first disk's icon is not on the screen");
    QVERIFY2(iconOnScreen(hdd, "diskactive.png", 24), "the active disk's icon is not on the screen");
}

void TestEventsEndToEnd::checkMovingCamera(VideoWindow *window, const QString &shot)
{
    ZarimCanvas *tile = window->findCanvas(emulatedUuid(0).constData(), 1);
    QVERIFY(tile);
    QVERIFY(tile->isVisible());
    QImage last;
    QTRY_VERIFY_WITH_TIMEOUT(tile->getLastImage(&last) && !last.isNull(), kPictureWaitMs);
    // Grabs a moment apart until both show the pattern and differ: the
    // camera's picture moves on the screen.
    QImage first = grabScreen(), second;
    const auto moving = [&]() -> QString {
        QTest::qWait(kMotionMs);
        second = grabScreen();
        const QImage earlier = std::exchange(first, second);
        const QRect picture = pictureOnScreen(tile, second);
        if (picture.width() <= 100 || picture.height() <= 60)
            return QStringLiteral("the tile's picture is not on the screen");
        for (const QImage &image : {earlier, second}) {
            const Colours c = coloursOf(image, picture);
            if (c.dark >= 0.5 || c.sectors < 3)
                return QStringLiteral("%1 sectors").arg(c.sectors);
        }
        return changedShare(earlier, second, picture) > 0.002 ? QString()
                                                              : QStringLiteral("the camera's picture stands still");
    };
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = moving()).isEmpty(), qPrintable(missing), kPictureWaitMs);
    QVERIFY(second.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/") + shot));
}

void TestEventsEndToEnd::alarmPopsUpWithItsCamera()
{
    alarmInput(ZARIM_EVENT_ALARM_ON, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->alarmPopupOpen[0], kConnectWaitMs);
    VideoWindow *alarm = m_window->alarmWindows[0];
    QVERIFY(alarm->isVisible());
    QVERIFY(!liveWindow()->isVisible());
    QVERIFY(m_window->bellTimer != 0);
    QVERIFY(capturedMessages().filter(QStringLiteral("event row")).filter(QStringLiteral("Alarm 2 On")).size() == 1);
    QCOMPARE(lobby()->sensorOn[1], uint8_t(1));
    checkMovingCamera(alarm, QStringLiteral("eventsendtoend-alarm.png"));
}

void TestEventsEndToEnd::holdTimeClosesPopup()
{
    alarmInput(ZARIM_EVENT_ALARM_OFF, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alarmPopupOpen[0], kHoldSeconds * 1000 * 10);
    QVERIFY(liveWindow()->isVisible());
    QVERIFY(!m_window->alarmWindows[0]->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->bellTimer, 0, kHoldSeconds * 1000 * 10);
}

void TestEventsEndToEnd::unitChosenDuringPopupShowsAfterIt_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("division");
    QTest::newRow("main live window") << int(VIDEO_WINDOW_MAIN) << 4;
    QTest::newRow("live sub window") << int(VIDEO_WINDOW_SUB) << 4;
    // The tile grows while its window is hidden: shown again, its picture
    // fills the tile's new size.
    QTest::newRow("main live window, one tile chosen meanwhile") << int(VIDEO_WINDOW_MAIN) << 1;
    QTest::newRow("live sub window, one tile chosen meanwhile") << int(VIDEO_WINDOW_SUB) << 1;
}

// The operator picks a unit while an alarm pop-up stands in for the window
// that receives it: when the pop-up closes, every tile bound meanwhile shows
// its camera, each from one stream.
void TestEventsEndToEnd::unitChosenDuringPopupShowsAfterIt()
{
    QFETCH(int, role);
    QFETCH(int, division);
    QVERIFY(!m_window->alarmPopupOpen[0] && !m_window->alarmPopupOpen[1]);
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (role == VIDEO_WINDOW_SUB && !sub->subWindowShown)
        m_window->viewLiveSubWindow(true);
    // After the sub window's switch, which applies the stored options again.
    m_window->optionCopy.alarmMonitor = role == VIDEO_WINDOW_SUB ? KY_ALARM_MONITOR_SUB : KY_ALARM_MONITOR_MAIN;
    VideoWindow *normal = g_videoWindows[role];
    QTRY_VERIFY_WITH_TIMEOUT(normal->isVisible(), 10000);
    // The operator's last selection is in that window: a choice goes there.
    normal->canvasSelected(0);
    QCOMPARE(g_currentVideoWindow, normal);

    const auto streamsOpened = [this] { return m_emulator.log().count(QLatin1String("stream open single channels")); };
    const int streamsBefore = streamsOpened();
    alarmInput(ZARIM_EVENT_ALARM_ON, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->alarmPopupOpen[role], kConnectWaitMs);
    QVERIFY(!normal->isVisible());
    const QString unclicked = clickTreeItem(m_window->ui->treeRSite, lobby()->treeItem);
    QVERIFY2(unclicked.isEmpty(), qPrintable(unclicked));
    QTRY_COMPARE_WITH_TIMEOUT(normal->division, 4, 10000);
    QList<const ZarimCanvas *> tiles;
    for (int ch = 0; ch < division; ++ch) {
        const ZarimCanvas *tile = normal->canvasAt(ch);
        QVERIFY2(tile->hasSite() && tile->channel() == ch, qPrintable(QString::number(ch)));
        tiles << tile;
    }
    if (division == 1) {
        QAction *choice = role == VIDEO_WINDOW_SUB ? normal->divisionAction(1) : m_window->ui->action1x1;
        QVERIFY(choice && choice->isEnabled());
        choice->trigger();
        QCOMPARE(normal->division, division);
    }

    alarmInput(ZARIM_EVENT_ALARM_OFF, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alarmPopupOpen[role], kHoldSeconds * 1000 * 10);
    QVERIFY(normal->isVisible());
    for (const ZarimCanvas *tile : std::as_const(tiles))
        QVERIFY2(tile->hasView(), qPrintable(QStringLiteral("tile %1 has no view").arg(tile->index())));
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = picturesMissing(tiles, grabScreen(), tiles.size())).isEmpty(),
                              qPrintable(missing), kPictureWaitMs);
    QCOMPARE(lobby()->liveMask & 0xF, 0xFULL);
    // One stream for each tile and one for the pop-up's: none opened twice.
    QCOMPARE(streamsOpened() - streamsBefore, tiles.size() + 1);
    QVERIFY(normal->grab().save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/eventsendtoend-after-popup-%1.png")
                                    .arg(role)));

    // Back as the next case and the acknowledgement expect it.
    normal->subAllClose();
    QTRY_VERIFY_WITH_TIMEOUT(lobby()->liveMask == 0, 10000);
    if (role == VIDEO_WINDOW_SUB)
        m_window->viewLiveSubWindow(false);
    QTRY_VERIFY_WITH_TIMEOUT(!sub->isVisible(), 10000);
    m_window->optionCopy.alarmMonitor = KY_ALARM_MONITOR_MAIN;
    g_videoWindows[VIDEO_WINDOW_MAIN]->canvasSelected(0);
}

void TestEventsEndToEnd::ackKeepsCameraAndMutesLaterAlarms()
{
    alarmInput(ZARIM_EVENT_ALARM_ON, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->alarmPopupOpen[0], kConnectWaitMs);
    VideoWindow *alarm = m_window->alarmWindows[0];

    // The operator clicks "Alarm Ack" on the tool bar.
    QWidget *button = m_window->ui->tbPlayback->widgetForAction(m_window->ui->actionTbAlarmAck);
    QVERIFY(button && button->isVisible());
    const QPoint centre = button->mapToGlobal(button->rect().center());
    QVERIFY2(grabScreen().rect().contains(centre), "the button is off the screen");
    X11Input input;
    QVERIFY2(input.ready(), "the X server offers no XTEST");
    const int logBefore = m_emulator.log().size();
    QVERIFY(input.click(centre));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->alarmAcknowledged, 10000);
    QVERIFY(m_window->ui->actionTbAlarmAck->isChecked());
    QCOMPARE(m_window->bellTimer, 0);
    // The camera stays on screen, now as the main live window.
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN], alarm);
    QVERIFY(alarm->isVisible());
    checkMovingCamera(alarm, QStringLiteral("eventsendtoend-ack.png"));

    // A later alarm pops up nothing.
    alarmInput(ZARIM_EVENT_ALARM_ON, 2);
    QTRY_VERIFY_WITH_TIMEOUT(lobby()->sensorOn[2] == 1, kConnectWaitMs);
    QVERIFY(!m_window->alarmPopupOpen[0]);
    QVERIFY(!m_window->alarmWindows[0]->isVisible());
    QVERIFY(!m_window->alarmWindows[0]->findCanvas(emulatedUuid(0).constData(), 2));
    QCOMPARE(m_window->bellTimer, 0);

    // The unit heard nothing of the acknowledgement: on its event session
    // only keep-alives arrived since.
    QTest::qWait(3 * kKeepAliveMs);
    const QString log = m_emulator.log();
    QString session;
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("unit0")) && line.contains(QLatin1String("event-session: subscription")))
            session = line.section(QLatin1Char(':'), 0, 0);
    QVERIFY2(!session.isEmpty(), qPrintable(log));
    int keepAlives = 0;
    for (const QString &line : log.mid(logBefore).split(QLatin1Char('\n'))) {
        if (!line.startsWith(session + QLatin1Char(':')) || !line.contains(QLatin1String("request ")))
            continue;
        QVERIFY2(line.contains(QLatin1String("request CMD_KEEP_ALIVE")), qPrintable(line));
        ++keepAlives;
    }
    QVERIFY2(keepAlives >= 2, qPrintable(log.mid(logBefore)));
    QVERIFY(lobby()->controller); // the session lives on
}

// After "Alarm Ack" the alarm camera's tile is a tile of the main live
// window. A camera of the other unit clicked onto it while the next pop-up
// stands in for that window takes the tile: once the pop-up has gone, the
// tile streams that camera and nothing streams the old one.
void TestEventsEndToEnd::cameraClickedOntoAcknowledgedTile()
{
    VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
    QVERIFY(m_window->alarmAcknowledged);
    ZarimCanvas *tile = main->canvasAt(0);
    QVERIFY(tile->hasSite() && siteText(tile->site()->uuid) == kLobby && tile->channel() == 1);
    // Acknowledged, the camera counts as shown.
    QVERIFY(lobby()->liveMask & (1ULL << 1));
    for (int channel : {1, 2})
        alarmInput(ZARIM_EVENT_ALARM_OFF, channel);
    QTRY_VERIFY_WITH_TIMEOUT(!lobby()->sensorOn[1] && !lobby()->sensorOn[2], kConnectWaitMs);
    m_window->ui->actionTbAlarmAck->trigger();
    QVERIFY(!m_window->alarmAcknowledged);

    // The next pop-up: the other unit's camera 3.
    const QString yardUuid = QString::fromLatin1(emulatedUuid(1));
    siteInfo *yard = m_window->siteManager->findSite(yardUuid);
    push({{"kind", "event"}, {"unit", 1}, {"word", double(ZARIM_EVENT_ALARM_ON)}, {"channel", 2}});
    QTRY_VERIFY_WITH_TIMEOUT(m_window->alarmPopupOpen[0], kConnectWaitMs);
    QVERIFY(!main->isVisible());
    QCOMPARE(g_currentVideoWindow, main);
    QCOMPARE(main->current, 0);

    // Camera 5 of that unit clicked in the site tree while the pop-up shows.
    const QString unclicked = clickTreeItem(m_window->ui->treeRSite, yard->channelItems[4]);
    QVERIFY2(unclicked.isEmpty(), qPrintable(unclicked));
    QTRY_VERIFY_WITH_TIMEOUT(siteText(tile->site()->uuid) == yardUuid && tile->channel() == 4, 10000);
    QVERIFY2(!tile->hasView(), "the tile still streams the camera it had");
    QVERIFY(!(lobby()->liveMask & (1ULL << 1)));
    QVERIFY(yard->liveMask & (1ULL << 4));

    push({{"kind", "event"}, {"unit", 1}, {"word", double(ZARIM_EVENT_ALARM_OFF)}, {"channel", 2}});
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alarmPopupOpen[0], kHoldSeconds * 1000 * 10);
    QVERIFY(main->isVisible() && tile->isVisible());
    // The units stream that camera alone, and the tile shows its pictures.
    const QStringList wanted = {QStringLiteral("unit 1 channel 4 primary live")};
    QStringList streaming;
    QTRY_VERIFY2_WITH_TIMEOUT((streaming = m_emulator.streamTexts()) == wanted, qPrintable(streaming.join(QLatin1String(", "))),
                              kPictureWaitMs);
    CameraPicture seen;
    QTRY_VERIFY2_WITH_TIMEOUT((seen = cameraOnScreen(tile, grabScreen())).read() && seen.unit == 1 &&
                                  seen.channel == 4,
                              qPrintable(seen.text()), kPictureWaitMs);
    QVERIFY(tile->grab().save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/eventsendtoend-acked-tile.png")));
}

QTEST_MAIN(TestEventsEndToEnd)
#include "tst_eventsendtoend.moc"
