// The playback panel's logic without widgets: the year cache of recording
// calendars (strides, short and foreign replies, marks), where a month's days
// stand in the grid, the time bar's window, pages and texts, the recorded
// event log's codes, categories and pages, and the repeated hour at the end
// of daylight saving.
#include "common/playback/kydstend.h"
#include "common/playback/kyeventlogcodes.h"
#include "common/playback/kyplaybackcalendar.h"
#include "common/playback/kyplaybackeventlog.h"
#include "common/playback/kyplaybacktimebar.h"
#include "common/playback/zarimcalendarreply.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

#include <QDateTime>
#include <QTimeZone>
#include <QTest>

#include <cstring>

namespace {

int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

// A year reply payload with `stride` bytes per hour cell; `set` puts bytes.
struct YearReply
{
    QByteArray payload;
    int stride;

    YearReply(int year, int strideBytes, uint32_t unit = ZARIM_CALENDAR_TIMEUNIT_HOUR) : stride(strideBytes)
    {
        payload = QByteArray(int(ZarimCalendarReply::kHeadSize) + ZARIM_YEAR_CELLS * stride, '\0');
        auto *p = reinterpret_cast<uint8_t *>(payload.data());
        wire::writeU32BE(p, unit);
        wire::writeU32BE(p + ZarimCalendarReply::kYearStart, uint32_t(utc(year, 1, 1)));
        wire::writeU32BE(p + ZarimCalendarReply::kYearChannels, uint32_t(stride));
    }
    void set(int month, int day, int hour, int channel, uint8_t type)
    {
        const int cell = ZarimCalendarReply::yearCellIndex(month, day, hour);
        payload[int(ZarimCalendarReply::kHeadSize) + cell * stride + channel] = char(type);
    }
};

QByteArray entry(uint32_t time, uint32_t channel, uint32_t code, bool dst = false)
{
    QByteArray e(16, '\0');
    auto *p = reinterpret_cast<uint8_t *>(e.data());
    wire::writeU32BE(p, time);
    wire::writeU32BE(p + 4, channel);
    wire::writeU32BE(p + 8, code);
    p[12] = dst ? 1 : 0;
    return e;
}

} // namespace

class TestPlaybackLogic : public QObject
{
    Q_OBJECT

private slots:
    void yearCacheStrides_data();
    void yearCacheStrides();
    void yearCacheRefuses();
    void yearCacheReplacesAndForgets();
    void dayMarks_data();
    void dayMarks();
    void monthLayout_data();
    void monthLayout();

    void zoomChainFrom1435();
    void tickLabelsAndRange_data();
    void tickLabelsAndRange();
    void channelPages_data();
    void channelPages();
    void firstAndLastTargets();

    void eventLogTexts_data();
    void eventLogTexts();
    void eventLogPagesAndFilters();
    void eventLogWindowAndShortBlock();

    void dstEndHour_data();
    void dstEndHour();
};

// ---- the year cache -----------------------------------------------------------------------------

void TestPlaybackLogic::yearCacheStrides_data()
{
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("kept");
    QTest::newRow("4 channels, channel 3") << 4 << 3 << true;
    QTest::newRow("16 channels, channel 15") << 16 << 15 << true;
    // A 64-camera unit: the reply's stride is 64; channels 1..32 are kept.
    QTest::newRow("64 channels, channel 31") << 64 << 31 << true;
    QTest::newRow("64 channels, channel 32") << 64 << 32 << false;
    QTest::newRow("64 channels, channel 63") << 64 << 63 << false;
}

void TestPlaybackLogic::yearCacheStrides()
{
    QFETCH(int, stride);
    QFETCH(int, channel);
    QFETCH(bool, kept);
    YearReply reply(2026, stride);
    reply.set(3, 14, 10, channel, 0x01);
    reply.set(12, 31, 23, 0, 0x01); // the very last cell
    KYPlaybackCalendar cache;
    yearCalendar *year = cache.store(reply.payload);
    QVERIFY(year);
    QCOMPARE(year->year, 2026);
    QCOMPARE(year->channelCount, stride);
    QCOMPARE(year->kept(), std::min(stride, KY_CALENDAR_CHANNELS));
    QCOMPARE(year->dayMark(3, 14), kept ? int(KY_DAY_MARK_RECORDED) : int(KY_DAY_MARK_NONE));
    QCOMPARE(year->monthHasData(3), kept);
    // The cells after the one set did not take its neighbour's bytes.
    QCOMPARE(year->dayMark(3, 15), int(KY_DAY_MARK_NONE));
    QCOMPARE(year->lastMonth(), 12);
    QCOMPARE(year->monthsWithData(), kept ? QList<int>({3, 12}) : QList<int>({12}));
}

