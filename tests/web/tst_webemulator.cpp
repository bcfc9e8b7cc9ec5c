// The web client and the camera-name read against the unit emulator's web
// interface: three units (one answering, one refusing every login, one
// down), HTTP and HTTPS with a certificate made here with the openssl CLI.

#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/unit/kycertificatepins.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"
#include "common/web/zarimconfig.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/messagecapture.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testcertificate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kRefusingPassword = "other";
const QByteArray kPassword = "~~~>???"; // Base64 "fn5+Pj8/Pw==": "+", "/" and "="
const QString kLongName = QString(70, QLatin1Char('L'));
const QString kCafe = QStringLiteral("Caf\u00e9 \u6771");

QByteArray unitXml(const QString &uuid, quint16 port, const QByteArray &password, int ssl)
{
    QByteArray xml = QStringLiteral("<unit uuid=\"%1\" name=\"%1\" type=\"256\" camera=\"4\" ip=\"127.0.0.1\" "
                                    "port=\"%2\" ssl=\"%3\" id=\"%4\" pw=\"%5\">")
                         .arg(uuid)
                         .arg(port)
                         .arg(ssl)
                         .arg(QString::fromLatin1(QByteArray("admin").toBase64()),
                              QString::fromLatin1(password.toBase64()))
                         .toUtf8();
    for (int n = 0; n < 4; ++n)
        xml += "<device name=\"CAM" + QByteArray::number(n + 1) + "\"/>";
    return xml + "</unit>";
}

int countLines(const QString &log, const QString &needle)
{
    return log.count(needle);
}

} // namespace

class TstWebEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namesAndRuleSaved();
    void loginByModeThenReadOverHttp_data();
    void loginByModeThenReadOverHttp();
    void encodedLoginRefusedByLiteralUnit();
    void httpsLoginPinsCertificate();
    void changedCertificateRefused();
    void noSecretInTraceLog();
    void recordReplacedDuringRead();

private:
    struct Run
    {
        int emitted = 0;
    };
    // Starts a read of the site and waits until the object is gone.
    Run read(const QString &uuid, KYCertificatePins *pins = nullptr);
    QString log() { return m_emulator.log(); }

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    quint16 m_goodPort = 0;
    quint16 m_refusingPort = 0;
    quint16 m_downPort = 0;
    QByteArray m_certSha;
    KYSiteManager m_sites;
    int m_saves = 0;
    ZarimConfigTiming m_timing{50, 100}; // 5 s instead of 30 s
};

void TstWebEmulator::initTestCase()
{
    // Every trace message of the run, to show that no secret reaches the log.
    captureMessages();
    QVERIFY(m_dir.isValid());
    TestCertificate certificate;
    QVERIFY2(makeCertificate(m_dir.path(), "unit", &certificate), "openssl could not make a certificate");
    m_certSha = certificate.sha256;

    const QJsonObject good{{"password", QString::fromLatin1(kPassword)},
                           {"names", QJsonArray{"Door A", kCafe, kLongName}},
                           {"active", QJsonArray{1, 0, 1, 1}},
                           {"dst", "1.3.2.2.0.11.1.2.0.3600"}};
    const QJsonObject refusing{{"password", QString::fromLatin1(kRefusingPassword + "-unit")}};
    const QString error = startWebUnits(m_emulator, m_dir.path(), {good, refusing},
                                        {"--tls-cert", certificate.cert, "--tls-key", certificate.key});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QCOMPARE(units.size(), 2);
    m_goodPort = unitPort(units, 0);
    m_refusingPort = unitPort(units, 1);
    m_downPort = closedPort();

    const QByteArray elements = unitXml("good", m_goodPort, kPassword, 0)
        + unitXml("refusing", m_refusingPort, kRefusingPassword, 0) + unitXml("down", m_downPort, kPassword, 0)
        + unitXml("tls", m_goodPort, kPassword, KY_SSL_WEB_ONLY)
        + unitXml("tlsmode1", m_goodPort, kPassword, KY_SSL_PROTOCOL_AND_WEB)
        + unitXml("tlsmode2", m_goodPort, kPassword, KY_SSL_PROTOCOL_ONLY);
    const QString list = writeSiteList(m_dir.path(), {{"F", elements}});
    QVERIFY(!list.isEmpty());
    m_sites.setSitePath(list);
    QVERIFY(m_sites.loadXML());
    QCOMPARE(m_sites.sites().size(), 6);
}

