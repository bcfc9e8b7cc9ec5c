// Discovery against real peers inside network namespaces that
// netns-discovery.sh creates: the broadcast on UDP port 1010 across a veth
// pair to the units' responder, and DNS-SD through a private avahi-daemon
// and system bus. Run directly, every case skips.
#include "common/sites/kydiscovery.h"
#include "tests/support/helperprocess.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace {

constexpr char kCaseVariable[] = "TESSIV_NETNS_CASE";
constexpr char kServiceType[] = "_kywdvrtcp._tcp";

bool inCase(const char *name)
{
    return qgetenv(kCaseVariable) == name;
}

// One service of the units' type published with avahi-publish while it lives.
class Publisher
{
public:
    Publisher(const QString &name, quint16 port, const QList<QByteArray> &txtItems)
    {
        QStringList arguments{QStringLiteral("-s"), name, QLatin1String(kServiceType), QString::number(port)};
        // avahi-publish puts its TXT arguments on the wire last one first.
        for (auto it = txtItems.crbegin(); it != txtItems.crend(); ++it)
            arguments << QString::fromLatin1(*it);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("avahi-publish"), arguments);
    }
    ~Publisher() { stop(); }
    bool waitEstablished(int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_output += m_process.readAll();
            if (m_output.contains("Established under name"))
                return true;
            m_process.waitForReadyRead(200);
        }
        m_output += m_process.readAll();
        return false;
    }
    void stop() { stopProcess(m_process); }
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

const QByteArray kFixedDigitsA = "020A07" "001A2B3C4D5E" "0AD6000A" "FFFFFF00" "0AD60001" "1F40" "20" "0408020101";
const QByteArray kFixedDigitsB = "010203" "001A2B3C4D60" "0AD6000B" "FFFF0000" "0AD60001" "2328" "04" "0100000000";

const discoverInfo *unitNamed(const KYDiscovery &discovery, const QByteArray &name)
{
    for (int i = 0; i < discovery.unitCount(); ++i) {
        if (discovery.unitAt(i)->name() == name)
            return discovery.unitAt(i);
    }
    return nullptr;
}

} // namespace

class TestDiscoveryNetns : public QObject
{
    Q_OBJECT
private slots:
    void broadcastAcrossVeth();
    void dnsSdInNamespace();
};

void TestDiscoveryNetns::broadcastAcrossVeth()
{
    if (!inCase("broadcast"))
        QSKIP("runs inside the namespaces netns-discovery.sh creates");
    const QJsonObject ready = QJsonDocument::fromJson(qgetenv("TESSIV_RESPONDER_READY")).object();
    const QJsonArray units = ready.value(QStringLiteral("units")).toArray();
    QVERIFY(!units.isEmpty());

    // The defaults: request to 255.255.255.255 port 1010, replies on port 1010.
    const DiscoverySettings defaults;
    QCOMPARE(defaults.port, uint16_t(1010));
    QCOMPARE(defaults.listenPort, uint16_t(1010));
    KYDiscovery discovery(defaults);
    QSignalSpy unavailable(&discovery, &KYDiscovery::dnsSdUnavailable);
    QTreeWidget tree;
    for (int search = 0; search < 2; ++search) {
        // A second search binds port 1010 again once the first has let it go.
        tree.clear();
        QVERIFY2(discovery.discoverStart(&tree), qPrintable(discovery.broadcastError()));
        QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), units.size(), 15000);
        for (int i = 0; i < units.size(); ++i) {
            const QJsonObject expected = units.at(i).toObject();
            const discoverInfo *unit = discovery.unitAt(i);
            QCOMPARE(QString::fromLatin1(unit->name()), expected.value(QStringLiteral("name")).toString());
            QCOMPARE(unit->macText(), expected.value(QStringLiteral("mac")).toString());
            QCOMPARE(QString::fromLatin1(unit->ip()), expected.value(QStringLiteral("ip")).toString());
            QCOMPARE(int(unit->port()), expected.value(QStringLiteral("port")).toInt());
            const bool long_ = expected.value(QStringLiteral("reply_size")).toInt() == 760;
            QCOMPARE(unit->netmask().isEmpty(), !long_);
        }
        QCOMPARE(tree.topLevelItemCount(), units.size());
    }
    // No system bus in this namespace: DNS-SD says so and the broadcast went on.
    QVERIFY(unavailable.count() >= 1);
    QCOMPARE(discovery.dnsSdState(), KYDiscovery::DnsSdState::Unavailable);
    QCOMPARE(discovery.broadcastState(), KYDiscovery::BroadcastState::Searching);
    discovery.stop();
    QCOMPARE(discovery.broadcastState(), KYDiscovery::BroadcastState::Idle);
}

