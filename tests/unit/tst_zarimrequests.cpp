// Golden bytes of every message the client builds for a unit: framing, live
// control, playback and search, download.

#include "common/unit/zarimprotocol.h"
#include "common/unit/zarimrequest.h"
#include "tests/unit/packetcheck.h"

#include <QTest>

#include <cstring>

namespace {

// Fills only the bytes that the stream open rows look for later; the others stay zero. Both hex
// texts need eight digits, because four bytes are copied from each, in the order written.
zarimStreamInfo streamEntry(uint8_t id, uint8_t kind, uint8_t rankByte, const char *rankWordHex, const char *word8Hex)
{
    zarimStreamInfo s{};
    s.bytes[0] = 1;
    s.bytes[1] = kind;
    s.bytes[3] = rankByte;
    std::memcpy(s.bytes + 4, QByteArray::fromHex(rankWordHex).constData(), 4);
    std::memcpy(s.bytes + 8, QByteArray::fromHex(word8Hex).constData(), 4);
    s.bytes[12] = id;
    return s;
}

// Exactly 40 characters, so it fills the session id field with no padding.
QByteArray sessionId40()
{
    return QByteArray("0123456789abcdef0123456789abcdef01234567");
}

} // namespace

// Most tests here are tables: Qt Test calls the slot ending in _data first and then runs its
// partner once for each row. Expected bytes are written out by offset and hex, apart from the
// builders, so a shifted field shows up as a mismatch.
class TestZarimRequests : public QObject
{
    Q_OBJECT

private:
    // Names and types must match the QFETCH calls in checkRow, and each row must stream its values
    // in this order: packet, command, payload.
    void addColumns()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<uint>("command");
        QTest::addColumn<QByteArray>("payload");
    }
    // Splits the packet at the 32-byte header. The expected header is made from the size of the
    // expected payload, so a builder that writes a wrong length fails on the header even if the
    // fields are right.
    void checkRow()
    {
        QFETCH(QByteArray, packet);
        QFETCH(uint, command);
        QFETCH(QByteArray, payload);
        // Builders report a refusal by returning an empty array, which would otherwise show up as
        // a confusing header mismatch.
        QVERIFY2(!packet.isEmpty(), "builder refused the request");
        COMPARE_BYTES(packet.left(32), goldenHeader(command, payload.size()));
        COMPARE_BYTES(packet.mid(32), payload);
    }

private slots:
    void framing();
    void loginRequest();
    void loginRequestRefusesLongTexts_data();
    void loginRequestRefusesLongTexts();
    void loginReply_data();
    void loginReply();
    void liveControl_data();
    void liveControl() { checkRow(); }
    void playbackAndSearch_data();
    void playbackAndSearch() { checkRow(); }
    void download_data();
    void download() { checkRow(); }
    void refusedRequests();
    void copyFileName_data();
    void copyFileName();
    void textSearchBlock();
};

void TestZarimRequests::framing()
{
    // A header alone (keep-alive) is exactly 32 bytes.
    COMPARE_BYTES(zarim::packet(ZARIM_CMD_KEEP_ALIVE, {}), goldenHeader(ZARIM_CMD_KEEP_ALIVE, 0));

    const QByteArray hello = zarim::hello(sessionId40());
    // 5 bytes of magic, 3 zero bytes and the 40-byte id.
    QCOMPARE(hello.size(), 48);
    COMPARE_BYTES(hello, QByteArray("ZARIM") + QByteArray(3, '\0') + sessionId40());

    const QByteArray shortHello = zarim::hello(QByteArray("abc"));
    // A short id is padded with zeros to 40 bytes: 3 + 37.
    COMPARE_BYTES(shortHello, QByteArray("ZARIM") + QByteArray(3, '\0') + "abc" + QByteArray(37, '\0'));

    // The attach message: hello, channel-info request and 32 zero payload bytes, 112 in all.
    const QByteArray attach = zarim::attachMessage(sessionId40());
    QCOMPARE(attach.size(), 112);
    COMPARE_BYTES(attach, hello + goldenHeader(ZARIM_CMD_CHANNEL_INFO, 32) + QByteArray(32, '\0'));
}

void TestZarimRequests::loginRequest()
{
    const QByteArray user31(31, 'u');
    const QByteArray login = zarim::loginRequest(user31, "secret");
    // 48 bytes of hello, a 32-byte header and a 100-byte payload.
    QCOMPARE(login.size(), 180);
    // The hello in front of a login has no session id yet, so its 40 id bytes are zero along with
    // the 3 after the magic.
    QByteArray expected = QByteArray("ZARIM") + QByteArray(43, '\0') + goldenHeader(ZARIM_CMD_LOGIN, 100);
    expected += goldenPayload(100, {});
    // The payload starts at 48 + 32 = 80, which puts the user name at payload offset 4 and the
    // password at 36. Each field is 32 bytes wide, so a 31-byte name is the longest that still
    // leaves a NUL.
    expected.replace(84, 31, user31);
    expected.replace(116, 6, "secret");
    COMPARE_BYTES(login, expected);
}

