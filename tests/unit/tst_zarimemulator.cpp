// End to end against the unit emulator: binary login for a session id, then
// ZarimClient attaches, learns the channels and receives H.264 frames; the
// emulator's faults (unknown session, drop, short payload, huge length,
// split writes, silence) come back as the client reports them.

#include "common/unit/zarimclient.h"
#include "common/wire/wirebytes.h"
#include "platform/unitsocket.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/emulatorlogin.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QTest>

#include <cstdlib>

namespace {

// Upper limit for a wait, not a delay: the loops that use it leave as soon as their condition is
// met.
constexpr int kWaitMs = 20000;
constexpr uint32_t kFixtureWidth = 704;
constexpr uint32_t kFixtureHeight = 480;

// What one receiveFrames() call saw. A caller has to check fault as well as frames, because
// malformed frames are counted too.
struct Received
{
    int frames = 0;
    // Stays 0 if no read was made, and is -1 once polling or reading has failed, which tells a
    // lost connection from a timeout.
    int last = 0; // last readPacket result
    QSet<uint32_t> channels;
    QString fault; // first malformed frame, if any
};

// Reads in the owner's non-blocking loop until `want` frames arrived, the
// connection ended, or the time ran out.
Received receiveFrames(ZarimClient &client, char *&buffer, int want, int timeoutMs = kWaitMs)
{
    Received got;
    QDeadlineTimer deadline(timeoutMs);
    uint8_t header[32];
    while (got.frames < want && !deadline.hasExpired()) {
        bool readable = false;
        bool writable = false;
        // A poll failure is stored as -1, just like a read failure, so callers need to test only
        // one value.
        const int polled = client.pollSocket(&readable, &writable);
        if (polled < 0) {
            got.last = -1;
            break;
        }
        if (!readable)
            continue;
        got.last = client.readPacket(header, buffer);
        if (got.last < 0)
            break;
        // Part of a packet has arrived. The header and buffer are not valid yet, and the next
        // round continues the same packet.
        if (got.last == 0)
            continue;
        const uint32_t command = zarim::headerCommand(header);
        const uint32_t length = zarim::headerLength(header);
        // Other packets are noted as a fault and do not count towards the wanted frames.
        if (!zarimIsStreamFrame(command)) {
            got.fault = QStringLiteral("unexpected command 0x%1").arg(command, 8, 16, QChar('0'));
            continue;
        }
        // The reader is bounded by the packet length, and its fields have to be taken in order:
        // channel, flags, kind, width, height, size. The flags are read only to move past them.
        // ok() is tested once, after the last field.
        wire::Reader frame(buffer, length);
        frame.skip(ZARIM_FRAME_CHANNEL_OFFSET);
        const uint32_t channel = frame.u32be();
        frame.u32be(); // flags
        const uint32_t kind = frame.u32be();
        const uint32_t width = frame.u32be();
        const uint32_t height = frame.u32be();
        const uint32_t size = frame.u32be();
        // Four bytes at offset 64 need a length of at least 68; a shorter packet leaves start
        // empty and fails the check. The explicit sizes on the literals matter, since a plain C
        // string would end at its first zero byte.
        const QByteArray start = length >= 68 ? QByteArray(buffer + 64, 4) : QByteArray();
        const bool startCode = start == QByteArray("\0\0\0\1", 4) || start.startsWith(QByteArray("\0\0\1", 3));
        // The size field plus the frame header must give exactly the packet length. The first
        // frame of a call must be a key frame, so a call that starts in the middle of a running
        // stream could report a fault.
        if (!frame.ok() || size + ZARIM_FRAME_HEADER_SIZE != length || !(kind & ZARIM_FRAME_VIDEO)
            || (kind & ZARIM_FRAME_CODEC_MASK) != ZARIM_VIDEO_H264 || width != kFixtureWidth
            || height != kFixtureHeight || !startCode || (got.frames == 0 && !(kind & ZARIM_FRAME_KEY))) {
            if (got.fault.isEmpty())
                got.fault = QStringLiteral("frame %1 malformed: length %2 size %3 kind 0x%4 %5x%6")
                                .arg(got.frames)
                                .arg(length)
                                .arg(size)
                                .arg(kind, 0, 16)
                                .arg(width)
                                .arg(height);
        }
        // A malformed frame is counted as well, so a stream of bad frames still ends the loop at
        // the wanted number and does not use up the whole timeout.
        got.channels.insert(channel);
        ++got.frames;
    }
    return got;
}

} // namespace

