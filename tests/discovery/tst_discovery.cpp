// The discovery datagrams, the reply records, the TXT record conversion and
// the result list with its tree, without any network.
#include "common/sites/discoverinfo.h"
#include "common/sites/discoverytxtrecord.h"
#include "common/sites/kydiscovery.h"
#include "common/sites/kyitemroles.h"
#include "common/wire/wirebytes.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QTest>

#include <cstring>

namespace {

namespace r = discovery::reply;

// A reply as a unit sends it, field by field.
struct ReplyBuilder
{
    QByteArray bytes;
    explicit ReplyBuilder(int size) : bytes(size, '\0') { std::memcpy(bytes.data(), "ZARIM", 5); }
    uint8_t *at(size_t offset) { return reinterpret_cast<uint8_t *>(bytes.data()) + offset; }
    ReplyBuilder &text(size_t offset, size_t size, const QByteArray &t)
    {
        std::memset(at(offset), 0, size);
        std::memcpy(at(offset), t.constData(), size_t(qMin<qsizetype>(t.size(), size)));
        return *this;
    }
    ReplyBuilder &mac(const QByteArray &six)
    {
        std::memcpy(at(r::kMac), six.constData(), 6);
        return *this;
    }
    ReplyBuilder &u16(size_t offset, uint16_t v)
    {
        wire::writeU16BE(at(offset), v);
        return *this;
    }
    ReplyBuilder &u32(size_t offset, uint32_t v)
    {
        wire::writeU32BE(at(offset), v);
        return *this;
    }
    ReplyBuilder &byte(size_t offset, uint8_t v)
    {
        *at(offset) = v;
        return *this;
    }
};

QByteArray sampleReply(int size, const QByteArray &mac = QByteArray::fromHex("001a2b3c4d5e"),
                       const QByteArray &ip = "192.168.1.10", uint16_t type = discovery::KY_UNIT_TYPE_DVR)
{
    ReplyBuilder b(size);
    b.byte(r::kVersion, 2).byte(r::kVersion + 1, 10).byte(r::kVersion + 2, 7).byte(r::kVersion + 3, 99);
    b.u32(r::kHwVersion, 0x01020304).u16(r::kUnitType, type).u16(r::kCamera, 16);
    b.text(r::kModel, r::kModelSize, "NV-16").mac(mac).text(r::kSerialNumber, r::kSerialNumberSize, "SN1");
    b.text(r::kIp, r::kIpSize, ip).text(r::kName, r::kNameSize, "Front door");
    b.u32(r::kProtocolType, 0x00000200).byte(r::kSsl, 2).u32(r::kPort, 9000);
    b.u16(r::kAudio, 4).u16(r::kSensor, 8).u16(r::kRelay, 2).u16(r::kSerial, 1).u16(r::kText, 1);
    b.byte(r::kMic, 1).byte(r::kSpeaker, 1);
    if (size == int(discovery::kLongReplySize))
        b.text(r::kNetmask, r::kNetmaskSize, "255.255.255.0").text(r::kGateway, r::kGatewaySize, "192.168.1.1");
    return b.bytes;
}

// RFC 6763 TXT record: each item a length byte and its text.
QByteArray txtRecord(const QList<QByteArray> &items)
{
    QByteArray out;
    for (const QByteArray &item : items) {
        out.append(char(uint8_t(item.size())));
        out.append(item);
    }
    return out;
}

// 58 fixed digits: version 2.10.7, MAC 00:1a:2b:3c:4d:5e, 192.168.1.10,
// 255.255.255.0, 192.168.1.1, port 0x1F40, 16 cameras, counts 4 8 2 1 1.
const QByteArray kFixedDigits = "020A07" "001A2B3C4D5E" "C0A8010A" "FFFFFF00" "C0A80101" "1F40" "10" "0408020101";

DiscoverySettings offlineSettings()
{
    DiscoverySettings s;
    s.dnsSd = false;
    return s;
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void requestBytes();
    void replyFields_data();
    void replyFields();
    void replySizesOnly_data();
    void replySizesOnly();
    void unterminatedTextsStayInTheirFields();
    void duplicatesMergedByMac();
    void treeItems_data();
    void treeItems();
    void fillTreeInArrivalOrder();
    void txtRecordTable_data();
    void txtRecordTable();
    void txtRecordPositionsAndBounds();
    void txtRecordsShareTheListWithBroadcast();
    void settingsFromQSettings();
};

void TestDiscovery::requestBytes()
{
    const QByteArray id = "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}";
    const QByteArray request = discovery::buildRequest(id);
    QCOMPARE(request.size(), 52);
    QCOMPARE(request.left(8), QByteArray("ZARIM\0\0\0", 8));
    QCOMPARE(request.mid(8, 4), QByteArray::fromHex("40000000"));
    QCOMPARE(request.mid(12, 38), id);
    QCOMPARE(request.mid(50, 2), QByteArray(2, '\0'));

    // A fresh request has a new lower-case braced uuid each time.
    const QByteArray a = discovery::buildRequest();
    const QByteArray b = discovery::buildRequest();
    QVERIFY(a.mid(12, 38) != b.mid(12, 38));
    QVERIFY(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                .match(QString::fromLatin1(a.mid(12, 38)))
                .hasMatch());
    QCOMPARE(a.at(50), '\0');
}

void TestDiscovery::replyFields_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("504 bytes") << 504;
    QTest::newRow("760 bytes") << 760;
}