void TestZarimRequests::loginRequestRefusesLongTexts_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    // 32 bytes would fill the field and leave no room for the NUL.
    QTest::newRow("user of 32 bytes") << QByteArray(32, 'u') << QByteArray("pw");
    QTest::newRow("password of 32 bytes") << QByteArray("admin") << QByteArray(32, 'p');
    // The explicit length 3 keeps the bytes behind the NUL; without it the array would end after
    // "p" and the row would test nothing.
    QTest::newRow("NUL inside the password") << QByteArray("admin") << QByteArray("p\0w", 3);
}

void TestZarimRequests::loginRequestRefusesLongTexts()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QVERIFY(zarim::loginRequest(user, password).isEmpty());
}

void TestZarimRequests::loginReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QByteArray>("sessionId");
    QTest::addColumn<uint>("status");

    // Places the id right behind the 32-byte header, at 32 to 71, and the status at 76.
    // leftJustified pads a short id but does not cut a longer one, so callers must pass at most 40
    // bytes.
    const auto reply = [](const QByteArray &id, uint32_t status) {
        QByteArray r(112, '\x5a'); // header and unread fields: any content is accepted
        r.replace(32, 40, id.leftJustified(40, '\0'));
        r.replace(76, 4, goldenU32(status));
        return r;
    };
    QTest::newRow("full 40-byte id") << reply(sessionId40(), 0) << true << sessionId40() << 0u;
    // Bytes behind the first NUL must not reach the caller: the parser returns "abc" and 37 zeros,
    // not "garbage".
    QTest::newRow("short id, rest zeroed")
        << reply(QByteArray("abc\0garbage", 11), 0) << true << QByteArray("abc").leftJustified(40, '\0') << 0u;
    // A refusal is still a well-formed reply, so parsing succeeds and only the status tells that
    // the login failed.
    QTest::newRow("user count refusal") << reply("x", 3) << true << QByteArray("x").leftJustified(40, '\0') << 3u;
    QTest::newRow("plain refusal") << reply("x", 7) << true << QByteArray("x").leftJustified(40, '\0') << 7u;
    // One byte short of the full 112 bytes is enough to fail the parse.
    QTest::newRow("truncated reply") << reply("x", 0).left(111) << false << QByteArray() << 0u;
}

void TestZarimRequests::loginReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, parsed);
    QFETCH(QByteArray, sessionId);
    QFETCH(uint, status);
    zarim::LoginReply out;
    QCOMPARE(zarim::parseLoginReply(reinterpret_cast<const uint8_t *>(reply.constData()), size_t(reply.size()), &out),
             parsed);
    // The output fields are compared only after a successful parse; rows that fail hold
    // placeholder values for them.
    if (!parsed)
        return;
    QCOMPARE(out.sessionId, sessionId);
    QCOMPARE(out.status, status);
    QCOMPARE(out.ok(), status == ZARIM_LOGIN_OK);
}

