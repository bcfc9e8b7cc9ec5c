// A unit's answer to the direct find ("/discover.cgi?ZARIM") read into the
// discovery record: one table of reply bodies, each with the fields it must
// give, hostile ones included (long values, channel numbers out of range,
// CR LF lines, bodies with a NUL, huge bodies).
#include "common/sites/discovercgireply.h"
#include "common/sites/siteinfo.h"

#include <QTest>

namespace {

const QByteArray kHost = "192.168.7.20";
constexpr uint16_t kPort = 8080;

// The named value of the record as text, for the table's checks.
QByteArray field(const discoverInfo &unit, const QByteArray &name)
{
    const uint8_t *image = unit.image;
    if (name == "version")
        return QByteArray::number(image[48]) + "." + QByteArray::number(image[49]) + "."
               + QByteArray::number(image[50]) + "." + QByteArray::number(image[51]);
    if (name == "hwVersion")
        return QByteArray::number(image[52]) + "." + QByteArray::number(image[53]) + "."
               + QByteArray::number(image[54]) + "." + QByteArray::number(image[55]);
    if (name == "shown")
        return unit.versionText().toLatin1();
    if (name == "unitType")
        return QByteArray::number(unit.unitType());
    if (name == "camera")
        return QByteArray::number(unit.camera());
    if (name == "model")
        return unit.model();
    if (name == "name")
        return unit.name();
    if (name == "serialNumber")
        return unit.serialNumber();
    if (name == "mac")
        return unit.macText().toLatin1();
    if (name == "networkType")
        return QByteArray(reinterpret_cast<const char *>(image + 164), 4).toHex();
    if (name == "ssl")
        return QByteArray::number(unit.ssl());
    if (name == "protocolType")
        return QByteArray::number(unit.protocolType());
    if (name == "mask")
        return unit.netmask();
    if (name == "gateway")
        return unit.gateway();
    if (name == "counts")
        return QByteArray::number(unit.audio()) + "/" + QByteArray::number(unit.sensor()) + "/"
               + QByteArray::number(unit.relay()) + "/" + QByteArray::number(unit.serial()) + "/"
               + QByteArray::number(unit.text());
    if (name == "micSpeaker")
        return QByteArray::number(unit.mic()) + "/" + QByteArray::number(unit.speaker());
    if (name == "indicator")
        return unit.indicator();
    qWarning("no field %s", name.constData());
    return {};
}

const QByteArray kFull = "MAGIC=ZARIM\nswver=2.10.7\nhwver=1.0.0.4\nunittype=DVR\nvideo.count=16\n"
                         "video.type1=PTZ\nvideo.type2=FIXED\nmodelname= KY-16CH \nmac=00:1A:2b:3c:4d:5e\n"
                         "sn=SN42\nnetwork.type=ADSL\nsystemname=Lobby\nnetwork.v4sm=255.255.255.0\n"
                         "network.v4gw=10.0.0.1\naudio.count=4\nsensor.count=8\nrelay.count=2\nserial.count=1\n"
                         "text.count=3\nmic=1\nspeaker=257\nprotocol.update=2\nessl.mode=0\nhttps.mode=0\n";

} // namespace

class TestDiscoverCgiReply : public QObject
{
    Q_OBJECT

private slots:
    void requestPath();
    void replies_data();
    void replies();
    void noLinesLeavesTheRecord();
    void hugeBody();
};

void TestDiscoverCgiReply::requestPath()
{
    QCOMPARE(DiscoverCgiReply::requestPath(), QByteArray("/discover.cgi?ZARIM"));
}

