// ZarimClient: resumable packet reading against a scripted loopback peer,
// channel-info parsing of good, truncated and hostile payloads, stream choice.

#include "common/unit/zarimclient.h"
#include "common/wire/wirebytes.h"
#include "tests/unit/packetcheck.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// A listening socket on 127.0.0.1 that accepts one client and writes what the
// test scripts, piece by piece.
class ScriptedPeer
{
public:
    ScriptedPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The address starts zeroed, so sin_port stays 0 and the kernel picks a free port at
        // bind(). No test depends on a fixed port number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 1);
        // getsockname() reads this length as well as writing it, so it must hold the size
        // beforehand. The call has to follow bind(), which is when the port is assigned.
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ScriptedPeer()
    {
        closePeer();
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    // Blocks until a client is in the listen queue, so call it only after the client's connect has
    // succeeded.
    bool accept()
    {
        m_peer = ::accept(m_listen, nullptr, nullptr);
        return m_peer >= 0;
    }
    // True only when one call took all the bytes. The test runs in one thread and reads after this
    // returns, so a script has to fit in the socket buffers, or the blocking send would wait for a
    // reader that never runs. MSG_NOSIGNAL turns a write to a closed connection into an error
    // instead of a SIGPIPE that would kill the test.
    bool send(const QByteArray &bytes)
    {
        return ::send(m_peer, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    void closePeer()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        // Resetting to -1 makes a second call harmless: peerClosed() closes by hand and the
        // destructor then calls this again, when the number could already belong to another
        // descriptor.
        m_peer = -1;
    }

private:
    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};

// Builds 32 bytes: three big-endian words (version, length, command) and 20 zeros. The length is
// only what the header claims, so a test can announce more payload than it sends.
QByteArray replyHeader(uint32_t command, uint32_t length, uint32_t version = ZARIM_PACKET_VERSION)
{
    QByteArray h;
    wire::Writer(h).u32be(version).u32be(length).u32be(command).zeros(20);
    return h;
}

// Byte i is (7i + 3) mod 256: 3, 10, 17 and so on, with i = 36 giving 255 and i = 37 wrapping to
// 6. As 7 is odd, the values repeat only after 256 bytes, so a lost, doubled or shifted piece
// shows up in the comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// Channel-info pieces, written from the layout.
QByteArray unitInfo(uint32_t count, uint32_t bits = 16, uint32_t rate = 8000)
{
    QByteArray b;
    // 4 + 4 + 4 + 4 + 24 = 40 bytes, the size that the "unit info cut short" row misses by one.
    wire::Writer(b).u32be(count).u32be(0).u32be(bits).u32be(rate).zeros(24);
    return b;
}
// 5 single bytes and 19 zeros make a 24-byte record. The streams argument is only the announced
// count; the entries are appended by the caller, so the two can be made to disagree.
QByteArray channelRecord(uint8_t id, uint8_t streams, uint8_t ptz = 0, uint8_t audio = 0)
{
    QByteArray b;
    wire::Writer(b).u8(id).u8(0).u8(ptz).u8(streams).u8(audio).zeros(19);
    return b;
}
QByteArray stream(uint8_t id, uint8_t kind, uint32_t flags, uint8_t rankByte = 1, uint32_t rankWord = 1,
                  bool enabled = true)
{
    QByteArray b;
    // The entry is 64 bytes: the rank byte sits at offset 3, the rank word at 4, the stream id at
    // 12 and the flags at 16.
    wire::Writer(b).u8(enabled ? 1 : 0).u8(kind).u8(0).u8(rankByte).u32be(rankWord).u32be(0).u8(id).zeros(3)
        .u32be(flags).zeros(44);
    return b;
}

constexpr uint8_t V = ZARIM_STREAM_KIND_VIDEO;
constexpr uint8_t J = ZARIM_STREAM_KIND_JPEG;

// Parses from a heap block of exactly the payload's size, so that any read
// past the end is caught by the address sanitizer.
bool parseExact(ZarimClient &client, const QByteArray &payload)
{
    // The block is freed on return, while callers go on to read channels() and findStream().
    // Whatever the parser keeps must therefore not point into the payload.
    std::unique_ptr<char[]> exact(new char[size_t(qMax(1, payload.size()))]);
    std::memcpy(exact.get(), payload.constData(), size_t(payload.size()));
    return client.parseChannelInfo(exact.get(), size_t(payload.size()));
}

} // namespace

// Keeps no fields: the slots build their own peer, client and buffer, so they can run alone or in
// any order. A slot with a _data partner runs once per row.
class TestZarimClient : public QObject
{
    Q_OBJECT

private:
    // Connects a client with the given buffer to a fresh peer.
    bool connectPair(ScriptedPeer &peer, ZarimClient &client)
    {
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(peer.port());
        client.createSocket();
        // A failed connect must return here, because accept() would otherwise block for good.
        // After a successful one the connection is already queued by the kernel, so a single
        // thread can play both sides.
        if (client.connectSocket() != 1)
            return false;
        return peer.accept();
    }
    // Waits until the socket is readable, then reads once.
    int readWhenReady(ZarimClient &client, uint8_t *header, char *buffer)
    {
        QDeadlineTimer deadline(5000);
        bool readable = false;
        bool writable = false;
        // If the deadline passes, the read below is still made, so a piece that never arrived
        // shows in the readPacket() result the caller compares.
        while (!deadline.hasExpired()) {
            if (client.pollSocket(&readable, &writable) < 0)
                return -1;
            if (readable)
                break;
        }
        return client.readPacket(header, buffer);
    }
    // Repeats the read while it returns 0, which means the packet is unfinished; 1 is a complete
    // packet and -1 a lost or refused connection. The limit of 1000 rounds stops an endless loop,
    // and the 0 returned then matches no caller's expected value.
    int readBlocking(ZarimClient &client, uint8_t *header, char *buffer)
    {
        for (int i = 0; i < 1000; ++i) {
            const int r = client.readPacket(header, buffer);
            if (r != 0)
                return r;
        }
        return 0;
    }

private slots:
    void headerInPiecesPayloadInPieces();
    void zeroLengthPayload();
    void bufferGrowth_data();
    void bufferGrowth();
    void overCapLengthDropsConnection();
    void payloadBeyondFixedBufferRefused();
    void peerClosed();
    void channelInfo_data();
    void channelInfo();
    void streamChoice_data();
    void streamChoice();
    void requestsNeedAConnectionAndAStream();
};

void TestZarimClient::headerInPiecesPayloadInPieces()
{
    ScriptedPeer peer;
    char *buffer = static_cast<char *>(std::malloc(256));
    ZarimClient client(256, &buffer);
    QVERIFY(connectPair(peer, client));
    QVERIFY(client.setNonBlocking(1));

    const QByteArray payload = pattern(100);
    const QByteArray header = replyHeader(ZARIM_RES_STREAM_FRAME2, 100);
    uint8_t out[32] = {};
    // The header goes out as 10 + 12 + 10 bytes. The first cut falls inside the command word at
    // bytes 8 to 11, so the client has to resume in the middle of a field.
    QVERIFY(peer.send(header.left(10)));
    QCOMPARE(readWhenReady(client, out, buffer), 0);
    QVERIFY(peer.send(header.mid(10, 12)));
    QCOMPARE(readWhenReady(client, out, buffer), 0);
    QVERIFY(peer.send(header.mid(22)));
    QCOMPARE(readWhenReady(client, out, buffer), 0); // header complete, payload not yet
    QVERIFY(peer.send(payload.left(30)));
    QCOMPARE(readWhenReady(client, out, buffer), 0);
    // 30 + 69 = 99 of 100 bytes: one missing byte must still give 0, and only the last send turns
    // the result into 1.
    QVERIFY(peer.send(payload.mid(30, 69)));
    QCOMPARE(readWhenReady(client, out, buffer), 0);
    QVERIFY(peer.send(payload.mid(99)));
    QCOMPARE(readWhenReady(client, out, buffer), 1);
    COMPARE_BYTES(QByteArray(reinterpret_cast<char *>(out), 32), header);
    COMPARE_BYTES(QByteArray(buffer, 100), payload);
    // 100 bytes fit the 256-byte block, so no growth is expected.
    QCOMPARE(client.bufferCapacity(), 256u);

    client.closeConnection();
    std::free(buffer);
}

void TestZarimClient::zeroLengthPayload()
{
    ScriptedPeer peer;
    char *buffer = nullptr; // no block yet: a header alone needs none
    ZarimClient client(0, &buffer);
    QVERIFY(connectPair(peer, client));
    // A keep-alive and then the next header in the same write: the keep-alive
    // completes with its 32 bytes, the next packet starts right after.
    QVERIFY(peer.send(replyHeader(ZARIM_CMD_KEEP_ALIVE, 0, 0) + replyHeader(ZARIM_RES_RECORD_STATUS, 0)));
    uint8_t out[32] = {};
    QCOMPARE(readBlocking(client, out, buffer), 1);
    QCOMPARE(zarim::headerCommand(out), ZARIM_CMD_KEEP_ALIVE);
    QCOMPARE(zarim::headerLength(out), 0u);
    QCOMPARE(readBlocking(client, out, buffer), 1);
    QCOMPARE(zarim::headerCommand(out), ZARIM_RES_RECORD_STATUS);
    QVERIFY(buffer == nullptr);
}

void TestZarimClient::bufferGrowth_data()
{
    QTest::addColumn<uint>("capacity");
    QTest::addColumn<uint>("length");
    QTest::addColumn<uint>("grown");
    // The grown size is the next multiple of 1024 strictly above the length, (length / 1024 + 1) *
    // 1024. 200000 / 1024 is 195, so 196 * 1024 = 200704. A length of exactly 1024 gives 2048,
    // while 1023 gives 1024.
    QTest::newRow("200000 into 131072") << 131072u << 200000u << 200704u;
    QTest::newRow("1024 into 1000") << 1000u << 1024u << 2048u;
    QTest::newRow("1023 into nothing") << 0u << 1023u << 1024u;
    // A length equal to the capacity already fits, so the block must stay as it is.
    QTest::newRow("fits, no growth") << 4096u << 4096u << 4096u;
}

void TestZarimClient::bufferGrowth()
{
    QFETCH(uint, capacity);
    QFETCH(uint, length);
    QFETCH(uint, grown);
    ScriptedPeer peer;
    char *buffer = capacity ? static_cast<char *>(std::malloc(capacity)) : nullptr;
    ZarimClient client(capacity, &buffer);
    QVERIFY(connectPair(peer, client));
    // The expectation has to be set before the read, and the test fails if the message never
    // comes. The $ ties the number to the end of the text, so a longer number starting with the
    // same digits does not match. A row without growth sets no expectation.
    if (grown != capacity)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Re Size Buf: %1$").arg(grown)));
    const QByteArray payload = pattern(int(length));
    QVERIFY(peer.send(replyHeader(ZARIM_RES_STREAM_FRAME, length) + payload));
    uint8_t out[32] = {};
    QCOMPARE(readBlocking(client, out, buffer), 1);
    QCOMPARE(client.bufferCapacity(), grown);
    // The client was given the address of this pointer, so after growth it refers to the new
    // block. Reading and freeing must go through the variable, not through a copy taken earlier.
    COMPARE_BYTES(QByteArray(buffer, int(length)), payload);
    client.closeConnection();
    std::free(buffer);
}

void TestZarimClient::overCapLengthDropsConnection()
{
    ScriptedPeer peer;
    char *buffer = static_cast<char *>(std::malloc(1024));
    ZarimClient client(1024, &buffer);
    QVERIFY(connectPair(peer, client));
    QCOMPARE(client.maxPayload(), ZarimClient::kDefaultMaxPayload);
    // Only 64 bytes follow the claimed 0x7FFFFF00, so the refusal has to come from the header
    // alone, without waiting for the payload.
    QVERIFY(peer.send(replyHeader(ZARIM_RES_STREAM_FRAME, 0x7FFFFF00) + pattern(64)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("over the limit")));
    uint8_t out[32] = {};
    QCOMPARE(readBlocking(client, out, buffer), -1);
    QVERIFY(!client.isOpen());
    QCOMPARE(client.bufferCapacity(), 1024u); // nothing was allocated for it
    // Exactly the cap is still accepted.
    ScriptedPeer peer2;
    // The block is still 1024 bytes, as just checked, so the second client can take it over with
    // that capacity.
    ZarimClient client2(1024, &buffer);
    client2.setMaxPayload(4096);
    QVERIFY(connectPair(peer2, client2));
    QVERIFY(peer2.send(replyHeader(ZARIM_RES_STREAM_FRAME, 4096) + pattern(4096)));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Re Size Buf")));
    QCOMPARE(readBlocking(client2, out, buffer), 1);
    // One byte above the cap of 4096, on a connection that has just delivered a full packet: the
    // limit is checked for later packets too.
    QVERIFY(peer2.send(replyHeader(ZARIM_RES_STREAM_FRAME, 4097)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("over the limit")));
    QCOMPARE(readBlocking(client2, out, buffer), -1);
    std::free(buffer);
}

void TestZarimClient::payloadBeyondFixedBufferRefused()
{
    ScriptedPeer peer;
    char fixed[64];
    // With no pointer to a buffer variable the client cannot replace the block, so 64 bytes is
    // final. The 65 sent is one too many for it, yet far below the 200000 accepted in
    // bufferGrowth() under the default cap.
    ZarimClient client(sizeof fixed, nullptr);
    QVERIFY(connectPair(peer, client));
    QVERIFY(peer.send(replyHeader(ZARIM_RES_STREAM_FRAME, 65) + pattern(65)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not fit")));
    uint8_t out[32] = {};
    QCOMPARE(readBlocking(client, out, fixed), -1);
}

void TestZarimClient::peerClosed()
{
    ScriptedPeer peer;
    char *buffer = nullptr;
    ZarimClient client(0, &buffer);
    QVERIFY(connectPair(peer, client));
    // Stops at 20 of the 32 header bytes. The client may first return 0 for this part, which
    // readBlocking() passes over, and must then report the end of the stream.
    QVERIFY(peer.send(replyHeader(ZARIM_RES_STREAM_FRAME, 10).left(20)));
    peer.closePeer();
    uint8_t out[32] = {};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("@ Error: read size is 0.")));
    QCOMPARE(readBlocking(client, out, buffer), -1);
    QVERIFY(!client.isOpen());
    // Reading again after the loss is a separate case with its own message: the client is no
    // longer open, and the call must fail rather than resume the half header.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("@ Error read.")));
    QCOMPARE(client.readPacket(out, buffer), -1);
}

void TestZarimClient::channelInfo_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QList<int>>("channelIds");