void TestPlaybackLogic::yearCacheRefuses()
{
    KYPlaybackCalendar cache;
    YearReply day(2026, 4, ZARIM_CALENDAR_TIMEUNIT_MINUTE);
    QVERIFY(!cache.store(day.payload));
    YearReply shortReply(2026, 4);
    shortReply.payload.chop(1);
    QVERIFY(!cache.store(shortReply.payload));
    QVERIFY(!cache.store(shortReply.payload.left(10)));
    YearReply huge(2026, 4);
    wire::writeU32BE(reinterpret_cast<uint8_t *>(huge.payload.data()) + ZarimCalendarReply::kYearChannels, 0xFFFFFFFF);
    QVERIFY(!cache.store(huge.payload));
    // No channels: a valid year without data.
    YearReply none(2025, 0);
    yearCalendar *empty = cache.store(none.payload);
    QVERIFY(empty);
    QCOMPARE(empty->lastMonth(), -1);
    QCOMPARE(cache.size(), 1);
}

void TestPlaybackLogic::yearCacheReplacesAndForgets()
{
    KYPlaybackCalendar cache;
    YearReply first(2026, 4);
    first.set(1, 2, 3, 0, 1);
    QVERIFY(cache.store(first.payload));
    YearReply again(2026, 4);
    again.set(5, 6, 7, 1, 1);
    yearCalendar *replaced = cache.store(again.payload);
    QCOMPARE(cache.size(), 1);
    QCOMPARE(cache.find(2026), replaced);
    QCOMPARE(replaced->lastMonth(), 5);
    QVERIFY(!replaced->monthHasData(1));
    QVERIFY(cache.store(YearReply(2024, 4).payload));
    QVERIFY(cache.store(YearReply(2025, 4).payload));
    cache.removeBefore(2025);
    QVERIFY(!cache.find(2024));
    QVERIFY(cache.find(2025) && cache.find(2026));
}

void TestPlaybackLogic::dayMarks_data()
{
    QTest::addColumn<QByteArray>("hours"); // byte of channel 1 per hour (24), then one of channel 2 at hour 0
    QTest::addColumn<int>("mark");
    QByteArray plain(24, '\0');
    plain[5] = 1;
    QTest::newRow("recorded") << plain + QByteArray(1, '\0') << int(KY_DAY_MARK_RECORDED);
    QByteArray green = plain;
    green[6] = 0x04;
    QTest::newRow("green wins over recorded") << green + QByteArray(1, '\0') << int(KY_DAY_MARK_GREEN);
    // One red hour in one channel marks the day red, whatever the rest holds.
    QByteArray red = green;
    QTest::newRow("red in another channel") << red + QByteArray(1, '\x10') << int(KY_DAY_MARK_RED);
    QByteArray redFirst(24, '\x01');
    redFirst[0] = 0x08;
    QTest::newRow("red hour 0") << redFirst + QByteArray(1, '\x04') << int(KY_DAY_MARK_RED);
    QTest::newRow("nothing") << QByteArray(25, '\0') << int(KY_DAY_MARK_NONE);
}

void TestPlaybackLogic::dayMarks()
{
    QFETCH(QByteArray, hours);
    QFETCH(int, mark);
    YearReply reply(2026, 2);
    for (int h = 0; h < 24; ++h)
        reply.set(7, 4, h, 0, uint8_t(hours[h]));
    reply.set(7, 4, 0, 1, uint8_t(hours[24]));
    KYPlaybackCalendar cache;
    QCOMPARE(cache.store(reply.payload)->dayMark(7, 4), mark);
}

void TestPlaybackLogic::monthLayout_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("firstCell");
    QTest::addColumn<int>("lastDayCell");
    // February 2026 starts on a Sunday: the first row stays empty.
    QTest::newRow("Sunday start") << 2026 << 2 << 7 << 7 + 27;
    // August 2026 starts on a Saturday: row 0, column 6; 31 days reach row 5.
    QTest::newRow("Saturday start") << 2026 << 8 << 6 << 36;
    QTest::newRow("Wednesday start") << 2026 << 4 << 3 << 32;
}