void TestZarimRequests::liveControl_data()
{
    addColumns();
    const zarimStreamInfo stream = streamEntry(7, ZARIM_STREAM_KIND_VIDEO, 3, "0000001e", "01020304");

    ZarimRequest::StreamOpenArgs live;
    live.channelId = 5;
    // The 6180 bytes are a 36-byte head and 128 entries of 48 bytes, 36 + 128 * 48. A single open
    // fills the first entry only. From the stream info come the bytes at entry offsets 7, 12, 16
    // and 32; the channel goes to 4 and the video flag to 5.
    QTest::newRow("stream open, version-2 unit")
        << ZarimRequest::streamOpen(live, stream) << uint(ZARIM_CMD_STREAM_OPEN)
        << goldenPayload(6180, {{0, "00000001"},
                                {36 + 4, "05"},
                                {36 + 5, "01"},
                                {36 + 7, "03"},
                                {36 + 8, "00000001"},
                                {36 + 12, "0000001e"},
                                {36 + 16, "01020304"},
                                {36 + 32, "07"}});
    ZarimRequest::StreamOpenArgs old = live;
    old.packetVersion = 1;
    // Differs from the row above by one word, at entry offset 20, which is sent when packetVersion
    // is 1.
    QTest::newRow("stream open, version-1 unit")
        << ZarimRequest::streamOpen(old, stream) << uint(ZARIM_CMD_STREAM_OPEN)
        << goldenPayload(6180, {{0, "00000001"},
                                {36 + 4, "05"},
                                {36 + 5, "01"},
                                {36 + 7, "03"},
                                {36 + 8, "00000001"},
                                {36 + 12, "0000001e"},
                                {36 + 16, "01020304"},
                                {36 + 20, "00003fbf"},
                                {36 + 32, "07"}});
    // Video off and audio on move the flag from entry offset 5 to 6. The two caller words are
    // distinct so that a swap would show: openWord belongs in the head at 4, entryWord at the
    // start of the entry.
    ZarimRequest::StreamOpenArgs listen;
    listen.channelId = 0;
    listen.video = false;
    listen.audio = true;
    listen.packetVersion = 0;
    listen.entryWord = 0x11223344;
    listen.openWord = 0x55667788;
    QTest::newRow("stream open, audio listen with caller words")
        << ZarimRequest::streamOpen(listen, stream) << uint(ZARIM_CMD_STREAM_OPEN)
        << goldenPayload(6180, {{0, "00000001"},
                                {4, "55667788"},
                                {36, "11223344"},
                                {36 + 6, "01"},
                                {36 + 7, "03"},
                                {36 + 8, "00000001"},
                                {36 + 12, "0000001e"},
                                {36 + 16, "01020304"},
                                {36 + 32, "07"}});

    uint8_t ids[16];
    QByteArray multi = goldenPayload(6180, {{0, "00000010"}, {20, "00090000"}});
    for (int i = 0; i < 16; ++i) {
        ids[i] = uint8_t(i);
        // Entry i starts at 36 + 48 * i: channel 0 at 36, channel 15 at 756. The head holds the
        // count, 0x10, and the entries behind the sixteenth stay untouched.
        const int e = 36 + 48 * i;
        multi.replace(e, 4, goldenU32(1));
        multi[e + 4] = char(i);
        multi[e + 5] = 1;
        multi[e + 32] = 1;
    }
    QTest::newRow("multi-channel open, 16 channels")
        << ZarimRequest::multiStreamOpen(ids, 16, 1, 0) << uint(ZARIM_CMD_STREAM_OPEN) << multi;

    // The channel goes to 24, the third argument to 32 (64 is 0x40) and the stream to 52. The last
    // argument is the word at 28, which the next row switches on.
    QTest::newRow("stream change")
        << ZarimRequest::streamChange(3, ZARIM_STREAM_SECONDARY, 64, false) << uint(ZARIM_CMD_STREAM_CHANGE)
        << goldenPayload(64, {{0, "00000001"}, {20, "01000000"}, {24, "00000003"}, {32, "00000040"}, {52, "00000001"}});
    QTest::newRow("stream change with flag")
        << ZarimRequest::streamChange(0, ZARIM_STREAM_JPEG, 64, true) << uint(ZARIM_CMD_STREAM_CHANGE)
        << goldenPayload(64, {{0, "00000001"}, {20, "01000000"}, {28, "00000001"}, {32, "00000040"}, {52, "00000002"}});

    ZarimRequest::PtzFields preset;
    preset.panOrNumber = 5;
    // The shift is a bit in the command word, so the preset and its shifted form share one code
    // apart from the top digit. The preset number travels in byte 8, the same byte that holds the
    // pan direction of a move.
    QTest::newRow("PTZ shifted preset 5")
        << ZarimRequest::ptzControl(ZarimRequest::ptzBlock(2, ZARIM_PTZ_PRESET | ZARIM_PTZ_SHIFT, preset))
        << uint(ZARIM_CMD_PTZ_CONTROL) << goldenPayload(88, {{0, "00000002"}, {4, "10000068"}, {8, "05"}});
    ZarimRequest::PtzFields up;
    up.tilt = ZARIM_PTZ_DIR_PLUS;
    up.tiltSpeed = 7;
    // Only the tilt pair is set: direction at 9 and speed at 14. The pan bytes at 8 and 13 must
    // stay zero, or the camera would also turn sideways.
    QTest::newRow("PTZ move up")
        << ZarimRequest::ptzControl(ZarimRequest::ptzBlock(1, ZARIM_PTZ_MOVE, up)) << uint(ZARIM_CMD_PTZ_CONTROL)
        << goldenPayload(88, {{0, "00000001"}, {4, "00000002"}, {9, "01"}, {14, "07"}});
    ZarimRequest::PtzFields leftDown;
    leftDown.panOrNumber = ZARIM_PTZ_DIR_MINUS;
    leftDown.tilt = ZARIM_PTZ_DIR_MINUS;
    leftDown.panSpeed = 3;
    leftDown.tiltSpeed = 4;
    // Both axes at once. The minus direction is 0x80, so bytes 8 and 9 read 8080, and the speeds
    // follow at 13 and 14. Channel 0 leaves the first word zero.
    QTest::newRow("PTZ move left-down")
        << ZarimRequest::ptzControl(ZarimRequest::ptzBlock(0, ZARIM_PTZ_MOVE, leftDown))
        << uint(ZARIM_CMD_PTZ_CONTROL)
        << goldenPayload(88, {{4, "00000002"}, {8, "8080"}, {13, "0304"}});

    uint8_t relay[4];
    ZarimRequest::relayBlock(relay, 2, true);
    // The whole payload is four bytes: the relay number, then its state.
    QTest::newRow("relay 2 on") << ZarimRequest::relayControl(relay) << uint(ZARIM_CMD_RELAY_CONTROL)
                                << goldenPayload(4, {{0, "0201"}});
    // Channel -1 stands for the whole unit and goes out as ffffffff; the on flag at 0 stays zero.
    QTest::newRow("talk off, whole unit")
        << ZarimRequest::micControl(-1, false) << uint(ZARIM_CMD_MIC_CONTROL)
        << goldenPayload(28, {{4, "ffffffff"}});
    QTest::newRow("talk on, channel 1") << ZarimRequest::micControl(1, true) << uint(ZARIM_CMD_MIC_CONTROL)
                                        << goldenPayload(28, {{0, "00000001"}, {4, "00000001"}});
    // The audio follows a 64-byte frame head, so 4 bytes of audio give a payload of 68, and the
    // length is repeated at 24. The client sends this under the code that is otherwise named as a
    // stream response.
    QTest::newRow("talk audio frame")
        << ZarimRequest::audioFrame(1, "abcd", 4) << uint(ZARIM_RES_STREAM_FRAME)
        << goldenPayload(68, {{4, "00000001"}, {8, "00000001"}, {12, "00010000"}, {24, "00000004"}, {64, "61626364"}});
    // The payload has one word per channel, so channel 5 lands at 5 * 4 = 20 and channel 127 at
    // 508. Channel 128 would fall outside the table and is refused in refusedRequests.
    QTest::newRow("event mask channel 5") << ZarimRequest::eventMask(5) << uint(ZARIM_CMD_EVENT_MASK)
                                          << goldenPayload(520, {{20, "00003fbf"}});
    QTest::newRow("event mask channel 127") << ZarimRequest::eventMask(127) << uint(ZARIM_CMD_EVENT_MASK)
                                            << goldenPayload(520, {{508, "00003fbf"}});
}

