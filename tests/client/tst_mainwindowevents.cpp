// Unit events in the main window, with sites of the registry and the real
// video windows (no unit answers): the event word's rows, icons, status row
// and tiles; relays and recording; the views' filters and export; alarm
// pop-ups, "Alarm Ack" and the bell's timer; text-in windows; and what a
// unit's login and loss add.
#include "client/events/kyeventlogview.h"
#include "client/events/kystatusviewcontrol.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/forms/kysoftwareoptionsform.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "client/playback/kytextlist.h"
#include "client/shell/kyabout.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsform.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimevents.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testpart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kGate = QStringLiteral("{gate}");   // 8 cameras, 2 relays
const QString kYard = QStringLiteral("{yard}");   // 4 cameras
const QString kBig = QStringLiteral("{big}");     // 64 cameras
constexpr uint kTime = 1700000000;

QStringList column(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, col)->text();
    return texts;
}

QMessageBox *openBox(const QString &text)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

} // namespace

class TestMainWindowEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The event word.
    void twoBitsTwoRowsInOrder();
    void rowsAndStateEdges_data();
    void rowsAndStateEdges();
    void clockReportMakesNoRow();
    void tilesTakeRecordOffAndVideoLoss();
    void relaysAndRecording();
    void loginAndLossRows();

    // The views.
    void filtersFromCombos();
    void saveReportsFailure();
    void smallerSystemLimitFromOptions();

    // Alarm pop-ups and the bell.
    void shouldPopupAlarm_data();
    void shouldPopupAlarm();
    void motionOptionOffNoPopup();
    void displayOnlyStillRings();
    void endReachesOpenTileOnly();
    void endReachesPopupOfTheEarlierMonitor();
    void bellRingsUntilAfterLastStart();
    void holdTimeClosesPopup();
    void bothMonitorsOverflowToSub();
    void ackKeepsCamerasAndRewires();
    void ackEndsHiddenWindowsSequence();
    void ackOnSubRoleExchangesFrames();
    void optionsOffClosePopups();
    void lostUnitLeavesPopup();
    void boxLeavesSubAlarmStandIn_data();
    void boxLeavesSubAlarmStandIn();
    void subAlarmDuringOptionsDialog();

    // Text-in windows.
    void textInWindows();
    void liveTextOffKeepsLines();
    void liveTextSavedInOptions();

    // The status table through the main window.
    void statusRowsAndColumnMenu();

private:
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }
    void event(const QString &uuid, int channel, uint word, const QByteArray &login = QByteArray(), uint time = kTime)
    {
        m_window->unitEventReceived(uuid, channel, time, 0, word, login);
    }
    QTableWidget *events() const { return m_window->ui->tableEventView; }
    QTableWidget *system() const { return m_window->ui->tableSystemView; }
    void popupOptions(bool motion, bool sensor, bool text);
    void options(const std::function<void(KYOptionsForm &)> &change);
    void setMonitor(int monitor);
    VideoWindow *alarm(int role) const { return m_window->alarmWindows[role]; }

    QTemporaryDir m_dir;
    QString m_siteList;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowEvents::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Nothing here may reach a sound server; the bell's sound has a test of its own.
    PulseAudioServer::useNoServer(m_dir.path());
    const quint16 port = closedPort();
    m_siteList = writeSiteList(m_dir.path(), {{"Harbour", siteUnitXml(kGate, "Gate", 256, port, 8) +
                                                              siteUnitXml(kYard, "Yard", 256, port, 4) +
                                                              siteUnitXml(kBig, "Big", 512, port, 64)}});
    QVERIFY(!m_siteList.isEmpty());
}

void TestMainWindowEvents::init()
{
    m_window = std::make_unique<MainWindow>();
    // The account's options, as after login: a fresh file per test.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(folder));
    QFile::remove(folder + QStringLiteral("/options.xml"));
    m_window->softwareOptions->setUserDataFolder(folder);
    QVERIFY(m_window->softwareOptions->loadOptions());
    m_window->softwareOptions->applyOptionVariables();
    KYSiteManager *sites = m_window->siteManager;
    sites->setSitePath(m_siteList);
    QVERIFY(KYSiteTree::rebuild(m_window->ui->treeRSite, sites, QString()));
    site(kGate)->relay = 2;
    m_window->refillSiteFilters();
    m_window->statusViewControl->clearSiteStatusTable();
    for (siteInfo *s : sites->sites())
        m_window->addSiteStatusTable(s);
    QTRY_COMPARE(m_window->ui->tableSiteStatusWidget->rowCount(), 3);
    // The registry's login of the gate unit: its camera items appear.
    m_window->connectedUnit(kGate, "0123456789");
    QCOMPARE(site(kGate)->treeItem->childCount(), 8);
}

void TestMainWindowEvents::cleanup()
{
    m_window.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w))
            delete w;
}

void TestMainWindowEvents::popupOptions(bool motion, bool sensor, bool text)
{
    options([&](KYOptionsForm &f) {
        f.alarmPopupOn = true;
        f.alarmPopupOff = false;
        f.alarmMotion = motion;
        f.alarmSensor = sensor;
        f.alarmText = text;
        f.alarmPopupDuration.setValue(1);
        f.alarmBuzzerOn = true;
        f.alarmBuzzerOff = false;
        f.alarmBuzzerDuration.setValue(2);
    });
    setMonitor(KYOptionsForm::MonitorMain);
}

