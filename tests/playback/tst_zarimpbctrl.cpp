// The playback control thread against the unit emulator: what it sends (byte
// for byte, with one daylight-saving flag per request kind), the calendar,
// event-log and text-search replies it hands to its receiver by queued
// signals, hostile replies, reconnection, and a stop while a request waits.

#include "common/playback/zarimcalendarreply.h"
#include "common/playback/zarimeventlogreply.h"
#include "common/playback/zarimpbctrl.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"
#include "common/unit/zarimrequest.h"
#include "common/wire/wirebytes.h"
#include "platform/unitsocket.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/emulatorlogin.h"
#include "tests/support/testpart.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimeZone>
#include <QTest>

namespace {

// Upper bound for the polling waits. QTRY macros return as soon as their condition holds, so the
// large value costs time only when a test fails.
constexpr int kWaitMs = 20000;
// Given to the emulator as --cameras and to the site as its camera count. It is also the stride of
// every cell index below, and the table's channels 0 to 3 must stay under it.
constexpr int kCameras = 4;

// On failure *session keeps its old value; it is written only after the login has succeeded.
bool logIn(quint16 port, QByteArray *session)
{
    zarim::LoginReply reply;
    if (!emulatorLogin(port, &reply))
        return false;
    *session = reply.sessionId;
    return true;
}

// The text must end in Z. Without an offset Qt::ISODate reads local time, and the expected seconds
// would then change with the machine's time zone.
int64_t utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toTimeZone(QTimeZone::utc())
        .toSecsSinceEpoch();
}

// Midnight UTC of the date in Unix seconds, so 2026-03-14 gives 1773446400 wherever the test runs.
int64_t utcDay(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
}

// The tests count on these rows exactly. On 14 March the recordings fill 90 + 5 + 1 minute cells
// and five events lie between 01:00 and 08:00. The event on the 15th and the text on the 16th lie
// outside the searched ranges and must not turn up. A changed row needs new expected numbers in
// the end-to-end and hostile tests.
const char kTable[] = R"({
 "days": [{"date": "2026-03-14", "dst": 1, "recordings": [
     {"channel": 0, "from": "01:00", "to": "02:30", "type": 1},
     {"channel": 1, "from": "10:00", "to": "10:05", "type": 4},
     {"channel": 3, "from": "23:59", "to": "24:00", "type": 16}]},
   {"date": "2026-03-15", "dst": 0, "recordings": [{"channel": 2, "from": "00:00", "to": "00:01", "type": 1}]}],
 "events": [
   {"time": "2026-03-14 01:10:00", "channel": 0, "code": 1, "dst": 1},
   {"time": "2026-03-14 01:20:00", "channel": 1, "code": 2},
   {"time": "2026-03-14 05:00:00", "channel": 2, "code": 4},
   {"time": "2026-03-14 06:00:00", "channel": 3, "code": 8},
   {"time": "2026-03-14 07:00:00", "channel": 0, "code": 16},
   {"time": "2026-03-15 07:00:00", "channel": 0, "code": 32}],
 "texts": [
   {"time": "2026-03-14 01:20:00", "channel": 1, "dst": 1, "text": "Pump 3 ON at gate"},
   {"time": "2026-03-14 02:00:00", "channel": 0, "text": "DOOR open"},
   {"time": "2026-03-14 03:00:00", "channel": 1, "text": "pump 4 off"},
   {"time": "2026-03-16 03:00:00", "channel": 1, "text": "pump late"}]
})";

} // namespace

// The tile's part: receives the four signals through startCtrl()'s queued
// connections, on the test's thread.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // One event-log signal. A search can answer with several of them, and entries holds count
    // packed records of 16 bytes each.
    struct EventLog
    {
        int count;
        QByteArray entries;
        uint state;
        int sid;
    };
    struct Day
    {
        bool dst;
        // One byte per channel for each minute, all channels of a minute together: minute 60,
        // channel 1 of 4 is at index 60 * 4 + 1 = 241. A zero byte means no recording.
        QByteArray cells;
        int channels;
    };
    struct Text
    {
        zarimResponseTextSearch reply;
        QByteArray text;
    };
    QList<EventLog> logs;
    QList<Day> days;
    // Unlike the day cells these are whole payloads, with a 32-byte head before the hour cells.
    QList<QByteArray> years;
    QList<Text> texts;
    // The thread each delivery ran on. A direct call from the control thread would leave its own
    // pointer here, which calendarsEndToEnd() would catch.
    QList<QThread *> threads;

public slots:
    void recordEventLogUpdated(int count, const QByteArray &entries, uint state, int sid)
    {
        threads << QThread::currentThread();
        logs << EventLog{count, entries, state, sid};
    }
    void recordDayInfoUpdated(bool dst, const QByteArray &cells, int channels)
    {
        threads << QThread::currentThread();
        days << Day{dst, cells, channels};
    }
    void recordYearInfoUpdated(const QByteArray &payload)
    {
        threads << QThread::currentThread();
        years << payload;
    }