void TestZarimRequests::playbackAndSearch_data()
{
    addColumns();
    // The low digits are zero so that added seconds can be read straight from the hex: t + 60 is
    // 5f00003c.
    const uint32_t t = 0x5f000000;

    QTest::newRow("play forward x1") << ZarimRequest::playbackControl(ZARIM_PB_PLAY, 1, 0, 0)
                                     << uint(ZARIM_CMD_PLAYBACK_CONTROL)
                                     << goldenPayload(284, {{0, "0000000c"}, {12, "00000001"}});
    // Reverse is a separate word at 8 and the speed at 12 stays positive.
    QTest::newRow("fast reverse x8") << ZarimRequest::playbackControl(ZARIM_PB_PLAY, 8, 1, 0)
                                     << uint(ZARIM_CMD_PLAYBACK_CONTROL)
                                     << goldenPayload(284, {{0, "0000000c"}, {8, "00000001"}, {12, "00000008"}});
    QTest::newRow("step back") << ZarimRequest::playbackControl(ZARIM_PB_STEP, 0, 1, 0)
                               << uint(ZARIM_CMD_PLAYBACK_CONTROL)
                               << goldenPayload(284, {{0, "00000204"}, {8, "00000001"}});
    QTest::newRow("pause") << ZarimRequest::playbackControl(ZARIM_PB_PAUSE, 0, 0, 0)
                           << uint(ZARIM_CMD_PLAYBACK_CONTROL) << goldenPayload(284, {{0, "00000010"}});
    QTest::newRow("playback audio on ch 3")
        << ZarimRequest::playbackChannel(ZARIM_PB_AUDIO_ON, 3) << uint(ZARIM_CMD_PLAYBACK_CONTROL)
        << goldenPayload(284, {{0, "00000001"}, {24, "00000003"}});
    // Switching audio off names no channel, so the channel word carries the special value
    // 80000000.
    QTest::newRow("playback audio off")
        << ZarimRequest::playbackChannel(ZARIM_PB_AUDIO_OFF, ZARIM_PB_AUDIO_NONE) << uint(ZARIM_CMD_PLAYBACK_CONTROL)
        << goldenPayload(284, {{0, "00000005"}, {24, "80000000"}});
    // A jump back is not sent as a negative number: the command word gains the bit 0x400, turning
    // 0x80 into 0x480, and the distance is sent as the positive 3600, 0xe10, at 16. DST adds
    // 0x10000 to the word at 4.
    QTest::newRow("jump back 3600 s, DST")
        << ZarimRequest::changeTime(t, -3600, true) << uint(ZARIM_CMD_PLAYBACK_CONTROL)
        << goldenPayload(284, {{0, "00000480"}, {4, "00090000"}, {16, "00000e10"}, {20, "5f000000"}});
    // For a forward jump this row expects only the base time; the word at 16 stays zero.
    QTest::newRow("jump forward 3600 s, no DST")
        << ZarimRequest::changeTime(t, 3600, false) << uint(ZARIM_CMD_PLAYBACK_CONTROL)
        << goldenPayload(284, {{0, "00000080"}, {4, "00080000"}, {20, "5f000000"}});

    // Each table entry is sent as one byte from offset 28, so 0x101 becomes 01 and must not spill
    // into its neighbour.
    const int32_t table[8] = {1, 0, 2, 0, 0x101, 0, 0, 1};
    // The audio flags form a second table of 128 bytes that starts at 28 + 128 = 156; channel 2 is
    // therefore byte 158. Together the two tables end exactly at 284.
    QTest::newRow("channel set, 8 channels, audio ch 2")
        << ZarimRequest::multiPlaybackControl(table, 8, true, 2, false) << uint(ZARIM_CMD_PLAYBACK_CONTROL)
        << goldenPayload(284, {{0, "00000100"}, {4, "00080000"}, {28, "0100020001000001"}, {158, "01"}});
    // With audio off the audio channel argument, still 2 here, must leave no trace in the second
    // table.
    QTest::newRow("channel set, audio off")
        << ZarimRequest::multiPlaybackControl(table, 8, false, 2, true) << uint(ZARIM_CMD_PLAYBACK_CONTROL)
        << goldenPayload(284, {{0, "00000100"}, {4, "00090000"}, {28, "0100020001000001"}});

    // Every channel takes two ff bytes from offset 12, so 4 channels give 8 of them. The byte at
    // 532 is set when DST is false, the opposite of most other requests. Day 100 starts at
    // 8640000, which is 0083d600.
    QTest::newRow("day calendar, 4 channels, not DST")
        << ZarimRequest::recordInfo(86400 * 100, 86400 * 101, ZARIM_CALENDAR_TIMEUNIT_MINUTE, false, 4)
        << uint(ZARIM_CMD_RECORD_INFO)
        << goldenPayload(544, {{0, "00000003"}, {4, "0083d600"}, {8, "00852780"}, {12, "ffffffffffffffff"}, {532, "01"}});
    // 31104000 seconds are 360 days. With DST on, the byte at 532 stays zero.
    QTest::newRow("year calendar, 1 channel")
        << ZarimRequest::recordInfo(t, t + 31104000, ZARIM_CALENDAR_TIMEUNIT_HOUR, true, 1)
        << uint(ZARIM_CMD_RECORD_INFO)
        << goldenPayload(544, {{0, "00000002"}, {4, "5f000000"}, {8, "60da9c00"}, {12, "ffff"}});
    QByteArray allChannels = goldenPayload(544, {{0, "00000003"}, {532, "01"}});
    // 128 channels at two bytes each fill 12 to 267. Without the limit the fill would run over the
    // rest of the message.
    allChannels.replace(12, 256, QByteArray(256, '\xff'));
    QTest::newRow("calendar, hostile channel count clamped to 128")
        << ZarimRequest::recordInfo(0, 0, ZARIM_CALENDAR_TIMEUNIT_MINUTE, false, 0xFFFFFFFF)
        << uint(ZARIM_CMD_RECORD_INFO) << allChannels;

    // The channel mask again takes two bytes per channel, here from offset 20. The word at 8
    // carries DST as 00090000, while the next row shows it fully zero without DST.
    QTest::newRow("event log, DST, 2 channels")
        << ZarimRequest::eventLog(t, t + 60, 9, true, 2) << uint(ZARIM_CMD_EVENT_LOG)
        << goldenPayload(536, {{0, "5f000000"}, {4, "5f00003c"}, {8, "00090000"}, {20, "ffffffff"}, {532, "00000009"}});
    QTest::newRow("event log, not DST")
        << ZarimRequest::eventLog(t, t + 60, 1, false, 1) << uint(ZARIM_CMD_EVENT_LOG)
        << goldenPayload(536, {{0, "5f000000"}, {4, "5f00003c"}, {20, "ffff"}, {532, "00000001"}});
    // Both times zero turn the request into a stop: the word at 8 becomes 1 in place of the DST
    // value, although DST is true here.
    QTest::newRow("event log stop (0..0)")
        << ZarimRequest::eventLog(0, 0, 4, true, 2) << uint(ZARIM_CMD_EVENT_LOG)
        << goldenPayload(536, {{8, "00000001"}, {20, "ffffffff"}, {532, "00000004"}});
    // An end time below zero also means stop, and then the start time t is not sent either.
    QTest::newRow("event log stop (negative end)")
        << ZarimRequest::eventLog(t, -5, 4, false, 0) << uint(ZARIM_CMD_EVENT_LOG)
        << goldenPayload(536, {{8, "00000001"}, {532, "00000004"}});

    ZarimRequest::TextSearchArgs text;
    text.searchId = 0x21;
    text.dst = true;
    text.channelMask = 0x5;
    text.from = t;
    text.to = t + 1;
    text.ignoreCase = true;
    text.combination = ZARIM_TEXT_SEARCH_NONE;
    text.keyword1 = "PUMP";
    // Set on purpose although the combination is NONE: it must not appear in the first packet,
    // while the second one, with AND, sends it at 60.
    text.keyword2 = "IGNORED";
    QTest::newRow("text search, keyword 1 only")
        << ZarimRequest::textSearch(ZarimRequest::textSearchBlock(text)) << uint(ZARIM_CMD_TEXT_SEARCH)
        << goldenPayload(92, {{0, "00000021"},
                              {4, "00090000"},
                              {8, "00000005"},
                              {12, "5f000000"},
                              {16, "5f000001"},
                              {20, "00000001"},
                              {28, "50554d50"}});
    text.combination = ZARIM_TEXT_SEARCH_AND;
    // A cancel replaces the DST word at 4 with 1, although dst is still true from the first row.
    // Times, mask and keywords are sent as before.
    text.cancel = true;
    text.ignoreCase = false;
    QTest::newRow("text search cancel, AND")
        << ZarimRequest::textSearch(ZarimRequest::textSearchBlock(text)) << uint(ZARIM_CMD_TEXT_SEARCH)
        << goldenPayload(92, {{0, "00000021"},
                              {4, "00000001"},
                              {8, "00000005"},
                              {12, "5f000000"},
                              {16, "5f000001"},
                              {24, "00000002"},
                              {28, "50554d50"},
                              {60, "49474e4f524544"}});

    // The one-hour span shows as 0xe10 in the end time, and DST is a single byte at 16 here.
    QTest::newRow("smart search data")
        << ZarimRequest::smartSearchData(4, t, t + 3600, 60, true) << uint(ZARIM_CMD_SMART_SEARCH_DATA)
        << goldenPayload(40, {{0, "00000004"}, {4, "5f000000"}, {8, "5f000e10"}, {12, "0000003c"}, {16, "01"}});
    uint8_t grid[ZARIM_SMART_GRID_CELLS] = {};
    // The grid is sent as 16 words from 20 to 83, all zero here. The bool argument goes to byte 84
    // and the last argument to byte 85, so this row and the next each set just one of them.
    QTest::newRow("smart search picture, empty grid")
        << ZarimRequest::smartSearchJpeg(1, t, 10, 5, 2, grid, false, 1) << uint(ZARIM_CMD_SMART_SEARCH_JPEG)
        << goldenPayload(108, {{0, "00000001"}, {4, "5f000000"}, {8, "0000000a"}, {12, "00000005"}, {16, "00000002"},
                               {85, "01"}});
    grid[0] = 1;        // word 0, bit 0
    // Cell index is word + 16 * bit, so cell 17 is bit 1 of word 1 and gives 2 at offset 24. Its
    // value 9 shows that any value other than zero counts as set.
    grid[1 + 16] = 9;   // word 1, bit 1
    // Cell 511 is the last bit of the last word: 80000000 at 20 + 4 * 15 = 80.
    grid[15 + 496] = 1; // word 15, bit 31
    QTest::newRow("smart search picture, area cells")
        << ZarimRequest::smartSearchJpeg(1, t, 10, 5, 2, grid, true, 0) << uint(ZARIM_CMD_SMART_SEARCH_JPEG)
        << goldenPayload(108, {{0, "00000001"}, {4, "5f000000"}, {8, "0000000a"}, {12, "00000005"}, {16, "00000002"},
                               {20, "00000001"}, {24, "00000002"}, {80, "80000000"}, {84, "01"}});
}