// The options as the options dialog changes them: in the form, then applied.
void TestMainWindowEvents::options(const std::function<void(KYOptionsForm &)> &change)
{
    change(m_window->softwareOptions->form());
    m_window->softwareOptions->applyOptionVariables();
}

void TestMainWindowEvents::setMonitor(int monitor)
{
    options([monitor](KYOptionsForm &f) {
        for (bool &m : f.alarmMonitor)
            m = false;
        f.alarmMonitor[monitor] = true;
    });
}

// ---- the event word ---------------------------------------------------------------------------

void TestMainWindowEvents::twoBitsTwoRowsInOrder()
{
    event(kGate, 2, ZARIM_EVENT_MOTION_ON | ZARIM_EVENT_ALARM_ON);
    QCOMPARE(column(events(), 3), (QStringList{"Motion 3 On", "Alarm 3 On"}));
    QCOMPARE(column(events(), 0), (QStringList{"Gate", "Gate"}));
    siteInfo *gate = site(kGate);
    QCOMPARE(gate->motionOn[2], uint8_t(1));
    QCOMPARE(gate->sensorOn[2], uint8_t(1));
    // The common update: the camera's and the unit's icons, the status row.
    QCOMPARE(KYSiteIcons::itemIconPath(gate->channelItems[2]), QStringLiteral(":/img/dvr_cam/camAlarm.png"));
    QCOMPARE(KYSiteIcons::itemIconPath(gate->treeItem), QStringLiteral(":/img/dvr_cam/dvrEvent.png"));
    const KYStatusViewControl *control = m_window->statusViewControl;
    const QImage expected = control->eventPicture(*gate).toImage();
    QTRY_COMPARE(m_window->ui->tableSiteStatusWidget
                     ->item(control->rowOf(kGate), control->columnIndex(KYStatusViewControl::ColumnEvent))
                     ->background().texture().toImage(),
                 expected);
}

void TestMainWindowEvents::rowsAndStateEdges_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<int>("channel");
    QTest::addColumn<uint>("word");
    QTest::addColumn<uint>("time");
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QStringList>("eventRows");
    QTest::addColumn<QStringList>("systemRows");
    QTest::addColumn<bool>("iconChanges");
    QTest::newRow("dated 1970") << kGate << 1 << uint(ZARIM_EVENT_MOTION_ON) << 0u << QByteArray() << QStringList()
                                << QStringList() << false;
    QTest::newRow("ignored bits") << kGate << 1 << 0x48003200u << kTime << QByteArray() << QStringList()
                                  << QStringList() << false;
    QTest::newRow("record on") << kGate << 1 << uint(ZARIM_EVENT_RECORD_ON) << kTime << QByteArray() << QStringList()
                               << QStringList{"Record On"} << false;
    QTest::newRow("login with a name") << kGate << 0 << uint(ZARIM_EVENT_LOGIN) << kTime << QByteArray("alice")
                                       << QStringList() << QStringList{"Login alice"} << false;
    QTest::newRow("login without a name") << kGate << 0 << uint(ZARIM_EVENT_LOGIN) << kTime << QByteArray()
                                          << QStringList() << QStringList{"Login "} << false;
    QTest::newRow("login and logout") << kGate << 0 << uint(ZARIM_EVENT_LOGIN | ZARIM_EVENT_LOGOUT) << kTime
                                      << QByteArray("bob") << QStringList() << QStringList{"Login bob", "Logout bob"}
                                      << false;
    QTest::newRow("network, channel -1") << kGate << -1 << uint(ZARIM_EVENT_NETWORK_OFFLINE) << kTime << QByteArray()
                                         << QStringList() << QStringList{"Network Offline"} << false;
    QTest::newRow("unknown site") << QStringLiteral("{none}") << 1 << uint(ZARIM_EVENT_MOTION_ON) << kTime
                                  << QByteArray() << QStringList() << QStringList() << false;
    QTest::newRow("motion on channel 64") << kGate << 64 << uint(ZARIM_EVENT_MOTION_ON) << kTime << QByteArray()
                                          << QStringList{"Motion 65 On"} << QStringList() << false;
    QTest::newRow("motion on channel 0xFFFFFFFF") << kGate << -1 << uint(ZARIM_EVENT_MOTION_ON) << kTime
                                                  << QByteArray() << QStringList{"Motion 0 On"} << QStringList()
                                                  << false;
    QTest::newRow("video loss") << kGate << 1 << uint(ZARIM_EVENT_VIDEO_LOSS) << kTime << QByteArray()
                                << QStringList{"Video 2 Loss"} << QStringList() << true;
    QTest::newRow("panic") << kGate << 1 << uint(ZARIM_EVENT_PANIC_ON) << kTime << QByteArray() << QStringList()
                           << QStringList{"Panic 2 On"} << true;
}