class TestZarimEmulator : public QObject
{
    Q_OBJECT

private:
    EmulatorProcess m_emulator;
    // Owned by the test, but clients hold the address of this pointer and may put a larger block
    // in it. It therefore has to be read afresh after each packet.
    char *m_buffer = nullptr;

    bool startEmulator(const QStringList &extra)
    {
        // These defaults come first and the test's own options after them. Without a camera table
        // the unit has channels 0 to 3.
        QStringList args{QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--fps"),
                         QStringLiteral("60")};
        args << extra;
        if (!m_emulator.start(args)) {
            qWarning().noquote() << m_emulator.errorString();
            return false;
        }
        return true;
    }

    // Logs in, then attaches a client and reads the channel-info reply.
    std::unique_ptr<ZarimClient> attach(const QByteArray &sessionOverride = {})
    {
        QByteArray session = sessionOverride;
        if (session.isEmpty()) {
            zarim::LoginReply reply;
            // The helper returns true for a refused login too, as loginReplies() shows with a
            // wrong password, so the reply itself has to be checked as well.
            if (!emulatorLogin(m_emulator.port(), "admin", "admin", &reply) || !reply.ok())
                return nullptr;
            session = reply.sessionId;
        }
        // Each call replaces the shared block, so only one attached client at a time may use it.
        std::free(m_buffer);
        m_buffer = static_cast<char *>(std::malloc(131072));
        // The capacity given here must equal the malloc size above, as the client relies on it to
        // decide when to grow.
        auto client = std::make_unique<ZarimClient>(131072, &m_buffer);
        client->setHost(QStringLiteral("127.0.0.1"));
        client->setPort(m_emulator.port());
        client->setConnectWait(3000);
        client->setSessionId(session);
        client->resetConnectCount();
        client->createSocket();
        // Success means only that the request was sent. An unknown session id still gets a client
        // back, and the refusal shows at the next read.
        if (client->connectSocket() != 1 || !client->requestChannelInfo())
            return nullptr;
        return client;
    }

    // Blocking reads until the first packet is complete, 1 ms apart.
    int readFirstPacket(ZarimClient &client, uint8_t *header)
    {
        // Returns the first non-zero result, so 1 for a packet or -1 for a lost connection, and 0
        // if the time ran out.
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            const int r = client.readPacket(header, m_buffer);
            if (r != 0)
                return r;
            QThread::msleep(1);
        }
        return 0;
    }

    std::unique_ptr<ZarimClient> attachWithChannels()
    {
        auto client = attach();
        if (!client)
            return nullptr;
        uint8_t header[32];
        if (readFirstPacket(*client, header) != 1)
            return nullptr;
        // Parses before any other read, since the next packet would overwrite the buffer. The
        // length from the header keeps the parser within this reply instead of the full
        // 131072-byte block.
        if (zarim::headerVersion(header) != ZARIM_PACKET_VERSION
            || !client->parseChannelInfo(m_buffer, zarim::headerLength(header)))
            return nullptr;
        return client;
    }

private slots:
    // Qt Test calls this after each test function and each data row, also after a failure. Clients
    // are local to the tests and already destroyed by then, so no one still uses the block.
    void cleanup()
    {
        m_emulator.stop();
        std::free(m_buffer);
        m_buffer = nullptr;
    }

    void loginReplies();
    void liveStreamOfChannelZero();
    void multiChannelOpenWithSplitWrites();
    void unknownSessionIdIsClosed();
    void firstBytes_data();
    void firstBytes();
    void faults_data();
    void faults();
    void silentUnit();
    void cameraTableFromFile();
    void severalUnits();
};