void TestPlaybackLogic::monthLayout()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, firstCell);
    QFETCH(int, lastDayCell);
    QCOMPARE(KYMonthLayout::firstCell(year, month), firstCell);
    QCOMPARE(KYMonthLayout::cellOfDay(year, month, 1), firstCell);
    const int days = QDate(year, month, 1).daysInMonth();
    QCOMPARE(KYMonthLayout::cellOfDay(year, month, days), lastDayCell);
    QCOMPARE(KYMonthLayout::cellOfDay(year, month, days + 1), -1);
    QCOMPARE(KYMonthLayout::cellOfDay(year, month, 0), -1);
    QCOMPARE(KYMonthLayout::firstCell(year, 13), -1);
}

// ---- the time bar -----------------------------------------------------------------------------------

void TestPlaybackLogic::zoomChainFrom1435()
{
    KYPlaybackTimeBar bar;
    bar.reset(4);
    const int hour = KYPlaybackTimeBar::hourOf(utc(2026, 3, 14, 14, 35));
    QCOMPARE(hour, 14);
    QVERIFY(!bar.canZoomOut());
    const QList<QPair<int, int>> in = {{12, 24}, {12, 18}, {14, 15}};
    for (const auto &[start, end] : in) {
        QVERIFY(bar.zoomIn(hour));
        QCOMPARE(bar.windowStart, start);
        QCOMPARE(bar.windowEnd(), end);
    }
    QVERIFY(!bar.canZoomIn());
    QVERIFY(!bar.zoomIn(hour)); // at one hour: nothing
    QCOMPARE(bar.scaleHours, 1);
    const QList<QPair<int, int>> out = {{12, 18}, {12, 24}, {0, 24}};
    for (const auto &[start, end] : out) {
        QVERIFY(bar.zoomOut(hour));
        QCOMPARE(bar.windowStart, start);
        QCOMPARE(bar.windowEnd(), end);
    }
    QVERIFY(!bar.zoomOut(hour));
    QVERIFY(bar.canZoomIn() && !bar.canZoomOut());

    // The window steps: 6 hours 12..18 → the next starts at 18:00 of the
    // same day; the previous of the whole day is 00:00 of the day before.
    bar.scaleHours = 6;
    bar.followHour(14);
    const int64_t played = utc(2026, 3, 14, 14, 35);
    QCOMPARE(bar.windowTime(played) + bar.scaleHours * 3600, utc(2026, 3, 14, 18));
    bar.scaleHours = 24;
    bar.followHour(14);
    QCOMPARE(bar.windowTime(played) - 24 * 3600, utc(2026, 3, 13));
    QCOMPARE(KYPlaybackTimeBar::dayStart(utc(2026, 3, 14, 23, 59, 59)), utc(2026, 3, 14));
}

void TestPlaybackLogic::tickLabelsAndRange_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QString>("range");
    QTest::newRow("day") << 24 << 0 << "00:00 06:00 12:00 18:00 23:59" << "  00:00 ~ 23:59";
    QTest::newRow("12 h") << 12 << 12 << "12:00 15:00 18:00 21:00 23:59" << "  12:00 ~ 23:59";
    QTest::newRow("6 h from 6") << 6 << 6 << "06:00 07:30 09:00 10:30 11:59" << "  06:00 ~ 11:59";
    QTest::newRow("1 h at 9") << 1 << 9 << "09:00 09:15 09:30 09:45 09:59" << "  09:00 ~ 09:59";
    QTest::newRow("1 h at 14") << 1 << 14 << "14:00 14:15 14:30 14:45 14:59" << "  14:00 ~ 14:59";
}

void TestPlaybackLogic::tickLabelsAndRange()
{
    QFETCH(int, scale);
    QFETCH(int, start);
    QFETCH(QString, ticks);
    QFETCH(QString, range);
    KYPlaybackTimeBar bar;
    bar.scaleHours = scale;
    bar.windowStart = start;
    QCOMPARE(bar.tickLabels().join(QLatin1Char(' ')), ticks);
    QCOMPARE(bar.rangeSuffix(), range);
}

void TestPlaybackLogic::channelPages_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<int>("secondStart");
    QTest::addColumn<int>("secondEnd");
    QTest::newRow("0 cameras count as 16") << 0 << 16 << 0 << 16;
    QTest::newRow("4 cameras: one page") << 4 << 4 << 0 << 4;
    QTest::newRow("20 cameras") << 20 << 16 << 16 << 20;
    // Page 2 of a 64-camera unit shows channels 17..32, never more rows than labels.
    QTest::newRow("64 cameras") << 64 << 16 << 16 << 32;
}