void TestMainWindowEvents::rowsAndStateEdges()
{
    QFETCH(QString, uuid);
    QFETCH(int, channel);
    QFETCH(uint, word);
    QFETCH(uint, time);
    QFETCH(QByteArray, login);
    QFETCH(QStringList, eventRows);
    QFETCH(QStringList, systemRows);
    QFETCH(bool, iconChanges);
    const int systemBefore = system()->rowCount(); // the login's "Network Online"
    siteInfo *gate = site(kGate);
    const siteInfo before = *gate;
    const QString icon = KYSiteIcons::itemIconPath(gate->channelItems[1]);
    event(uuid, channel, word, login, time);
    QCOMPARE(column(events(), 3), eventRows);
    QCOMPARE(column(system(), 3).mid(systemBefore), systemRows);
    QCOMPARE(KYSiteIcons::itemIconPath(gate->channelItems[1]) != icon, iconChanges);
    if (eventRows.isEmpty() && systemRows.isEmpty())
        QVERIFY(std::memcmp(gate, &before, sizeof before) == 0);
}

void TestMainWindowEvents::clockReportMakesNoRow()
{
    const int systemBefore = system()->rowCount();
    const uint unitClock = uint(QDateTime::currentSecsSinceEpoch()) + 7200;
    m_window->unitEventReceived(kGate, 0, unitClock, 1, ZARIM_EVENT_TIME_REPORT, QByteArray());
    QCOMPARE(events()->rowCount(), 0);
    QCOMPARE(system()->rowCount(), systemBefore);
    QVERIFY(qAbs(site(kGate)->timeOffset - 7200) <= 2);
    QCOMPARE(site(kGate)->dst, uint8_t(1));
    // An event of 1970 changes nothing, not the clock either.
    m_window->unitEventReceived(kGate, 0, 5, 0, ZARIM_EVENT_TIME_REPORT, QByteArray());
    QVERIFY(qAbs(site(kGate)->timeOffset - 7200) <= 2);
    QCOMPARE(site(kGate)->dst, uint8_t(1));
}

void TestMainWindowEvents::tilesTakeRecordOffAndVideoLoss()
{
    siteInfo *gate = site(kGate);
    ZarimCanvas *shown = g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0);
    ZarimCanvas *other = g_videoWindows[VIDEO_WINDOW_SUB]->canvasAt(0);
    // As a binding makes them: the copy's current channel is the tile's.
    gate->curChannel = 3;
    shown->setSite(gate, 3);
    gate->curChannel = 4;
    other->setSite(gate, 4);
    shown->site()->motionOn[3] = 1;
    event(kGate, 3, ZARIM_EVENT_RECORD_OFF | ZARIM_EVENT_VIDEO_LOSS);
    QCOMPARE(shown->site()->recording, -1);
    QCOMPARE(shown->site()->motionOn[3], uint8_t(0));
    QCOMPARE(shown->site()->noVideo[3], uint8_t(1));
    QCOMPARE(other->site()->noVideo[4], uint8_t(0));
    QCOMPARE(gate->noVideo[3], uint8_t(1));
    QCOMPARE(column(system(), 3).last(), QStringLiteral("Record Off"));
    QCOMPARE(column(events(), 3), (QStringList{"Video 4 Loss"}));
}