signals:
    // A signal and not a slot, so nothing is recorded by the class itself; makeCtrl() connects the
    // lambda that fills texts.
    void resTextSearch(const zarimResponseTextSearch &reply, const QByteArray &text);
};

class TestZarimPbCtrl : public QObject
{
    Q_OBJECT

private:
    EmulatorProcess m_emulator;
    // Written at the first startEmulator() and kept open for the later tests, since the file is
    // removed when this object is destroyed.
    QTemporaryFile m_table;
    // Filled in before makeCtrl() passes its address to the control, either by startEmulator() or
    // by the test itself.
    siteInfo m_site{};
    Receiver *m_receiver = nullptr;
    // Not deleted through this pointer: the control goes with m_receiver, or deletes itself after
    // stopCtrl(false).
    ZarimPbCtrl *m_ctrl = nullptr;

    // Starts the emulator with the shared table plus the test's own options, then logs in, because
    // the control takes its session id from m_site. A false return means that no usable site was
    // set up.
    bool startEmulator(const QStringList &extra = {})
    {
        if (!m_table.isOpen()) {
            if (!m_table.open())
                return false;
            m_table.write(kTable);
            // The emulator is another process and opens the file by name, so the rows must have
            // left this process's buffer before it starts.
            m_table.flush();
        }
        QStringList args{QStringLiteral("--cameras"), QString::number(kCameras), QStringLiteral("--search-table"),
                         m_table.fileName()};
        args << extra;
        if (!m_emulator.start(args)) {
            qWarning().noquote() << m_emulator.errorString();
            return false;
        }
        QByteArray session;
        if (!logIn(m_emulator.port(), &session))
            return false;
        // Cleared first, so that no field survives from the site of the test before.
        m_site = siteInfo{};
        siteSetText(m_site.ip, "127.0.0.1");
        m_site.port = m_emulator.port();
        m_site.camera = kCameras;
        siteSetSessionId(m_site, session);
        return true;
    }

    // Builds the receiver and the control but does not start the thread. Requests made before
    // startCtrl() therefore wait together, which the tests of sending order need.
    ZarimPbCtrl *makeCtrl()
    {
        m_receiver = new Receiver;
        m_ctrl = new ZarimPbCtrl(&m_site, m_receiver);
        ZarimPbCtrl::Timings timings;
        // A short pause between connections keeps the reconnection test quick.
        timings.reconnectDelayMs = 50;
        m_ctrl->setTimings(timings);
        // With the receiver as context the lambda runs on the receiver's thread, and the
        // connection ends when the receiver is deleted.
        connect(m_receiver, &Receiver::resTextSearch, m_receiver, [this](const zarimResponseTextSearch &r,
                                                                         const QByteArray &text) {
            m_receiver->threads << QThread::currentThread();
            m_receiver->texts << Receiver::Text{r, text};
        });
        return m_ctrl;
    }

    // The payloads the emulator logged for lines starting with `what`, in order.
    QList<QByteArray> sent(const QString &what)
    {
        QList<QByteArray> out;
        // The text is escaped so that it matches literally; the one capture is the hex dump after
        // the word payload. The log is read afresh at each call, so a polling wait sees new lines.
        const QRegularExpression line(QRegularExpression::escape(what) + QStringLiteral(".* payload ([0-9a-f]+)"));
        for (const QString &text : m_emulator.log().split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = line.match(text);
            if (m.hasMatch())
                out << QByteArray::fromHex(m.captured(1).toLatin1());
        }
        return out;
    }

    // Looks through the whole log, so a check at the end of a test covers each request logged
    // until then.
    bool emulatorRejected() { return m_emulator.log().contains(QStringLiteral("REJECT")); }

    // Starts from zeros and lays the given fields over them at their byte offsets. A comparison
    // with the result thus also proves that each byte not listed is zero.
    static QByteArray golden(int size, std::initializer_list<std::pair<int, QByteArray>> fields)
    {
        QByteArray payload(size, '\0');
        for (const auto &f : fields)
            payload.replace(f.first, f.second.size(), f.second);
        return payload;
    }
    // Four bytes, most significant first: be(0x1234) is 00 00 12 34.
    static QByteArray be(uint32_t v)
    {
        QByteArray b(4, '\0');
        wire::writeU32BE(b.data(), v);
        return b;
    }

private slots:
    // Runs after each test, failed ones included. The control thread ends before the emulator is
    // stopped, so it doesn't see its peer vanish and start to reconnect. A null receiver, as in
    // textSearchRequestBlock(), is harmless to delete.
    void cleanup()
    {
        delete m_receiver; // deletes the control thread, which waits for run()
        m_receiver = nullptr;
        m_ctrl = nullptr;
        m_emulator.stop();
    }