void TestDiscoverCgiReply::replies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    // "field=expected" pairs separated by "|".
    QTest::addColumn<QByteArray>("checks");

    QTest::newRow("a whole reply") << kFull << true
                                   << QByteArray("version=2.10.7.7|hwVersion=1.0.0.4|unitType=256|camera=16|model=KY-16CH|"
                                                 "mac=00:1a:2b:3c:4d:5e|serialNumber=SN42|networkType=01000000|"
                                                 "name=Lobby|mask=255.255.255.0|gateway=10.0.0.1|counts=4/8/2/1/3|"
                                                 "micSpeaker=1/1|protocolType=512|ssl=0|shown=2.10.7");
    QTest::newRow("CR LF: not accepted, numbers still read")
        << QByteArray("MAGIC=ZARIM\r\nvideo.count=4\r\nswver=1.2.3\r\n") << false
        << QByteArray("indicator=ZARIM\r|camera=4|version=1.2.3.3");
    QTest::newRow("MAGIC last") << QByteArray("systemname=Gate\nvideo.count=8\nMAGIC=ZARIM\n") << true
                                << QByteArray("name=Gate|camera=8");
    QTest::newRow("MAGIC with a blank") << QByteArray("MAGIC= ZARIM\n") << false << QByteArray();
    QTest::newRow("no MAGIC") << QByteArray("systemname=Gate\n") << false << QByteArray("name=Gate");
    QTest::newRow("swver 1.2") << QByteArray("MAGIC=ZARIM\nswver=1.2\n") << true
                               << QByteArray("version=1.2.2.2|shown=1.2.2");
    QTest::newRow("swver 4.1.15.3") << QByteArray("MAGIC=ZARIM\nswver=4.1.15.3\n") << true
                                    << QByteArray("version=4.1.15.3|shown=4.1.15");
    QTest::newRow("swver 7") << QByteArray("MAGIC=ZARIM\nswver=7\n") << true
                             << QByteArray("version=7.7.7.7|shown=7.7.7");
    QTest::newRow("lower-case nvr") << QByteArray("MAGIC=ZARIM\nunittype=nvr\n") << true
                                    << QByteArray("unitType=512");
    QTest::newRow("IPCAM") << QByteArray("MAGIC=ZARIM\nunittype=IpCam\n") << true << QByteArray("unitType=1024");
    QTest::newRow("unknown type leaves 0") << QByteArray("MAGIC=ZARIM\nunittype=NVR \n") << true
                                           << QByteArray("unitType=0");
    QTest::newRow("ETHERNET is Ethernet") << QByteArray("MAGIC=ZARIM\nnetwork.type= ETHERNET\n") << true
                                          << QByteArray("networkType=00000000");
    QTest::newRow("other network") << QByteArray("MAGIC=ZARIM\nnetwork.type=WIFI\n") << true
                                   << QByteArray("networkType=00010000");
    QTest::newRow("both modes") << QByteArray("MAGIC=ZARIM\nessl.mode=1\nhttps.mode=1\n") << true
                                << QByteArray("ssl=1");
    QTest::newRow("protocol over SSL only") << QByteArray("MAGIC=ZARIM\nessl.mode=3\nhttps.mode=0\n") << true
                                            << QByteArray("ssl=2");
    QTest::newRow("HTTPS only") << QByteArray("MAGIC=ZARIM\nessl.mode=0\nhttps.mode=1\n") << true
                                << QByteArray("ssl=4");
    QTest::newRow("neither mode") << QByteArray("MAGIC=ZARIM\n") << true << QByteArray("ssl=0");
    QTest::newRow("protocol.update 2") << QByteArray("MAGIC=ZARIM\nprotocol.update=2\n") << true
                                       << QByteArray("protocolType=512");
    QTest::newRow("later line wins") << QByteArray("MAGIC=ZARIM\nsystemname=A\nsystemname=B\n") << true
                                     << QByteArray("name=B");
    QTest::newRow("key removed wherever it is") << QByteArray("MAGIC=ZARIM\nsn=Xsn=Y\n") << true
                                                << QByteArray("serialNumber=XY");
    QTest::newRow("not a number reads 0") << QByteArray("MAGIC=ZARIM\nvideo.count=12abc\naudio.count= 3 \n")
                                          << true << QByteArray("camera=0|counts=3/0/0/0/0");
    QTest::newRow("16 bits kept") << QByteArray("MAGIC=ZARIM\nvideo.count=65537\n") << true
                                  << QByteArray("camera=1");
    QTest::newRow("last line without LF") << QByteArray("MAGIC=ZARIM\nsystemname=Tail") << true
                                          << QByteArray("name=Tail");
    QTest::newRow("text after NUL ignored") << QByteArray("MAGIC=ZARIM\nsystemname=Front\0systemname=Back\n", 44)
                                            << true << QByteArray("name=Front");
    // Longer than their fields: cut at a character boundary, never past the field.
    const QByteArray umlauts = QByteArray("\xc3\x84").repeated(150);
    QTest::newRow("long values") << "MAGIC=ZARIM\nsystemname=" + umlauts + "\nmodelname=" + umlauts + "\nsn="
                                        + umlauts + "\nnetwork.v4sm=" + QByteArray(300, '1') + "\n"
                                 << true
                                 << "name=" + QByteArray("\xc3\x84").repeated(15) + "|model="
                                        + QByteArray("\xc3\x84").repeated(15) + "|serialNumber="
                                        + QByteArray("\xc3\x84").repeated(31) + "|mask=" + QByteArray(127, '1');
    QTest::newRow("long MAGIC") << "MAGIC=ZARIM" + QByteArray(100, 'Z') + "\n" << false << QByteArray();
    QTest::newRow("video.type 0 and 65 ignored") << QByteArray("MAGIC=ZARIM\nvideo.type0=PTZ\nvideo.type65=PTZ\n"
                                                               "video.type-3=PTZ\nvideo.type64=PTZ\nvideo.count=2\n")
                                                 << true << QByteArray("camera=2");
    QTest::newRow("only blank lines") << QByteArray("\n\n  \n") << false << QByteArray();
}