void TestZarimEmulator::loginReplies()
{
    QVERIFY(startEmulator({QStringLiteral("--max-users"), QStringLiteral("1")}));
    zarim::LoginReply reply;
    // True although the password is wrong: the exchange worked and the refusal is in the reply.
    // The failed login must not take up the single user slot, or the next one would fail.
    QVERIFY(emulatorLogin(m_emulator.port(), "admin", "wrong", &reply));
    QVERIFY(!reply.ok());
    QVERIFY(reply.status != ZARIM_LOGIN_USER_COUNT);
    QVERIFY(emulatorLogin(m_emulator.port(), "admin", "admin", &reply));
    QVERIFY(reply.ok());
    QCOMPARE(reply.sessionId.size(), 40);
    QVERIFY(reply.sessionId.at(0) != '\0');
    // The session from the previous login still holds the only slot, so the same correct
    // credentials are now refused for the user count.
    QVERIFY(emulatorLogin(m_emulator.port(), "admin", "admin", &reply));
    QCOMPARE(reply.status, ZARIM_LOGIN_USER_COUNT);
}

void TestZarimEmulator::liveStreamOfChannelZero()
{
    QVERIFY(startEmulator({}));
    auto client = attachWithChannels();
    QVERIFY2(client, qPrintable(m_emulator.log()));
    QCOMPARE(client->channels().size(), size_t(4));
    QCOMPARE(client->unitChannelCount(), 4u);
    QVERIFY(client->hasPtz(0));
    QVERIFY(client->findStream(0, ZARIM_STREAM_PRIMARY));
    QCOMPARE(client->findStream(0, ZARIM_STREAM_SECONDARY)->streamId(), uint8_t(1));
    QCOMPARE(client->findStream(0, ZARIM_STREAM_JPEG)->streamId(), uint8_t(2));

    QVERIFY(client->requestStreamOpen(0, ZARIM_STREAM_PRIMARY, 0, true, false, 0, ZARIM_PACKET_VERSION));
    // Switched only now: the login and the channel reply were read in blocking mode, while
    // receiveFrames() polls and expects reads that do not wait.
    QVERIFY(client->setNonBlocking(1));
    const Received got = receiveFrames(*client, m_buffer, 50);
    QVERIFY2(got.fault.isEmpty(), qPrintable(got.fault));
    QCOMPARE(got.frames, 50);
    QCOMPARE(got.channels, QSet<uint32_t>{0});
    QVERIFY(client->isOpen());
    // The log comes from another process and can lag behind the frames, so this retries. The check
    // for REJECT follows it, when the log is known to reach past the open request.
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("stream open single channels [0]")));
    QVERIFY(!m_emulator.log().contains(QStringLiteral("REJECT")));
}

void TestZarimEmulator::multiChannelOpenWithSplitWrites()
{
    QVERIFY(startEmulator({QStringLiteral("--fault"), QStringLiteral("split:5")}));
    auto client = attachWithChannels();
    QVERIFY2(client, qPrintable(m_emulator.log()));
    const uint8_t ids[] = {0, 1, 2, 3};
    // The count must match the length of the array. All four channels then share one connection,
    // and the channel field of the frames tells them apart.
    QVERIFY(client->requestMultiStreamOpen(ids, 4, ZARIM_STREAM_PRIMARY, 0));
    QVERIFY(client->setNonBlocking(1));
    const Received got = receiveFrames(*client, m_buffer, 20);
    QVERIFY2(got.fault.isEmpty(), qPrintable(got.fault));
    QCOMPARE(got.frames, 20);
    // 20 frames must be enough to see every requested channel, so one that is starved fails here
    // even when its frames are well formed.
    QCOMPARE(got.channels, (QSet<uint32_t>{0, 1, 2, 3}));
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("stream open multi channels [0, 1, 2, 3]")));
}