    void requestPayloadsByteForByte();
    void dstFlagPerRequestKind_data();
    void dstFlagPerRequestKind();
    void textSearchRequestBlock();
    void calendarsEndToEnd();
    void eventLogEndToEnd();
    void textSearchEndToEnd();
    void hostileCalendars_data();
    void hostileCalendars();
    void hostileEventCount();
    void hostileTexts_data();
    void hostileTexts();
    void shortRepliesDropped();
    void cancelOrder();
    void reconnectSendsPending();
    void stopWhileRequestWaits();
    void stopWhileChannelInfoWaits();
    void stopWithoutWaitDeletesItself();
};

void TestZarimPbCtrl::requestPayloadsByteForByte()
{
    QVERIFY(startEmulator());
    ZarimPbCtrl *ctrl = makeCtrl();
    const int64_t day = utcDay(2026, 3, 14);
    const int64_t year = utcDay(2026, 1, 1);
    QVERIFY(!ctrl->requestEventLog(0, 60, 1, false)); // no day yet
    // 30 February does not exist, and the request is refused instead of rolling over to March.
    QVERIFY(!ctrl->requestDayInfo(2026, 2, 30, false));
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    ctrl->setYearInfoStart(year);
    ctrl->requestYearInfo(year + 31104000);
    // The two times are seconds from the start of the day last requested, which is why the same
    // call failed before a day was set. Here they go out as day + 3600 and day + 7200.
    QVERIFY(ctrl->requestEventLog(3600, 7200, 0x1234, true));
    ctrl->requestTextSearch(0x21, 0x5, day, day + 86399, "PUMP", "ON", int(ZARIM_TEXT_SEARCH_AND), false, true);
    ctrl->startCtrl();

    // The text search is sent last, so once it is in the log the calendar and event-log lines are
    // there too and can be compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("text search:")).size(), 1, kWaitMs);
    const QByteArray words4 = QByteArray(8, '\xff');
    const QList<QByteArray> calendars = sent(QStringLiteral("record info:"));
    QCOMPARE(calendars.size(), 2);
    // Year first, with its flag set (byte 532 zero); then the day without DST.
    QCOMPARE(calendars[0], golden(544, {{0, be(2)}, {4, be(uint32_t(year))}, {8, be(uint32_t(year + 31104000))},
                                        {12, words4}}));
    // Calendar requests carry the daylight-saving flag inverted in byte 532: 1 for a day without
    // it, 0 for a day with it.
    QCOMPARE(calendars[1], golden(544, {{0, be(3)}, {4, be(uint32_t(day))}, {8, be(uint32_t(day + 86400))},
                                        {12, words4}, {532, QByteArray("\x01", 1)}}));
    const QList<QByteArray> logs = sent(QStringLiteral("event log:"));
    QCOMPARE(logs.size(), 1);
    // The event log has its flag in the word at byte 8 (0x00090000 when set) and the search id at
    // byte 532, where a calendar request has its inverted flag.
    QCOMPARE(logs[0], golden(536, {{0, be(uint32_t(day + 3600))}, {4, be(uint32_t(day + 7200))},
                                   {8, be(0x00090000)}, {20, words4}, {532, be(0x1234)}}));
    // Here the flag word is at byte 4. Byte 20 is 1 because the search ignores case, byte 24 is 2
    // for AND, and the two keywords have 32-byte slots at 28 and 60 that end the block at 92.
    QCOMPARE(sent(QStringLiteral("text search:"))[0],
             golden(92, {{0, be(0x21)}, {4, be(0x00090000)}, {8, be(5)}, {12, be(uint32_t(day))},
                         {16, be(uint32_t(day + 86399))}, {20, be(1)}, {24, be(2)}, {28, "PUMP"}, {60, "ON"}}));

    ctrl->stopEventLog();
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("event log stop id 4660")), kWaitMs);
    // The stop has the layout of a search request with zero times and 1 in the word at byte 8. It
    // repeats the id of the search it ends; 0x1234 is the 4660 in the log line above.
    QCOMPARE(sent(QStringLiteral("event log:")).last(),
             golden(536, {{8, be(1)}, {20, words4}, {532, be(0x1234)}}));
    QVERIFY2(!emulatorRejected(), qPrintable(m_emulator.log()));
}

void TestZarimPbCtrl::dstFlagPerRequestKind_data()
{
    // The two mixed rows catch a flag that leaks from one request to the other, in either
    // direction.
    QTest::addColumn<bool>("dayDst");
    QTest::addColumn<bool>("logDst");
    QTest::newRow("both DST") << true << true;
    QTest::newRow("day DST, events not") << true << false;
    QTest::newRow("day not, events DST") << false << true;
}

