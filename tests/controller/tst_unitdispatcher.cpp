// The event session's dispatcher: one table of payloads, each with the
// signals and values it must produce, including short and hostile payloads.

#include "common/unit/kyunitcontroller.h"
#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

#include <QTest>

namespace {

// Builds a full 226-byte device-info payload with big-endian numbers at fixed offsets; bytes not
// written here stay zero. mac must hold at least 6 bytes, since that many are copied
// unconditionally. The default 22 and 15 come back as the last two values of the expected dvr(...)
// lines.
QByteArray deviceInfo(const QByteArray &model, const QByteArray &mac, quint32 video, quint32 audio,
                      quint32 sensor, quint32 relay, qint8 motionW = 22, qint8 motionH = 15)
{
    QByteArray p(226, '\0');
    // These two numbers have distinct bytes, so a wrong byte order shows: they must come back as
    // 16909060 and 2571 in dev(...).
    wire::writeU32BE(p.data(), 0x01020304);
    wire::writeU32BE(p.data() + 4, 0x0A0B);
    // The model field ends where the MAC begins, at offset 40. A longer model is cut to 32 bytes
    // and then has no terminating NUL, which one row relies on.
    std::memcpy(p.data() + 8, model.constData(), size_t(qMin<int>(model.size(), 32)));
    std::memcpy(p.data() + 40, mac.constData(), 6);
    p[52] = char(192); p[53] = char(168); p[54] = 1; p[55] = 9;
    wire::writeU32BE(p.data() + 60, 9000);
    wire::writeU32BE(p.data() + 176, video);
    wire::writeU32BE(p.data() + 180, audio);
    wire::writeU32BE(p.data() + 184, sensor);
    wire::writeU32BE(p.data() + 188, relay);
    p[224] = char(motionW);
    p[225] = char(motionH);
    return p;
}

// Builds a 24-byte event head followed by the text. textLength is written as given and never
// checked against text, so a row can announce more, less or a negative amount.
QByteArray eventPayload(quint32 channel, quint32 word, const QByteArray &text, qint32 textLength, quint8 dst = 1,
                 quint32 time = 1700000000)
{
    QByteArray p(24, '\0');
    wire::writeU32BE(p.data(), channel);
    wire::writeU32BE(p.data() + 4, word);
    // A negative length goes out as its two's complement: -5 becomes 0xFFFFFFFB on the wire.
    wire::writeU32BE(p.data() + 8, quint32(textLength));
    p[17] = char(dst);
    wire::writeU32BE(p.data() + 20, time);
    return p + text;
}

// Builds a 148-byte record status. count is the announced number of disks and states the number of
// entries really filled in, so the two can disagree.
QByteArray recordStatus(quint8 recording, quint8 active, quint8 count, int states, quint32 flags = 2)
{
    QByteArray p(148, '\0');
    p[0] = char(recording);
    p[2] = char(active);
    p[3] = char(count);
    // The bound of 64 ends the state table at offset 132, before the times at 136. The values
    // start at 0x100, so the first two disks read as 256 and 257.
    for (int i = 0; i < states && i < 64; ++i)
        wire::writeU16BE(p.data() + 4 + 2 * i, quint16(0x100 + i));
    wire::writeU32BE(p.data() + 136, 1700000000);
    wire::writeU32BE(p.data() + 140, 1700086400);
    wire::writeU32BE(p.data() + 144, flags);
    return p;
}

const QByteArray kMac = QByteArray::fromHex("001a2b3c4d5e");
const QString kMacText = QStringLiteral("00:1a:2b:3c:4d:5e");

// Keeps a null byte array apart from an empty one, which would give an empty string. A row that
// expects "null" therefore fails if the controller passes an empty but non-null text.
QString hexOrNull(const QByteArray &bytes)
{
    return bytes.isNull() ? QStringLiteral("null") : QString::fromLatin1(bytes.toHex());
}

} // namespace

// Table-driven: Qt Test pairs dispatch() with dispatch_data() by name and runs it once per row,
// each time with a new controller.
class TestUnitDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data();
    void dispatch();
};