void TstWebEmulator::cleanupTestCase()
{
    restoreMessages();
    m_emulator.stop();
}

TstWebEmulator::Run TstWebEmulator::read(const QString &uuid, KYCertificatePins *pins)
{
    Run run;
    auto *config = new ZarimConfig(&m_sites, uuid, pins, m_timing);
    // As the main window does: the receiver looks the site up and saves once.
    connect(config, &ZarimConfig::setConfig, this,
            [this, &run, uuid](const QString &delivered) {
                ++run.emitted;
                QCOMPARE(delivered, uuid);
                if (m_sites.findSite(delivered) && m_sites.saveXML())
                    ++m_saves;
            },
            Qt::QueuedConnection);
    QPointer<ZarimConfig> watch(config);
    config->start();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 20000); }();
    QCoreApplication::processEvents(); // the queued setConfig
    return run;
}

void TstWebEmulator::namesAndRuleSaved()
{
    const int before = m_saves;
    Run good = read("good");
    QCOMPARE(good.emitted, 1);
    siteInfo *site = m_sites.findSite("good");
    QVERIFY(site);
    QCOMPARE(siteCameraName(*site, 0), QStringLiteral("Door A"));
    QCOMPARE(siteCameraName(*site, 1), kCafe);
    QCOMPARE(siteCameraNameBytes(*site, 2), kLongName.toUtf8().left(63));
    QCOMPARE(siteCameraName(*site, 3), QStringLiteral("CAM4")); // the unit's default name
    QCOMPARE(site->noVideo[1], uint8_t(1));
    QCOMPARE(site->noVideo[0], uint8_t(0));
    QCOMPARE(site->dstEndMonth, 11);
    QCOMPARE(site->dstEndDay, 1);
    QCOMPARE(site->dstEndTime, 7200);
    QCOMPARE(site->dstBias, 3600);
    QCOMPARE(m_saves, before + 1);

    // The file holds the names; the next read finds the long name, which
    // the record holds cut, changed again, and the file is written again.
    KYSiteManager reloaded;
    reloaded.setSitePath(m_sites.sitePath());
    QVERIFY(reloaded.loadXML());
    QCOMPARE(siteCameraName(*reloaded.findSite("good"), 1), kCafe);
    QCOMPARE(siteCameraNameBytes(*reloaded.findSite("good"), 2), kLongName.toUtf8().left(63));
    QCOMPARE(read("good").emitted, 1);
    QCOMPARE(m_saves, before + 2);
    QCOMPARE(siteCameraNameBytes(*site, 2), kLongName.toUtf8().left(63));

    // Refused login: the refusal is read as a reply, finds no key, ends at once.
    siteInfo *refusing = m_sites.findSite("refusing");
    const QByteArray refusingNames = siteCameraNameBytes(*refusing, 0);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(read("refusing").emitted, 0);
    QVERIFY(clock.elapsed() < 4000); // no wait for the limit
    QCOMPARE(siteCameraNameBytes(*refusing, 0), refusingNames);
    QCOMPARE(refusing->dstBias, 0);

    // A unit that is down: nothing written, the read waits out its limit.
    QCOMPARE(read("down").emitted, 0);
    QCOMPARE(siteCameraName(*m_sites.findSite("down"), 0), QStringLiteral("CAM1"));
    QCOMPARE(m_saves, before + 2);
    QVERIFY(log().contains("web http login user 'admin': refused"));
}