void TestZarimPbCtrl::dstFlagPerRequestKind()
{
    // Both requests wait together and go out in one turn, the day first: each
    // carries its own flag (one shared, cleared flag sent the second without it).
    QFETCH(bool, dayDst);
    QFETCH(bool, logDst);
    QVERIFY(startEmulator());
    ZarimPbCtrl *ctrl = makeCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, dayDst));
    QVERIFY(ctrl->requestEventLog(0, 86399, 5, logDst));
    ctrl->startCtrl();
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("event log:")).size(), 1, kWaitMs);
    // value(0) gives an empty array when no line matched, so a missing request fails the size
    // check below instead of indexing an empty list.
    const QByteArray dayRequest = sent(QStringLiteral("record info:")).value(0);
    QCOMPARE(dayRequest.size(), 544);
    QCOMPARE(int(dayRequest[532]), dayDst ? 0 : 1);
    QCOMPARE(wire::readU32BE(sent(QStringLiteral("event log:"))[0].constData() + 8),
             logDst ? ZARIM_SEARCH_DST : 0u);

    // A later event-log request alone keeps its own flag too.
    QVERIFY(ctrl->requestEventLog(0, 600, 6, logDst));
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("event log:")).size(), 2, kWaitMs);
    QCOMPARE(wire::readU32BE(sent(QStringLiteral("event log:"))[1].constData() + 8),
             logDst ? ZARIM_SEARCH_DST : 0u);
}

// Needs neither emulator nor thread. The control is never started, and textRequest() shows the
// block that the calls have built so far.
void TestZarimPbCtrl::textSearchRequestBlock()
{
    siteInfo site{};
    ZarimPbCtrl ctrl(&site, nullptr);
    const auto bytes = [&ctrl] {
        const zarimRequestTextSearch block = ctrl.textRequest();
        return QByteArray(reinterpret_cast<const char *>(block.bytes), 92);
    };
    // Longer than its 32-byte slot: 31 characters are kept, bytes 28 to 58, and byte 59 stays zero
    // as terminator. SECOND must not appear, because the NONE operator leaves the second keyword
    // out.
    const QByteArray longWord(40, 'k');
    ctrl.requestTextSearch(3, 0x80000001u, 100, 200, longWord.constData(), "SECOND", int(ZARIM_TEXT_SEARCH_NONE),
                           true, false);
    QCOMPARE(bytes(), golden(92, {{0, be(3)}, {8, be(0x80000001u)}, {12, be(100)}, {16, be(200)},
                                  {28, QByteArray(31, 'k')}}));
    // A null first keyword leaves its slot zero while the second is still written. OR gives 1 at
    // byte 24, and ignoring case gives 1 at byte 20.
    ctrl.requestTextSearch(4, 1, 100, 200, nullptr, "SECOND", int(ZARIM_TEXT_SEARCH_OR), false, false);
    QCOMPARE(bytes(), golden(92, {{0, be(4)}, {8, be(1)}, {12, be(100)}, {16, be(200)}, {20, be(1)}, {24, be(1)},
                                  {60, "SECOND"}}));
    // Cancelling changes only the word at byte 4. Id, channels, times and keywords stay, so the
    // block still names the search it ends.
    ctrl.cancelTextSearch();
    QCOMPARE(bytes(), golden(92, {{0, be(4)}, {4, be(1)}, {8, be(1)}, {12, be(100)}, {16, be(200)}, {20, be(1)},
                                  {24, be(1)}, {60, "SECOND"}}));
}