void TestPlaybackLogic::channelPages()
{
    QFETCH(int, cameras);
    QFETCH(int, firstRows);
    QFETCH(int, secondStart);
    QFETCH(int, secondEnd);
    KYPlaybackTimeBar bar;
    bar.reset(cameras);
    QCOMPARE(bar.chStart, 0);
    QCOMPARE(bar.rows(), firstRows);
    bar.togglePage();
    QCOMPARE(bar.chStart, secondStart);
    QCOMPARE(bar.chEnd, secondEnd);
    QVERIFY(bar.rows() > 0 && bar.rows() <= KYPlaybackTimeBar::kPageRows);
    bar.togglePage();
    QCOMPARE(bar.chStart, 0);
    QCOMPARE(bar.rows(), firstRows);
}

void TestPlaybackLogic::firstAndLastTargets()
{
    const int64_t start = utc(2026, 3, 14, 1);
    QCOMPARE(KYPlaybackTimeBar::firstTarget(start, 1), start + 60);
    QCOMPARE(KYPlaybackTimeBar::firstTarget(start, 0), start + 60);
    QCOMPARE(KYPlaybackTimeBar::firstTarget(start, -1), start + 300);
    QCOMPARE(KYPlaybackTimeBar::firstTarget(0, 1), int64_t(1)); // no start known
    QCOMPARE(KYPlaybackTimeBar::lastTarget(start, 99), start - 60);
    QCOMPARE(KYPlaybackTimeBar::lastTarget(0, 99), int64_t(99));
}

// ---- the recorded event log -----------------------------------------------------------------------

void TestPlaybackLogic::eventLogTexts_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("motion on") << uint(ZARIM_EVTLOG_MOTION_ON) << 0 << "Motion 1 On";
    QTest::newRow("video loss") << uint(ZARIM_EVTLOG_VIDEO_LOSS) << 3 << "Video 4 Loss";
    QTest::newRow("no video") << uint(ZARIM_EVTLOG_NO_VIDEO) << 1 << "NoVideo 2";
    QTest::newRow("record") << uint(ZARIM_EVTLOG_RECORD) << 5 << "Record";
    QTest::newRow("panic on") << uint(ZARIM_EVTLOG_PANIC_ON) << 5 << "Panic On";
    QTest::newRow("disk fail") << uint(ZARIM_EVTLOG_DISK_FAIL) << 1 << "Disk 2 Fail";
    QTest::newRow("disk full") << uint(ZARIM_EVTLOG_DISK_FULL) << 1 << "Disk Full";
    QTest::newRow("network, channel -1") << uint(ZARIM_EVTLOG_NETWORK) << -1 << "Network 0";
    QTest::newRow("code 0x100: no text") << 0x100u << 0 << "";
    QTest::newRow("two bits: no text") << 0x3u << 0 << "";
}

void TestPlaybackLogic::eventLogTexts()
{
    QFETCH(uint, code);
    QFETCH(int, channel);
    QFETCH(QString, text);
    QCOMPARE(KYEventLogCodes::text(code, channel), text);
}