// The values of each row must follow the order and exact types of these columns, hence the
// uint(...) around each code. expected lists one line per signal, in the order of emission.
void TestUnitDispatcher::dispatch_data()
{
    QTest::addColumn<QString>("storedMac");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("subscriptionDue");

    const QString dev = QStringLiteral("dev(16909060,2571,EMU-16)");
    // The info(...) line is expected just in the rows whose payload MAC differs from the stored
    // one; dev and dvr come with every device info.
    QTest::newRow("device info, MAC as stored")
        << kMacText << uint(ZARIM_RES_DEVICE_INFO) << deviceInfo("EMU-16", kMac, 16, 4, 8, 2)
        << QStringList{dev, "dvr(16,4,8,2,22,15)"} << true;
    // The payload's MAC is formatted in lower case and compared case-sensitively, so the same
    // address in capitals still yields info(...).
    QTest::newRow("device info, stored MAC in upper case counts as changed")
        << kMacText.toUpper() << uint(ZARIM_RES_DEVICE_INFO) << deviceInfo("EMU-16", kMac, 16, 4, 8, 2)
        << QStringList{"info(00:1a:2b:3c:4d:5e,EMU-16,16,4,8,2)", dev, "dvr(16,4,8,2,22,15)"} << true;
    // Video, audio and sensor counts stop at 64 and relays at 4. 0xFFFFFFFF must become 64, not -1
    // or 0, while the motion size stays signed and passes -1 through.
    QTest::newRow("device info, counts clamped to what a site holds")
        << kMacText << uint(ZARIM_RES_DEVICE_INFO) << deviceInfo("EMU-16", kMac, 500, 0xFFFFFFFF, 70, 16, -1, 127)
        << QStringList{dev, "dvr(64,64,64,4,-1,127)"} << true;
    QTest::newRow("device info, model fills all 32 bytes")
        << kMacText << uint(ZARIM_RES_DEVICE_INFO) << deviceInfo(QByteArray(40, 'M'), kMac, 4, 1, 4, 2)
        << QStringList{QStringLiteral("dev(16909060,2571,%1)").arg(QString(32, QLatin1Char('M'))),
                       "dvr(4,1,4,2,22,15)"}
        << true;
    // Ten bytes hold the two leading numbers and "EM". The MAC then reads as zeros, which differs
    // from the stored one, so info(...) is expected too.
    QTest::newRow("device info, short payload reads as zeros")
        << kMacText << uint(ZARIM_RES_DEVICE_INFO) << deviceInfo("EMU-16", kMac, 4, 1, 4, 2).left(10)
        << QStringList{"info(00:00:00:00:00:00,EM,0,0,0,0)", "dev(16909060,2571,EM)", "dvr(0,0,0,0,0,0)"} << true;
    // Even without a single byte the answer counts as device info: all three signals come and the
    // subscription falls due.
    QTest::newRow("device info, empty payload")
        << kMacText << uint(ZARIM_RES_DEVICE_INFO) << QByteArray()
        << QStringList{"info(00:00:00:00:00:00,,0,0,0,0)", "dev(0,0,)", "dvr(0,0,0,0,0,0)"} << true;

    QTest::newRow("login event copies the user name")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(2, 0x02000000, "alice", 5)
        << QStringList{"event(2,1700000000,1,0x2000000,616c696365)"} << false;
    // The explicit size 7 keeps the bytes after the NUL in the payload; only "bob" (626f62) may
    // come out.
    QTest::newRow("logout event, text ends at its NUL")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(0, 0x04000000, QByteArray("bob\0xyz", 7), 7)
        << QStringList{"event(0,1700000000,1,0x4000000,626f62)"} << false;
    QTest::newRow("login event with text length 0 has no text")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(1, 0x02000000, "alice", 0)
        << QStringList{"event(1,1700000000,1,0x2000000,null)"} << false;
    // The word carries both the login bit and 0x40, yet a negative length suppresses the copied
    // text and the text-in signal alike.
    QTest::newRow("negative text length is no text")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(1, 0x02000040, "alice", -5)
        << QStringList{"event(1,1700000000,1,0x2000040,null)"} << false;
    // The space inside the expected hex is removed by dispatch() before the comparison.
    QTest::newRow("text-in event: no copy for the event, raw text for text-in")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(3, 0x40, "RECEIPT 0042", 12, 0)
        << QStringList{"event(3,1700000000,0,0x40,null)", "textin(3,1700000000,0,12,5245434549505420303034 32)"}
        << false;
    QTest::newRow("text-in and login together")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(3, 0x02000040, "carol", 5)
        << QStringList{"event(3,1700000000,1,0x2000040,6361726f6c)", "textin(3,1700000000,1,5,6361726f6c)"}
        << false;
    // The payload is 24 + 4 bytes, so the announced 4000 becomes 4 for both signals.
    QTest::newRow("text length beyond the payload is cut to the payload")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(1, 0x02000040, "dave", 4000)
        << QStringList{"event(1,1700000000,1,0x2000040,64617665)", "textin(1,1700000000,1,4,64617665)"} << false;
    QTest::newRow("event shorter than its 24-byte head is ignored")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(1, 0x02000000, "", 0).left(20) << QStringList{} << false;
    QTest::newRow("motion event, no text")
        << kMacText << uint(ZARIM_RES_EVENT) << eventPayload(7, 0x1, QByteArray(), 0, 0, 42)
        << QStringList{"event(7,42,0,0x1,null)"} << false;

    // The signal gives the count before the active flag, while the payload has active at offset 2
    // and count at offset 3.
    QTest::newRow("record status with two disks")
        << kMacText << uint(ZARIM_RES_RECORD_STATUS) << recordStatus(1, 1, 2, 2)
        << QStringList{"record(1,2,1,[256,257],1700000000,1700086400,2)"} << false;
    QTest::newRow("record status with no disks still reports")
        << kMacText << uint(ZARIM_RES_RECORD_STATUS) << recordStatus(0, 0, 0, 0, 0)
        << QStringList{"record(0,0,0,[],1700000000,1700086400,0)"} << false;
    {
        QStringList states;
        for (int i = 0; i < 64; ++i)
            states << QString::number(0x100 + i);
        QTest::newRow("record status disk count 200 clamps to 64")
            << kMacText << uint(ZARIM_RES_RECORD_STATUS) << recordStatus(1, 0, 200, 64)
            << QStringList{QStringLiteral("record(1,64,0,[%1],1700000000,1700086400,2)").arg(states.join(','))}
            << false;
    }
    // Eight bytes hold the head and two states. The announced count of 3 is kept, and the third
    // state, the times and the flags read as zero.
    QTest::newRow("record status cut short reads missing fields as zero")
        << kMacText << uint(ZARIM_RES_RECORD_STATUS) << recordStatus(1, 0, 3, 3).left(8)
        << QStringList{"record(1,3,0,[256,257,0],0,0,0)"} << false;

    QTest::newRow("relay status passes its 16 bytes")
        << kMacText << uint(ZARIM_RES_RELAY_STATUS) << QByteArray::fromHex("01000100000000000000000000000001")
        << QStringList{"relay(01000100000000000000000000000001)"} << false;
    QTest::newRow("short relay status is padded with zeros")
        << kMacText << uint(ZARIM_RES_RELAY_STATUS) << QByteArray::fromHex("0101")
        << QStringList{"relay(01010000000000000000000000000000)"} << false;
    QTest::newRow("long relay status passes the first 16 bytes")
        << kMacText << uint(ZARIM_RES_RELAY_STATUS) << QByteArray(300, '\x01')
        << QStringList{"relay(01010101010101010101010101010101)"} << false;

    QTest::newRow("keep-alive emits nothing") << kMacText << uint(ZARIM_CMD_KEEP_ALIVE) << QByteArray()
                                              << QStringList{} << false;
    QTest::newRow("unknown code is ignored") << kMacText << uint(0x80009999) << QByteArray(64, '\xff')
                                             << QStringList{} << false;
    QTest::newRow("stream frame on the event session is ignored")
        << kMacText << uint(ZARIM_RES_STREAM_FRAME) << QByteArray(100, '\0') << QStringList{} << false;
}