void TestZarimPbCtrl::calendarsEndToEnd()
{
    QVERIFY(startEmulator());
    ZarimPbCtrl *ctrl = makeCtrl();
    ctrl->startCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, true));
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->days.size(), 1, kWaitMs);
    const Receiver::Day day = m_receiver->days[0];
    QVERIFY(day.dst);
    QCOMPARE(day.channels, kCameras);
    QCOMPARE(day.cells.size(), 1440 * kCameras);
    // The cast to uint8_t keeps a type byte of 128 or more from turning negative where char is
    // signed.
    const auto cell = [&day](int minute, int channel) { return int(uint8_t(day.cells[minute * kCameras + channel])); };
    // A recording's end is exclusive: 01:00 to 02:30 fills minutes 60 to 149, and 10:00 to 10:05
    // fills 600 to 604. An end of 24:00 reaches the day's last minute, 1439.
    QCOMPARE(cell(59, 0), 0);
    QCOMPARE(cell(60, 0), 1);
    QCOMPARE(cell(149, 0), 1);
    QCOMPARE(cell(150, 0), 0);
    QCOMPARE(cell(600, 1), 4);
    QCOMPARE(cell(605, 1), 0);
    QCOMPARE(cell(1439, 3), 16);
    // 1440 * 4 = 5760 cells less the 96 recorded minutes leaves 5664 zeros, so a stray mark
    // anywhere in the day fails.
    QCOMPARE(day.cells.count('\0'), 1440 * kCameras - 90 - 5 - 1);

    QVERIFY(ctrl->requestDayInfo(2026, 3, 15, false));
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->days.size(), 2, kWaitMs);
    QVERIFY(!m_receiver->days[1].dst);
    // Index 2 is minute 0 of channel 2, the recording from 00:00 to 00:01.
    QCOMPARE(int(m_receiver->days[1].cells[2]), 1);

    const int64_t year = utcDay(2026, 1, 1);
    // The start has to be set before the request, which takes only the end. The reply brings the
    // start back at byte 24.
    ctrl->setYearInfoStart(year);
    ctrl->requestYearInfo(year + 31104000);
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->years.size(), 1, kWaitMs);
    const QByteArray payload = m_receiver->years[0];
    QCOMPARE(payload.size(), 32 + ZARIM_YEAR_CELLS * kCameras);
    QCOMPARE(wire::readU32BE(payload.constData()), ZARIM_CALENDAR_TIMEUNIT_HOUR);
    QCOMPARE(wire::readU32BE(payload.constData() + 24), uint32_t(year));
    QCOMPARE(wire::readU32BE(payload.constData() + 28), uint32_t(kCameras));
    const auto hour = [&payload](int m, int d, int h, int channel) {
        return int(uint8_t(payload[32 + ZarimCalendarReply::yearCellIndex(m, d, h) * kCameras + channel]));
    };
    // An hour is marked when any part of it was recorded, so 01:00 to 02:30 sets hours 1 and 2 and
    // leaves 3 empty.
    QCOMPARE(hour(3, 14, 1, 0), 1);
    QCOMPARE(hour(3, 14, 2, 0), 1);
    QCOMPARE(hour(3, 14, 3, 0), 0);
    QCOMPARE(hour(3, 14, 10, 1), 4);
    QCOMPARE(hour(3, 14, 23, 3), 16);
    QCOMPARE(hour(3, 15, 0, 2), 1);
    // The five marked cells are hours 1 and 2 of channel 0, hour 10 of channel 1, hour 23 of
    // channel 3, and hour 0 of channel 2 on the 15th.
    QCOMPARE(payload.mid(32).count('\0'), ZARIM_YEAR_CELLS * kCameras - 5);

    // Every signal reached the receiver on its own thread, by the queue.
    for (QThread *thread : std::as_const(m_receiver->threads))
        QCOMPARE(thread, QThread::currentThread());
    QVERIFY2(!emulatorRejected(), qPrintable(m_emulator.log()));
}

void TestZarimPbCtrl::eventLogEndToEnd()
{
    // Batches of two split the five matching events into replies of 2, 2 and 1. The fault makes
    // the emulator send one more reply after the stop, for the last part of the test.
    QVERIFY(startEmulator({QStringLiteral("--event-batch"), QStringLiteral("2"), QStringLiteral("--search-fault"),
                           QStringLiteral("event-after-stop")}));
    ZarimPbCtrl *ctrl = makeCtrl();
    ctrl->startCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    QVERIFY(ctrl->requestEventLog(3600, 8 * 3600, 77, false));
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->logs.size(), 3, kWaitMs);
    const QList<int> counts{m_receiver->logs[0].count, m_receiver->logs[1].count, m_receiver->logs[2].count};
    QCOMPARE(counts, (QList<int>{2, 2, 1}));
    // State 1 says that more replies follow, and 0 marks the last one of the search.
    QCOMPARE(m_receiver->logs[0].state, 1u);
    QCOMPARE(m_receiver->logs[1].state, 1u);
    QCOMPARE(m_receiver->logs[2].state, 0u);
    QList<uint32_t> codes;
    for (const Receiver::EventLog &log : std::as_const(m_receiver->logs)) {
        QCOMPARE(log.sid, 77);
        QCOMPARE(log.entries.size(), log.count * 16);
        for (int i = 0; i < log.count; ++i) {
            zarimEventLogEntry entry;
            QVERIFY(zarimEventLogEntry::read(log.entries, i, &entry));
            codes << entry.code;
        }
    }
    QCOMPARE(codes, (QList<uint32_t>{1, 2, 4, 8, 16}));
    zarimEventLogEntry first;
    QVERIFY(zarimEventLogEntry::read(m_receiver->logs[0].entries, 0, &first));
    QCOMPARE(int64_t(first.time), utc("2026-03-14T01:10:00Z"));
    QCOMPARE(first.channel, 0u);
    QVERIFY(first.dst);

    // After a stop no event-log search runs: the unit's late reply is dropped.
    // The day reply asked for afterwards is the barrier behind it.
    ctrl->stopEventLog();
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("event log stop id 77")), kWaitMs);
    QVERIFY(ctrl->requestDayInfo(2026, 3, 15, false));
    // The second day reply; the first answered the request that set the day. An event-log signal
    // from the late reply would have been queued before it.
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->days.size(), 2, kWaitMs);
    QCOMPARE(m_receiver->logs.size(), 3);
}

