// TLS login of the unit controller with certificate pinning, against the
// emulator's TLS listener and certificates made here with the openssl CLI.

#include "controllerfixture.h"

#include "common/unit/kycertificatepins.h"
#include "common/unit/kyunitcontroller.h"
#include "tests/support/testcertificate.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The session reports and the certificate pins a controller reports.
class Recorder : public fixture::SessionRecorder
{
    Q_OBJECT

public:
    explicit Recorder(KYUnitController *c) : SessionRecorder(c)
    {
        connect(c, &KYUnitController::sslCertificatePinned, this,
                [this](const QString &uuid, const QByteArray &sha) {
                    pinnedUuid = uuid;
                    pinned << sha;
                });
        connect(c, &KYUnitController::sslCertificateRefused, this,
                [this](const QString &, const QByteArray &expected, const QByteArray &presented,
                       const QString &reason) {
                    refused << presented;
                    refusedExpected = expected;
                    refusedReason = reason;
                });
    }

    QList<QByteArray> pinned;
    QString pinnedUuid;
    QList<QByteArray> refused;
    QByteArray refusedExpected;
    QString refusedReason;
};

} // namespace

class TestUnitTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstUsePinsAndSameCertificatePasses();
    void changedCertificateIsRefused();
    void refusedTlsLoginStaysIdle();
    void lostSessionLogsInOverTlsAgain();
    void silentPeerIsRetried();
    void retryPauseIsPrecise();
    void pinStoreKeepsItsFilePrivate();

private:
    QTemporaryDir m_dir;
    TestCertificate m_first;
    TestCertificate m_second;
};

void TestUnitTls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(makeCertificate(m_dir.path(), QStringLiteral("unit-a"), &m_first), "openssl could not make a certificate");
    QVERIFY(makeCertificate(m_dir.path(), QStringLiteral("unit-b"), &m_second));
    QVERIFY(m_first.sha256 != m_second.sha256);
}

void TestUnitTls::firstUsePinsAndSameCertificatePasses()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--tls-cert", m_first.cert, "--tls-key", m_first.key}),
             qPrintable(emulator.errorString()));
    KYCertificatePins pins(KYCertificatePins::filePath(m_dir.filePath("data")));
    QVERIFY(pins.load());
    const KYUnitSiteCopy site = fixture::site(emulator.port(), true);

    {
        KYUnitController controller(site, fixture::shortTiming());
        controller.setPinnedFingerprint(pins.fingerprint(site.uuid));
        Recorder rec(&controller);
        // The owner keeps the pin, as the site registry does.
        connect(&controller, &KYUnitController::sslCertificatePinned, &controller,
                [&pins](const QString &uuid, const QByteArray &sha) { QVERIFY(pins.setFingerprint(uuid, sha)); });
        controller.startUnit();
        QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 15000);
        QCOMPARE(rec.pinned, QList<QByteArray>{m_first.sha256});
        QCOMPARE(rec.pinnedUuid, site.uuid);
        QCOMPARE(rec.connected.first().size(), 40);
        controller.stopUnit();
    }

    // A later start with the kept pin: silently accepted, nothing re-pinned.
    KYCertificatePins reread(pins.path());
    QVERIFY(reread.load());
    QCOMPARE(reread.fingerprint(site.uuid), m_first.sha256);
    KYUnitController controller(site, fixture::shortTiming());
    controller.setPinnedFingerprint(reread.fingerprint(site.uuid));
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_COMPARE_WITH_TIMEOUT(rec.connected.size(), 1, 15000);
    QVERIFY(rec.pinned.isEmpty());
    QVERIFY(rec.refused.isEmpty());
    QCOMPARE(fixture::countInLog(emulator, "TLS session"), 2);
}

void TestUnitTls::changedCertificateIsRefused()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--tls-cert", m_second.cert, "--tls-key", m_second.key}),
             qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port(), true), fixture::shortTiming());
    controller.setPinnedFingerprint(m_first.sha256);
    Recorder rec(&controller);
    controller.startUnit();

    QTRY_COMPARE_WITH_TIMEOUT(rec.refused.size(), 1, 15000);
    QCOMPARE(rec.refused.first(), m_second.sha256);
    QCOMPARE(rec.refusedExpected, m_first.sha256);
    QVERIFY(rec.refusedReason.contains(QStringLiteral("changed")));
    // The credentials never went out, and nothing is retried.
    QTest::qWait(600);
    QVERIFY(rec.connected.isEmpty());
    QCOMPARE(rec.refused.size(), 1);
    QVERIFY(rec.pinned.isEmpty());
    QCOMPARE(fixture::countInLog(emulator, "login user"), 0);
    QVERIFY(!controller.isRunning());
    QCOMPARE(controller.pinnedFingerprint(), m_first.sha256);
}