    // ch0 is 24 + 2 * 64 = 152 bytes and ch1 is 24 + 64 = 88. The clean column is the expected
    // return value of parseChannelInfo(), and channelIds lists what must be kept even when that is
    // false.
    const QByteArray ch0 = channelRecord(0, 2, 1, 0) + stream(0, V, 0x1000) + stream(1, V, 0x4000);
    const QByteArray ch1 = channelRecord(1, 1, 0, 1) + stream(5, J, 0);
    QTest::newRow("two channels") << unitInfo(2) + ch0 + ch1 << true << QList<int>{0, 1};
    QTest::newRow("count 0") << unitInfo(0) + ch0 << true << QList<int>{};
    // 0xFFFFFFFF counts as -1, so it means no channels and is not an error, unlike the huge
    // positive count below.
    QTest::newRow("negative count") << unitInfo(0xFFFFFFFF) + ch0 << true << QList<int>{};
    QTest::newRow("trailing bytes ignored") << unitInfo(1) + ch0 + QByteArray(7, 'x') << true << QList<int>{0};
    QTest::newRow("unit info cut short") << unitInfo(1).left(39) << false << QList<int>{};
    // Running out of data makes the result false but keeps the channels that were read whole.
    QTest::newRow("count beyond the records") << unitInfo(3) + ch0 + ch1 << false << QList<int>{0, 1};
    QTest::newRow("huge count, one record") << unitInfo(0x7FFFFFFF) + ch1 << false << QList<int>{1};
    QTest::newRow("channel record cut short") << unitInfo(2) + ch0 + ch1.left(20) << false << QList<int>{0};
    // The second record announces 5 entries, 320 bytes, with only 64 behind it. The channel is
    // dropped as a whole, not kept with one stream.
    QTest::newRow("stream entries cut short")
        << unitInfo(2) + ch0 + channelRecord(1, 5) + stream(0, V, 0x1000) << false << QList<int>{0};
    QTest::newRow("stream count 255, nothing behind") << unitInfo(1) + channelRecord(0, 255) << false << QList<int>{};
    // Channel 128 is refused, but its stream entry must still be stepped over, or ch1 would be
    // read from the wrong offset. Together with the next row this fixes 127 as the highest id
    // kept.
    QTest::newRow("channel id 128 refused, next kept")
        << unitInfo(3) + channelRecord(128, 1) + stream(0, V, 0x1000) + ch1 + channelRecord(255, 0) << false
        << QList<int>{1};
    QTest::newRow("channel id 127 kept") << unitInfo(1) + channelRecord(127, 1) + stream(0, V, 0x1000) << true
                                         << QList<int>{127};
}