void TstWebEmulator::loginByModeThenReadOverHttp_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("mode 0") << "good" << "http";
    QTest::newRow("mode 1") << "tlsmode1" << "http";
    QTest::newRow("mode 2") << "tlsmode2" << "http";
    QTest::newRow("mode 4") << "tls" << "https";
}

void TstWebEmulator::loginByModeThenReadOverHttp()
{
    // Only mode 4 logs in over HTTPS; the reading request always goes over
    // plain HTTP to the same port. The request lines are checked as the unit
    // received them: the Base64 texts with "+", "/" and "=" unescaped.
    QFETCH(QString, uuid);
    QFETCH(QString, scheme);
    KYCertificatePins pins(m_dir.filePath("pins-" + uuid + ".txt"));
    QVERIFY(pins.load());
    siteSetCameraName(*m_sites.findSite(uuid), 0, "CAM1"); // so that the read finds a change
    const QString logBefore = log();
    Run run = read(uuid, &pins);
    QCOMPARE(run.emitted, 1);
    QCOMPARE(siteCameraName(*m_sites.findSite(uuid), 0), QStringLiteral("Door A"));
    const QString added = log().mid(logBefore.size());
    const QString loginRequest =
        "web " + scheme + " request GET /login.cgi?username=YWRtaW4=&password=fn5+Pj8/Pw== HTTP/1.1";
    QVERIFY2(countLines(added, loginRequest) == 1, qPrintable(added));
    QCOMPARE(countLines(added, "web " + scheme + " login user 'admin': granted"), 1);
    const qsizetype read = added.indexOf("web http request GET /config.cgi?");
    QVERIFY2(read > added.indexOf(loginRequest), qPrintable(added));
    QCOMPARE(countLines(added, "web http GET /config.cgi: "), 1);
    QCOMPARE(countLines(added, "request GET"), 2);
}

void TstWebEmulator::encodedLoginRefusedByLiteralUnit()
{
    // The escaped form of the same credentials is what a literal unit refuses.
    KYWebClient client;
    QSignalSpy done(&client, &KYWebClient::requestFinished);
    client.setHost("127.0.0.1", m_goodPort, false);
    const QString logBefore = log();
    client.get("/login.cgi?username=YWRtaW4%3D&password=fn5%2BPj8%2FPw%3D%3D");
    QVERIFY(done.wait(10000));
    QCOMPARE(cgiReplyText(done.at(0).at(2).toByteArray()), QByteArray("denied\n"));
    QVERIFY(log().mid(logBefore.size()).contains("login: malformed Base64"));
}

void TstWebEmulator::httpsLoginPinsCertificate()
{
    KYCertificatePins pins(m_dir.filePath("pins.txt"));
    QVERIFY(pins.load());
    KYWebClient client;
    client.setCertificatePins(&pins, "tls");
    QSignalSpy pinned(&client, &KYWebClient::certificatePinned);
    QSignalSpy done(&client, &KYWebClient::requestFinished);
    client.setHost("127.0.0.1", m_goodPort, true);
    client.get(cgiLoginPath("admin", kPassword));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(1).toBool(), false);
    const QByteArray reply = cgiReplyText(done.at(0).at(2).toByteArray());
    QVERIFY2(cgiIsGranted(reply), reply.constData());
    QCOMPARE(pinned.size(), 1);
    QCOMPARE(pins.fingerprint("tls"), m_certSha);
    KYCertificatePins reread(pins.path());
    QVERIFY(reread.load());
    QCOMPARE(reread.fingerprint("tls"), m_certSha);

    // The pinned certificate passes again; nothing is pinned anew.
    client.get(cgiConfigPath(cgiSessionToken(reply), {"cam.ch0.name"}));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(1).at(1).toBool(), false);
    QCOMPARE(cgiReplyText(done.at(1).at(2).toByteArray()), QByteArray("cam.ch0.name=Door%20A\n"));
    QCOMPARE(pinned.size(), 1);
}