void TestDiscovery::replyFields()
{
    QFETCH(int, size);
    discoverInfo unit;
    QVERIFY(unit.fromReply(sampleReply(size).constData(), size));
    QCOMPARE(unit.indicator(), QByteArray("ZARIM"));
    QCOMPARE(unit.versionText(), QStringLiteral("2.10.7"));
    QCOMPARE(unit.hwVersion(), 0x01020304u);
    QCOMPARE(unit.unitType(), discovery::KY_UNIT_TYPE_DVR);
    QCOMPARE(unit.camera(), uint16_t(16));
    QCOMPARE(unit.model(), QByteArray("NV-16"));
    QCOMPARE(unit.macText(), QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(unit.serialNumber(), QByteArray("SN1"));
    QCOMPARE(unit.ip(), QByteArray("192.168.1.10"));
    QCOMPARE(unit.name(), QByteArray("Front door"));
    QCOMPARE(unit.protocolType(), 0x200u);
    QCOMPARE(unit.ssl(), uint8_t(2));
    QCOMPARE(unit.port(), 9000u);
    QCOMPARE(unit.audio(), uint16_t(4));
    QCOMPARE(unit.sensor(), uint16_t(8));
    QCOMPARE(unit.relay(), uint16_t(2));
    QCOMPARE(unit.serial(), uint16_t(1));
    QCOMPARE(unit.text(), uint16_t(1));
    QCOMPARE(unit.mic(), uint8_t(1));
    QCOMPARE(unit.speaker(), uint8_t(1));
    QCOMPARE(unit.channelType(64), uint8_t(0));
    if (size == 504) {
        // The short reply's image is zero-padded: no mask, no gateway.
        QCOMPARE(unit.netmask(), QByteArray());
        QCOMPARE(unit.gateway(), QByteArray());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(unit.image) + 504, 256), QByteArray(256, '\0'));
    } else {
        QCOMPARE(unit.netmask(), QByteArray("255.255.255.0"));
        QCOMPARE(unit.gateway(), QByteArray("192.168.1.1"));
    }
}

void TestDiscovery::replySizesOnly_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own request") << 52 << false;
    QTest::newRow("truncated short") << 503 << false;
    QTest::newRow("short") << 504 << true;
    QTest::newRow("between") << 505 << false;
    QTest::newRow("truncated long") << 759 << false;
    QTest::newRow("long") << 760 << true;
    QTest::newRow("oversized") << 761 << false;
    QTest::newRow("receive buffer") << 1024 << false;
    QTest::newRow("empty") << 0 << false;
}