void TestMainWindowEvents::relaysAndRecording()
{
    siteInfo *gate = site(kGate);
    // The selected tile shows the unit: its alarm-out indicators follow.
    ZarimCanvas *tile = g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0);
    tile->setSite(gate, 0);
    g_selectedCanvas = tile;
    // Sixteen bytes on the wire; the unit has two relays.
    m_window->unitRelayEventReceived(kGate, QByteArray("\x00\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 16));
    QCOMPARE(gate->relayOn[0], uint8_t(0));
    QCOMPARE(gate->relayOn[1], uint8_t(1));
    QCOMPARE(gate->relayOn[2], uint8_t(0));
    QVERIFY(!m_window->alarmOutStatusLabels[0]->isEnabled());
    QVERIFY(m_window->alarmOutStatusLabels[1]->isEnabled());
    g_selectedCanvas = nullptr;
    // A unit that names more than 64 disk states: 64 are kept.
    QList<quint16> disks(64, 0x0821);
    m_window->unitRecordEventReceived(kGate, 1, 200, 3, disks, 10, 20, ZARIM_RECORD_PLAYBACK_READY);
    QCOMPARE(gate->hddCount, uint8_t(64));
    QCOMPARE(gate->hddActive, uint8_t(3));
    QCOMPARE(gate->hddStatus[63], quint16(0x0821));
    QCOMPARE(gate->recEnd, 20u);
    // A running playback of the unit that lost its recordings is warned about.
    m_window->playbackRunning = true;
    m_window->playbackSite = kGate;
    m_window->unitRecordEventReceived(kGate, 1, 0, 0, {}, 0, 0, 0);
    QVERIFY(openBox(QStringLiteral("DVR is not ready to play recording.\nRetry after a while.")));
    QCOMPARE(gate->hddCount, uint8_t(0));
    m_window->playbackRunning = false;
    // Reports of an unknown site are dropped.
    m_window->unitRelayEventReceived(QStringLiteral("{none}"), QByteArray(16, '\1'));
    m_window->unitRecordEventReceived(QStringLiteral("{none}"), 1, 2, 0, {1, 2}, 0, 0, 0);
}

void TestMainWindowEvents::loginAndLossRows()
{
    // The login in init() made "Network Online"; a loss makes "Network Offline" once.
    QCOMPARE(column(system(), 3), (QStringList{"Network Online"}));
    auto *list = new KYTextList(kGate, nullptr);
    m_window->textLists.append(list);
    QPointer<KYTextList> watched(list);
    m_window->disconnectedUnit(kGate, -1);
    m_window->disconnectedUnit(kGate, -1);
    QCOMPARE(column(system(), 3), (QStringList{"Network Online", "Network Offline"}));
    QVERIFY(!watched);
    QVERIFY(m_window->textLists.isEmpty());
    m_window->connectedUnit(kGate, "0123456789");
    QCOMPARE(column(system(), 3).last(), QStringLiteral("Network Online"));
    QCOMPARE(column(system(), 0).last(), QStringLiteral("Gate"));
}

// ---- the views -------------------------------------------------------------------------------

void TestMainWindowEvents::filtersFromCombos()
{
    event(kGate, 0, ZARIM_EVENT_MOTION_ON);
    event(kYard, 1, ZARIM_EVENT_ALARM_ON);
    event(kYard, 1, ZARIM_EVENT_MOTION_OFF);
    QComboBox *units = m_window->ui->comboUnit;
    units->setCurrentIndex(units->findText(QStringLiteral("Yard")));
    QCOMPARE(m_window->eventSiteFilter, QStringLiteral("Yard"));
    QCOMPARE(column(events(), 3), (QStringList{"Alarm 2 On", "Motion 2 Off"}));
    m_window->ui->comboEvent->setCurrentIndex(1); // Motion
    QCOMPARE(column(events(), 3), (QStringList{"Motion 2 Off"}));
    event(kYard, 1, ZARIM_EVENT_ALARM_OFF); // stored, not shown
    QCOMPARE(events()->rowCount(), 1);
    units->setCurrentIndex(0);
    QVERIFY(m_window->eventSiteFilter.isEmpty());
    QCOMPARE(column(events(), 3), (QStringList{"Motion 1 On", "Motion 2 Off"}));
    m_window->ui->comboEvent->setCurrentIndex(0);
    QCOMPARE(events()->rowCount(), 4);
    // The system view's filter is its own.
    m_window->ui->comboSystem->setCurrentIndex(3); // Offline
    QCOMPARE(column(system(), 3), (QStringList{"Network Online"}));
    m_window->ui->comboSystem->setCurrentIndex(1); // Current Login
    QCOMPARE(system()->rowCount(), 0);
}

void TestMainWindowEvents::saveReportsFailure()
{
    event(kGate, 0, ZARIM_EVENT_MOTION_ON);
    const QString good = m_dir.filePath(QStringLiteral("events.xls"));
    QVERIFY(m_window->saveLogView(m_window->eventView, good));
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("Site Name\tMAC Address\tDate/Time\tEvent"));
    QVERIFY(lines.at(1).endsWith("\tMotion 1 On"));
    // No such folder: the operator is told, the path is still remembered.
    const QString bad = m_dir.filePath(QStringLiteral("missing/system.xls"));
    QVERIFY(!m_window->saveLogView(m_window->systemView, bad));
    QVERIFY(openBox(QStringLiteral("File Create Failed!")));
    QCOMPARE(m_window->systemView->lastSavePath, bad);
    QCOMPARE(m_window->eventView->lastSavePath, good);
}

void TestMainWindowEvents::smallerSystemLimitFromOptions()
{
    for (int i = 0; i < 1200; ++i)
        event(kGate, 0, ZARIM_EVENT_DISK_FAIL, QByteArray(), kTime + uint(i));
    QCOMPARE(m_window->systemView->log().count(), 1000);
    // The options dialog allows 1000 and more: a change up, then down again.
    m_window->softwareOptions->form().sysViewMaxCount.setValue(2000);
    m_window->softwareOptions->applyOptionVariables();
    QCOMPARE(m_window->systemView->log().count(), 1000);
    for (int i = 0; i < 5; ++i)
        event(kGate, 0, ZARIM_EVENT_DISK_FAIL, QByteArray(), kTime + 2000 + uint(i));
    QCOMPARE(m_window->systemView->log().count(), 1005);
    m_window->softwareOptions->form().sysViewMaxCount.setValue(1000);
    m_window->softwareOptions->applyOptionVariables();
    QCOMPARE(m_window->systemView->log().count(), 1000);
    QCOMPARE(system()->rowCount(), 1000);
    QCOMPARE(m_window->systemView->log().rows().back().time, kTime + 2004);
}

// ---- alarm pop-ups ----------------------------------------------------------------------------------

void TestMainWindowEvents::shouldPopupAlarm_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("shownLive");
    QTest::addColumn<bool>("favourite");
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<bool>("expected");
    QTest::newRow("display, shown") << true << true << false << false << true;
    QTest::newRow("display, shown, favourite") << true << true << true << false << true;
    QTest::newRow("display, not shown, in a group") << true << false << true << true << true;
    QTest::newRow("display, not shown, in no group") << true << false << true << false << false;
    QTest::newRow("display, not shown, no favourite") << true << false << false << true << false;
    QTest::newRow("favourite, in a group") << false << false << true << true << true;
    QTest::newRow("favourite, in no group") << false << true << true << false << false;
    QTest::newRow("neither") << false << false << false << false << true;
}

