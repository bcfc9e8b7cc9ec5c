// The main window's playback mode against emulated units that hold a search
// table: entering and leaving the Playback tab, which unit plays, divisions
// and channel pages (4, 20, 64 and 0 cameras), the swap to a pending unit,
// the unit's status reports, the transport and the step repeat, the calendar
// following days, months and years, daylight saving, the time bar, the
// recorded event log in chunks and pages, the text search launcher, every
// hostile search reply of the emulator, a unit lost or no longer ready
// during playback, and the exit during playback.
//
// One main window serves every test; init() leaves the Playback tab.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/forms/kytextsearchform.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextsearch.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"
#include "client/videowindow.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimevents.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testpart.h"
#include "tests/support/threadcount.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTreeWidget>
#include <QTest>

namespace {

const QString kUnit4 = QStringLiteral("{pb-4}");
const QString kUnit20 = QStringLiteral("{pb-20}");
const QString kUnit64 = QStringLiteral("{pb-64}");
const QString kUnit0 = QStringLiteral("{pb-0}");
const QString kFaulty = QStringLiteral("{pb-faulty}");
const QString kNoLogin = QStringLiteral("{pb-nologin}");
const int kCameras[] = {4, 20, 64, 0};
constexpr int kWaitMs = 30000;

qint64 utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

const qint64 kDay = utc(2026, 3, 14);
const qint64 kRecStart = utc(2025, 12, 31, 22);
const qint64 kRecEnd = utc(2026, 4, 2, 9);
constexpr int kEvents = 300;
constexpr int kEventStepSeconds = 240;
const uint32_t kEventCodes[] = {0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x100, 0x2000, 0x4000, 0x10};

QJsonObject recording(int channel, const char *from, const char *to, int type)
{
    return {{"channel", channel}, {"from", from}, {"to", to}, {"type", type}};
}

// What every emulated unit recorded.
QByteArray searchTable()
{
    QJsonArray days{
        QJsonObject{{"date", "2025-12-31"}, {"recordings", QJsonArray{recording(0, "22:00", "23:00", 1)}}},
        QJsonObject{{"date", "2026-03-14"},
                    {"recordings", QJsonArray{recording(0, "01:00", "02:30", 1), recording(0, "10:00", "12:00", 1),
                                              recording(1, "10:00", "10:05", 4), recording(3, "23:59", "24:00", 16)}}},
        QJsonObject{{"date", "2026-03-15"}, {"dst", 1}, {"recordings", QJsonArray{recording(2, "00:00", "00:01", 1)}}},
        QJsonObject{{"date", "2026-04-02"}, {"recordings", QJsonArray{recording(0, "08:00", "09:00", 1)}}},
    };
    QJsonArray events;
    for (int i = 0; i < kEvents; ++i)
        events.append(QJsonObject{{"time", int(kDay + 120 + i * kEventStepSeconds)},
                                  {"channel", i % 4},
                                  {"code", int(kEventCodes[i % 10])},
                                  {"dst", i == 1 ? 1 : 0}});
    QJsonArray texts{
        QJsonObject{{"time", "2026-03-14 01:20:00"}, {"channel", 1}, {"text", "Pump 3 ON at gate"}},
        QJsonObject{{"time", "2026-03-14 02:00:00"}, {"channel", 0}, {"text", "DOOR open"}},
        QJsonObject{{"time", "2026-03-14 03:00:00"}, {"channel", 1}, {"text", "pump 4 off"}},
        QJsonObject{{"time", "2026-03-16 03:00:00"}, {"channel", 1}, {"text", "pump late"}},
    };
    return QJsonDocument(QJsonObject{{"days", days}, {"events", events}, {"texts", texts}}).toJson();
}

// The values of one field in the emulator's log lines that match `pattern`
// (its first capture), in order.
QList<qint64> logged(EmulatorProcess &emulator, const QString &pattern)
{
    QList<qint64> values;
    const QRegularExpression re(pattern);
    auto it = re.globalMatch(emulator.log());
    while (it.hasNext())
        values << it.next().captured(1).toLongLong();
    return values;
}

// The emulator's log lines that refuse a request, for a failure's message.
QString refused(EmulatorProcess &emulator)
{
    QStringList lines = emulator.log().split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return !line.contains(QLatin1String("REJECT")); });
    return lines.join(QLatin1Char('\n'));
}

QStringList column(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, col)->text();
    return texts;
}

QStringList visibleLabels(QLabel *const *labels)
{
    QStringList texts;
    for (int i = 0; i < 16; ++i)
        if (!labels[i]->isHidden())
            texts << labels[i]->text();
    return texts;
}

} // namespace

class TestPlaybackMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void startsOnEnteringTheTab();
    void returnToLiveShowsTheUnit();
    void unitOfTheLiveTiles();
    void divisionsAndPages_data();
    void divisionsAndPages();
    void noLoginAndNotReadyStartNothing();
    void recordedEndUnknown();
    void recordConfigurationOfThePlayedUnit();
    void pendingUnitSwapsAfter300ms();
    void statusReports();
    void transportSpeeds();
    void stepRepeatsWhileHeld();
    void calendarFollowsTheTime();
    void daylightSavingChoice();
    void timeBarWindowAndSeeks();
    void eventLogChunksAndPages();
    void textSearchLauncher();
    void unitNoLongerReady();
    void searchFaults_data();
    void searchFaults();
    void unitLostDuringPlayback();
    void exitDuringPlayback();

private:
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }
    VideoWindow *playback() const { return g_videoWindows[VIDEO_WINDOW_PLAYBACK]; }
    ZarimCanvas *master() const { return playback()->extraTile(); }
    Ui_MainWindow *ui() const { return m_window->ui; }
    // The unit's item becomes current and the Playback tab is entered (or
    // "Go to Playback" used when it is current already).
    void play(const QString &uuid);
    // Waits for the first played time and both calendars of it.
    void waitForCalendars();
    // Pauses, waits for the paused label and for the pictures to stop.
    void pause();
    // Points the faulty unit at a fresh emulator with these arguments and
    // waits for its login.
    QString restartFaultyUnit(const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_table;
    EmulatorProcess m_emulator;
    EmulatorProcess m_faulty;
    KYAccountManager *m_accounts = nullptr;
    MainWindow *m_window = nullptr;
};