void TestDiscovery::replySizesOnly()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    QByteArray datagram = sampleReply(760);
    datagram.resize(qMax(size, 0));
    KYDiscovery discovery(offlineSettings());
    QCOMPARE(discovery.recvdiscover(datagram.constData(), size), accepted);
    QCOMPARE(discovery.unitCount(), accepted ? 1 : 0);
    QVERIFY(!discovery.recvdiscover(nullptr, 760));
}

void TestDiscovery::unterminatedTextsStayInTheirFields()
{
    // Every text field filled to its last byte with no NUL at all.
    QByteArray datagram(760, 'A');
    discoverInfo unit;
    QVERIFY(unit.fromReply(datagram.constData(), datagram.size()));
    QCOMPARE(unit.model(), QByteArray(31, 'A'));
    QCOMPARE(unit.name(), QByteArray(31, 'A'));
    QCOMPARE(unit.ip(), QByteArray(127, 'A'));
    QCOMPARE(unit.serialNumber(), QByteArray(63, 'A'));
    QCOMPARE(unit.netmask(), QByteArray(127, 'A'));
    QCOMPARE(unit.gateway(), QByteArray(127, 'A'));
    // A reader copying them as C strings stops inside each field.
    QCOMPARE(std::strlen(reinterpret_cast<const char *>(unit.image) + r::kName), size_t(31));
    QCOMPARE(std::strlen(reinterpret_cast<const char *>(unit.image) + r::kModel), size_t(31));
    // Non-text fields keep the datagram's bytes.
    QCOMPARE(unit.port(), 0x41414141u);

    char field[8];
    discoverInfo::setText(field, sizeof field, "much too long for it");
    QCOMPARE(QByteArray(field), QByteArray("much to"));
}

void TestDiscovery::duplicatesMergedByMac()
{
    KYDiscovery discovery(offlineSettings());
    QTreeWidget tree;
    QSignalSpy found(&discovery, &KYDiscovery::unitFound);
    discovery.addUnitItem(nullptr, nullptr); // harmless
    discovery.fillTree(&tree);
    QVERIFY(discovery.recvdiscover(sampleReply(504, QByteArray::fromHex("001a2b3c4d5e"), "10.0.0.1").constData(), 504));
    // Same MAC, other address and size: the first one stays.
    QVERIFY(!discovery.recvdiscover(sampleReply(760, QByteArray::fromHex("001a2b3c4d5e"), "10.0.0.2").constData(), 760));
    QVERIFY(discovery.recvdiscover(sampleReply(760, QByteArray::fromHex("001a2b3c4d5f"), "10.0.0.3").constData(), 760));
    QCOMPARE(discovery.unitCount(), 2);
    QCOMPARE(discovery.unitAt(0)->ip(), QByteArray("10.0.0.1"));
    QCOMPARE(discovery.unitAt(1)->ip(), QByteArray("10.0.0.3"));
    QCOMPARE(found.count(), 2);
    // Each unit got its own uuid, by which it is found again.
    const QByteArray uuid0 = discovery.unitAt(0)->uuidText();
    QCOMPARE(uuid0.size(), 38);
    QVERIFY(uuid0 != discovery.unitAt(1)->uuidText());
    QCOMPARE(discovery.unitByUuid(uuid0), discovery.unitAt(0));
    QCOMPARE(found.at(0).at(0).toByteArray(), uuid0);
    QCOMPARE(discovery.unitAt(0)->id[0], '\0');
    QCOMPARE(discovery.unitAt(0)->pw[0], '\0');
    QVERIFY(!discovery.unitAt(2));
}

void TestDiscovery::treeItems_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<QString>("icon");
    QTest::newRow("DVR") << 0x0100 << ":/img/dvr_cam/dvr.png";
    QTest::newRow("NVR") << 0x0200 << ":/img/dvr_cam/nvrConnected.png";
    QTest::newRow("IP camera") << 0x0400 << ":/img/dvr_cam/ipcamConnected.png";
    QTest::newRow("unknown type") << 0x0300 << QString();
}