void TestMainWindowEvents::shouldPopupAlarm()
{
    QFETCH(bool, display);
    QFETCH(bool, shownLive);
    QFETCH(bool, favourite);
    QFETCH(bool, inGroup);
    QFETCH(bool, expected);
    options([&](KYOptionsForm &f) {
        f.alarmDisplayChannel = display;
        f.alarmFavorite = favourite;
    });
    if (shownLive)
        g_videoWindows[VIDEO_WINDOW_SUB]->canvasAt(5)->setSite(site(kGate), 2);
    if (inGroup) {
        favoriteInfo *group = favoriteNewGroup(1);
        siteSetText(group->uuid, "{group}");
        std::strncpy(group->entries[0].uuid, "{gate}", sizeof group->entries[0].uuid - 1);
        group->entries[0].channel = 2;
        m_window->favoriteManager->setGroupList(m_window->ui->treeFSite, {group});
    }
    QCOMPARE(m_window->shouldPopupAlarm("{gate}", 2), expected);
}

void TestMainWindowEvents::motionOptionOffNoPopup()
{
    popupOptions(false, true, false);
    event(kGate, 1, ZARIM_EVENT_MOTION_ON);
    QCOMPARE(events()->rowCount(), 1);
    QVERIFY(!m_window->alarmPopupOpen[0]);
    QCOMPARE(alarm(0)->alarmCount, 0);
    QCOMPARE(m_window->bellTimer, 0);
}

void TestMainWindowEvents::displayOnlyStillRings()
{
    popupOptions(false, true, false);
    options([](KYOptionsForm &f) { f.alarmDisplayChannel = true; });
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(!m_window->alarmPopupOpen[0]);
    QVERIFY(m_window->bellTimer != 0);
    QVERIFY(m_window->bellSound); // made on the first ring
    // Shown live: it pops up.
    g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->setSite(site(kGate), 1);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);
    QVERIFY(alarm(0)->isVisible());
    QVERIFY(!g_videoWindows[VIDEO_WINDOW_MAIN]->isVisible());
    QVERIFY(!m_window->ui->actionTbSaveScreen->isEnabled());
}

void TestMainWindowEvents::endReachesOpenTileOnly()
{
    popupOptions(false, true, false);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);
    ZarimCanvas *tile = alarm(0)->findCanvas("{gate}", 1);
    QVERIFY(tile);
    QCOMPARE(tile->alarmEvents(), int(ZARIM_EVENT_ALARM_ON));
    // Not allowed to pop up any more: the end still reaches the open tile ...
    options([](KYOptionsForm &f) { f.alarmDisplayChannel = true; });
    event(kGate, 1, ZARIM_EVENT_ALARM_OFF);
    QCOMPARE(tile->alarmEvents(), 0);
    // ... and an end for a camera not on the window changes nothing.
    event(kGate, 5, ZARIM_EVENT_ALARM_OFF);
    QVERIFY(!alarm(0)->findCanvas("{gate}", 5));
    QCOMPARE(alarm(0)->alarmCount, 1);
}

// The pop-ups moved to the other window while one is open: that one keeps
// its camera, and the camera's end reaches it there, so its hold can close it.
void TestMainWindowEvents::endReachesPopupOfTheEarlierMonitor()
{
    popupOptions(false, true, false);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);
    ZarimCanvas *tile = alarm(0)->findCanvas("{gate}", 1);
    QVERIFY(tile);
    setMonitor(KYOptionsForm::MonitorSub);
    QVERIFY(m_window->alarmPopupOpen[0]);
    event(kGate, 1, ZARIM_EVENT_ALARM_OFF);
    QCOMPARE(tile->alarmEvents(), 0);
    QVERIFY(!m_window->alarmPopupOpen[1]);
    QVERIFY(!alarm(1)->findCanvas("{gate}", 1));
    // A camera that is on no pop-up goes where the options say now.
    event(kGate, 2, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(alarm(1)->findCanvas("{gate}", 2));
}

void TestMainWindowEvents::bellRingsUntilAfterLastStart()
{
    popupOptions(true, false, false); // bell 2 s
    event(kGate, 1, ZARIM_EVENT_MOTION_ON);
    QVERIFY(m_window->bellTimer);
    QTest::qWait(1000);
    event(kGate, 2, ZARIM_EVENT_MOTION_ON);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // An end starts nothing.
    event(kGate, 2, ZARIM_EVENT_MOTION_OFF);
    // Silent no earlier than two seconds after the last start (the first
    // start's two seconds end one second before).
    QTRY_COMPARE_WITH_TIMEOUT(m_window->bellTimer, 0, 10000);
    QVERIFY2(sinceSecond.elapsed() >= 1900, qPrintable(QString::number(sinceSecond.elapsed())));
}

void TestMainWindowEvents::holdTimeClosesPopup()
{
    popupOptions(false, true, false); // hold 1 s
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);
    QSignalSpy closed(alarm(0), &VideoWindow::closeAlarmPopup);
    event(kGate, 1, ZARIM_EVENT_ALARM_OFF);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alarmPopupOpen[0], 10000);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!alarm(0)->isVisible());
    QVERIFY(m_window->ui->actionTbSaveScreen->isEnabled());
    QVERIFY(!alarm(0)->findCanvas("{gate}", 1));
}