void TestDiscoverCgiReply::replies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, checks);

    discoverInfo unit;
    const DiscoverCgiReply::Result result = DiscoverCgiReply::read(body, kHost, kPort, &unit);
    QCOMPARE(result.accepted, accepted);
    // The address asked and the port, whatever the reply says.
    if (!result.lines.isEmpty()) {
        QCOMPARE(unit.ip(), kHost);
        QCOMPARE(unit.port(), uint32_t(kPort));
    }
    QCOMPARE(unit.uuidText().isEmpty(), !accepted);
    if (accepted)
        QCOMPARE(unit.uuidText().size(), 38);
    else
        QVERIFY(result.name.isEmpty() && result.model.isEmpty());
    for (const QByteArray &check : checks.split('|')) {
        if (check.isEmpty())
            continue;
        const qsizetype equals = check.indexOf('=');
        const QByteArray name = check.left(equals);
        QCOMPARE(field(unit, name), check.mid(equals + 1));
    }
    // Every text field still ends inside its field.
    for (const QByteArray &text : {unit.model(), unit.name(), unit.serialNumber(), unit.ip(), unit.netmask(),
                                   unit.gateway(), unit.indicator()})
        QVERIFY(QString::fromUtf8(text).toUtf8() == text);
}

void TestDiscoverCgiReply::noLinesLeavesTheRecord()
{
    discoverInfo unit;
    QVERIFY(DiscoverCgiReply::read(kFull, kHost, kPort, &unit).accepted);
    const QByteArray uuid = unit.uuidText();
    for (const QByteArray &body : {QByteArray(), QByteArray("\0MAGIC=ZARIM\n", 13), QByteArray("   ")}) {
        const DiscoverCgiReply::Result result = DiscoverCgiReply::read(body, "other", 1, &unit);
        QVERIFY(result.lines.isEmpty());
        QVERIFY(!result.accepted);
        QCOMPARE(unit.uuidText(), uuid);
        QCOMPARE(unit.ip(), kHost);
    }
}

void TestDiscoverCgiReply::hugeBody()
{
    // Four megabytes of lines, most of them junk: read whole, nothing overruns.
    QByteArray body = "MAGIC=ZARIM\n";
    const QByteArray junk = "video.type" + QByteArray::number(1 << 30) + "=PTZ\nswver=" + QByteArray(400, '9') + "\n";
    while (body.size() < (4 << 20))
        body += junk;
    body += "systemname=End\n";
    discoverInfo unit;
    const DiscoverCgiReply::Result result = DiscoverCgiReply::read(body, kHost, kPort, &unit);
    QVERIFY(result.accepted);
    QCOMPARE(unit.name(), QByteArray("End"));
}

QTEST_APPLESS_MAIN(TestDiscoverCgiReply)
#include "tst_discovercgireply.moc"