// Feeds one payload straight to received() without starting the controller's thread. Everything
// stays on the test's thread, so the connections are direct and seen is complete when the call
// returns.
void TestUnitDispatcher::dispatch()
{
    QFETCH(QString, storedMac);
    QFETCH(uint, code);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, expected);
    QFETCH(bool, subscriptionDue);

    KYUnitSiteCopy site;
    site.uuid = QStringLiteral("{unit-1}");
    site.mac = storedMac;
    site.address = "127.0.0.1";
    KYUnitController controller(site);

    QStringList seen;
    // A failed QCOMPARE inside a lambda marks the row as failed but leaves only the lambda, so the
    // remaining signals are still recorded.
    auto checkUuid = [&](const QString &uuid) { QCOMPARE(uuid, site.uuid); };
    connect(&controller, &KYUnitController::unitInfoChanged, this,
            [&](const QString &uuid, const QString &mac, const QByteArray &model, int v, int a, int s, int r) {
                checkUuid(uuid);
                seen << QStringLiteral("info(%1,%2,%3,%4,%5,%6)")
                            .arg(mac, QString::fromLatin1(model))
                            .arg(v).arg(a).arg(s).arg(r);
            });
    connect(&controller, &KYUnitController::sigGetDevInfo, this,
            [&](const QString &uuid, int sw, int hw, const QString &model) {
                checkUuid(uuid);
                seen << QStringLiteral("dev(%1,%2,%3)").arg(sw).arg(hw).arg(model);
            });
    connect(&controller, &KYUnitController::sigGetDvrInfo, this,
            [&](const QString &uuid, int v, int a, int s, int r, char w, char h) {
                checkUuid(uuid);
                // Without int(...), arg() would insert the two char values as characters instead
                // of numbers.
                seen << QStringLiteral("dvr(%1,%2,%3,%4,%5,%6)").arg(v).arg(a).arg(s).arg(r).arg(int(w)).arg(int(h));
            });
    connect(&controller, &KYUnitController::unitEventReceived, this,
            [&](const QString &uuid, int channel, uint time, unsigned char dst, uint word, const QByteArray &text) {
                checkUuid(uuid);
                seen << QStringLiteral("event(%1,%2,%3,0x%4,%5)")
                            .arg(channel).arg(time).arg(int(dst)).arg(word, 0, 16).arg(hexOrNull(text));
            });
    connect(&controller, &KYUnitController::unitTextIn, this,
            [&](const QString &uuid, int channel, uint time, unsigned char dst, int length, const QByteArray &text) {
                checkUuid(uuid);
                // The reported length must be the cut one, matching the bytes handed over, not the
                // length announced in the payload.
                QCOMPARE(text.size(), length);
                seen << QStringLiteral("textin(%1,%2,%3,%4,%5)")
                            .arg(channel).arg(time).arg(int(dst)).arg(length).arg(hexOrNull(text));
            });
    connect(&controller, &KYUnitController::unitRecordEventReceived, this,
            [&](const QString &uuid, unsigned char recording, unsigned char count, unsigned char active,
                const QList<quint16> &states, uint start, uint end, uint flags) {
                checkUuid(uuid);
                QCOMPARE(states.size(), int(count));
                QStringList s;
                for (quint16 v : states)
                    s << QString::number(v);
                seen << QStringLiteral("record(%1,%2,%3,[%4],%5,%6,%7)")
                            .arg(int(recording)).arg(int(count)).arg(int(active)).arg(s.join(','))
                            .arg(start).arg(end).arg(flags);
            });
    connect(&controller, &KYUnitController::unitRelayEventReceived, this,
            [&](const QString &uuid, const QByteArray &states) {
                checkUuid(uuid);
                seen << QStringLiteral("relay(%1)").arg(QString::fromLatin1(states.toHex()));
            });

    // The payload lies in a buffer of exactly its own size, so ASan sees any
    // read past it.
    std::unique_ptr<char[]> exact(new char[size_t(qMax<int>(1, payload.size()))]);
    // For an empty payload nothing is copied and the length passed on is 0, so the single
    // allocated byte must not be read.
    std::memcpy(exact.get(), payload.constData(), size_t(payload.size()));
    controller.received(code, exact.get(), int(payload.size()));

    // Spaces are stripped from the expected lines only, so they may be used there for grouping but
    // cannot match one in a received value.
    QStringList wanted;
    for (const QString &line : expected)
        wanted << QString(line).remove(QLatin1Char(' '));
    // Compares number, order and content of the signals; for an empty list it proves that nothing
    // was emitted.
    QCOMPARE(seen, wanted);
    // Due after each device-info row, however short the payload, and after no other code.
    QCOMPARE(controller.subscriptionDue(), subscriptionDue);
}

QTEST_GUILESS_MAIN(TestUnitDispatcher)
#include "tst_unitdispatcher.moc"