void TestZarimClient::channelInfo()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, clean);
    QFETCH(QList<int>, channelIds);
    ZarimClient client(0, nullptr);
    if (!clean)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("channel info")));
    QCOMPARE(parseExact(client, payload), clean);
    QList<int> ids;
    for (const ZarimChannel &c : client.channels())
        ids << c.channelId;
    QCOMPARE(ids, channelIds);
    if (channelIds.isEmpty()) {
        // With no channels parsed, lookups must answer "no" for the first id, a middle one and the
        // highest accepted one.
        for (int ch : {0, 1, 127}) {
            QVERIFY(!client.hasPtz(ch));
            QVERIFY(!client.hasAudio(ch));
            QVERIFY(!client.findStream(ch, ZARIM_STREAM_PRIMARY));
        }
    }
    // Also runs for the "count beyond the records" row, so the channels kept from a short payload
    // must be as complete as those from a good one.
    if (channelIds == QList<int>{0, 1}) {
        QVERIFY(client.hasPtz(0));
        QVERIFY(!client.hasAudio(0));
        QVERIFY(!client.hasPtz(1));
        QVERIFY(client.hasAudio(1));
        QCOMPARE(client.audioSampleBits(), 16u);
        QCOMPARE(client.audioSampleRate(), 8000u);
        QCOMPARE(client.findStream(0, ZARIM_STREAM_SECONDARY)->streamId(), uint8_t(1));
        QCOMPARE(client.findStream(1, ZARIM_STREAM_JPEG)->streamId(), uint8_t(5));
        QVERIFY(!client.findStream(2, ZARIM_STREAM_PRIMARY));
        // The roles are 0 to 2, so 3 is the first value out of range.
        QVERIFY(!client.findStream(0, 3));
    }
}