void TestDiscovery::treeItems()
{
    QFETCH(int, unitType);
    QFETCH(QString, icon);
    QCOMPARE(KYDiscovery::iconPath(uint16_t(unitType)), icon);

    KYDiscovery discovery(offlineSettings());
    QTreeWidget tree;
    // The tree is taken when a search starts; no search needed for the items.
    discovery.fillTree(&tree);
    discovery.addUnitItem(&tree, nullptr);
    QCOMPARE(tree.topLevelItemCount(), 0);

    QByteArray datagram = sampleReply(504, QByteArray::fromHex("001a2b3c4d5e"), "192.168.1.10", uint16_t(unitType));
    QVERIFY(discovery.recvdiscover(datagram.constData(), 504));
    discovery.fillTree(&tree);
    QCOMPARE(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem *item = tree.topLevelItem(0);
    QCOMPARE(item->text(0), QStringLiteral("Front door"));
    QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(item->data(0, KY_ITEM_ROLE_UUID).toString(), QString::fromLatin1(discovery.unitAt(0)->uuidText()));
    QCOMPARE(item->childCount(), 3);
    QCOMPARE(item->child(0)->text(0), QStringLiteral("IP : 192.168.1.10"));
    QCOMPARE(item->child(1)->text(0), QStringLiteral("MAC : 00:1a:2b:3c:4d:5e"));
    QCOMPARE(item->child(2)->text(0), QStringLiteral("Ver. : 2.10.7"));
    QVERIFY(item->isExpanded());
    if (icon.isEmpty())
        QVERIFY(item->icon(0).isNull());
}

void TestDiscovery::fillTreeInArrivalOrder()
{
    KYDiscovery discovery(offlineSettings());
    for (int i = 0; i < 3; ++i) {
        QByteArray datagram = sampleReply(760, QByteArray::fromHex("001a2b3c4d") + QByteArray(1, char(i)));
        std::memcpy(datagram.data() + r::kName, QByteArray("unit ").append(char('A' + i)).append('\0').constData(), 7);
        QVERIFY(discovery.recvdiscover(datagram.constData(), 760));
    }
    QTreeWidget tree;
    discovery.fillTree(&tree);
    QCOMPARE(tree.topLevelItemCount(), 3);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("unit A"));
    QCOMPARE(tree.topLevelItem(2)->text(0), QStringLiteral("unit C"));
}

void TestDiscovery::txtRecordTable_data()
{
    QTest::addColumn<QByteArray>("v01");
    QTest::addColumn<uint32_t>("protocolType");
    QTest::addColumn<uint32_t>("txtExtra");
    QTest::addColumn<int>("mic");
    QTest::addColumn<int>("speaker");
    QTest::addColumn<int>("ssl");

    // 60 digits: the short form; the tail starts at digit 58.
    QTest::newRow("60 digits, short form") << (kFixedDigits + "10") << 0u << 0u << 1 << 0 << 0;
    // 70 digits: txtExtra 0x0003, protocol generation 2, tail at 64, security mode from 68-69.
    QTest::newRow("70 digits, long form") << (kFixedDigits + "0003" + "02" + "1100" + "04") << 0x00000200u << 3u << 1
                                          << 1 << 4;
    // One character after digit 57: the microphone flag alone.
    QTest::newRow("59 digits, short form") << (kFixedDigits + "1") << 0u << 0u << 1 << 0 << 0;
    QTest::newRow("58 digits, no tail") << kFixedDigits << 0u << 0u << 0 << 0 << 0;
}