void TestUnitTls::refusedTlsLoginStaysIdle()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--tls-cert", m_first.cert, "--tls-key", m_first.key}),
             qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port(), true, "wrong"), fixture::shortTiming());
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_COMPARE_WITH_TIMEOUT(rec.disconnected, QList<int>{1}, 15000);
    QTest::qWait(600);
    QCOMPARE(rec.disconnected.size(), 1);
    QVERIFY(!controller.isRunning());
    QCOMPARE(fixture::countInLog(emulator, "login user"), 1);
}

void TestUnitTls::lostSessionLogsInOverTlsAgain()
{
    QTemporaryDir dir;
    const QString script = fixture::writeFile(
        dir, QStringLiteral("drop.json"),
        QJsonDocument(QJsonArray{QJsonObject{{"at_ms", 200}, {"kind", "drop"}}}).toJson());
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--tls-cert", m_first.cert, "--tls-key", m_first.key, "--event-script", script}),
             qPrintable(emulator.errorString()));
    KYUnitController controller(fixture::site(emulator.port(), true), fixture::shortTiming());
    controller.setPinnedFingerprint(m_first.sha256);
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_VERIFY_WITH_TIMEOUT(rec.connected.size() >= 2, 20000);
    QVERIFY(rec.disconnected.contains(-1));
    QVERIFY(rec.connected.at(0) != rec.connected.at(1));
    QVERIFY(fixture::countInLog(emulator, "TLS session") >= 2);
    controller.stopUnit();
    QVERIFY(controller.wait(2000));
}

void TestUnitTls::silentPeerIsRetried()
{
    // Takes the connection, never answers the handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    int accepted = 0;
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection()) {
            ++accepted;
            held << s;
        }
    });
    KYUnitControllerTiming timing = fixture::shortTiming();
    timing.tlsHandshakeMs = 300;
    KYUnitController controller(fixture::site(silent.serverPort(), true), timing);
    Recorder rec(&controller);
    controller.startUnit();
    QTRY_VERIFY_WITH_TIMEOUT(accepted >= 3, 15000);
    QVERIFY(rec.connected.isEmpty());
    QVERIFY(rec.disconnected.isEmpty());
    controller.stopUnit();
    const int after = accepted;
    QTest::qWait(800);
    QCOMPARE(accepted, after);
    qDeleteAll(held);
}

void TestUnitTls::retryPauseIsPrecise()
{
    // A peer that closes every connection at once: the TLS login fails as
    // soon as it starts, and the attempts follow each other by the retry
    // pause. A coarse timer would move them by up to 5 % either way.
    constexpr int kAttempts = 5;
    constexpr qint64 kLateRoomMs = 100;
    QTcpServer closing;
    QVERIFY(closing.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> accepted;
    connect(&closing, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = closing.nextPendingConnection()) {
            accepted << clock.elapsed();
            s->abort();
            s->deleteLater();
        }
    });
    KYUnitControllerTiming timing = fixture::shortTiming();
    timing.reconnectPauseMs = 1000;
    KYUnitController controller(fixture::site(closing.serverPort(), true), timing);
    controller.startUnit();
    QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= kAttempts, 30000);
    controller.stopUnit();
    QList<qint64> spacing;
    for (int i = 1; i < kAttempts; ++i)
        spacing << accepted.at(i) - accepted.at(i - 1);
    QVERIFY2(fixture::delaysHoldAtPause(spacing, timing.reconnectPauseMs, kLateRoomMs),
             qPrintable(fixture::delaysText(spacing)));
}

void TestUnitTls::pinStoreKeepsItsFilePrivate()
{
    QTemporaryDir dir;
    const QString path = KYCertificatePins::filePath(dir.filePath("data"));
    KYCertificatePins pins(path);
    QVERIFY(pins.load());
    QVERIFY(pins.fingerprint("{a}").isEmpty());
    QVERIFY(pins.setFingerprint("{a}", m_first.sha256));
    QVERIFY(pins.setFingerprint("{b}", m_second.sha256));
    QVERIFY(!pins.setFingerprint("{c}", QByteArray(5, 'x')));  // not a SHA-256 digest
    const QFileDevice::Permissions mode = QFileInfo(path).permissions();
    QVERIFY(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther;
    QVERIFY((mode & others) == 0);

    // A damaged line loses only itself.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write("{broken} 1234\n\n");
    file.close();
    KYCertificatePins reread(path);
    QVERIFY(reread.load());
    QCOMPARE(reread.fingerprint("{a}"), m_first.sha256);
    QCOMPARE(reread.fingerprint("{b}"), m_second.sha256);
    QVERIFY(reread.fingerprint("{broken}").isEmpty());
    QVERIFY(reread.remove("{a}"));
    KYCertificatePins third(path);
    QVERIFY(third.load());
    QVERIFY(third.fingerprint("{a}").isEmpty());
    QCOMPARE(third.fingerprint("{b}"), m_second.sha256);
}

QTEST_GUILESS_MAIN(TestUnitTls)
#include "tst_unittls.moc"