void TestMainWindowEvents::bothMonitorsOverflowToSub()
{
    popupOptions(true, false, false);
    setMonitor(KYOptionsForm::MonitorBoth);
    for (int ch = 0; ch < 64; ++ch)
        event(kBig, ch, ZARIM_EVENT_MOTION_ON);
    QCOMPARE(alarm(0)->alarmCount, 64);
    QVERIFY(!m_window->alarmPopupOpen[1]);
    // A new camera goes to the sub role; one already on the main alarm window stays there.
    event(kGate, 1, ZARIM_EVENT_MOTION_ON);
    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(alarm(1)->findCanvas("{gate}", 1));
    QVERIFY(g_videoWindows[VIDEO_WINDOW_SUB]->subWindowShown); // opened for the pop-up
    event(kBig, 7, ZARIM_EVENT_MOTION_OFF);
    QVERIFY(!alarm(1)->findCanvas("{big}", 7));
    QCOMPARE(alarm(0)->findCanvas("{big}", 7)->alarmEvents(), 0);
}

void TestMainWindowEvents::ackKeepsCamerasAndRewires()
{
    popupOptions(false, true, false);
    VideoWindow *oldMain = g_videoWindows[VIDEO_WINDOW_MAIN];
    VideoWindow *oldAlarm = alarm(0);
    // A live camera on the main window, then an alarm.
    m_window->assignCanvas(oldMain->canvasAt(0), site(kGate), 5);
    QCOMPARE(site(kGate)->liveMask, uint64_t(1) << 5);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->bellTimer);
    QVERIFY(m_window->alarmPopupOpen[0]);

    m_window->ui->actionTbAlarmAck->trigger();
    QVERIFY(m_window->alarmAcknowledged);
    // The alarm camera stays on screen as the main live window.
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN], oldAlarm);
    QCOMPARE(alarm(0), oldMain);
    QVERIFY(!oldAlarm->alarmWindow && oldMain->alarmWindow);
    QVERIFY(oldAlarm->findCanvas("{gate}", 1));
    QVERIFY(!m_window->alarmPopupOpen[0]);
    QCOMPARE(m_window->bellTimer, 0);
    QVERIFY(m_window->ui->actionTbSaveScreen->isEnabled());
    // The hidden window's camera is no longer shown; the alarm camera kept
    // on screen is, with its tree item.
    QVERIFY(!oldMain->canvasAt(0)->hasSite());
    QCOMPARE(site(kGate)->liveMask, uint64_t(1) << 1);
    QCOMPARE(oldAlarm->findCanvas("{gate}", 1)->cameraItem, site(kGate)->channelItems[1]);
    // Only the new normal window's tiles reach the main window.
    QVERIFY(disconnect(oldAlarm->canvasAt(3), &ZarimCanvas::sigSetDZoom, m_window.get(), &MainWindow::slotSetDZoom));
    QVERIFY(!disconnect(oldMain->canvasAt(3), &ZarimCanvas::sigSetDZoom, m_window.get(), &MainWindow::slotSetDZoom));
    QVERIFY(disconnect(oldAlarm, &VideoWindow::selected, m_window.get(), &MainWindow::canvasSelected));
    QVERIFY(!disconnect(oldMain, &VideoWindow::selected, m_window.get(), &MainWindow::canvasSelected));
    // The close requests follow the alarm window.
    QVERIFY(disconnect(oldMain, &VideoWindow::closeAlarmPopup, m_window.get(),
                       qOverload<int>(&MainWindow::closeAlarmPopup)));
    QVERIFY(!disconnect(oldAlarm, &VideoWindow::closeAlarmPopup, m_window.get(),
                        qOverload<int>(&MainWindow::closeAlarmPopup)));
    connect(oldMain, &VideoWindow::closeAlarmPopup, m_window.get(), qOverload<int>(&MainWindow::closeAlarmPopup));

    // Later alarms neither pop up nor ring.
    event(kGate, 2, ZARIM_EVENT_ALARM_ON);
    QVERIFY(!m_window->alarmPopupOpen[0]);
    QVERIFY(!oldMain->findCanvas("{gate}", 2));
    QCOMPARE(m_window->bellTimer, 0);
    // Unchecked: they pop up again, in the other window.
    m_window->ui->actionTbAlarmAck->trigger();
    event(kGate, 3, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);
    QVERIFY(oldMain->isVisible());
    QVERIFY(oldMain->findCanvas("{gate}", 3));
}

// A sequence that ran on the main live window behind the pop-up ends with
// the acknowledgement: it would go on binding cameras to what is now the
// alarm window and take the current window over.
void TestMainWindowEvents::ackEndsHiddenWindowsSequence()
{
    popupOptions(false, true, false);
    VideoWindow *oldMain = g_videoWindows[VIDEO_WINDOW_MAIN];
    m_window->ui->treeRSite->setCurrentItem(site(kBig)->treeItem);
    m_window->actionSeqSite->trigger();
    m_window->btnSequence->click();
    QVERIFY(oldMain->sequenceRunning);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);

    m_window->ui->actionTbAlarmAck->trigger();
    QCOMPARE(alarm(0), oldMain);
    QVERIFY(!oldMain->sequenceRunning);
    QVERIFY(!m_window->btnSequence->isChecked());
    QCOMPARE(g_currentVideoWindow, g_videoWindows[VIDEO_WINDOW_MAIN]);
    // Nothing of the unit the sequence showed is left marked.
    QCOMPARE(site(kBig)->liveMask, uint64_t(0));
}