void TestZarimRequests::download_data()
{
    addColumns();
    QTest::newRow("disk info") << ZarimRequest::diskInfo(4) << uint(ZARIM_CMD_DISK_INFO)
                               << goldenPayload(4, {{0, "00000004"}});
    // The mask is spread out to one byte per channel from 16: bits 0 and 15 of 0x8001 set bytes 16
    // and 31. The DST flags follow the 128 channel bytes, at 144.
    QTest::newRow("estimate, 16 channels, mask 0x8001")
        << ZarimRequest::estimate(100, 200, 0x8001, 7, 8, ZARIM_DOWNLOAD_DST_ALWAYS | ZARIM_DOWNLOAD_DST_FROM, 16)
        << uint(ZARIM_CMD_ESTIMATE)
        << goldenPayload(168, {{0, "00000064"}, {4, "000000c8"}, {8, "00000007"}, {12, "00000008"}, {16, "01"},
                               {31, "01"}, {144, "81"}});

    ZarimRequest::CopyArgs mp4;
    mp4.copyType = ZARIM_COPY_TYPE_MP4;
    mp4.start = 100;
    mp4.end = 200;
    // The mask has 32 bits, so a unit with 40 channels can have only its first 32 selected this
    // way.
    mp4.channelMask = 0xFFFFFFFF;
    mp4.diskId0 = 1;
    mp4.diskId1 = 2;
    mp4.fileName = "clip";
    mp4.dstFlags = 0x83;
    QByteArray mp4Payload = goldenPayload(312, {{0, "00000003"}, {4, "00000001"}, {8, "00000002"}, {12, "00000001"},
                                                {16, "00000064"}, {20, "000000c8"}, {152, "636c6970"}, {282, "83"}});
    mp4Payload.replace(24, 32, QByteArray(32, '\x01')); // ids 0..31 of 40; 32..39 stay 0
    QTest::newRow("copy MP4, 40 channels, all bits") << ZarimRequest::copy(mp4, 40) << uint(ZARIM_CMD_COPY)
                                                     << mp4Payload;

    // A name of 127 bytes fills 152 to 278 and leaves 279 as its NUL, right before the exe and
    // split flags at 280 and 281. The split size 650 is 0x28a at 284. dstFlags is not set, and the
    // row expects 80 at 282.
    ZarimRequest::CopyArgs exe;
    exe.copyType = ZARIM_COPY_TYPE_NATIVE;
    exe.exe = true;
    exe.split = true;
    exe.splitSize = 650;
    exe.channelMask = 0x1;
    exe.fileName = QByteArray(127, 'n');
    QByteArray exePayload = goldenPayload(312, {{0, "00000002"}, {12, "00000001"}, {24, "01"}, {280, "0101"},
                                                {282, "80"}, {284, "0000028a"}});
    exePayload.replace(152, 127, QByteArray(127, 'n'));
    QTest::newRow("copy EXE, split, 127-byte name") << ZarimRequest::copy(exe, 4) << uint(ZARIM_CMD_COPY)
                                                    << exePayload;

    ZarimRequest::CopyArgs stop;
    stop.operation = ZARIM_COPY_STOP;
    stop.splitSize = 99; // not sent without the split flag
    QTest::newRow("copy stop") << ZarimRequest::copy(stop, 4) << uint(ZARIM_CMD_COPY)
                               << goldenPayload(312, {{0, "00000002"}, {12, "00000004"}, {282, "80"}});

    // The block number 77 is 0x4d; the remaining 60 bytes of the payload stay zero.
    QTest::newRow("copy data acknowledgement") << ZarimRequest::copyAck(77) << uint(ZARIM_RES_COPY_DATA_ACK)
                                               << goldenPayload(64, {{0, "0000004d"}});
}

