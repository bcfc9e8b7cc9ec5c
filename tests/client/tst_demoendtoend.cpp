// The demonstration of scripts/run.sh end to end, under the test's own X
// server: scripts/demo-setup.py starts the demo's units and writes the demo
// home as run.sh has them, and the main window starts on that home as the
// program does. The machine's time zone is one whose date is not UTC's, so
// the demo's "today" must be the machine's local one. The units report MACs
// of their own; the first pushed motion event adds its row, pops the camera
// up and rings the bell. Through the X server: unit A clicked, the Playback
// tab: playback starts today, the month grid marks today, the time line
// shows today's recordings up to now, and the event log finds the first hour.
#include "emulatedprogram.h"
#include "tilepictures.h"
#include "x11input.h"

#include "client/clientglobals.h"
#include "client/events/kyeventlogview.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"
#include "client/videowindow.h"
#include "common/playback/kyplaybackcalendar.h"
#include "common/shell/cpuloadwatch.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/unit/zarimevents.h"
#include "tests/support/helperprocess.h"
#include "tests/support/pulseaudioserver.h"

#include <QDockWidget>
#include <QFile>
#include <QTabBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTreeWidget>
#include <QTest>

#include <ctime>

namespace {

constexpr int kWaitMs = 60000;
// The emulator makes its pictures with ffmpeg on its first start.
constexpr int kSetupWaitMs = 180000;
// The first pushed motion comes 20 s after the unit's event session starts;
// it ends 10 s later, and its pop-up closes 10 s after that.
constexpr int kEventWaitMs = 120000;
// The record end is the end of the minute the demo started in.
constexpr int kRecordEndSlackS = 15 * 60;
const QByteArray kUnitA = "{d3e00000-0000-4000-8000-000000000001}";
const QByteArray kUnitB = "{d3e00000-0000-4000-8000-000000000002}";

// The machine's wall clock now, counted as units count theirs.
qint64 localWallClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QDate unitDate(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc()).date();
}

// Row and column of a day in the month grid: the 1st in row 0 at its
// weekday's column (Sunday 0), or in row 1 when it is a Sunday.
QPair<int, int> cellOf(const QDate &day)
{
    const int first = QDate(day.year(), day.month(), 1).dayOfWeek(); // Monday 1 .. Sunday 7
    const int index = first + day.day() - 1;
    return {index / 7, index % 7};
}

} // namespace

class TestDemoEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unitsReportTheirOwnMac();
    void motionEventPopsUpAndRings();
    void playbackShowsToday();
    void eventLogFindsTheFirstHour();

private:
    siteInfo *unit(const QByteArray &uuid) const { return m_program.site(QString::fromLatin1(uuid)); }
    void click(QWidget *widget, const QPoint &local);
    QString demoLog() const;

    EmulatedProgram m_program;
    HelperProcess m_demo{QStringLiteral("demo set-up"), QStringLiteral(TESSIV_SOURCE_DIR "/scripts/demo-setup.py")};
    MainWindow *m_window = nullptr;
    X11Input m_input;
    QDate m_today;
};

void TestDemoEndToEnd::initTestCase()
{
    // A zone whose date differs from UTC's now, by a day either way: twelve
    // hours behind before 11:00 UTC, fourteen ahead from then on.
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    qputenv("TZ", utcHour < 11 ? "DEMO+12" : "DEMO-14");
    tzset();
    QVERIFY(QDate::currentDate() != QDateTime::currentDateTimeUtc().date());
    // The bell's sound itself has its own test; here no sound server answers.
    PulseAudioServer::useNoServer(QDir::tempPath());

    // A loaded test machine must not lower the stream level (and say so in a
    // message box) in the middle of the test: a watch without processor
    // figures runs no timer.
    const QString noStat = m_program.home.filePath(QStringLiteral("no-such-stat"));
    m_program.beforeShow = [noStat](MainWindow &window) { window.startCpuWatch(new CpuLoadWatch(noStat)); };
    const QString error = m_program.enterHome();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QDate before = QDate::currentDate();
    QVERIFY2(m_demo.start({m_program.home.path()}, kSetupWaitMs), qPrintable(m_demo.errorString()));
    m_today = QDate::fromString(m_demo.ready().value(QStringLiteral("today")).toString(), Qt::ISODate);
    QVERIFY2(m_today == before || m_today == QDate::currentDate(), qPrintable(m_today.toString(Qt::ISODate)));

    const QString started = m_program.startWindow({{kUnitA, 4}, {kUnitB, 16}});
    QVERIFY2(started.isEmpty(), qPrintable(started + demoLog()));
    m_window = m_program.window.get();
    QVERIFY(m_input.ready());
}