void TestZarimPbCtrl::textSearchEndToEnd()
{
    QVERIFY(startEmulator());
    ZarimPbCtrl *ctrl = makeCtrl();
    ctrl->startCtrl();
    const int64_t day = utcDay(2026, 3, 14);
    // Bit n of the mask selects channel n, so 0x3 searches channels 0 and 1. The door text lacks
    // the word and the late pump text lies two days on, which leaves two hits and the closing
    // reply.
    ctrl->requestTextSearch(9, 0x3, day, day + 86399, "pump", nullptr, int(ZARIM_TEXT_SEARCH_NONE), false, false);
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->texts.size(), 3, kWaitMs);
    const Receiver::Text hit = m_receiver->texts[0];
    QCOMPARE(hit.reply.searchId, 9u);
    QCOMPARE(hit.reply.state, ZARIM_TEXT_SEARCH_RESULT);
    QCOMPARE(hit.reply.channel, uint8_t(1));
    QCOMPARE(hit.reply.dst, uint8_t(1));
    QCOMPARE(int64_t(hit.reply.time), utc("2026-03-14T01:20:00Z"));
    QCOMPARE(hit.text, QByteArray("Pump 3 ON at gate"));
    QCOMPARE(hit.reply.length, uint32_t(hit.text.size()));
    // The match is given as offset and length in the text: Pump at 0, four bytes long, although
    // the keyword was in lower case.
    QCOMPARE(hit.reply.matchPos[0], 0u);
    QCOMPARE(hit.reply.matchLen[0], 4u);
    QCOMPARE(m_receiver->texts[1].text, QByteArray("pump 4 off"));
    QCOMPARE(m_receiver->texts[2].reply.state, ZARIM_TEXT_SEARCH_COMPLETE);
    QCOMPARE(m_receiver->texts[2].reply.length, 0u);

    // AND with a case-sensitive keyword 2 on channel 1 only.
    ctrl->requestTextSearch(10, 0x2, day, day + 86399, "pump", "off", int(ZARIM_TEXT_SEARCH_AND), true, false);
    // One hit and one closing reply on top of the first three. Pump 3 lacks the word off; in "pump
    // 4 off" the second keyword starts at offset 7.
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->texts.size(), 5, kWaitMs);
    QCOMPARE(m_receiver->texts[3].text, QByteArray("pump 4 off"));
    QCOMPARE(m_receiver->texts[3].reply.matchPos[1], 7u);
    QCOMPARE(m_receiver->texts[3].reply.matchLen[1], 3u);
    QCOMPARE(m_receiver->texts[4].reply.state, ZARIM_TEXT_SEARCH_COMPLETE);
    QVERIFY2(!emulatorRejected(), qPrintable(m_emulator.log()));
}

void TestZarimPbCtrl::hostileCalendars_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("year");
    QTest::newRow("day with status 1") << "calendar-status" << false;
    QTest::newRow("day with another time unit") << "calendar-unit" << false;
    QTest::newRow("day cells cut") << "day-short" << false;
    QTest::newRow("year with status 1") << "calendar-status" << true;
    QTest::newRow("year cells cut") << "year-short" << true;
    QTest::newRow("year with 0xFFFFFFFF channels") << "year-channels" << true;
}

void TestZarimPbCtrl::hostileCalendars()
{
    // The event-log reply that follows on the same connection is the barrier:
    // once it arrived, a calendar signal would have arrived before it.
    QFETCH(QString, fault);
    QFETCH(bool, year);
    QVERIFY(startEmulator({QStringLiteral("--search-fault"), fault}));
    ZarimPbCtrl *ctrl = makeCtrl();
    // Needed in the year rows too, because requestEventLog() refuses to work without a day. A day
    // reply may therefore arrive there, and days is checked only in the day rows.
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    if (year) {
        ctrl->setYearInfoStart(utcDay(2026, 1, 1));
        ctrl->requestYearInfo(utcDay(2026, 1, 1) + 31104000);
    }
    QVERIFY(ctrl->requestEventLog(0, 86399, 3, false));
    ctrl->startCtrl();
    // State 0 closes the search, so the whole event-log answer has been delivered before the lists
    // are checked.
    QTRY_VERIFY_WITH_TIMEOUT(!m_receiver->logs.isEmpty() && m_receiver->logs.last().state == 0, kWaitMs);
    QVERIFY(m_receiver->years.isEmpty());
    if (!year)
        QVERIFY(m_receiver->days.isEmpty());
    QVERIFY(ctrl->isRunning());
}

void TestZarimPbCtrl::hostileEventCount()
{
    QVERIFY(startEmulator({QStringLiteral("--search-fault"), QStringLiteral("event-count")}));
    ZarimPbCtrl *ctrl = makeCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    // The range holds five events, which come in three replies. The counts checked below must come
    // from the bytes received and not from the announced number.
    QVERIFY(ctrl->requestEventLog(3600, 8 * 3600, 8, false));
    ctrl->startCtrl();
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->logs.size(), 3, kWaitMs);
    // Each reply announces 0xFFFFFFFF entries: only the whole ones received pass.
    for (const Receiver::EventLog &log : std::as_const(m_receiver->logs))
        QCOMPARE(log.entries.size(), log.count * 16);
    QCOMPARE(m_receiver->logs[0].count, 2);
    QCOMPARE(m_receiver->logs[2].count, 1);
    QCOMPARE(m_receiver->logs[2].state, 0u);
}

