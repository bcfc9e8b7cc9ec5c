// The address change's two datagrams: the 336-byte request byte for byte and
// the 32-byte reply's checks, in exact-size buffers so the sanitizer sees
// every overrun; and the complete dotted quads the request accepts.
#include "common/sites/changeipdatagram.h"

#include <QTest>

#include <cstring>

using changeip::Mac;

namespace {

const Mac kUnit = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x51};
const Mac kClient = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
const Mac kOther = {0x02, 0xde, 0xad, 0xbe, 0xef, 0x01};

QByteArray reply(const char *indicator, uint32_t command, const Mac &client, const Mac &unit, uint8_t result)
{
    QByteArray bytes(int(changeip::kReplySize), '\0');
    std::memcpy(bytes.data(), indicator, std::strlen(indicator));
    const uchar c[] = {uchar(command >> 24), uchar(command >> 16), uchar(command >> 8), uchar(command)};
    std::memcpy(bytes.data() + 8, c, 4);
    std::memcpy(bytes.data() + 12, client.data(), 6);
    std::memcpy(bytes.data() + 20, unit.data(), 6);
    bytes[28] = char(result);
    return bytes;
}

// Every byte outside the named ranges is zero.
bool zeroOutside(const QByteArray &bytes, const QList<QPair<int, int>> &used)
{
    for (int i = 0; i < bytes.size(); ++i) {
        bool inside = false;
        for (const auto &range : used)
            inside = inside || (i >= range.first && i < range.second);
        if (!inside && bytes[i] != 0)
            return false;
    }
    return true;
}

} // namespace

class TestChangeIpDatagram : public QObject
{
    Q_OBJECT

private slots:
    void requestLayout();
    void credentials_data();
    void credentials();
    void replies_data();
    void replies();
    void dottedQuads_data();
    void dottedQuads();
};

void TestChangeIpDatagram::requestLayout()
{
    changeip::Request fields;
    fields.unitMac = kUnit;
    fields.clientMac = kClient;
    fields.userId = "admin";
    fields.password = "1234";
    fields.ip = 0x0A000001;
    fields.mask = 0xFFFFFF00;
    fields.gateway = 0x0A0000FE;
    fields.port = 8000;
    const QByteArray bytes = changeip::buildRequest(fields);

    QCOMPARE(bytes.size(), 336);
    QCOMPARE(bytes.left(8), QByteArray("ZARIM\0\0\0", 8));
    QCOMPARE(bytes.mid(8, 4).toHex(), QByteArray("00003000"));
    QCOMPARE(bytes.mid(12, 6), QByteArray(reinterpret_cast<const char *>(kUnit.data()), 6));
    QCOMPARE(bytes.mid(20, 6), QByteArray(reinterpret_cast<const char *>(kClient.data()), 6));
    QCOMPARE(bytes.mid(28, 8), QByteArray("YWRtaW4="));
    QCOMPARE(bytes.mid(156, 8), QByteArray("MTIzNA=="));
    QCOMPARE(bytes.mid(284, 4).toHex(), QByteArray("0a000001"));
    QCOMPARE(bytes.mid(300, 4).toHex(), QByteArray("ffffff00"));
    QCOMPARE(bytes.mid(316, 4).toHex(), QByteArray("0a0000fe"));
    QCOMPARE(bytes.mid(332, 2).toHex(), QByteArray("1f40"));
    QVERIFY(zeroOutside(bytes, {{0, 5}, {10, 12}, {12, 18}, {20, 26}, {28, 36}, {156, 164}, {284, 288},
                                {300, 304}, {316, 320}, {332, 334}}));
}

void TestChangeIpDatagram::credentials_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("empty: 128 zeros") << QByteArray() << QByteArray(128, '\0');
    QTest::newRow("UTF-8 bytes") << QByteArray("K\xc3\xb6nig") << QByteArray("S8O2bmln").leftJustified(128, '\0');
    // 96 bytes make exactly 128 Base64 characters: the field holds no NUL.
    QTest::newRow("exactly 128") << QByteArray(96, 'a') << QByteArray(96, 'a').toBase64();
    QTest::newRow("cut at 128") << QByteArray(200, 'b') << QByteArray(200, 'b').toBase64().left(128);
}