void TstWebEmulator::changedCertificateRefused()
{
    KYCertificatePins pins(m_dir.filePath("pins-changed.txt"));
    QVERIFY(pins.load());
    QVERIFY(pins.setFingerprint("tls", QCryptographicHash::hash("another certificate", QCryptographicHash::Sha256)));
    KYWebClient client;
    client.setCertificatePins(&pins, "tls");
    QSignalSpy refused(&client, &KYWebClient::certificateRefused);
    QSignalSpy done(&client, &KYWebClient::requestFinished);
    client.setHost("127.0.0.1", m_goodPort, true);
    const QString logBefore = log();
    client.get(cgiLoginPath("admin", kPassword));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(1).toBool(), true);
    QVERIFY(done.at(0).at(2).toByteArray().isEmpty());
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(2).toByteArray(), m_certSha);
    // The pin is kept, and the unit never saw the credentials.
    QCOMPARE(pins.fingerprint("tls"), QCryptographicHash::hash("another certificate", QCryptographicHash::Sha256));
    QVERIFY(!log().mid(logBefore.size()).contains("login user"));

    // Without a pin store a self-signed certificate is never accepted.
    KYWebClient bare;
    QSignalSpy bareDone(&bare, &KYWebClient::requestFinished);
    bare.setHost("127.0.0.1", m_goodPort, true);
    bare.get(cgiLoginPath("admin", kPassword));
    QVERIFY(bareDone.wait(10000));
    QCOMPARE(bareDone.at(0).at(1).toBool(), true);
}

void TstWebEmulator::noSecretInTraceLog()
{
    // Earlier runs logged in and read with tokens; none of the secrets shows.
    const QByteArray base64Password = kPassword.toBase64();
    KYWebClient client;
    QSignalSpy done(&client, &KYWebClient::requestFinished);
    client.setHost("127.0.0.1", m_goodPort, false);
    client.get(cgiLoginPath("admin", kPassword));
    QVERIFY(done.wait(10000));
    const QByteArray token = cgiSessionToken(cgiReplyText(done.at(0).at(2).toByteArray()));
    QVERIFY(!token.isEmpty());
    client.get(cgiConfigPath(token, {"sysinfo.name"}));
    QVERIFY(done.wait(10000));
    // A failed request is logged too, without its query.
    client.get("/missing.cgi?" + token);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.last().at(1).toBool(), true);

    const QStringList messages = capturedMessages();
    QVERIFY(!messages.isEmpty());
    for (const QString &message : messages) {
        QVERIFY2(!message.contains(QString::fromLatin1(token)), qPrintable(message));
        QVERIFY2(!message.contains(QString::fromLatin1(base64Password)), qPrintable(message));
        QVERIFY2(!message.contains(QString::fromLatin1(kPassword)), qPrintable(message));
    }
}

void TstWebEmulator::recordReplacedDuringRead()
{
    // The read names its site by uuid: a site list reloaded while it waits
    // gets the names in its new record; the retired one is left alone.
    const QString path = m_dir.filePath("replaced.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><siteinfo><folder name=\"F\">"
               + unitXml("good", m_goodPort, kPassword, 0) + "</folder></siteinfo>");
    file.close();
    KYSiteManager sites;
    sites.setSitePath(path);
    QVERIFY(sites.loadXML());
    siteInfo *retired = sites.findSite("good");

    auto *config = new ZarimConfig(&sites, "good", nullptr, m_timing);
    QPointer<ZarimConfig> watch(config);
    config->start();
    QVERIFY(sites.loadXML()); // before the login is even sent
    siteInfo *current = sites.findSite("good");
    QVERIFY(current != retired);
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 20000);
    QCOMPARE(siteCameraName(*current, 0), QStringLiteral("Door A"));
    QCOMPARE(current->dstBias, 3600);
    QCOMPARE(siteCameraName(*retired, 0), QStringLiteral("CAM1"));
    QCOMPARE(retired->dstBias, 0);
}

QTEST_MAIN(TstWebEmulator)
#include "tst_webemulator.moc"