void TestZarimPbCtrl::hostileTexts_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("textSize");
    QTest::addColumn<uint>("matchLen");
    // The hit is "Pump 3 ON at gate", 17 bytes. An excessive length is cut to the bytes received,
    // and a match outside the text is passed on with length 0.
    QTest::newRow("length over the reply") << "text-length" << 17 << 4u;
    QTest::newRow("match outside the text") << "text-match" << 17 << 0u;
    QTest::newRow("600000-byte text grows the buffer") << "text-long" << 600000 << 4u;
}

void TestZarimPbCtrl::hostileTexts()
{
    QFETCH(QString, fault);
    QFETCH(int, textSize);
    QFETCH(uint, matchLen);
    QVERIFY(startEmulator({QStringLiteral("--search-fault"), fault}));
    ZarimPbCtrl *ctrl = makeCtrl();
    const int64_t day = utcDay(2026, 3, 14);
    // Channel 1 from 00:00 to 02:00 holds only the text of 01:20, so one hit and the closing reply
    // are expected.
    ctrl->requestTextSearch(1, 0x2, day, day + 7200, "PUMP", nullptr, int(ZARIM_TEXT_SEARCH_NONE), false, false);
    ctrl->startCtrl();
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->texts.size(), 2, kWaitMs);
    const Receiver::Text hit = m_receiver->texts[0];
    QCOMPARE(hit.text.size(), textSize);
    QCOMPARE(hit.reply.length, uint32_t(textSize));
    QVERIFY(hit.text.startsWith("Pump 3 ON at gate"));
    QCOMPARE(hit.reply.matchLen[0], matchLen);
    // Added in 64 bits, since a 32-bit sum could wrap: 0xFFFFFFFF + 1 would become 0 and pass.
    QVERIFY(uint64_t(hit.reply.matchPos[0]) + hit.reply.matchLen[0] <= hit.reply.length);
    QCOMPARE(m_receiver->texts[1].reply.state, ZARIM_TEXT_SEARCH_COMPLETE);
}

void TestZarimPbCtrl::shortRepliesDropped()
{
    // Six-byte replies hold no head: none is passed on, the thread goes on.
    QVERIFY(startEmulator({QStringLiteral("--search-fault"), QStringLiteral("short")}));
    ZarimPbCtrl *ctrl = makeCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    QVERIFY(ctrl->requestEventLog(0, 86399, 3, false));
    const int64_t day = utcDay(2026, 3, 14);
    ctrl->requestTextSearch(1, 0xF, day, day + 86399, "", nullptr, int(ZARIM_TEXT_SEARCH_NONE), false, false);
    ctrl->startCtrl();
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("text search:")).size(), 1, kWaitMs);
    QTest::qWait(500); // the replies are on the wire; give the thread time to read them
    // Waits for the thread to end, so nothing can be emitted while the lists are checked.
    ctrl->stopCtrl(true);
    QVERIFY(m_receiver->days.isEmpty());
    QVERIFY(m_receiver->logs.isEmpty());
    QVERIFY(m_receiver->texts.isEmpty());
    // Still the first connection: a short reply is skipped and does not make the thread reconnect.
    QCOMPARE(ctrl->connectionAttempts(), 1);
}

void TestZarimPbCtrl::cancelOrder()
{
    QVERIFY(startEmulator({QStringLiteral("--text-interval-ms"), QStringLiteral("200")}));
    ZarimPbCtrl *ctrl = makeCtrl();
    const int64_t day = utcDay(2026, 3, 14);
    // Cancelled before it went out: the block goes twice, both as a cancel.
    ctrl->requestTextSearch(1, 0xF, day, day + 86399, "pump", nullptr, 0, false, false);
    ctrl->cancelTextSearch();
    ctrl->startCtrl();
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("text search:")).size(), 2, kWaitMs);
    for (const QByteArray &block : sent(QStringLiteral("text search:")))
        QCOMPARE(wire::readU32BE(block.constData() + 4), ZARIM_SEARCH_STOP);

    // A new search asked after a cancel: the cancel (old id) goes out first.
    ctrl->requestTextSearch(2, 0xF, day, day + 86399, "pump", nullptr, 0, false, false);
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("text search:")).size(), 3, kWaitMs);
    ctrl->cancelTextSearch();
    ctrl->requestTextSearch(3, 0xF, day, day + 86399, "pump", nullptr, 0, false, false);
    // Two cancels, search 2, its cancel and search 3 make five blocks, so the last two are at
    // index 3 and 4.
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("text search:")).size(), 5, kWaitMs);
    const QList<QByteArray> blocks = sent(QStringLiteral("text search:"));
    QCOMPARE(wire::readU32BE(blocks[3].constData()), 2u);
    QCOMPARE(wire::readU32BE(blocks[3].constData() + 4), ZARIM_SEARCH_STOP);
    QCOMPARE(wire::readU32BE(blocks[4].constData()), 3u);
    QCOMPARE(wire::readU32BE(blocks[4].constData() + 4), 0u);
    // Results of search 2 may still arrive before those of search 3. A closing reply for the
    // cancelled search would end this wait early and fail the id check below.
    QTRY_VERIFY_WITH_TIMEOUT(!m_receiver->texts.isEmpty()
                                 && m_receiver->texts.last().reply.state == ZARIM_TEXT_SEARCH_COMPLETE,
                             kWaitMs);
    QCOMPARE(m_receiver->texts.last().reply.searchId, 3u);
}