// Tries the first value beyond each limit and, for two builders, the last one within it, so that a
// limit moved by one in either direction is noticed.
void TestZarimRequests::refusedRequests()
{
    ZarimRequest::CopyArgs longName;
    // The name field holds 128 bytes including the NUL. copy refuses a longer name and does not
    // cut it; cutting is the job of copyFileName.
    longName.fileName = QByteArray(128, 'n');
    QVERIFY(ZarimRequest::copy(longName, 4).isEmpty());
    QVERIFY(ZarimRequest::eventMask(128).isEmpty());
    uint8_t ids[129] = {};
    QVERIFY(ZarimRequest::multiStreamOpen(ids, 129, 0, 0).isEmpty());
    // 128 channels fill every entry of the 6180-byte payload.
    QVERIFY(!ZarimRequest::multiStreamOpen(ids, 128, 0, 0).isEmpty());
    const QByteArray tooMuch(int(ZARIM_TALK_MAX_AUDIO) + 1, 'a');
    QVERIFY(ZarimRequest::audioFrame(0, tooMuch.constData(), tooMuch.size()).isEmpty());
    // The 32-byte header and the 64-byte frame head leave 86432 bytes for the longest accepted
    // audio.
    QCOMPARE(ZarimRequest::audioFrame(0, tooMuch.constData(), tooMuch.size() - 1).size(), 86528);
    const int32_t table[129] = {};
    QVERIFY(ZarimRequest::multiPlaybackControl(table, 129, false, 0, false).isEmpty());
}