// The sub window and its alarm window exchange frames with "Alarm Ack": the
// one showing the alarm cameras takes the ordinary frame with its close
// button, the other the alarm frame without one, both windows of their own.
// Whichever of them is on the screen stays above the other windows, and a
// dialog the operator opens then still comes above it.
void TestMainWindowEvents::ackOnSubRoleExchangesFrames()
{
    const auto dialogLentAbove = [] {
        QDialog dialog;
        dialog.show();
        return dialog.windowHandle() && dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    popupOptions(false, true, false);
    setMonitor(KYOptionsForm::MonitorSub);
    VideoWindow *oldSub = g_videoWindows[VIDEO_WINDOW_SUB];
    VideoWindow *oldAlarm = alarm(1);
    const Qt::WindowFlags ordinary = oldSub->windowFlags();
    QCOMPARE(ordinary & Qt::WindowType_Mask, Qt::Window);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(!oldSub->isVisible() && oldAlarm->isVisible());
    QVERIFY(!(oldAlarm->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(dialogLentAbove());

    m_window->ui->actionTbAlarmAck->trigger();
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_SUB], oldAlarm);
    QCOMPARE(oldAlarm->windowFlags(), ordinary);
    QCOMPARE(oldSub->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(!(oldSub->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(oldAlarm->isVisible() && !oldSub->isVisible());
    QVERIFY(dialogLentAbove());
    // Back the other way: each takes its frame again.
    m_window->ui->actionTbAlarmAck->trigger();
    event(kGate, 2, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(dialogLentAbove());
    m_window->ui->actionTbAlarmAck->trigger();
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_SUB], oldSub);
    QCOMPARE(oldSub->windowFlags(), ordinary);
    QVERIFY(!(oldAlarm->windowFlags() & Qt::WindowCloseButtonHint));
    // Closed, the sub window lends nothing.
    m_window->viewLiveSubWindow(false);
    QVERIFY(!oldSub->isVisible() && !oldAlarm->isVisible());
    QVERIFY(!dialogLentAbove());
}

void TestMainWindowEvents::optionsOffClosePopups()
{
    popupOptions(false, true, false);
    setMonitor(KYOptionsForm::MonitorSub);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[1]);
    setMonitor(KYOptionsForm::MonitorMain);
    event(kGate, 2, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[0]);
    m_window->ui->actionTbAlarmAck->setChecked(true);
    m_window->alarmAcknowledged = true;
    // The options as the dialog applies them, with pop-ups off.
    options([](KYOptionsForm &f) {
        f.alarmPopupOn = false;
        f.alarmPopupOff = true;
    });
    QVERIFY(!m_window->alarmPopupOpen[0] && !m_window->alarmPopupOpen[1]);
    QVERIFY(!alarm(0)->findCanvas("{gate}", 2));
    QVERIFY(!alarm(1)->findCanvas("{gate}", 1));
    QVERIFY(!m_window->alarmAcknowledged);
    QVERIFY(!m_window->ui->actionTbAlarmAck->isChecked());
    QVERIFY(!m_window->ui->actionTbAlarmAck->isEnabled());
}

void TestMainWindowEvents::lostUnitLeavesPopup()
{
    popupOptions(false, true, false);
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    event(kYard, 0, ZARIM_EVENT_ALARM_ON);
    QCOMPARE(alarm(0)->alarmCount, 2);
    m_window->disconnectedUnit(kGate, -1);
    QVERIFY(!alarm(0)->findCanvas("{gate}", 1));
    QCOMPARE(alarm(0)->alarmCount, 1);
    QVERIFY(m_window->alarmPopupOpen[0]);
    m_window->disconnectedUnit(kYard, -1);
    QVERIFY(!m_window->alarmPopupOpen[0]);
}

// A box that sets the live sub window aside (the About box, the question
// before exit) while an alarm pop-up stands in for it, popped up before the
// box or while it is up: at the end only the alarm window is on the screen.
void TestMainWindowEvents::boxLeavesSubAlarmStandIn_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("alarmBefore");
    QTest::newRow("About box, alarm before") << true << true;
    QTest::newRow("About box, alarm while it is up") << true << false;
    QTest::newRow("exit question, alarm before") << false << true;
    QTest::newRow("exit question, alarm while it is up") << false << false;
}

void TestMainWindowEvents::boxLeavesSubAlarmStandIn()
{
    QFETCH(bool, about);
    QFETCH(bool, alarmBefore);
    popupOptions(false, true, false);
    setMonitor(KYOptionsForm::MonitorSub);
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    m_window->ui->actionLiveSubWindow->setChecked(true);
    m_window->initLiveSubWindow();
    QVERIFY(sub->subWindowShown && sub->isVisible());
    if (alarmBefore)
        event(kGate, 1, ZARIM_EVENT_ALARM_ON);

    bool answered = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        probe.stop();
        if (!alarmBefore)
            event(kGate, 1, ZARIM_EVENT_ALARM_ON);
        if (auto *box = qobject_cast<KYAbout *>(modal))
            box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        else if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::No)->click();
        answered = true;
    });
    probe.start(20);
    if (about)
        m_window->helpAbout();
    else
        QVERIFY(!m_window->close());
    QVERIFY(answered);

    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(alarm(1)->isVisible());
    QVERIFY(sub->subWindowShown);
    QVERIFY(!sub->isVisible());
    // The pop-up ends: the sub window takes its place again.
    m_window->closeAlarmPopup(VIDEO_WINDOW_SUB, true);
    QVERIFY(sub->isVisible() && !alarm(1)->isVisible());
}