void TestZarimClient::streamChoice_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("chosen"); // primary, secondary, JPEG stream ids; -1 none

    QTest::newRow("unit default: 0x1000, 0x4000, JPEG")
        << stream(0, V, 0x1000) + stream(1, V, 0x4000) + stream(2, J, 0) << 3 << QList<int>{0, 1, 2};
    // A later stream wins only if it outranks the first in the byte as well: word 20 beats 10
    // here, but byte 4 loses to 5, so stream 1 stays.
    QTest::newRow("larger rank word, smaller rank byte: first stays")
        << stream(1, V, 0x1000, 5, 10) + stream(2, V, 0x1000, 4, 20) << 2 << QList<int>{1, 1, 1};
    QTest::newRow("larger in both: later replaces")
        << stream(1, V, 0x1000, 5, 10) + stream(2, V, 0x1000, 6, 20) << 2 << QList<int>{2, 2, 2};
    QTest::newRow("equal ranks: first stays")
        << stream(1, V, 0x1000, 5, 10) + stream(2, V, 0x1000, 5, 10) << 2 << QList<int>{1, 1, 1};
    // Without a 0x1000 stream the 0x4000 video becomes primary, and the secondary role then goes
    // to the JPEG stream instead of sharing stream 3.
    QTest::newRow("0x4000 video and JPEG") << stream(3, V, 0x4000) + stream(4, J, 0) << 2 << QList<int>{3, 4, 4};
    QTest::newRow("one 0x1000 video only") << stream(0, V, 0x1000) << 1 << QList<int>{0, 0, 0};
    QTest::newRow("video without role flags") << stream(0, V, 0x0800) << 1 << QList<int>{-1, -1, -1};
    QTest::newRow("disabled 0x1000 never chosen")
        << stream(0, V, 0x1000, 9, 9, false) + stream(1, V, 0x4000) << 2 << QList<int>{1, 1, 1};
    QTest::newRow("0x2000 video and JPEG") << stream(6, V, 0x2000) + stream(7, J, 0) << 2 << QList<int>{6, 7, 7};
    QTest::newRow("JPEG only") << stream(8, J, 0) << 1 << QList<int>{8, 8, 8};
    QTest::newRow("unknown kind never chosen") << stream(0, 3, 0x1000) << 1 << QList<int>{-1, -1, -1};
    // The video is primary although it comes second in the list. The two JPEG streams fill the
    // other roles, 1 as secondary and 3 as JPEG.
    QTest::newRow("two JPEG and a 0x1000 video")
        << stream(1, J, 0) + stream(2, V, 0x1000) + stream(3, J, 0) << 3 << QList<int>{2, 1, 3};
}