void TestChangeIpDatagram::credentials()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    changeip::Request fields;
    fields.userId = text;
    fields.password = text;
    const QByteArray bytes = changeip::buildRequest(fields);
    QCOMPARE(bytes.mid(28, 128), field);
    QCOMPARE(bytes.mid(156, 128), field);
    // Nothing spills into the address fields.
    QCOMPARE(bytes.mid(284, 52), QByteArray(52, '\0'));
}

void TestChangeIpDatagram::replies_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("result");

    const QByteArray good = reply("ZARIM", 0x80003000, kClient, kUnit, 1);
    QTest::newRow("taken") << good << true << true << 1;
    for (int result : {0, 2, 255})
        QTest::addRow("result %d", result) << reply("ZARIM", 0x80003000, kClient, kUnit, uint8_t(result)) << true
                                           << true << result;
    QTest::newRow("31 bytes") << good.left(31) << false << false << 0;
    QTest::newRow("33 bytes") << good + QByteArray(1, '\0') << false << false << 0;
    QTest::newRow("empty") << QByteArray() << false << false << 0;
    QTest::newRow("336-byte request echo") << QByteArray(336, 'Z') << false << false << 0;
    QTest::newRow("sixth byte not NUL") << reply("ZARIMX", 0x80003000, kClient, kUnit, 1) << true << false << 1;
    QTest::newRow("wrong magic") << reply("ZARIN", 0x80003000, kClient, kUnit, 1) << true << false << 1;
    QTest::newRow("request command") << reply("ZARIM", 0x00003000, kClient, kUnit, 1) << true << false << 1;
    QTest::newRow("another computer") << reply("ZARIM", 0x80003000, kOther, kUnit, 1) << true << false << 1;
    QTest::newRow("another unit") << reply("ZARIM", 0x80003000, kClient, kOther, 1) << true << false << 1;
    QTest::newRow("MACs not swapped") << reply("ZARIM", 0x80003000, kUnit, kClient, 1) << true << false << 1;
}

void TestChangeIpDatagram::replies()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, read);
    QFETCH(bool, answers);
    QFETCH(int, result);
    // An exact-size copy: a read past its end is a sanitizer error.
    std::unique_ptr<char[]> exact(new char[size_t(qMax<qsizetype>(datagram.size(), 1))]);
    std::memcpy(exact.get(), datagram.constData(), size_t(datagram.size()));
    const std::optional<changeip::Reply> fields = changeip::readReply(exact.get(), datagram.size());
    QCOMPARE(fields.has_value(), read);
    if (!fields)
        return;
    QCOMPARE(changeip::answers(*fields, kClient, kUnit), answers);
    QCOMPARE(int(fields->result), result);
}

void TestChangeIpDatagram::dottedQuads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<quint32>("address");
    QTest::newRow("plain") << "10.0.0.1" << true << quint32(0x0A000001);
    QTest::newRow("zeros typed on purpose") << "0.0.0.0" << true << quint32(0);
    QTest::newRow("limits") << "255.255.255.255" << true << quint32(0xFFFFFFFF);
    QTest::newRow("leading zeros") << "010.001.000.001" << true << quint32(0x0A010001);
    QTest::newRow("three parts") << "10.0.0" << false << quint32(0);
    QTest::newRow("trailing dot") << "10.0.0." << false << quint32(0);
    QTest::newRow("five parts") << "1.2.3.4.5" << false << quint32(0);
    QTest::newRow("octet above 255") << "10.0.0.256" << false << quint32(0);
    QTest::newRow("letters") << "10.0.a.1" << false << quint32(0);
    QTest::newRow("blank") << "10.0. 0.1" << false << quint32(0);
    QTest::newRow("empty") << "" << false << quint32(0);
}

void TestChangeIpDatagram::dottedQuads()
{
    QFETCH(QString, text);
    QFETCH(bool, complete);
    QFETCH(quint32, address);
    const std::optional<uint32_t> value = changeip::dottedQuad(text);
    QCOMPARE(value.has_value(), complete);
    if (value)
        QCOMPARE(*value, address);
}

QTEST_APPLESS_MAIN(TestChangeIpDatagram)
#include "tst_changeipdatagram.moc"