// The options dialog is open when an alarm opens the closed sub window for
// its pop-up: the dialog's box follows, and its Ok keeps the window and the
// pop-up.
void TestMainWindowEvents::subAlarmDuringOptionsDialog()
{
    popupOptions(false, true, false);
    setMonitor(KYOptionsForm::MonitorSub);
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    m_window->initLiveSubWindow();
    // Closed, and so in the file, with the pop-up options: the dialog
    // starts from the file.
    m_window->softwareOptions->setViewSubWindow(false);
    QVERIFY(!sub->subWindowShown && !m_window->ui->actionLiveSubWindow->isChecked());

    m_window->startSoftwareOptions();
    KYSoftwareOptionsDialog *dialog = m_window->softwareOptionsDialog;
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->ui->checkBoxSubWindow->isChecked());
    event(kGate, 1, ZARIM_EVENT_ALARM_ON);
    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(sub->subWindowShown && m_window->ui->actionLiveSubWindow->isChecked());
    QVERIFY(dialog->ui->checkBoxSubWindow->isChecked());

    dialog->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(sub->subWindowShown && m_window->ui->actionLiveSubWindow->isChecked());
    QVERIFY(m_window->softwareOptions->viewSubWin);
    QVERIFY(m_window->alarmPopupOpen[1]);
    QVERIFY(alarm(1)->isVisible());
}

// ---- text-in windows -------------------------------------------------------------------------------

void TestMainWindowEvents::textInWindows()
{
    m_window->unitTextIn(kGate, 1, kTime, 0, 3, QByteArray("abc"));
    QCOMPARE(m_window->textLists.size(), 1);
    KYTextList *list = m_window->findTextList(kGate);
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("Gate Text-In List"));
    m_window->unitTextIn(kGate, 2, kTime, 1, 2, QByteArray("de"));
    QCOMPARE(m_window->textLists.size(), 1);
    QCOMPARE(list->table()->rowCount(), 2);
    QVERIFY(list->table()->item(1, 1)->text().endsWith(QLatin1String(" DST")));
    // A minimised window comes back when a line arrives.
    list->showMinimized();
    m_window->unitTextIn(kGate, 2, kTime, 0, 1, QByteArray("f"));
    QVERIFY(!list->isMinimized());
    // No text, or an unknown site: nothing.
    m_window->unitTextIn(kGate, 2, kTime, 0, 1, QByteArray());
    m_window->unitTextIn(QStringLiteral("{none}"), 2, kTime, 0, 1, QByteArray("g"));
    QCOMPARE(list->table()->rowCount(), 3);
    QCOMPARE(m_window->textLists.size(), 1);
    // The site's new name after an edit.
    siteSetText(site(kGate)->name, QByteArray("Gate 2"));
    m_window->retitleTextList(kGate);
    QCOMPARE(list->windowTitle(), QStringLiteral("Gate 2 Text-In List"));
}

void TestMainWindowEvents::liveTextOffKeepsLines()
{
    m_window->ui->actionTextPopup->trigger(); // off
    QVERIFY(!m_window->textPopupOn);
    m_window->unitTextIn(kYard, 0, kTime, 0, 4, QByteArray("line"));
    KYTextList *list = m_window->findTextList(kYard);
    QVERIFY(list && !list->isVisible());
    QCOMPARE(list->table()->rowCount(), 1);
    m_window->ui->actionTextPopup->trigger(); // on
    QVERIFY(list->isVisible());
    QCOMPARE(list->table()->item(0, 3)->text(), QStringLiteral("line"));
}

void TestMainWindowEvents::liveTextSavedInOptions()
{
    m_window->ui->actionTextPopup->trigger();
    QFile options(m_window->softwareOptions->optionsPath());
    QVERIFY(options.open(QIODevice::ReadOnly));
    QVERIFY(options.readAll().contains("viewTextPopup=\"0\""));
}

// ---- the status table ------------------------------------------------------------------------------

void TestMainWindowEvents::statusRowsAndColumnMenu()
{
    QTableWidget *table = m_window->ui->tableSiteStatusWidget;
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Gate"));
    // Unchecking "MAC Address" rebuilds every row without that column.
    m_window->actionStatusMac->trigger();
    QTRY_COMPARE(m_window->statusViewControl->columnIndex(KYStatusViewControl::ColumnMac), -1);
    QTRY_COMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Event"));
    QTRY_VERIFY(table->item(2, 1) && table->item(2, 1)->type() == KYStatusViewControl::kPictureItemType);
    // A changed unit: the box, and the MAC cell once the column is back.
    m_window->editSiteStatusTable(site(kYard), true, false);
    QVERIFY(openBox(QStringLiteral("The Yard Site is changed.")));
}

TESSIV_TEST_MAIN(TestMainWindowEvents)
#include "tst_mainwindowevents.moc"