void TestZarimPbCtrl::reconnectSendsPending()
{
    // The first attached connection drops after its first search reply.
    QVERIFY(startEmulator({QStringLiteral("--search-fault"), QStringLiteral("drop@1")}));
    ZarimPbCtrl *ctrl = makeCtrl();
    ctrl->startCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->days.size(), 1, kWaitMs);
    // Asked once the thread tries again: a request sent into the dying
    // connection would be lost with it.
    QTRY_VERIFY_WITH_TIMEOUT(ctrl->connectionAttempts() >= 2, kWaitMs);
    ctrl->setYearInfoStart(utcDay(2026, 1, 1));
    ctrl->requestYearInfo(utcDay(2026, 1, 1) + 31104000);
    // The year reply can only have come over a later connection, as the first one dropped after
    // the day reply.
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->years.size(), 1, kWaitMs);
    QVERIFY(m_emulator.log().contains(QStringLiteral("attach2")));
}

void TestZarimPbCtrl::stopWhileRequestWaits()
{
    QVERIFY(startEmulator({QStringLiteral("--search-fault"), QStringLiteral("silence")}));
    ZarimPbCtrl *ctrl = makeCtrl();
    ctrl->startCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    // The logged request shows that the emulator has it and will not answer, so the stop falls
    // while the reply is outstanding.
    QTRY_COMPARE_WITH_TIMEOUT(sent(QStringLiteral("record info:")).size(), 1, kWaitMs);
    ctrl->stopCtrl(true);
    QVERIFY(ctrl->isFinished());
    QVERIFY(!ctrl->isCtrlRunning());
    QVERIFY(m_receiver->days.isEmpty());
}

void TestZarimPbCtrl::stopWhileChannelInfoWaits()
{
    // A peer that accepts and never answers: the thread blocks reading the
    // channel information; the stop wakes it.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    m_site = siteInfo{};
    siteSetText(m_site.ip, "127.0.0.1");
    m_site.port = server.serverPort();
    // This peer never checks the session, so any 40 characters will do.
    siteSetSessionId(m_site, QByteArray(40, 'a'));
    ZarimPbCtrl *ctrl = makeCtrl();
    ctrl->startCtrl();
    QVERIFY(server.waitForNewConnection(kWaitMs));
    QTcpSocket *peer = server.nextPendingConnection();
    // Once the whole attach block has arrived, the thread's next step is the read that gets no
    // answer. The short wait after this gives it time to block there.
    QTRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() >= qint64(ZARIM_ATTACH_SIZE), kWaitMs);
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    ctrl->stopCtrl(true);
    QVERIFY(ctrl->isFinished());
    QVERIFY2(clock.elapsed() < 10000, "the stop waited for the unit's read time-out");
    // The interrupted read must end the thread; a second attempt would mean that it was taken for
    // a lost connection.
    QCOMPARE(ctrl->connectionAttempts(), 1);
}

void TestZarimPbCtrl::stopWithoutWaitDeletesItself()
{
    QVERIFY(startEmulator());
    // QPointer turns null when the object is destroyed, which is how the test sees the control
    // delete itself. A plain pointer would dangle.
    QPointer<ZarimPbCtrl> ctrl = makeCtrl();
    ctrl->startCtrl();
    QVERIFY(ctrl->requestDayInfo(2026, 3, 14, false));
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->days.size(), 1, kWaitMs);
    // Asked for just before the stop: whatever comes back no longer reaches the tile.
    QVERIFY(ctrl->requestDayInfo(2026, 3, 15, false));
    ctrl->stopCtrl(false);
    // The control now frees itself at a time of its own, so the member must not keep its address.
    m_ctrl = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(ctrl.isNull(), kWaitMs);
    // Gives a signal still in the receiver's queue time to be delivered, so that the unchanged
    // count means something.
    QTest::qWait(100);
    QCOMPARE(m_receiver->days.size(), 1);
}

// No window is needed, only an event loop on the test's thread to deliver the queued signals. The
// moc include after it is required because the Q_OBJECT classes are defined in a source file.
TESSIV_TEST_GUILESS_MAIN(TestZarimPbCtrl)
#include "tst_zarimpbctrl.moc"