void TestZarimClient::streamChoice()
{
    QFETCH(QByteArray, entries);
    QFETCH(int, count);
    QFETCH(QList<int>, chosen);
    ZarimClient client(0, nullptr);
    QVERIFY(parseExact(client, unitInfo(1) + channelRecord(4, uint8_t(count)) + entries));
    QCOMPARE(client.channels().size(), size_t(1));
    const ZarimChannel &channel = client.channels().front();
    QCOMPARE((QList<int>{channel.chosen[0], channel.chosen[1], channel.chosen[2]}), chosen);
    // findStream() must agree with the chosen ids for each role, with a null result standing for
    // -1.
    for (int role = 0; role < ZARIM_STREAM_ROLES; ++role) {
        const zarimStreamInfo *found = client.findStream(4, role);
        QCOMPARE(found ? int(found->streamId()) : -1, chosen[role]);
    }
}

void TestZarimClient::requestsNeedAConnectionAndAStream()
{
    ZarimClient client(0, nullptr);
    // Flag 0x0800 gives the stream no role, so channel 0 exists but has nothing to open, as in the
    // "video without role flags" row.
    QVERIFY(parseExact(client, unitInfo(1) + channelRecord(0, 1) + stream(0, V, 0x0800)));
    // No socket: nothing is sent.
    QVERIFY(!client.requestChannelInfo());
    QVERIFY(!client.requestMicControl(0, true));
    // A channel without a chosen stream, or an unknown channel: false without sending.
    QVERIFY(!client.requestStreamOpen(0, ZARIM_STREAM_PRIMARY, 0, true, false, 0, 2));
    QVERIFY(!client.requestStreamOpen(9, ZARIM_STREAM_PRIMARY, 0, true, false, 0, 2));
    const uint8_t ids[] = {0};
    QVERIFY(!client.requestMultiStreamOpen(ids, 1, 0, 0));
}

QTEST_GUILESS_MAIN(TestZarimClient)
#include "tst_zarimclient.moc"