// The name a copy request carries: unchanged where it fits, else cut to the
// field's 127 bytes at a character boundary, and then always sent.
void TestZarimRequests::copyFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent");
    // Each prefix places the next letter so that it ends at, or crosses, the 127-byte limit.
    const QString a124(124, QLatin1Char('a')), a125(125, QLatin1Char('a')), a126(126, QLatin1Char('a'));
    QTest::newRow("short path") << QStringLiteral("/home/op/Downloads/Gate_1.qbv")
                                << QByteArray("/home/op/Downloads/Gate_1.qbv");
    QTest::newRow("empty") << QString() << QByteArray();
    // The Cyrillic letters take two bytes each in UTF-8, so the limit has to count bytes and not
    // characters.
    QTest::newRow("other script, fits") << QString::fromUtf8("/home/op/Вход.qbv")
                                        << QString::fromUtf8("/home/op/Вход.qbv").toUtf8();
    QTest::newRow("127 bytes") << QString(127, QLatin1Char('n')) << QByteArray(127, 'n');
    QTest::newRow("128 bytes") << QString(128, QLatin1Char('n')) << QByteArray(127, 'n');
    QTest::newRow("300 bytes") << QString(300, QLatin1Char('n')) << QByteArray(127, 'n');
    // 125 + 2 is exactly 127, so the accented letter stays and only the "b" is dropped.
    QTest::newRow("two-byte letter ends at 127") << a125 + QString::fromUtf8("é") + QLatin1Char('b')
                                                 << a125.toLatin1() + "\xc3\xa9";
    // 126 + 2 would be 128, so the whole letter goes; keeping its first byte would send broken
    // UTF-8.
    QTest::newRow("two-byte letter across the cut") << a126 + QString::fromUtf8("é") << a126.toLatin1();
    QTest::newRow("three-byte letter across the cut") << a125 + QString::fromUtf8("€x") << a125.toLatin1();
    // This letter is also two units in a QString, so cutting the string before the conversion
    // could split it as well.
    QTest::newRow("four-byte letter across the cut") << a124 + QString::fromUtf8("\U0001F600") << a124.toLatin1();
}