void TestPlaybackLogic::eventLogPagesAndFilters()
{
    // 250 listed entries: motion, alarm, video loss and a code without text
    // (0x100) in turn, and one "NoVideo" entry.
    KYPlaybackEventLog log;
    QByteArray block;
    const uint32_t codes[] = {ZARIM_EVTLOG_MOTION_ON, ZARIM_EVTLOG_ALARM_ON, ZARIM_EVTLOG_VIDEO_RECOVERED, 0x100};
    int listed = 0;
    for (int i = 0; listed < 250; ++i) {
        const uint32_t code = codes[i % 4];
        block += entry(uint32_t(1000 + i), 0, code);
        listed += code != 0x100 ? 1 : 0;
    }
    block += entry(5000, 2, ZARIM_EVTLOG_NO_VIDEO);
    const int count = int(block.size() / 16);
    QCOMPARE(log.append(block, count, 0, 10000), 0);
    QCOMPARE(log.nodes().size(), count); // stored, listed or not
    QCOMPARE(log.pageStart(), 0);

    const auto page = [&](int start) {
        log.startPage(start);
        return log.rowsFrom(start, 0);
    };
    QList<int> rows = page(log.pageStart());
    QCOMPARE(rows.size(), 100);
    QVERIFY(log.breakPending());
    // Next, Next, Prev, Prev: pages 2, 3, 2, 1.
    QVERIFY(log.nextPage());
    QCOMPARE(page(log.pageStart()).size(), 100);
    QCOMPARE(log.earlierPages(), 1);
    QVERIFY(log.nextPage());
    QCOMPARE(page(log.pageStart()).size(), 51); // 50 left and the NoVideo entry
    QVERIFY(!log.breakPending());
    QVERIFY(!log.nextPage());
    QVERIFY(log.previousPage());
    QCOMPARE(page(log.pageStart()).size(), 100);
    QVERIFY(log.previousPage());
    QCOMPARE(log.pageStart(), 0);
    QCOMPARE(log.earlierPages(), 0);
    QVERIFY(!log.previousPage());

    // Categories: "Video Loss" lists codes 0x40 and 0x80 only; NoVideo only under "All".
    log.setFilter(KYEventLogCodes::categoryMask(3));
    QCOMPARE(log.earlierPages(), 0);
    rows = page(log.pageStart());
    QCOMPARE(rows.size(), 83);
    for (int index : rows)
        QCOMPARE(log.nodes().at(index).code, ZARIM_EVTLOG_VIDEO_RECOVERED);
    log.setFilter(KYEventLogCodes::categoryMask(0));
    rows = page(0);
    QCOMPARE(rows.size(), 100);
    for (int index : rows)
        QVERIFY(log.nodes().at(index).code != 0x100);
    QCOMPARE(KYEventLogCodes::categoryMask(1), 0x3u);
    QCOMPARE(KYEventLogCodes::categoryMask(2), 0xCu);
    QCOMPARE(KYEventLogCodes::categoryMask(4), 0x4000u);
    QCOMPARE(KYEventLogCodes::categoryMask(5), 0x10u);
    QCOMPARE(KYEventLogCodes::categoryMask(-1), 0xFFFFFFFFu);
    QCOMPARE(KYEventLogCodes::categoryMask(6), 0xFFFFFFFFu);
}

void TestPlaybackLogic::eventLogWindowAndShortBlock()
{
    KYPlaybackEventLog log;
    const QByteArray block = entry(99, 0, 1) + entry(100, 1, 1, true) + entry(200, 2, 2) + entry(201, 3, 2);
    // Entries outside the window are dropped; the ends are inside.
    QCOMPARE(log.append(block, 4, 100, 200), 0);
    QCOMPARE(log.nodes().size(), 2);
    QCOMPARE(log.nodes().at(0).time, 100u);
    QCOMPARE(log.nodes().at(0).dst, uint8_t(1));
    QCOMPARE(log.nodes().at(1).channel, 2);
    // A count larger than the block reads only the entries it holds.
    QCOMPARE(log.append(entry(150, 0, 1).left(15) , 3, 0, 1000), int(KYPlaybackEventLog::kNone));
    QCOMPARE(log.append(entry(150, 0, 1), 3, 0, 1000), 2);
    QCOMPARE(log.nodes().size(), 3);
    log.clear();
    QVERIFY(log.nodes().isEmpty());
    QCOMPARE(log.pageStart(), int(KYPlaybackEventLog::kNone));
    QVERIFY(log.rowsFrom(log.pageStart(), 0).isEmpty());
}

// ---- daylight saving ------------------------------------------------------------------------------

void TestPlaybackLogic::dstEndHour_data()
{
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("repeated");
    // The rule: daylight saving ends on 10/25 at 03:00, one hour.
    QTest::newRow("03:30") << 3600 << 10 << 25 << QTime(3, 30) << true;
    QTest::newRow("03:00 exactly") << 3600 << 10 << 25 << QTime(3, 0) << true;
    QTest::newRow("04:00") << 3600 << 10 << 25 << QTime(4, 0) << true;
    QTest::newRow("04:00:01") << 3600 << 10 << 25 << QTime(4, 0, 1) << false;
    QTest::newRow("02:59:59") << 3600 << 10 << 25 << QTime(2, 59, 59) << false;
    QTest::newRow("another day") << 3600 << 10 << 24 << QTime(3, 30) << false;
    QTest::newRow("no rule") << 0 << 10 << 25 << QTime(3, 30) << false;
}

void TestPlaybackLogic::dstEndHour()
{
    QFETCH(int, bias);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QTime, time);
    QFETCH(bool, repeated);
    siteInfo site;
    std::memset(static_cast<void *>(&site), 0, sizeof site);
    site.dstBias = bias;
    site.dstEndMonth = 10;
    site.dstEndDay = 25;
    site.dstEndTime = 3 * 3600;
    QCOMPARE(kyInDstEndHour(site, month, day, time.msecsSinceStartOfDay() / 1000), repeated);
}

QTEST_GUILESS_MAIN(TestPlaybackLogic)
#include "tst_playbacklogic.moc"
