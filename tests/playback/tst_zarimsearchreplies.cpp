// The three search replies read from hand-made payloads: every count, text
// length, match span and calendar cell is checked against the bytes received.

#include "common/playback/zarimcalendarreply.h"
#include "common/playback/zarimeventlogreply.h"
#include "common/playback/zarimtextsearchreply.h"
#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

#include <QTest>

namespace {

// Builds search reply payloads byte by byte and checks what the three reply parsers make of them,
// including cut, oversized and contradictory input. The helpers write big-endian heads, and each
// _data slot appends cells, entries or text and states the expected outcome. Qt Test runs the slot
// of the same name once per row, where a fresh reply object parses the payload, so no result
// carries over from one row to the next. The index test has no rows and calls a static function
// directly.
QByteArray u32(uint32_t v)
{
    QByteArray b(4, '\0');
    wire::writeU32BE(b.data(), v);
    return b;
}

// The head is 32 bytes: unit at 0, status at 4, the dst flag in the single byte 9, start at 24 and
// channels at 28. Bytes not written here stay zero.
QByteArray calendarHead(uint32_t unit, uint32_t status, uint8_t dst, uint32_t start, uint32_t channels)
{
    QByteArray head(32, '\0');
    wire::writeU32BE(head.data(), unit);
    wire::writeU32BE(head.data() + 4, status);
    head[9] = char(dst);
    wire::writeU32BE(head.data() + 24, start);
    wire::writeU32BE(head.data() + 28, channels);
    return head;
}

// The head is 36 bytes. Both positions come before both lengths on the wire, although the
// arguments pair each position with its length. The explicit size 4 keeps the two zero bytes, at
// which a plain C string would end.
QByteArray textHead(uint32_t length, uint32_t pos1, uint32_t len1, uint32_t pos2 = 0, uint32_t len2 = 0)
{
    return u32(7) + u32(ZARIM_TEXT_SEARCH_RESULT) + QByteArray("\x02\x01\0\0", 4) + u32(1000) + u32(length)
           + u32(pos1) + u32(pos2) + u32(len1) + u32(len2);
}

} // namespace

using Kind = ZarimCalendarReply::Kind;
// Lets QVariant hold the enum, which the kind column and its QFETCH depend on.
Q_DECLARE_METATYPE(ZarimCalendarReply::Kind)

class TestZarimSearchReplies : public QObject
{
    Q_OBJECT

private slots:
    void calendar_data();
    void calendar();
    void yearCellIndex();
    void eventLog_data();
    void eventLog();
    void textSearch_data();
    void textSearch();
};

void TestZarimSearchReplies::calendar_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<uint>("dayChannels");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("copied"); // bytes of cells (day) or payload (year)

    // One byte per minute and channel: 1440 * 4 = 5760 bytes.
    const QByteArray day4(1440 * 4, '\x01');
    // A year has 12 * 31 * 24 = 8928 hourly cells per channel, because every month takes 31 days.
    const QByteArray year2(8928 * 2, '\x04');
    QTest::newRow("day, 4 channels") << calendarHead(3, 0, 1, 0, 0) + day4 << 4u << Kind::Day << 4 << 5760;
    QTest::newRow("day, longer than needed: whole minutes only")
        << calendarHead(3, 0, 0, 0, 0) + day4 + "xyz" << 4u << Kind::Day << 4 << 5760;
    QTest::newRow("day one byte short") << calendarHead(3, 0, 0, 0, 0) + day4.left(5759) << 4u << Kind::Invalid
                                        << 0 << 0;
    QTest::newRow("day, unit without channels") << calendarHead(3, 0, 0, 0, 0) + day4 << 0u << Kind::Invalid << 0
                                                << 0;
    QTest::newRow("day, hostile unit channel count")
        << calendarHead(3, 0, 0, 0, 0) + day4 << 0xFFFFFFFFu << Kind::Invalid << 0 << 0;
    // The payload is otherwise complete, so the status alone makes it Ignored rather than Invalid.
    QTest::newRow("status 1 ignored") << calendarHead(3, 1, 0, 0, 0) + day4 << 4u << Kind::Ignored << 0 << 0;
    QTest::newRow("other time unit ignored") << calendarHead(7, 0, 0, 0, 0) + day4 << 4u << Kind::Ignored << 0
                                             << 0;
    QTest::newRow("head cut") << calendarHead(3, 0, 0, 0, 0).left(31) << 4u << Kind::Invalid << 0 << 0;
    QTest::newRow("year, 2 channels") << calendarHead(2, 0, 0, 1767225600, 2) + year2 << 4u << Kind::Year << 2
                                      << 32 + 8928 * 2;
    // Zero channels is valid for a year, leaving just the 32-byte head, whereas a day with zero
    // channels is Invalid.
    QTest::newRow("year, no channels") << calendarHead(2, 0, 0, 1767225600, 0) << 4u << Kind::Year << 0 << 32;
    QTest::newRow("year one byte short")
        << calendarHead(2, 0, 0, 1767225600, 2) + year2.left(8928 * 2 - 1) << 4u << Kind::Invalid << 0 << 0;
    // 8928 * 0xFFFFFFFF wraps to 4294958368 in 32 bits, which is -8928 as a signed int and would
    // pass a signed size check.
    QTest::newRow("year, count that overflows 32 bits")
        << calendarHead(2, 0, 0, 1767225600, 0xFFFFFFFF) + year2 << 4u << Kind::Invalid << 0 << 0;
    // All 8928 * 129 cell bytes are present, so the row fails on the channel count and not on a
    // short payload.
    QTest::newRow("year, 129 channels") << calendarHead(2, 0, 0, 1767225600, 129) + QByteArray(8928 * 129, '\0')
                                        << 4u << Kind::Invalid << 0 << 0;
}