void TestZarimRequests::copyFileName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sent);
    const QByteArray field = ZarimRequest::copyFileName(name);
    QCOMPARE(field, sent);
    ZarimRequest::CopyArgs args;
    args.fileName = field;
    const QByteArray packet = ZarimRequest::copy(args, 4);
    // Whatever copyFileName returns must be accepted by copy, even an empty name.
    QVERIFY(!packet.isEmpty());
    // The name is at payload offset 152. The rest of the field must be zero, and since the name
    // has at most 127 bytes there is always a closing NUL.
    QCOMPARE(packet.mid(int(ZARIM_HEADER_SIZE) + 152, int(ZARIM_COPY_FILE_NAME_FIELD)),
             sent + QByteArray(int(ZARIM_COPY_FILE_NAME_FIELD) - sent.size(), '\0'));
}

void TestZarimRequests::textSearchBlock()
{
    // Each keyword keeps its NUL: a long one is cut to 31 bytes.
    ZarimRequest::TextSearchArgs args;
    args.combination = ZARIM_TEXT_SEARCH_OR;
    args.keyword1 = QByteArray(40, 'a');
    // 31 bytes is the longest keyword that fits uncut, so the pair covers both sides of the limit.
    // OR is needed, because with NONE the second keyword would not be written.
    args.keyword2 = QByteArray(31, 'b');
    const zarimRequestTextSearch block = ZarimRequest::textSearchBlock(args);
    const QByteArray bytes(reinterpret_cast<const char *>(block.bytes), 92);
    // The keyword fields are 32 bytes each: 28 to 59 and 60 to 91, which ends the 92-byte block.
    // An uncut first keyword would run into the second.
    COMPARE_BYTES(bytes.mid(28, 32), QByteArray(31, 'a') + '\0');
    COMPARE_BYTES(bytes.mid(60, 32), QByteArray(31, 'b') + '\0');
}

QTEST_GUILESS_MAIN(TestZarimRequests)
#include "tst_zarimrequests.moc"