void TestZarimEmulator::unknownSessionIdIsClosed()
{
    QVERIFY(startEmulator({}));
    auto client = attach(QByteArray("not-a-session-the-unit-ever-issued"));
    QVERIFY(client);
    uint8_t header[32];
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("@ Error: read size is 0.")));
    QCOMPARE(readFirstPacket(*client, header), -1);
    QVERIFY(!client->isOpen());
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("REJECT unknown session id")));
}

void TestZarimEmulator::firstBytes_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("refused");
    // A client that gives up a connection before its first request (a
    // thread stopped while connecting) has done nothing wrong.
    QTest::newRow("nothing") << QByteArray() << "closed before its first request" << false;
    // The escape \x02 ends at the h, which is no hex digit, so seven bytes are sent: 1, 2 and the
    // letters of hello.
    QTest::newRow("no protocol of a unit") << QByteArray("\x01\x02hello") << "REJECT unknown preamble" << true;
}

void TestZarimEmulator::firstBytes()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, logged);
    QFETCH(bool, refused);
    QVERIFY(startEmulator({}));
    // A plain socket is used because ZarimClient would send a proper request, and this test needs
    // control over the very first bytes.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_emulator.port());
    QVERIFY(socket.waitForConnected(kWaitMs));
    if (!sent.isEmpty()) {
        QCOMPARE(socket.write(sent), sent.size());
        QVERIFY(socket.waitForBytesWritten(kWaitMs));
    }
    // For the empty row this close is the event to be logged; for the other, the bytes have
    // already been written out.
    socket.disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(logged), kWaitMs);
    QCOMPARE(m_emulator.log().contains(QStringLiteral("REJECT")), refused);
}

void TestZarimEmulator::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("goodFrames"); // at most this many before the end
    QTest::addColumn<QString>("reported");
    // Matches the common start of two messages, "@ Error: read size is 0." and "@ Error read.", so
    // either way of noticing the drop is accepted.
    QTest::newRow("dropped connection") << QStringLiteral("drop:10") << 10 << QStringLiteral("@ Error");
    QTest::newRow("short payload") << QStringLiteral("short:3") << 3 << QStringLiteral("@ Error: read size is 0.");
    QTest::newRow("huge length") << QStringLiteral("huge:2") << 2 << QStringLiteral("over the limit");
}

void TestZarimEmulator::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, goodFrames);
    QFETCH(QString, reported);
    QVERIFY(startEmulator({QStringLiteral("--fault"), fault}));
    auto client = attachWithChannels();
    QVERIFY2(client, qPrintable(m_emulator.log()));
    QVERIFY(client->requestStreamOpen(0, ZARIM_STREAM_PRIMARY, 0, true, false, 0, ZARIM_PACKET_VERSION));
    QVERIFY(client->setNonBlocking(1));
    // Escaped because the texts contain dots, which would otherwise match any character.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reported)));
    // 1000 is far above the frames any row lets through, so the loop ends by the fault and not by
    // reaching its goal. A timeout would not leave -1 in last.
    const Received got = receiveFrames(*client, m_buffer, 1000);
    QCOMPARE(got.last, -1);
    QVERIFY2(got.fault.isEmpty(), qPrintable(got.fault));
    QVERIFY(got.frames <= goodFrames);
    QVERIFY(!client->isOpen());
    uint8_t header[32];
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("@ Error read.")));
    QCOMPARE(client->readPacket(header, m_buffer), -1);
}