void TestDemoEndToEnd::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
    m_demo.stop();
}

QString TestDemoEndToEnd::demoLog() const
{
    QFile file(m_program.home.filePath(QStringLiteral("emulator.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(6000)) : QString();
}

void TestDemoEndToEnd::click(QWidget *widget, const QPoint &local)
{
    QVERIFY(widget->isVisible());
    QVERIFY(m_input.click(widget->mapToGlobal(local)));
}

void TestDemoEndToEnd::unitsReportTheirOwnMac()
{
    // The device info of each unit arrived before it counted as logged in;
    // a MAC other than the site list's would have replaced it.
    const QJsonArray units = m_demo.ready().value(QStringLiteral("units")).toArray();
    QCOMPARE(units.size(), 2);
    const QString macA = units[0].toObject().value(QStringLiteral("mac")).toString();
    const QString macB = units[1].toObject().value(QStringLiteral("mac")).toString();
    QVERIFY(!macA.isEmpty() && macA != macB);
    QCOMPARE(QString::fromLatin1(unit(kUnitA)->mac), macA);
    QCOMPARE(QString::fromLatin1(unit(kUnitB)->mac), macB);
}

void TestDemoEndToEnd::motionEventPopsUpAndRings()
{
    QVERIFY(m_window->optionCopy.alarmPopup && m_window->optionCopy.alarmMotion && m_window->optionCopy.alarmBuzzer);
    // Unit A's camera 2 moves: its row, its pop-up and the bell together.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->alarmPopupOpen[0] && m_window->bellTimer != 0, kEventWaitMs);
    QVERIFY(m_window->alarmWindows[0]->findCanvas(kUnitA.constData(), 1));
    const auto rowShown = [&](const QString &text) {
        for (const QStringList &row : m_window->eventView->tableTexts())
            if (row.contains(text))
                return true;
        return false;
    };
    QVERIFY(rowShown(QStringLiteral("Motion 2 On")));
    // The event carries the unit's clock: the machine's local time.
    qint64 time = 0;
    for (const eventRow &row : m_window->eventView->log().rows())
        if (row.event == ZARIM_EVENT_MOTION_ON && row.channel == 1)
            time = row.time;
    QVERIFY2(qAbs(time - localWallClock()) < 120, qPrintable(QString::number(time)));
    // It ends, and the pop-up closes after its hold time.
    QTRY_VERIFY_WITH_TIMEOUT(rowShown(QStringLiteral("Motion 2 Off")), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alarmPopupOpen[0], kEventWaitMs);
}

void TestDemoEndToEnd::playbackShowsToday()
{
    // No pop-up stands in for the live window any more.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alarmPopupOpen[0], kEventWaitMs);
    // The live sub window opens over the site tree: the user drags it below
    // the main window, then clicks unit A and the Playback tab.
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    const QPoint aside = m_window->frameGeometry().bottomLeft() + QPoint(0, 1);
    sub->move(aside);
    QTRY_COMPARE_WITH_TIMEOUT(sub->frameGeometry().topLeft(), aside, kWaitMs);
    siteInfo *a = unit(kUnitA);
    QTreeWidget *tree = m_window->ui->treeRSite;
    tree->scrollToItem(a->treeItem);
    click(tree->viewport(), tree->visualItemRect(a->treeItem).center());
    QTRY_VERIFY_WITH_TIMEOUT(g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->hasView(), kWaitMs);
    QTabBar *tabs = m_window->ui->tabWidget->tabBar();
    click(tabs, tabs->tabRect(KY_PAGE_PLAYBACK).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentTabIndex(), int(KY_PAGE_PLAYBACK), kWaitMs);
    QVERIFY(m_window->playbackRunning);
    QCOMPARE(m_window->playbackSite, QString::fromLatin1(kUnitA));

    // The units recorded up to the minute the demo started, by the local clock.
    const qint64 now = localWallClock();
    QVERIFY2(m_window->recEnd <= now + 120 && m_window->recEnd >= now - kRecordEndSlackS,
             qPrintable(QStringLiteral("%1 at %2").arg(m_window->recEnd).arg(now)));
    QCOMPARE(unitDate(m_window->recEnd - 1), m_today);
    QCOMPARE(unitDate(m_window->recStart), m_today.addDays(-1));
    // Playback starts a minute before that, today.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime != 0, kWaitMs);
    QCOMPARE(unitDate(m_window->playTime), m_today);

    // The month grid of this month marks today (and yesterday), not tomorrow.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->dayCalendarReceived, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->shownMonth, m_today.month(), kWaitMs);
    QCOMPARE(m_window->shownYear, m_today.year());
    KYWGCalendarPanel *grid = m_window->calendarPanel;
    const auto [row, column] = cellOf(m_today);
    QCOMPARE(grid->cellText(row, column), QString::number(m_today.day()));
    QVERIFY2(grid->cellMark(row, column) != KY_DAY_MARK_NONE, "today is not marked");
    for (const QDate &other : {m_today.addDays(-1), m_today.addDays(1)}) {
        if (other.month() != m_today.month())
            continue;
        const auto [r, c] = cellOf(other);
        QCOMPARE(grid->cellMark(r, c) != KY_DAY_MARK_NONE, other < m_today);
    }

    // The time line of today: every camera recorded from midnight up to
    // the record end, nothing after it.
    KYWGCalendarBox *box = m_window->calendarBox;
    const int lastMinute = int((m_window->recEnd - 1) % 86400 / 60);
    for (int ch = 0; ch < 4; ++ch) {
        QTRY_VERIFY_WITH_TIMEOUT(box->minute(0, ch) != 0, kWaitMs);
        QVERIFY(box->minute(lastMinute, ch) != 0);
        if (lastMinute + 1 < 1440)
            QCOMPARE(box->minute(lastMinute + 1, ch), uint8_t(0));
    }
    QTest::qWait(500);
    QVERIFY(grabScreen().save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/demoendtoend-playback.png")));
}

void TestDemoEndToEnd::eventLogFindsTheFirstHour()
{
    // The range is the first hour of today; its first event is at 00:05.
    if (m_window->recEnd % 86400 <= 6 * 60)
        QSKIP("the demo started before its first event of the day");
    Ui_MainWindow *ui = m_window->ui;
    ui->dockPlaybackEventView->show();
    ui->dockPlaybackEventView->raise();
    QTRY_VERIFY(ui->butLog->isVisible());
    QCOMPARE(ui->logFrom->time(), QTime(0, 0));
    QCOMPARE(ui->logTo->time(), QTime(1, 0));
    click(ui->butLog, ui->butLog->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(ui->tableLogView->rowCount() > 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ui->butLog->text(), QStringLiteral("Search"), kWaitMs);
    QCOMPARE(ui->tableLogView->item(0, 1)->text(), QStringLiteral("Motion 1 On"));
    QVERIFY(ui->tableLogView->item(0, 0)->text().contains(QStringLiteral("00:05")));
}

QTEST_MAIN(TestDemoEndToEnd)
#include "tst_demoendtoend.moc"