void TestZarimSearchReplies::calendar()
{
    QFETCH(QByteArray, payload);
    QFETCH(uint, dayChannels);
    QFETCH(Kind, kind);
    QFETCH(int, channels);
    QFETCH(int, copied);
    ZarimCalendarReply reply;
    QCOMPARE(reply.parse(payload.constData(), size_t(payload.size()), dayChannels), kind);
    QCOMPARE(reply.channelCount(), channels);
    // A day keeps its cells without the head, hence the offset of 32; a year keeps the payload
    // with its head.
    if (kind == Kind::Day) {
        QCOMPARE(reply.cells().size(), copied);
        QCOMPARE(reply.cells(), payload.mid(32, copied));
        QCOMPARE(reply.dst(), payload[9] != 0);
    } else if (kind == Kind::Year) {
        QCOMPARE(reply.payload().size(), copied);
        QCOMPARE(reply.payload(), payload.left(copied));
        QCOMPARE(reply.yearStart(), 1767225600u);
    } else {
        QVERIFY(reply.cells().isEmpty());
        QVERIFY(reply.payload().isEmpty());
    }
}

void TestZarimSearchReplies::yearCellIndex()
{
    // With 31-day months, 1 February is 31 * 24 = 744, and 31 December 23:00 is (11 * 31 + 30) *
    // 24 + 23 = 8927.
    QCOMPARE(ZarimCalendarReply::yearCellIndex(1, 1, 0), 0);
    QCOMPARE(ZarimCalendarReply::yearCellIndex(2, 1, 0), 744);
    QCOMPARE(ZarimCalendarReply::yearCellIndex(12, 31, 23), ZARIM_YEAR_CELLS - 1);
}

void TestZarimSearchReplies::eventLog_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("count");

    // The 16-byte head holds state, count, search id and a zero word; each 16-byte entry holds
    // time, channel, code and a dst byte with three zero bytes.
    QByteArray two = u32(1) + u32(2) + u32(9) + u32(0);
    two += u32(100) + u32(3) + u32(0x40) + QByteArray("\x01\0\0\0", 4);
    two += u32(200) + u32(0) + u32(0x01) + QByteArray(4, '\0');
    QTest::newRow("two entries") << two << true << 2;
    QByteArray hostile = two;
    // Overwrites only the count field at offset 4; both entries stay intact.
    hostile.replace(4, 4, u32(0xFFFFFFFF));
    QTest::newRow("count 0xFFFFFFFF: the two received") << hostile << true << 2;
    // The head still announces two entries, but 40 bytes hold one and a half.
    QTest::newRow("half an entry dropped") << two.left(16 + 16 + 8) << true << 1;
    QTest::newRow("head only, count 5") << (u32(0) + u32(5) + u32(9) + u32(0)) << true << 0;
    QTest::newRow("head cut") << two.left(15) << false << 0;
}