void TestZarimEmulator::silentUnit()
{
    QVERIFY(startEmulator({QStringLiteral("--fault"), QStringLiteral("silence")}));
    auto client = attachWithChannels();
    QVERIFY2(client, qPrintable(m_emulator.log()));
    QVERIFY(client->requestStreamOpen(0, ZARIM_STREAM_PRIMARY, 0, true, false, 0, ZARIM_PACKET_VERSION));
    QVERIFY(client->setNonBlocking(1));
    // Half a second without a frame is the expected result, so the short limit replaces the
    // default 20 seconds. The channel reply was still delivered before this, so the silence
    // affects the stream only.
    const Received got = receiveFrames(*client, m_buffer, 1, 500);
    QCOMPARE(got.frames, 0);
    QVERIFY(client->isOpen()); // silence alone does not end the connection
}

void TestZarimEmulator::cameraTableFromFile()
{
    // Channel 0: two primaries where the later has the larger rank word but
    // the smaller rank byte; channel 9: a JPEG stream only.
    QTemporaryFile table;
    QVERIFY(table.open());
    table.write(R"({"sample_bits": 8, "sample_rate": 16000, "cameras": [
        {"id": 0, "ptz": 0, "audio": 1, "streams": [
            {"id": 4, "kind": 1, "rank_byte": 5, "rank_word": 10, "flags": 4096},
            {"id": 6, "kind": 1, "rank_byte": 4, "rank_word": 20, "flags": 4096}]},
        {"id": 9, "streams": [{"id": 3, "kind": 2}]}]})");
    // Closing writes out the buffered text before the emulator opens the file. The file itself
    // stays until the table object is destroyed at the end of the test.
    table.close();
    QVERIFY(startEmulator({QStringLiteral("--camera-table"), table.fileName()}));
    auto client = attachWithChannels();
    QVERIFY2(client, qPrintable(m_emulator.log()));
    // Two channels and not four: the table takes the place of the default camera count.
    QCOMPARE(client->channels().size(), size_t(2));
    QCOMPARE(client->audioSampleBits(), 8u);
    QCOMPARE(client->audioSampleRate(), 16000u);
    QVERIFY(client->hasAudio(0));
    QVERIFY(!client->hasPtz(0));
    // Flags 4096 is 0x1000, so both streams qualify as primary. Stream 6 has the larger word, 20
    // against 10, but the smaller byte, 4 against 5, so stream 4 stays, as in the client's own
    // rank test.
    QCOMPARE(client->findStream(0, ZARIM_STREAM_PRIMARY)->streamId(), uint8_t(4));
    // Channel 9 has no video, so its JPEG stream fills the primary role as well.
    QCOMPARE(client->findStream(9, ZARIM_STREAM_PRIMARY)->streamId(), uint8_t(3));
    QCOMPARE(client->findStream(9, ZARIM_STREAM_JPEG)->streamId(), uint8_t(3));
}

void TestZarimEmulator::severalUnits()
{
    QVERIFY(startEmulator({QStringLiteral("--units"), QStringLiteral("2")}));
    const QJsonArray units = m_emulator.ready().value(QStringLiteral("units")).toArray();
    QCOMPARE(units.size(), 2);
    // A missing or non-numeric port becomes 0 here, which the next check catches along with a port
    // equal to the first unit's.
    const auto second = quint16(units.at(1).toObject().value(QStringLiteral("port")).toInt());
    QVERIFY(second != 0 && second != m_emulator.port());
    zarim::LoginReply first;
    zarim::LoginReply other;
    QVERIFY(emulatorLogin(m_emulator.port(), "admin", "admin", &first));
    QVERIFY(emulatorLogin(second, "admin", "admin", &other));
    QVERIFY(first.ok() && other.ok());
    // A session belongs to the unit that issued it.
    auto client = attach(other.sessionId);
    QVERIFY(client);
    uint8_t header[32];
    // attach() connects to the first unit with the session id of the second. Both logins
    // succeeded, so the close can only come from the id being unknown there.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("@ Error: read size is 0.")));
    QCOMPARE(readFirstPacket(*client, header), -1);
}

QTEST_GUILESS_MAIN(TestZarimEmulator)
#include "tst_zarimemulator.moc"