void TestDiscoveryNetns::dnsSdInNamespace()
{
    if (!inCase("dnssd"))
        QSKIP("runs inside the namespace netns-discovery.sh creates");

    // 70 digits (long form, protocol generation 2, security mode 1) and 60 digits (short form).
    Publisher lobby(QStringLiteral("Lobby NVR"), 9000,
                    {"m=ZARIM", "c=02000001", "n=NV-32", "d=Lobby", "v01=" + kFixedDigitsA + "0003" "02" "1100" "01"});
    Publisher gate(QStringLiteral("Gate DVR"), 9001,
                   {"m=ZARIM", "c=01000000", "n=DV-4", "d=Gate", "v01=" + kFixedDigitsB + "01"});
    QVERIFY2(lobby.waitEstablished(), lobby.output().constData());
    QVERIFY2(gate.waitEstablished(), gate.output().constData());

    // The broadcast part stays on loopback here; DNS-SD is under test.
    DiscoverySettings settings;
    settings.broadcastAddress = QStringLiteral("127.0.0.1");
    settings.port = 1011;
    settings.listenPort = 1012;
    KYDiscovery discovery(settings);
    QSignalSpy unavailable(&discovery, &KYDiscovery::dnsSdUnavailable);
    QTreeWidget tree;
    discovery.discoverStart(&tree);
    QCOMPARE(discovery.dnsSdState(), KYDiscovery::DnsSdState::Browsing);
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 2, 20000);

    const discoverInfo *a = unitNamed(discovery, "Lobby");
    QVERIFY(a);
    QCOMPARE(a->model(), QByteArray("NV-32"));
    QCOMPARE(a->unitType(), discovery::KY_UNIT_TYPE_NVR);
    QCOMPARE(a->macText(), QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(a->ip(), QByteArray("10.214.0.10"));
    QCOMPARE(a->netmask(), QByteArray("255.255.255.0"));
    QCOMPARE(a->gateway(), QByteArray("10.214.0.1"));
    QCOMPARE(a->port(), 8000u);
    QCOMPARE(a->camera(), uint16_t(32));
    QCOMPARE(a->versionText(), QStringLiteral("2.10.7"));
    QCOMPARE(a->image[330], uint8_t(2));
    QCOMPARE(a->txtExtra(), 3u);
    QCOMPARE(a->ssl(), uint8_t(1));
    const discoverInfo *b = unitNamed(discovery, "Gate");
    QVERIFY(b);
    QCOMPARE(b->unitType(), discovery::KY_UNIT_TYPE_DVR);
    QCOMPARE(b->ip(), QByteArray("10.214.0.11"));
    QCOMPARE(b->port(), 9000u);
    QCOMPARE(b->protocolType(), 0u);
    QCOMPARE(b->mic(), uint8_t(0));
    QCOMPARE(b->speaker(), uint8_t(1));
    QCOMPARE(b->ssl(), uint8_t(0));
    QCOMPARE(tree.topLevelItemCount(), 2);
    QCOMPARE(unavailable.count(), 0);

    // Each instance is seen on several interfaces, and the list changes
    // again below: still one resolver per instance.
    QCOMPARE(discovery.resolverCount(), 2);
    Publisher yard(QStringLiteral("Yard Camera"), 9002,
                   {"m=ZARIM", "c=03000000", "n=IC-1", "d=Yard", "v01=" "010000" "001A2B3C4D61" "0AD6000C"});
    QVERIFY2(yard.waitEstablished(), yard.output().constData());
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 3, 20000);
    QCOMPARE(discovery.resolverCount(), 3);
    QCOMPARE(unitNamed(discovery, "Yard")->unitType(), discovery::KY_UNIT_TYPE_IPCAM);

    // An instance that goes away keeps its unit in the list and the tree.
    gate.stop();
    QTest::qWait(1500);
    QCOMPARE(discovery.unitCount(), 3);
    QCOMPARE(tree.topLevelItemCount(), 3);

    // A new search starts over with new resolvers and finds the remaining two.
    discovery.discoverStart(&tree);
    QCOMPARE(discovery.unitCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(discovery.unitCount(), 2, 20000);
    QVERIFY(unitNamed(discovery, "Lobby"));
    QVERIFY(unitNamed(discovery, "Yard"));
    QVERIFY(!unitNamed(discovery, "Gate"));
}

QTEST_MAIN(TestDiscoveryNetns)
#include "tst_discoverynetns.moc"