void TestZarimSearchReplies::eventLog()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, parsed);
    QFETCH(int, count);
    ZarimEventLogReply reply;
    QCOMPARE(reply.parse(payload.constData(), size_t(payload.size())), parsed);
    QCOMPARE(reply.count(), count);
    QCOMPARE(reply.entries().size(), count * 16);
    if (count == 2) {
        QCOMPARE(reply.state(), 1u);
        QCOMPARE(reply.searchId(), 9u);
        zarimEventLogEntry entry;
        QVERIFY(zarimEventLogEntry::read(reply.entries(), 0, &entry));
        QCOMPARE(entry.time, 100u);
        QCOMPARE(entry.channel, 3u);
        QCOMPARE(entry.code, 0x40u);
        QVERIFY(entry.dst);
        QVERIFY(zarimEventLogEntry::read(reply.entries(), 1, &entry));
        // The entry object is reused, so read must overwrite the dst flag left true by entry 0.
        QVERIFY(!entry.dst);
        // Indexes just past the end and below zero must be refused.
        QVERIFY(!zarimEventLogEntry::read(reply.entries(), 2, &entry));
        QVERIFY(!zarimEventLogEntry::read(reply.entries(), -1, &entry));
    }
}

void TestZarimSearchReplies::textSearch_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("pos1");
    QTest::addColumn<uint>("len1");
    QTest::addColumn<uint>("pos2");
    QTest::addColumn<uint>("len2");

    QTest::newRow("hit") << textHead(9, 0, 4, 5, 1) + "PUMP 3 ON" << true << QByteArray("PUMP 3 ON") << 0u << 4u
                         << 5u << 1u;
    QTest::newRow("length over the payload: cut")
        << textHead(0xFFFFFFF0, 0, 4) + "PUMP" << true << QByteArray("PUMP") << 0u << 4u << 0u << 0u;
    // 2 + 3 = 5 runs past the 4 characters, so position and length both become zero while the text
    // is kept.
    QTest::newRow("match past the text cleared")
        << textHead(4, 2, 3) + "PUMP" << true << QByteArray("PUMP") << 0u << 0u << 0u << 0u;
    // 0xFFFFFFF0 + 0x12 wraps to 2, which would look like an end inside the 4-character text if
    // added in 32 bits.
    QTest::newRow("match that wraps 32 bits cleared")
        << textHead(4, 0xFFFFFFF0, 0x12) + "PUMP" << true << QByteArray("PUMP") << 0u << 0u << 0u << 0u;
    QTest::newRow("completion, no text") << textHead(0, 0, 0) << true << QByteArray() << 0u << 0u << 0u << 0u;
    // One byte less than the 36-byte head.
    QTest::newRow("head cut") << textHead(0, 0, 0).left(35) << false << QByteArray() << 0u << 0u << 0u << 0u;
}

void TestZarimSearchReplies::textSearch()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, parsed);
    QFETCH(QByteArray, text);
    ZarimTextSearchReply reply;
    QCOMPARE(reply.parse(payload.constData(), size_t(payload.size())), parsed);
    if (!parsed)
        return;
    const zarimResponseTextSearch &r = reply.record();
    QCOMPARE(r.searchId, 7u);
    QCOMPARE(r.state, ZARIM_TEXT_SEARCH_RESULT);
    QCOMPARE(r.channel, uint8_t(2));
    QCOMPARE(r.dst, uint8_t(1));
    QCOMPARE(r.time, 1000u);
    QCOMPARE(reply.text(), text);
    // The record carries the length of the text actually received, not the announced one:
    // 0xFFFFFFF0 becomes 4 for PUMP.
    QCOMPARE(r.length, uint32_t(text.size()));
    // QTEST looks up the expected value by column name, so these four columns need no QFETCH.
    QTEST(r.matchPos[0], "pos1");
    QTEST(r.matchLen[0], "len1");
    QTEST(r.matchPos[1], "pos2");
    QTEST(r.matchLen[1], "len2");
}

QTEST_GUILESS_MAIN(TestZarimSearchReplies)
#include "tst_zarimsearchreplies.moc"