void TestPlaybackMode::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_dir.isValid());
    m_table = m_dir.filePath(QStringLiteral("table.json"));
    QFile table(m_table);
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write(searchTable());
    table.close();
    // Small pictures at two a second: 64 playback tiles decode in a sanitizer build.
    // The 20-camera unit records the secondary stream and no MJPEG one.
    const QJsonArray web{QJsonObject{}, QJsonObject{{"dualrecord", 1}, {"jpegrecord", 0}}, QJsonObject{},
                         QJsonObject{}};
    const QString webConfig = m_dir.filePath(QStringLiteral("web.json"));
    QFile webFile(webConfig);
    QVERIFY(webFile.open(QIODevice::WriteOnly));
    webFile.write(QJsonDocument(QJsonObject{{"units", web}}).toJson());
    webFile.close();
    QVERIFY2(m_emulator.start({"--units", "4", "--unit-cameras", "4,20,64,0", "--fps", "2", "--fixture-size",
                               "352x240", "--search-table", m_table, "--event-batch", "40", "--event-stdin",
                               "--web-config", webConfig}),
             qPrintable(m_emulator.errorString()));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QCOMPARE(units.size(), 4);

    QVERIFY(writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")));
    m_accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
    g_accountManager = m_accounts;
    m_accounts->currentUser = 0;
    m_accounts->currentUserName = QStringLiteral("admin");
    const QString folder = KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin"));
    QVERIFY(QDir().mkpath(folder));
    const QString uuids[] = {kUnit4, kUnit20, kUnit64, kUnit0};
    QByteArray units4;
    for (int i = 0; i < 4; ++i)
        units4 += siteUnitXml(uuids[i], uuids[i].mid(1).chopped(1), 256, unitPort(units, i), kCameras[i]);
    const quint16 down = closedPort();
    QByteArray away = siteUnitXml(kFaulty, QStringLiteral("pb-faulty"), 256, down, 4) +
                      siteUnitXml(kNoLogin, QStringLiteral("pb-nologin"), 256, down, 4)
                          .replace(QByteArray("id=\"") + QByteArray("admin").toBase64(), "id=\"undefined");
    QFile list(folder + QStringLiteral("/remotesite.xml"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(siteList({{QStringLiteral("Playback"), units4}, {QStringLiteral("Away"), away}}));
    list.close();

    m_window = new MainWindow;
    m_window->startCpuWatch(new CpuLoadWatch(QDir::homePath() + QStringLiteral("/no-such-stat")));
    m_window->initLiveSubWindow();
    m_window->resize(1280, 960);
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, 10000);
    // A playback panel as tall as an operator keeps it: 16 rows of the time line.
    m_window->resizeDocks({ui()->dockPlayback}, {300}, Qt::Vertical);
    QTRY_VERIFY(ui()->dockPlaybackContents->height() > 200);
    for (int i = 0; i < 3; ++i) {
        siteInfo *s = site(uuids[i]);
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(s->channelItems[kCameras[i] - 1] != nullptr, kWaitMs);
    }
    // The record status tells the table's span and that it can be played.
    QTRY_COMPARE_WITH_TIMEOUT(qint64(site(kUnit4)->recEnd), kRecEnd, kWaitMs);
    QCOMPARE(qint64(site(kUnit4)->recStart), kRecStart);
    QVERIFY(site(kUnit4)->recFlags & ZARIM_RECORD_PLAYBACK_READY);
    QTRY_VERIFY_WITH_TIMEOUT(site(kUnit0)->status & KY_SITE_STATUS_LOGGED_IN, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(qint64(site(kUnit0)->recEnd), kRecEnd, kWaitMs);
}

void TestPlaybackMode::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    m_emulator.stop();
    m_faulty.stop();
    g_accountManager = nullptr;
    delete m_accounts;
    // Every control thread and view ended with the window.
    QCOMPARE(threadCount("ZarimPbCtrl"), 0);
    QCOMPARE(threadCount("ZarimView"), 0);
}

void TestPlaybackMode::init()
{
    if (m_window->currentTabIndex() != KY_PAGE_LIVE)
        ui()->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    m_window->mainAllClose(true);
    QVERIFY(!m_window->playbackRunning);
    m_window->pendingPlaybackSite.clear();
    m_window->playbackSite.clear();
    if (ui()->btnPbChannel->isChecked())
        ui()->btnPbChannel->setChecked(false);
}

void TestPlaybackMode::play(const QString &uuid)
{
    const siteInfo *s = site(uuid);
    QVERIFY(s && s->treeItem);
    ui()->treeRSite->setCurrentItem(s->treeItem);
    if (m_window->currentTabIndex() == KY_PAGE_PLAYBACK) {
        m_window->selectPlaybackSite();
        m_window->actionPlaybackRemote();
    } else {
        ui()->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
    }
    if (!m_window->pendingPlaybackSite.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(m_window->pendingPlaybackSite.isEmpty() && m_window->playbackRunning, kWaitMs);
    QCOMPARE(m_window->playbackSite, uuid);
    QVERIFY(m_window->playbackRunning);
}

void TestPlaybackMode::waitForCalendars()
{
    // The emulator's first pictures may be live ones (the PC's clock) until
    // the unit takes the start time: wait for the recorded ones.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= kRecStart && m_window->playTime < kRecEnd + 86400, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->dayCalendarReceived, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->shownYear > 0, kWaitMs);
}

void TestPlaybackMode::pause()
{
    // The unit reports its paused state after every picture it sent before
    // the pause, on the same connection: once that report is here, the times
    // of the master's pictures have been handed on too (a busy machine can
    // take longer than any fixed pause for that).
    bool pausedReported = false;
    const QMetaObject::Connection report = connect(
        master(), &ZarimCanvas::setupPbControl, this,
        [&pausedReported](const ZarimPlaybackStatus &status) {
            if (status.state == ZarimPlaybackStatus::kStatePaused)
                pausedReported = true;
        },
        Qt::QueuedConnection);
    ui()->btnPlayPause->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(pausedReported, kWaitMs);
    disconnect(report);
    QCoreApplication::sendPostedEvents();
    // The other tiles' pictures come through their own threads: let them.
    QTest::qWait(1200);
}

// ---- the tab and the unit --------------------------------------------------------------------------

void TestPlaybackMode::startsOnEnteringTheTab()
{
    play(kUnit4);
    QCOMPARE(playback()->division, 4);
    for (int ch = 0; ch < 4; ++ch) {
        ZarimCanvas *tile = playback()->canvasAt(ch);
        QCOMPARE(siteText(tile->site()->uuid), kUnit4);
        QCOMPARE(tile->channel(), ch);
        QCOMPARE(tile->site()->curChannel, ch);
        QVERIFY(tile->hasView());
    }
    QVERIFY(!playback()->canvasAt(4)->hasSite());
    QVERIFY(master()->hasView() && master()->hasPlaybackControl());
    QCOMPARE(ui()->dockPlayback->windowTitle(), QStringLiteral("Remote Search - pb-4"));
    QVERIFY(ui()->dockPlaybackContents->isEnabled());
    QVERIFY(ui()->btnPlayZoomInScale->isEnabled() && !ui()->btnPlayZoomOutScale->isEnabled());
    QVERIFY(ui()->actionTextSearch->isEnabled() && ui()->actionPreviewSearch->isEnabled());
    QVERIFY(ui()->btnPlayChannel->isHidden());
    QCOMPARE(visibleLabels(m_window->channelLabels), QStringList({"CH 1", "CH 2", "CH 3", "CH 4"}));
    QCOMPARE(m_window->calendarBox->chEnd(), 4);
    QVERIFY(!ui()->actionFullScreen->isEnabled());
    QCOMPARE(ui()->actionTbPlaybackRemote->toolTip(), QStringLiteral("Go To Live"));
    QVERIFY(m_window->calendarTimer != 0);
    QCOMPARE(ui()->comboYear->count(), 2);
    QCOMPARE(ui()->comboYear->itemText(0), QStringLiteral("2025"));
    QCOMPARE(ui()->comboYear->itemText(1), QStringLiteral("2026"));

    // Playback starts a minute before the recorded end; its first pictures
    // ask for that year and that day.
    waitForCalendars();
    QVERIFY(qAbs(m_window->playTime - (kRecEnd - 60)) < 600);
    QCOMPARE(m_window->eventLogDay, QDate(2026, 4, 2));
    QTRY_COMPARE_WITH_TIMEOUT(ui()->comboMonth->count(), 2, kWaitMs);
    QCOMPARE(ui()->comboMonth->itemText(0), QStringLiteral("MARCH"));
    QCOMPARE(ui()->comboMonth->itemText(1), QStringLiteral("APRIL"));
    QCOMPARE(m_window->shownYear, 2026);
    QCOMPARE(m_window->shownMonth, 4);
    // 1 April 2026 is a Wednesday: the 2nd stands in row 0, column 4.
    QCOMPARE(m_window->calendarPanel->cellText(0, 4), QStringLiteral("2"));
    QCOMPARE(m_window->calendarPanel->cellMark(0, 4), int(KY_DAY_MARK_RECORDED));
    QCOMPARE(m_window->calendarPanel->cellMark(0, 3), int(KY_DAY_MARK_NONE));
    QVERIFY(m_window->calendarPanel->cellUsed(0, 3));
    QVERIFY(!m_window->calendarPanel->cellUsed(0, 2));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->calendarBox->minute(8 * 60 + 30, 0), uint8_t(1), kWaitMs);
    QVERIFY(ui()->checkDst->isHidden());
    QVERIFY(m_window->playbackDst);
    // The requests as the unit saw them: a year of 360 days from 1 January.
    const QList<qint64> yearStarts = logged(m_emulator, QStringLiteral("record info: unit 2 start (\\d+)"));
    QVERIFY(yearStarts.contains(utc(2026, 1, 1)));
    QVERIFY(logged(m_emulator, QStringLiteral("record info: unit 2 start \\d+ end (\\d+)"))
                .contains(utc(2026, 1, 1) + 31104000));
    QVERIFY(logged(m_emulator, QStringLiteral("record info: unit 3 start (\\d+)")).contains(utc(2026, 4, 2)));
    QVERIFY2(refused(m_emulator).isEmpty(), qPrintable(refused(m_emulator)));
    QCOMPARE(threadCount("ZarimPbCtrl"), 1);
}

void TestPlaybackMode::returnToLiveShowsTheUnit()
{
    play(kUnit4);
    ui()->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    QVERIFY(!m_window->playbackRunning);
    QVERIFY(m_window->playbackSite.isEmpty());
    QVERIFY(!master()->hasPlaybackControl() && !master()->hasView());
    for (ZarimCanvas *tile : playback()->ring())
        QVERIFY(!tile->hasSite() && !tile->hasView());
    QVERIFY(!ui()->dockPlaybackContents->isEnabled());
    QCOMPARE(ui()->labelPlaySpeed->text(), QStringLiteral("1x"));
    QCOMPARE(ui()->comboYear->count(), 0);
    QCOMPARE(m_window->shownYear, -1);
    QVERIFY(!m_window->calendarPanel->cellUsed(0, 4));
    QCOMPARE(m_window->calendarTimer, 0);
    QCOMPARE(g_playbackStreamDefault.load(), 2);
    QVERIFY(ui()->actionFullScreen->isEnabled());
    QCOMPARE(ui()->actionTbPlaybackRemote->toolTip(), QStringLiteral("Go To Playback"));
    // The played unit is live now, at the division its cameras need, and only
    // the divisions that fit it are offered.
    VideoWindow *live = g_videoWindows[VIDEO_WINDOW_MAIN];
    QCOMPARE(live->division, 4);
    for (int ch = 0; ch < 4; ++ch)
        QCOMPARE(siteText(live->canvasAt(ch)->site()->uuid), kUnit4);
    QVERIFY(ui()->action2x2->isEnabled() && !ui()->action3x3->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimPbCtrl"), 0, kWaitMs);
}

void TestPlaybackMode::unitOfTheLiveTiles()
{
    // A camera of the 20-camera unit is live; the tree's current item is a
    // unit none of whose cameras are shown: playback takes the live unit,
    // and entering the tab closes the live views.
    siteInfo *twenty = site(kUnit20);
    ui()->treeRSite->setCurrentItem(twenty->channelItems[3]);
    QVERIFY(m_window->assignSite(twenty->channelItems[3], kUnit20, true, 3, false));
    QVERIFY(g_videoWindows[VIDEO_WINDOW_MAIN]->findCanvasByItem(twenty->channelItems[3], kUnit20, 3));
    ui()->treeRSite->setCurrentItem(site(kUnit4)->treeItem);
    ui()->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
    QCOMPARE(m_window->playbackSite, kUnit20);
    QVERIFY(m_window->playbackRunning);
    for (ZarimCanvas *tile : g_videoWindows[VIDEO_WINDOW_MAIN]->ring())
        QVERIFY(!tile->hasSite());
    // With a camera of the selected unit live, that unit plays.
    ui()->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    QVERIFY(m_window->assignSite(site(kUnit4)->channelItems[1], kUnit4, true, 1, false));
    ui()->treeRSite->setCurrentItem(site(kUnit4)->channelItems[1]);
    ui()->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
    QCOMPARE(m_window->playbackSite, kUnit4);
}

void TestPlaybackMode::divisionsAndPages_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QString>("secondPage");
    QTest::newRow("4 cameras") << kUnit4 << 4 << 4 << QString();
    QTest::newRow("20 cameras") << kUnit20 << 25 << 20 << "CH 17 CH 18 CH 19 CH 20";
    QTest::newRow("64 cameras") << kUnit64 << 64 << 64
                                << "CH 17 CH 18 CH 19 CH 20 CH 21 CH 22 CH 23 CH 24 CH 25 CH 26 CH 27 CH 28 CH 29 "
                                   "CH 30 CH 31 CH 32";
    QTest::newRow("0 cameras") << kUnit0 << 1 << 0 << QString();
}

void TestPlaybackMode::divisionsAndPages()
{
    QFETCH(QString, uuid);
    QFETCH(int, division);
    QFETCH(int, tiles);
    QFETCH(QString, secondPage);
    play(uuid);
    QCOMPARE(playback()->division, division);
    int started = 0;
    for (ZarimCanvas *tile : playback()->ring())
        started += tile->hasView() ? 1 : 0;
    QCOMPARE(started, tiles);
    QCOMPARE(m_window->timeBar.channelCount, tiles > 0 ? tiles : 16);
    QCOMPARE(m_window->timeBar.rows(), std::min(tiles > 0 ? tiles : 16, 16));
    QCOMPARE(m_window->calendarBox->channelCount, tiles > 0 ? tiles : 16);
    QCOMPARE(ui()->btnPlayChannel->isHidden(), tiles <= 16);
    if (secondPage.isEmpty())
        return;
    const int h = ui()->dockPlaybackContents->height() - KYPlaybackTimeBar::kPanelTopPart;
    ui()->btnPlayChannel->click();
    QCOMPARE(visibleLabels(m_window->channelLabels).join(QLatin1Char(' ')), secondPage);
    QCOMPARE(m_window->calendarBox->chStart(), 16);
    QCOMPARE(m_window->calendarBox->chEnd(), std::min(tiles, 32));
    const int rows = m_window->timeBar.rows();
    QCOMPARE(m_window->channelLabels[0]->height(), int(std::ceil(h / double(rows))));

    // The one-channel view follows the selected tile; back on the page shown.
    ui()->btnPbChannel->setChecked(true);
    QVERIFY(ui()->btnPlayChannel->isHidden());
    QCOMPARE(visibleLabels(m_window->channelLabels), QStringList{QStringLiteral("CH 1")});
    playback()->canvasSelected(2);
    QCOMPARE(m_window->calendarBox->oneChannel(), 2);
    QCOMPARE(m_window->channelLabels[0]->text(), QStringLiteral("CH 3"));
    ui()->btnPbChannel->setChecked(false);
    QCOMPARE(m_window->calendarBox->oneChannel(), -1);
    QCOMPARE(visibleLabels(m_window->channelLabels).join(QLatin1Char(' ')), secondPage);
    QCOMPARE(m_window->channelLabels[0]->height(), int(std::ceil(h / double(rows))));
    QVERIFY(!ui()->btnPlayChannel->isHidden());
    ui()->btnPlayChannel->click();
    QCOMPARE(m_window->calendarBox->chStart(), 0);
    QCOMPARE(visibleLabels(m_window->channelLabels).size(), 16);
}

void TestPlaybackMode::noLoginAndNotReadyStartNothing()
{
    play(kUnit4);
    ui()->btnPlayStop->click();
    QVERIFY(!m_window->playbackRunning);
    {
        // No login stored: the site information dialog asks for one; left
        // with Cancel, nothing plays.
        ModalAnswer cancel;
        QString asked;
        cancel.onDialog([&asked](QDialog *dialog) {
            asked = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        m_window->playbackSite = kNoLogin;
        m_window->playbackRemote();
        QCOMPARE(asked, QStringLiteral("KYSiteInfo"));
    }
    QVERIFY(!m_window->playbackRunning);
    // A unit whose recordings cannot be played: the warning, nothing starts.
    siteInfo *unit = site(kUnit4);
    const uint32_t flags = unit->recFlags;
    unit->recFlags = 0;
    ModalAnswer answers;
    m_window->playbackSite = kUnit4;
    m_window->playbackRemote();
    unit->recFlags = flags;
    QVERIFY(!m_window->playbackRunning);
    QTRY_VERIFY(answers.texts().contains(QStringLiteral("DVR is not ready to play recording.\nRetry after a while.")));
    QVERIFY(!master()->hasView());
}

void TestPlaybackMode::recordConfigurationOfThePlayedUnit()
{
    // The 20-camera unit records no MJPEG stream: while it plays, the menu
    // has no MJPEG entry and the MJPEG level falls back to Auto; the stop
    // brings back the whole menu and the operator's level.
    const auto entries = [this] {
        QStringList texts;
        for (QAction *action : m_window->menuResolution->actions())
            texts << action->text();
        return texts;
    };
    m_window->globalResLow();
    const QString login = QStringLiteral("GET /login.cgi?username=YWRtaW4=&password=YWRtaW4= HTTP/1.1");
    const int logins = m_emulator.log().count(login);
    play(kUnit20);
    QTRY_COMPARE_WITH_TIMEOUT(entries(), QStringList({"Auto", "Primary", "Secondary"}), kWaitMs);
    QVERIFY(m_emulator.log().count(login) > logins);
    QCOMPARE(m_window->globalResolution, int(GLOBAL_RES_AUTO));
    QCOMPARE(g_playbackStreamDefault.load(), int(GLOBAL_RES_MID));

    ui()->btnPlayStop->click();
    QVERIFY(!m_window->playbackRunning);
    QCOMPARE(entries(), QStringList({"Auto", "Primary", "Secondary", "MJPEG"}));
    QCOMPARE(m_window->globalResolution, int(GLOBAL_RES_LOW));
    QCOMPARE(g_playbackStreamDefault.load(), 2);
    m_window->globalResAuto();
}

void TestPlaybackMode::recordedEndUnknown()
{
    siteInfo *unit = site(kUnit4);
    const uint32_t start = unit->recStart, end = unit->recEnd;
    unit->recStart = unit->recEnd = 0;
    const QString jumps = QStringLiteral("playback control 0x80 speed \\d+ \\w+ position (\\d+)");
    const int before = logged(m_emulator, jumps).size();
    play(kUnit4);
    unit->recStart = start;
    unit->recEnd = end;
    QCOMPARE(ui()->comboYear->count(), 1);
    QCOMPARE(ui()->comboYear->itemText(0), QString::number(QDate::currentDate().year()));
    // The unit is asked to play from a minute before the PC's wall clock.
    const qint64 expected = QDateTime::currentSecsSinceEpoch() - g_utcOffset - 60;
    QTRY_VERIFY_WITH_TIMEOUT(logged(m_emulator, jumps).size() > before, kWaitMs);
    const qint64 asked = logged(m_emulator, jumps).at(before);
    QVERIFY2(qAbs(asked - expected) < 30, qPrintable(QStringLiteral("%1 %2").arg(asked).arg(expected)));
}

void TestPlaybackMode::pendingUnitSwapsAfter300ms()
{
    play(kUnit4);
    // Another unit chosen while one plays only waits.
    ui()->treeRSite->setCurrentItem(site(kUnit20)->treeItem);
    m_window->selectPlaybackSite();
    QCOMPARE(m_window->pendingPlaybackSite, kUnit20);
    QCOMPARE(m_window->playbackSite, kUnit4);
    // The same unit again enables its searches in the tree's menu.
    ui()->treeRSite->setCurrentItem(site(kUnit4)->channelItems[0]);
    m_window->actionSiteTextSearch->setEnabled(false);
    m_window->selectPlaybackSite();
    QVERIFY(m_window->actionSiteTextSearch->isEnabled());
    QCOMPARE(m_window->pendingPlaybackSite, kUnit20);

    QElapsedTimer swap;
    swap.start();
    m_window->actionPlaybackRemote();
    QVERIFY(!m_window->playbackRunning);
    QCOMPARE(m_window->playbackSite, kUnit20);
    QVERIFY(m_window->pendingPlaybackSite.isEmpty());
    QCOMPARE(ui()->dockPlayback->windowTitle(), QStringLiteral("Remote Search - pb-20"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playbackRunning, kWaitMs);
    QVERIFY2(swap.elapsed() >= 270, qPrintable(QString::number(swap.elapsed())));
    QCOMPARE(playback()->division, 25);
}

void TestPlaybackMode::statusReports()
{
    play(kUnit4);
    QSignalSpy audioOff(m_window, &MainWindow::setPbAudio);
    QVERIFY(master()->setPlaybackAudio(true, 1));
    QVERIFY(master()->isPlaybackAudioChannel(1));
    ZarimPlaybackStatus status;
    status.state = 1;
    status.channelHasAudio[0] = 1;
    m_window->setupPbControl(status);
    QVERIFY(playback()->canvasAt(0)->site()->audioRecording);
    QVERIFY(!playback()->canvasAt(1)->site()->audioRecording);
    QCOMPARE(audioOff.size(), 1);
    QCOMPARE(audioOff.first().first().toBool(), false);
    // A paused unit pauses the playback; its further reports ask nothing more.
    const auto pausesLogged = [this] { return logged(m_emulator, QStringLiteral("playback control (0x10) ")).size(); };
    const int pausesBefore = pausesLogged();
    status.state = ZarimPlaybackStatus::kStatePaused;
    m_window->setupPbControl(status);
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    // The count starts once the unit has the pause (a busy machine can take
    // longer than any fixed pause to carry it there).
    QTRY_VERIFY_WITH_TIMEOUT(pausesLogged() > pausesBefore, kWaitMs);
    QTest::qWait(500);
    const int pauses = pausesLogged();
    m_window->setupPbControl(status);
    QTest::qWait(500);
    QCOMPARE(pausesLogged(), pauses);
}

void TestPlaybackMode::transportSpeeds()
{
    play(kUnit4);
    // What the window hears from the tile, in its order: each play locks the
    // time field before its speed is shown, so no lock comes after a pause.
    QStringList heard, lockedLate;
    QObject hearing;
    connect(master(), &ZarimCanvas::sigSetEnabledPlaybackTimeEdit, &hearing,
            [&heard](bool on) { heard << (on ? QStringLiteral("unlock") : QStringLiteral("lock")); }, Qt::QueuedConnection);
    connect(master(), &ZarimCanvas::playSpeedChanged, &hearing, [&heard, &lockedLate](int shown) {
        if (shown != 0 && heard.value(heard.size() - 1) != QLatin1String("lock"))
            lockedLate << QString::number(shown);
        heard << QString::number(shown);
    }, Qt::QueuedConnection);
    QLabel *speed = ui()->labelPlaySpeed;
    const QString plays = QStringLiteral("playback control (0xc) speed");
    for (const char *expected : {"2x", "4x", "8x", "16x", "32x", "64x", "64x"}) {
        // Each request reaches the unit before the next: requests left
        // together go out in the mailbox's own order.
        const int sent = logged(m_emulator, plays).size();
        ui()->btnPlayFastForward->click();
        QTRY_COMPARE_WITH_TIMEOUT(speed->text(), QString::fromLatin1(expected), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(logged(m_emulator, plays).size() > sent, kWaitMs);
        QCOMPARE(m_window->direction, 1);
    }
    ui()->btnPlayReverse->click();
    QTRY_COMPARE_WITH_TIMEOUT(speed->text(), QStringLiteral("-1x"), kWaitMs);
    QCOMPARE(m_window->direction, -1);
    ui()->btnPlayFastReverse->click();
    QTRY_COMPARE_WITH_TIMEOUT(speed->text(), QStringLiteral("-2x"), kWaitMs);
    QCOMPARE(m_window->direction, -1);
    ui()->btnPlayPause->click();
    QTRY_COMPARE_WITH_TIMEOUT(speed->text(), QStringLiteral("||"), kWaitMs);
    QCOMPARE(m_window->direction, 0);
    QVERIFY(ui()->btnPlayGoToTime->isEnabled());
    ui()->btnPlayForward->click();
    QTRY_COMPARE_WITH_TIMEOUT(speed->text(), QStringLiteral("1x"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!ui()->btnPlayGoToTime->isEnabled(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(heard.value(heard.size() - 1), QStringLiteral("1"), kWaitMs);
    QVERIFY2(lockedLate.isEmpty(), qPrintable(heard.join(QLatin1Char(' '))));
}

void TestPlaybackMode::stepRepeatsWhileHeld()
{
    play(kUnit4);
    const auto steps = [this] { return logged(m_emulator, QStringLiteral("playback control (0x204) ")).size(); };
    const int before = steps();
    QTest::mousePress(ui()->btnPlayStepForward, Qt::LeftButton);
    QVERIFY(m_window->stepTimer != 0);
    QCOMPARE(m_window->stepDirection, 1);
    // One step at the press, then one every 300 ms.
    QTRY_VERIFY_WITH_TIMEOUT(steps() >= before + 4, kWaitMs);
    QTest::mouseRelease(ui()->btnPlayStepForward, Qt::LeftButton);
    QCOMPARE(m_window->stepTimer, 0);
    QCOMPARE(m_window->stepDirection, 0);
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    // A seek goes out behind every step asked for before it, on the same
    // connection: once the unit has it, no step is still on its way.
    const QString seeks = QStringLiteral("playback control 0x80 speed \\d+ \\w+ position (\\d+)");
    const int seeksBefore = logged(m_emulator, seeks).size();
    m_window->playbackFirst();
    QTRY_VERIFY_WITH_TIMEOUT(logged(m_emulator, seeks).size() > seeksBefore, kWaitMs);
    const int after = steps();
    QTest::qWait(900);
    QCOMPARE(steps(), after);

    // Without playback the timer still runs from press to release.
    ui()->btnPlayStop->click();
    QVERIFY(!m_window->playbackRunning);
    ui()->dockPlaybackContents->setEnabled(true);
    QTest::mousePress(ui()->btnPlayStepReverse, Qt::LeftButton);
    QVERIFY(m_window->stepTimer != 0);
    QCOMPARE(m_window->stepDirection, -1);
    QTest::qWait(700);
    QTest::mouseRelease(ui()->btnPlayStepReverse, Qt::LeftButton);
    QCOMPARE(m_window->stepTimer, 0);
    ui()->dockPlaybackContents->setEnabled(false);
}

void TestPlaybackMode::calendarFollowsTheTime()
{
    play(kUnit4);
    waitForCalendars();
    QTRY_COMPARE_WITH_TIMEOUT(ui()->comboMonth->count(), 2, kWaitMs);
    pause();

    // March chosen in the month combo (after a press on it) shows March.
    m_window->monthComboByUser = true;
    ui()->comboMonth->setCurrentIndex(0);
    QCOMPARE(m_window->shownMonth, 3);
    // 1 March 2026 is a Sunday: the first row stays empty and the 14th
    // stands in row 2, column 6, red (channel 4's event class).
    QVERIFY(!m_window->calendarPanel->cellUsed(0, 0));
    QCOMPARE(m_window->calendarPanel->cellText(1, 0), QStringLiteral("1"));
    QCOMPARE(m_window->calendarPanel->cellText(2, 6), QStringLiteral("14"));
    QCOMPARE(m_window->calendarPanel->cellMark(2, 6), int(KY_DAY_MARK_RED));
    QCOMPARE(m_window->calendarPanel->cellMark(3, 0), int(KY_DAY_MARK_RECORDED));
    QCOMPARE(m_window->calendarPanel->cellMark(3, 1), int(KY_DAY_MARK_NONE));

    // A click on the 14th plays it from its start and loads its minutes.
    QTest::mouseClick(m_window->calendarPanel, Qt::LeftButton, Qt::NoModifier,
                      KYWGCalendarPanel::cellOrigin(2, 6) + QPoint(8, 8));
    QCOMPARE(m_window->playTime, kDay);
    QCOMPARE(m_window->eventLogDay, QDate(2026, 3, 14));
    QTRY_VERIFY_WITH_TIMEOUT(logged(m_emulator, QStringLiteral("record info: unit 3 start (\\d+)")).contains(kDay),
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->calendarBox->minute(90, 0), uint8_t(1), kWaitMs);
    QCOMPARE(m_window->calendarBox->minute(23 * 60 + 59, 3), uint8_t(16));
    QTest::qWait(1200); // the unit's pictures of the old position, if any, have come

    // A seek of more than 30 s: late pictures of the old position are not taken.
    const qint64 ten = kDay + 10 * 3600;
    QVERIFY(!m_window->playbackTimeUpdate(long(ten), false));
    m_window->playbackTimeUpdate(long(ten + 600), true);
    QCOMPARE(m_window->heldTime, ten);
    QVERIFY(!m_window->playbackTimeUpdate(long(ten + 5), false));
    QCOMPARE(m_window->playTime, ten + 600);
    m_window->playbackTimeUpdate(long(ten + 601), false);
    QCOMPARE(m_window->playTime, ten + 601);
    QCOMPARE(m_window->heldTime, qint64(0));

    // Another day of the month: its minutes are asked for, the grid stays.
    const int dayRequests = logged(m_emulator, QStringLiteral("record info: unit 3 start (\\d+)")).size();
    m_window->playbackTimeUpdate(long(utc(2026, 3, 15, 0, 0, 30)), false);
    QCOMPARE(m_window->shownMonth, 3);
    QCOMPARE(m_window->eventLogDay, QDate(2026, 3, 15));
    QTRY_VERIFY_WITH_TIMEOUT(logged(m_emulator, QStringLiteral("record info: unit 3 start (\\d+)")).size() > dayRequests,
                             kWaitMs);
    // Another month of the cached year: the grid shows it.
    m_window->playbackTimeUpdate(long(utc(2026, 4, 2, 8, 30)), false);
    QCOMPARE(m_window->shownMonth, 4);
    QCOMPARE(ui()->comboMonth->currentIndex(), 1);
    // A year not cached: asked for, then shown at its last month with data.
    m_window->playbackTimeUpdate(long(utc(2025, 12, 31, 22, 30)), false);
    QCOMPARE(ui()->comboYear->currentText(), QStringLiteral("2025"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->shownYear, 2025, kWaitMs);
    QCOMPARE(m_window->shownMonth, 12);
    QCOMPARE(ui()->comboMonth->count(), 1);
    QCOMPARE(ui()->comboMonth->itemText(0), QStringLiteral("DECEMBER"));
    QVERIFY(m_window->yearCache.find(2025) && m_window->yearCache.find(2026));
    // The year combo chosen by the operator: a cached year is shown at once.
    m_window->yearComboByUser = true;
    ui()->comboYear->setCurrentIndex(1);
    QCOMPARE(m_window->shownYear, 2026);
    QCOMPARE(m_window->shownMonth, 4);
    QVERIFY(!m_window->yearComboByUser);
    // Index changes made by the program do not act.
    ui()->comboYear->setCurrentIndex(0);
    QCOMPARE(m_window->shownYear, 2026);
}

void TestPlaybackMode::daylightSavingChoice()
{
    play(kUnit4);
    waitForCalendars();
    pause();
    // 15 March is a daylight-saving day for the unit: the box is offered.
    m_window->playbackTimeUpdate(long(utc(2026, 3, 15, 0, 0, 20)), false);
    QTRY_VERIFY_WITH_TIMEOUT(!ui()->checkDst->isHidden(), kWaitMs);
    QVERIFY(ui()->checkDst->isChecked());
    const int before = logged(m_emulator, QStringLiteral("record info: unit 3 start \\d+ end \\d+ noDst (1)")).size();
    ui()->checkDst->setChecked(false);
    QVERIFY(!m_window->playbackDst);
    QVERIFY(!g_tileOptions.playbackDst);
    // The day is asked for again without daylight saving.
    QTRY_VERIFY_WITH_TIMEOUT(
        logged(m_emulator, QStringLiteral("record info: unit 3 start \\d+ end \\d+ noDst (1)")).size() > before,
        kWaitMs);
    // A plain day hides the box and takes daylight saving back.
    m_window->playbackTimeUpdate(long(utc(2026, 3, 14, 1, 30)), false);
    QTRY_VERIFY_WITH_TIMEOUT(ui()->checkDst->isHidden(), kWaitMs);
    QVERIFY(m_window->playbackDst && ui()->checkDst->isChecked());
}

void TestPlaybackMode::timeBarWindowAndSeeks()
{
    play(kUnit4);
    waitForCalendars();
    pause();
    const qint64 t = utc(2026, 3, 14, 14, 35);
    m_window->playbackTimeUpdate(long(t), true);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->dayCalendarReceived, kWaitMs);
    KYWGCalendarBox *box = m_window->calendarBox;
    const QList<QPair<int, int>> windows = {{12, 24}, {12, 18}, {14, 15}};
    for (const auto &[start, end] : windows) {
        ui()->btnPlayZoomInScale->click();
        QCOMPARE(box->timeStart(), start);
        QCOMPARE(box->timeEnd(), end);
    }
    QVERIFY(!ui()->btnPlayZoomInScale->isEnabled() && ui()->btnPlayZoomOutScale->isEnabled());
    QCOMPARE(ui()->labelT2->text(), QStringLiteral("14:15"));
    QVERIFY(ui()->labelPlaybackCurrent->text().endsWith(QStringLiteral("  14:00 ~ 14:59")));
    QVERIFY(!ui()->labelT1->isHidden());
    ui()->btnPlayZoomOutScale->click();
    QCOMPARE(ui()->labelT2->text(), QStringLiteral("13:30"));

    // The next window of 12..18 is a seek to 18:00 of the same day.
    ui()->btnPlayNextScale->setEnabled(true);
    ui()->btnPlayNextScale->click();
    QCOMPARE(m_window->playTime, utc(2026, 3, 14, 18));
    QCOMPARE(box->timeStart(), 18);
    QTRY_VERIFY_WITH_TIMEOUT(logged(m_emulator, QStringLiteral("playback control 0x80 speed \\d+ \\w+ position (\\d+)"))
                                 .contains(utc(2026, 3, 14, 18)),
                             kWaitMs);
    // Prev and Next follow the recorded span (queued).
    QTRY_VERIFY(ui()->btnPlayPrevScale->isEnabled() && ui()->btnPlayNextScale->isEnabled());

    // First and last recording.
    ui()->btnPlayFirst->click();
    QCOMPARE(m_window->playTime, kRecStart + 60);
    m_window->playSpeedChange(-2);
    QCOMPARE(ui()->labelPlaySpeed->text(), QStringLiteral("-2x"));
    ui()->btnPlayFirst->click();
    QCOMPARE(m_window->playTime, kRecStart + 300);
    ui()->btnPlayLast->click();
    QCOMPARE(m_window->playTime, kRecEnd - 60);

    // Go to a typed time of the played day; a double click on a time line
    // moment seeks there too.
    ui()->timeEditPlayback->setTime(QTime(11, 22, 33));
    ui()->btnPlayGoToTime->setEnabled(true);
    ui()->btnPlayGoToTime->click();
    QCOMPARE(m_window->playTime, utc(2026, 4, 2, 11, 22, 33));
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("1x"), kWaitMs);
    m_window->playbackTimeChange(8, 15, 0);
    QCOMPARE(m_window->playTime, utc(2026, 4, 2, 8, 15));
}

void TestPlaybackMode::eventLogChunksAndPages()
{
    play(kUnit4);
    waitForCalendars();
    pause();
    m_window->playbackTimeUpdate(long(kDay + 3600), true);
    QCOMPARE(m_window->eventLogDay, QDate(2026, 3, 14));
    QTRY_COMPARE_WITH_TIMEOUT(ui()->logTo->time(), QTime(1, 0), kWaitMs); // the day change reset the range

    // From > To is refused.
    ui()->logFrom->setTime(QTime(2, 0));
    ui()->logTo->setTime(QTime(1, 0));
    {
        ModalAnswer answers;
        ui()->butLog->click();
        QTRY_VERIFY2(answers.texts().contains(QStringLiteral("The time range is invalid.")),
                     qPrintable(answers.texts().join(QLatin1Char('|'))));
    }
    // 00:00 to 00:00 is the whole day, asked for an hour at a time.
    ui()->logFrom->setTime(QTime(0, 0));
    ui()->logTo->setTime(QTime(0, 0));
    ui()->butLog->click();
    QCOMPARE(ui()->butLog->text(), QStringLiteral("Stop"));
    QVERIFY(!ui()->comboLog->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ui()->butLog->text(), QStringLiteral("Search"), 60000);
    QVERIFY(ui()->comboLog->isEnabled());
    const QList<qint64> starts = logged(m_emulator, QStringLiteral("event log: start (\\d+) end \\d+ control"));
    const QList<qint64> ends = logged(m_emulator, QStringLiteral("event log: start \\d+ end (\\d+) control"));
    const int first = int(starts.indexOf(kDay));
    QVERIFY(first >= 0);
    QCOMPARE(ends.at(first), kDay + 3600);
    QCOMPARE(starts.at(first + 1), kDay + 3601);
    QCOMPARE(ends.at(first + 1), kDay + 7201);
    QCOMPARE(starts.at(first + 2), kDay + 7202);
    QCOMPARE(ends.last(), kDay + 86400);

    // 270 listed entries (the 0x100 ones have no text): pages of 100.
    QTableWidget *table = ui()->tableLogView;
    QCOMPARE(table->rowCount(), 100);
    QVERIFY(ui()->butLogNext->isEnabled() && !ui()->butLogPrev->isEnabled());
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Motion 1 On"));
    QVERIFY(table->item(1, 0)->text().endsWith(QStringLiteral(" DST")));
    QVERIFY(!column(table, 1).contains(QString()));
    ui()->butLogNext->click();
    QCOMPARE(table->rowCount(), 100);
    ui()->butLogNext->click();
    QCOMPARE(table->rowCount(), 70);
    QVERIFY(!ui()->butLogNext->isEnabled() && ui()->butLogPrev->isEnabled());
    ui()->butLogPrev->click();
    ui()->butLogPrev->click();
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Motion 1 On"));
    QVERIFY(!ui()->butLogPrev->isEnabled());

    // Video Loss: codes 0x40 and 0x80 only; NoVideo entries only under All.
    ui()->comboLog->setCurrentIndex(3);
    QCOMPARE(table->rowCount(), 60);
    for (const QString &text : column(table, 1))
        QVERIFY2(text.startsWith(QStringLiteral("Video ")), qPrintable(text));
    ui()->comboLog->setCurrentIndex(0);
    QVERIFY(column(table, 1).contains(QStringLiteral("NoVideo 4")));

    // The page shown is saved, tab-separated.
    const QString path = m_dir.filePath(QStringLiteral("log.xls"));
    {
        ModalAnswer answers;
        answers.setDialogHandler([path](QDialog *dialog) {
            if (auto *chooser = qobject_cast<QFileDialog *>(dialog)) {
                chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
                QMetaObject::invokeMethod(chooser, "accept");
            }
        });
        ui()->btnSavePlaybackEvent->click();
        QTRY_VERIFY(QFile::exists(path));
    }
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("Date/Time\tLog"));
    QCOMPARE(lines.size(), 1 + 100 + 1);
    QCOMPARE(lines.at(1), (table->item(0, 0)->text() + QLatin1Char('\t') + table->item(0, 1)->text()).toUtf8());

    // A double click plays from that entry's time of the played day.
    m_window->eventLogSearch(4, 1);
    QCOMPARE(m_window->playTime, kDay + 120 + 4 * kEventStepSeconds);

    // Stop: an empty last answer, the button back to Search.
    ui()->butLog->click();
    QCOMPARE(ui()->butLog->text(), QStringLiteral("Stop"));
    ui()->butLog->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui()->butLog->text(), QStringLiteral("Search"), kWaitMs);
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("event log stop id")));
}

void TestPlaybackMode::textSearchLauncher()
{
    play(kUnit4);
    waitForCalendars();
    ui()->actionTextSearch->trigger();
    KYTextSearch *dialog = m_window->textSearchDialog;
    QVERIFY(dialog && dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    QVERIFY(dialog->form->ch[3]->isEnabled() && !dialog->form->ch[4]->isEnabled());
    // Channel 2 (index 1), whole recorded span; the keyword as typed, blanks too.
    dialog->form->ch[0]->setChecked(false);
    dialog->form->ch[1]->setChecked(true);
    dialog->form->editFind1->setText(QStringLiteral("pump "));
    dialog->form->editFind2->setText(QStringLiteral("left from before"));
    dialog->form->dtFrom->setDateTime(QDateTime::fromSecsSinceEpoch(kDay, QTimeZone::utc()));
    dialog->form->dtTo->setDateTime(QDateTime::fromSecsSinceEpoch(kDay + 86399, QTimeZone::utc()));
    dialog->doSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isSearching(), kWaitMs);
    QCOMPARE(dialog->form->tableText->rowCount(), 2);
    QCOMPARE(dialog->form->tableText->item(0, 2)->text(), QStringLiteral("2"));
    QVERIFY(m_emulator.log().contains(QStringLiteral("mask 0x2 from %1 to %2 ignoreCase 1 combination 0")
                                          .arg(kDay)
                                          .arg(kDay + 86399)));
    // "pump " in the payload's keyword 1 field; keyword 2 left empty (the
    // emulator would refuse it otherwise).
    QVERIFY(m_emulator.log().contains(QByteArray("pump ").toHex() + "00"));
    QVERIFY2(refused(m_emulator).isEmpty(), qPrintable(refused(m_emulator)));

    // A double click plays from the hit.
    dialog->textSearch(1, 3);
    const qint64 hit = utc(2026, 3, 14, 3);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= hit && m_window->playTime < hit + 60, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("1x"), kWaitMs);

    // Opened again: the same dialog, restored, playback paused again; closed:
    // forward play resumes.
    dialog->showMinimized();
    ui()->actionTextSearch->trigger();
    QCOMPARE(m_window->textSearchDialog, dialog);
    QVERIFY(!dialog->isMinimized());
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    dialog->close();
    QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("1x"), kWaitMs);
    // A stop takes the dialog away.
    QPointer<KYTextSearch> gone(dialog);
    ui()->btnPlayStop->click();
    QVERIFY(!m_window->textSearchDialog);
    QTRY_VERIFY(!gone);
    // Without playback nothing opens.
    ui()->actionTextSearch->setEnabled(true);
    m_window->doTextSearch();
    QVERIFY(!m_window->textSearchDialog);
}

void TestPlaybackMode::unitNoLongerReady()
{
    play(kUnit4);
    ModalAnswer answers;
    const QJsonObject step{{"kind", "record"}, {"unit", 0}, {"flags", 0}, {"start", int(kRecStart)},
                           {"end", int(kRecEnd)}};
    QVERIFY(m_emulator.writeLine(QJsonDocument(step).toJson(QJsonDocument::Compact)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->playbackRunning, kWaitMs);
    QTRY_VERIFY(answers.texts().contains(QStringLiteral("DVR is not ready to play recording.\nRetry after a while.")));
    QVERIFY(!master()->hasPlaybackControl());
    QJsonObject ready = step;
    ready["flags"] = 2;
    QVERIFY(m_emulator.writeLine(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
    QTRY_VERIFY_WITH_TIMEOUT(site(kUnit4)->recFlags & ZARIM_RECORD_PLAYBACK_READY, kWaitMs);
}

// ---- hostile replies and losses -------------------------------------------------------------------------

QString TestPlaybackMode::restartFaultyUnit(const QStringList &arguments)
{
    m_faulty.stop();
    if (!m_faulty.start(QStringList{"--cameras", "4", "--fps", "2", "--fixture-size", "352x240", "--search-table",
                                    m_table, "--event-batch", "40"} +
                        arguments))
        return m_faulty.errorString();
    siteInfo *unit = site(kFaulty);
    m_window->siteManager->disconnectUnit(unit, true);
    unit->port = m_faulty.port();
    // The next login's session id and record status tell that it logged in.
    std::memset(unit->sid, 0, sizeof unit->sid);
    unit->recEnd = 0;
    m_window->siteManager->connectUnit(unit, false);
    if (!QTest::qWaitFor([unit] { return unit->channelItems[3] && unit->sid[0] && unit->recEnd != 0; }, kWaitMs))
        return QStringLiteral("the faulty unit did not log in");
    return QString();
}

void TestPlaybackMode::searchFaults_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *kind : {"calendar-status", "calendar-unit", "day-short", "year-short", "year-channels",
                             "event-count", "event-after-stop", "text-length", "text-match", "text-long", "short",
                             "drop", "silence"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestPlaybackMode::searchFaults()
{
    QFETCH(QString, fault);
    const QString error = restartFaultyUnit({"--search-fault", fault});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    play(kFaulty);
    master()->eventLogAnswerMs = 1500;
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime != 0, kWaitMs);
    pause();
    // A day of the table and a search of every kind.
    m_window->playbackTimeUpdate(long(kDay + 3600), true);
    QTest::qWait(1500);
    ui()->logFrom->setTime(QTime(0, 0));
    ui()->logTo->setTime(QTime(3, 0));
    ui()->butLog->click();
    if (fault == QLatin1String("event-after-stop")) {
        QTRY_COMPARE_WITH_TIMEOUT(ui()->butLog->text(), QStringLiteral("Search"), kWaitMs);
        const int rows = ui()->tableLogView->rowCount();
        ui()->butLog->click();
        ui()->butLog->click(); // stop at once: the unit's late answer is dropped
        QTRY_COMPARE_WITH_TIMEOUT(ui()->butLog->text(), QStringLiteral("Search"), kWaitMs);
        QTest::qWait(800);
        QCOMPARE(ui()->tableLogView->rowCount(), 0);
        Q_UNUSED(rows);
    } else {
        // Every search ends: by its answers, or by the answer timer.
        QTRY_COMPARE_WITH_TIMEOUT(ui()->butLog->text(), QStringLiteral("Search"), kWaitMs);
    }
    ui()->actionTextSearch->trigger();
    KYTextSearch *dialog = m_window->textSearchDialog;
    QVERIFY(dialog);
    dialog->form->ch[1]->setChecked(true);
    dialog->form->editFind1->setText(QStringLiteral("pump"));
    dialog->form->dtFrom->setDateTime(QDateTime::fromSecsSinceEpoch(kDay, QTimeZone::utc()));
    dialog->form->dtTo->setDateTime(QDateTime::fromSecsSinceEpoch(kDay + 86399, QTimeZone::utc()));
    dialog->doSearch();
    const bool answered = QTest::qWaitFor([dialog] { return !dialog->isSearching(); }, 5000);

    const bool calendarFault = fault.startsWith(QLatin1String("calendar")) || fault == QLatin1String("year-short") ||
                               fault == QLatin1String("year-channels") || fault == QLatin1String("short") ||
                               fault == QLatin1String("silence");
    if (calendarFault)
        QCOMPARE(ui()->comboMonth->count(), 0); // no year was taken
    if (fault == QLatin1String("day-short") || fault.startsWith(QLatin1String("calendar")) ||
        fault == QLatin1String("short") || fault == QLatin1String("silence"))
        QVERIFY(!m_window->dayCalendarReceived);
    if (fault == QLatin1String("event-count"))
        QVERIFY(ui()->tableLogView->rowCount() > 0 && ui()->tableLogView->rowCount() <= 45);
    if (fault == QLatin1String("text-long")) {
        QVERIFY(answered);
        QCOMPARE(dialog->form->tableText->rowCount(), 2);
        const QSize size = dialog->form->tableText->item(0, 3)->data(Qt::SizeHintRole).toSize();
        QCOMPARE(size.height(), QFontMetrics(dialog->form->tableText->font()).height() + 5);
    }
    if (fault == QLatin1String("text-length") || fault == QLatin1String("text-match")) {
        QVERIFY(answered);
        QCOMPARE(dialog->form->tableText->rowCount(), 2);
    }
    if (fault == QLatin1String("silence") || fault == QLatin1String("short")) {
        QVERIFY(!answered);
        QCOMPARE(dialog->form->tableText->rowCount(), 0);
    }
    ui()->btnPlayStop->click();
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimPbCtrl"), 0, kWaitMs);
}

void TestPlaybackMode::unitLostDuringPlayback()
{
    const QString error = restartFaultyUnit({});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    play(kFaulty);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime != 0, kWaitMs);
    QCOMPARE(threadCount("ZarimPbCtrl"), 1);
    m_faulty.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->playbackRunning, kWaitMs);
    QVERIFY(m_window->playbackSite.isEmpty());
    QVERIFY(!master()->hasView());
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimPbCtrl"), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimView"), 0, kWaitMs);
}

void TestPlaybackMode::exitDuringPlayback()
{
    play(kUnit20);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime != 0, kWaitMs);
    QVERIFY(threadCount("ZarimView") >= 20);
    m_window->exiting = true;
    m_window->prepareExit();
    QVERIFY(!m_window->playbackRunning);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimPbCtrl"), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimView"), 0, kWaitMs);
}

TESSIV_TEST_MAIN(TestPlaybackMode)
#include "tst_playbackmode.moc"