void TestDiscovery::txtRecordTable()
{
    QFETCH(QByteArray, v01);
    QFETCH(uint32_t, protocolType);
    QFETCH(uint32_t, txtExtra);
    QFETCH(int, mic);
    QFETCH(int, speaker);
    QFETCH(int, ssl);

    const QByteArray image = DiscoveryTxtRecord::toReplyImage(
        txtRecord({"m=ZARIM", "c=02000001", "n=NV-16", "d=Front door", "v01=" + v01}));
    QCOMPARE(image.size(), 760);
    discoverInfo unit;
    QVERIFY(unit.fromReply(image.constData(), image.size()));
    QCOMPARE(unit.indicator(), QByteArray("ZARIM"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(unit.image) + r::kHwVersion, 4), QByteArray::fromHex("01000002"));
    QCOMPARE(unit.unitType(), discovery::KY_UNIT_TYPE_NVR);
    QCOMPARE(unit.model(), QByteArray("NV-16"));
    QCOMPARE(unit.name(), QByteArray("Front door"));
    QCOMPARE(unit.versionText(), QStringLiteral("2.10.7"));
    QCOMPARE(unit.image[51], uint8_t(0));
    QCOMPARE(unit.macText(), QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(unit.ip(), QByteArray("192.168.1.10"));
    QCOMPARE(unit.netmask(), QByteArray("255.255.255.0"));
    QCOMPARE(unit.gateway(), QByteArray("192.168.1.1"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(unit.image) + r::kPort, 4), QByteArray::fromHex("00001f40"));
    QCOMPARE(unit.port(), 8000u);
    QCOMPARE(unit.camera(), uint16_t(16));
    QCOMPARE(unit.audio(), uint16_t(4));
    QCOMPARE(unit.sensor(), uint16_t(8));
    QCOMPARE(unit.relay(), uint16_t(2));
    QCOMPARE(unit.serial(), uint16_t(1));
    QCOMPARE(unit.text(), uint16_t(1));
    QCOMPARE(unit.protocolType(), protocolType);
    QCOMPARE(unit.image[330], uint8_t(protocolType >> 8));
    QCOMPARE(unit.txtExtra(), txtExtra);
    QCOMPARE(int(unit.mic()), mic);
    QCOMPARE(int(unit.speaker()), speaker);
    QCOMPARE(int(unit.ssl()), ssl);
}

void TestDiscovery::txtRecordPositionsAndBounds()
{
    const auto image = [](const QList<QByteArray> &items) {
        discoverInfo unit;
        const QByteArray bytes = DiscoveryTxtRecord::toReplyImage(txtRecord(items));
        unit.fromReply(bytes.constData(), bytes.size());
        return unit;
    };

    // Items are read by position: a wrong key leaves its fields zero but still counts.
    discoverInfo unit = image({"x=1", "c=03000000", "m=NV-16", "d=Door", "v01=" + kFixedDigits});
    QCOMPARE(unit.indicator(), QByteArray());
    QCOMPARE(unit.unitType(), discovery::KY_UNIT_TYPE_IPCAM);
    QCOMPARE(unit.model(), QByteArray());
    QCOMPARE(unit.name(), QByteArray("Door"));
    QCOMPARE(unit.ip(), QByteArray("192.168.1.10"));

    // Unit types from the top byte of "c="; any other top byte leaves it 0.
    QCOMPARE(image({"m=", "c=01000000"}).unitType(), discovery::KY_UNIT_TYPE_DVR);
    QCOMPARE(image({"m=", "c=04000000"}).unitType(), uint16_t(0));
    QCOMPARE(image({"m=", "c=zz"}).unitType(), uint16_t(0));

    // Texts are cut to their field less one byte.
    unit = image({"m=ZARIMZARIM", "c=0", "n=" + QByteArray(200, 'n'), "d=" + QByteArray(255 - 2, 'd')});
    QCOMPARE(unit.indicator(), QByteArray("ZARIMZA"));
    QCOMPARE(unit.model(), QByteArray(31, 'n'));
    QCOMPARE(unit.name(), QByteArray(31, 'd'));

    // Digits stop at the first non-hexadecimal character; groups past the end give 0.
    unit = image({"m=", "c=", "n=", "d=", "v01=020A07001A2B3C4D5EC0A8"});
    QCOMPARE(unit.macText(), QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(unit.ip(), QByteArray("192.168.0.0"));
    QCOMPARE(unit.netmask(), QByteArray("0.0.0.0"));
    QCOMPARE(unit.port(), 0u);
    unit = image({"m=", "c=", "n=", "d=", "v01=02xA07"});
    QCOMPARE(unit.versionText(), QStringLiteral("2.0.7"));

    // An item whose length runs past the record's end ends the record.
    QByteArray truncated = txtRecord({"m=ZARIM", "c=02000000"});
    truncated.append(char(50)).append("n=short");
    unit = image({});
    const QByteArray bytes = DiscoveryTxtRecord::toReplyImage(truncated);
    QVERIFY(unit.fromReply(bytes.constData(), bytes.size()));
    QCOMPARE(unit.indicator(), QByteArray("ZARIM"));
    QCOMPARE(unit.unitType(), discovery::KY_UNIT_TYPE_NVR);
    QCOMPARE(unit.model(), QByteArray());

    QCOMPARE(DiscoveryTxtRecord::toReplyImage(QByteArray()), QByteArray(760, '\0'));
    QCOMPARE(DiscoveryTxtRecord::toReplyImage(QByteArray(1, '\xff')), QByteArray(760, '\0'));
}

void TestDiscovery::txtRecordsShareTheListWithBroadcast()
{
    KYDiscovery discovery(offlineSettings());
    // Broadcast first, then the same unit by DNS-SD: the first result wins.
    QVERIFY(discovery.recvdiscover(sampleReply(504).constData(), 504));
    const QByteArray image = DiscoveryTxtRecord::toReplyImage(
        txtRecord({"m=ZARIM", "c=02000000", "n=NV-16", "d=By DNS-SD", "v01=" + kFixedDigits + "10"}));
    QVERIFY(!discovery.recvdiscover(image.constData(), int(image.size())));
    QCOMPARE(discovery.unitCount(), 1);
    QCOMPARE(discovery.unitAt(0)->name(), QByteArray("Front door"));
    // Results of resolvers that belong to no current search are dropped.
    discovery.recordResolved(nullptr, txtRecord({"m=x"}));
    QCOMPARE(discovery.unitCount(), 1);
}

void TestDiscovery::settingsFromQSettings()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                             .filePath(QStringLiteral("discovery-settings.ini"));
    QFile::remove(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        const DiscoverySettings defaults = DiscoverySettings::load(settings);
        QCOMPARE(defaults.broadcastAddress, QStringLiteral("255.255.255.255"));
        QCOMPARE(defaults.port, uint16_t(1010));
        QCOMPARE(defaults.listenPort, uint16_t(1010));
        QVERIFY(defaults.dnsSd);
        QCOMPARE(defaults.serviceType, QStringLiteral("_kywdvrtcp._tcp"));
        QCOMPARE(defaults.broadcastAddressValue(), 0xFFFFFFFFu);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Discovery/BroadcastAddress"), QStringLiteral("192.168.7.255"));
        settings.setValue(QStringLiteral("Discovery/Port"), 11010);
        settings.setValue(QStringLiteral("Discovery/ListenPort"), 70000); // out of range: default kept
        settings.setValue(QStringLiteral("Discovery/DnsSd"), false);
        const DiscoverySettings loaded = DiscoverySettings::load(settings);
        QCOMPARE(loaded.broadcastAddressValue(), 0xC0A807FFu);
        QCOMPARE(loaded.port, uint16_t(11010));
        QCOMPARE(loaded.listenPort, uint16_t(1010));
        QVERIFY(!loaded.dnsSd);
        settings.setValue(QStringLiteral("Discovery/BroadcastAddress"), QStringLiteral("not an address"));
        QCOMPARE(DiscoverySettings::load(settings).broadcastAddress, QStringLiteral("255.255.255.255"));
    }
    QFile::remove(path);
}

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
