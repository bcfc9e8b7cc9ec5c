// The mail sender against a real mail server (aiosmtpd, SMTPS and plain,
// AUTH PLAIN and LOGIN) and against a scripted fake that refuses, drops,
// splits and falls silent. Every sender must end and free itself.

#include "common/mail/zarimsmtp.h"
#include "tests/support/helperprocess.h"
#include "tests/support/mailserver.h"
#include "tests/support/messagecapture.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testcertificate.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kUser = QStringLiteral("reporter");
const QString kPassword = QStringLiteral("s3cr\u00e9t pw"); // Latin-1 beyond ASCII, with a blank
const QString kFrom = QStringLiteral("dvr@site.test");
const QString kTo = QStringLiteral("ops@site.test");
const QString kSubject = QStringLiteral("Tessiv Pro Status Report");

// Short waits for the fake's faults; the defaults stay the program's.
const ZarimSmtpTiming kShortTiming{3000, 1500};

// Runs one sender to its end; whether it ended (and freed itself) in time.
bool runSender(ZarimSmtp *sender, const QString &body)
{
    QPointer<ZarimSmtp> watch(sender);
    if (!sender->sendMail(kSubject, body)) {
        delete sender;
        return true;
    }
    return QTest::qWaitFor([&] { return watch.isNull(); }, 20000);
}

QString fakeScript(const QJsonArray &steps)
{
    return QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact));
}

QJsonObject send(const QString &text)
{
    return {{"send", text}};
}

QJsonObject read(const QString &word)
{
    return {{"read", word}};
}

// One script after another (QJsonArray's + would nest the second).
QJsonArray then(QJsonArray first, const QJsonArray &second)
{
    for (const QJsonValue &step : second)
        first.append(step);
    return first;
}

QString plainAuth()
{
    return QString::fromLatin1(('\0' + kUser.toLatin1() + '\0' + kPassword.toLatin1()).toBase64());
}

} // namespace

class TstZarimSmtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void composesCrLfLinesAndDots();
    void deliversByteForByte_data();
    void deliversByteForByte();
    void unknownCertificateSendsNoAuth();
    void overlappingSendersEach();
    void faultsEndTheSender_data();
    void faultsEndTheSender();
    void unreachableServer();
    void noSecretInTrace();

private:
    QTemporaryDir m_dir;
    TestCertificate m_trusted;
    TestCertificate m_stranger;
    MailServer m_smtps;
    MailServer m_plain;
    MailServer m_strangerServer;
};

void TstZarimSmtp::initTestCase()
{
    captureMessages();
    QVERIFY(m_dir.isValid());
    QVERIFY(makeCertificate(m_dir.path(), QStringLiteral("mail"), &m_trusted));
    QVERIFY(makeCertificate(m_dir.path(), QStringLiteral("stranger"), &m_stranger));
    // The test's own authority, as an operator's system store would hold it.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(m_trusted.cert));
    QSslConfiguration::setDefaultConfiguration(config);

    QVERIFY2(m_smtps.start(kUser, kPassword, m_trusted.cert, m_trusted.key), qPrintable(m_smtps.errorString()));
    QVERIFY2(m_plain.start(kUser, kPassword), qPrintable(m_plain.errorString()));
    QVERIFY2(m_strangerServer.start(kUser, kPassword, m_stranger.cert, m_stranger.key),
             qPrintable(m_strangerServer.errorString()));
}

void TstZarimSmtp::cleanupTestCase()
{
    restoreMessages();
}

void TstZarimSmtp::composesCrLfLinesAndDots()
{
    // What goes out after DATA: CR LF only, one more dot on every line that
    // starts with one, the MIME declaration for the UTF-8 body.
    const QByteArray message =
        ZarimSmtp::composeMessage(kFrom, kTo, kSubject, QStringLiteral("a\r\n.\n..\r.abc\n\nCaf\u00e9"));
    QCOMPARE(message, QByteArray("From: dvr@site.test\r\nTo: ops@site.test\r\nSubject: Tessiv Pro Status Report\r\n"
                                 "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                 "a\r\n..\r\n...\r\n..abc\r\n\r\nCaf\xc3\xa9\r\n"));
}

void TstZarimSmtp::deliversByteForByte_data()
{
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<int>("auth");
    QTest::newRow("SMTPS, PLAIN") << true << int(SMTP_AUTH_PLAIN);
    QTest::newRow("SMTPS, LOGIN") << true << int(SMTP_AUTH_LOGIN);
    QTest::newRow("plain, PLAIN") << false << int(SMTP_AUTH_PLAIN);
    QTest::newRow("plain, LOGIN") << false << int(SMTP_AUTH_LOGIN);
}

void TstZarimSmtp::deliversByteForByte()
{
    QFETCH(bool, ssl);
    QFETCH(int, auth);
    MailServer &server = ssl ? m_smtps : m_plain;
    const int before = server.messages().size();
    const int warningsBefore = capturedMessages().filter(QStringLiteral("in the clear")).size();

    // Lone dots, two in a row, a dot before text, "\r\n.\r\n" inside the
    // text, and a UTF-8 site name.
    const QString body = QStringLiteral("[Site Name : Caf\u00e9 \u6771]\n.\n..\n.abc\n.\n.\nlast\r\n.\r\nend");
    auto *sender = new ZarimSmtp(QStringLiteral("127.0.0.1"), server.port(), kFrom, kTo, kUser, kPassword, ssl,
                                 auth);
    QVERIFY(runSender(sender, body));
    QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), before + 1, 10000);

    const StoredMail mail = server.messages().last();
    QCOMPARE(mail.mailFrom, kFrom);
    QCOMPARE(mail.rcptTos, QStringList{kTo});
    QCOMPARE(mail.login, kUser);
    // The server has taken the transparency dots off again: the text as
    // written, every line ended by CR LF, then the empty line before the end.
    QCOMPARE(mail.content, QByteArray("From: dvr@site.test\r\nTo: ops@site.test\r\n"
                                      "Subject: Tessiv Pro Status Report\r\nMIME-Version: 1.0\r\n"
                                      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n"
                                      "\r\n"
                                      "[Site Name : Caf\xc3\xa9 \xe6\x9d\xb1]\r\n.\r\n..\r\n.abc\r\n.\r\n.\r\nlast\r\n"
                                      ".\r\nend\r\n\r\n"));
    QVERIFY(server.log().contains(auth == SMTP_AUTH_PLAIN ? QStringLiteral("AUTH PLAIN: accepted")
                                                          : QStringLiteral("AUTH LOGIN: accepted")));
    // A plain connection is named once per mail: the login goes in the clear.
    const int warnings = capturedMessages().filter(QStringLiteral("in the clear")).size() - warningsBefore;
    QCOMPARE(warnings, ssl ? 0 : 1);
}

void TstZarimSmtp::unknownCertificateSendsNoAuth()
{
    const int before = capturedMessages().size();
    auto *sender = new ZarimSmtp(QStringLiteral("127.0.0.1"), m_strangerServer.port(), kFrom, kTo, kUser,
                                 kPassword, true, SMTP_AUTH_PLAIN);
    QVERIFY(runSender(sender, QStringLiteral("body")));
    QVERIFY(m_strangerServer.messages().isEmpty());
    QVERIFY(!m_strangerServer.log().contains(QStringLiteral("AUTH")));
    const QStringList trace = capturedMessages().mid(before);
    QVERIFY(!trace.filter(QStringLiteral("smtp TLS:")).isEmpty());
    QVERIFY(trace.filter(QStringLiteral("smtp connected")).isEmpty());
}

void TstZarimSmtp::overlappingSendersEach()
{
    // Several senders at once, each on its own connection.
    const int before = m_plain.messages().size();
    QList<QPointer<ZarimSmtp>> senders;
    for (int i = 0; i < 3; ++i) {
        auto *sender = new ZarimSmtp(QStringLiteral("127.0.0.1"), m_plain.port(), kFrom, kTo, kUser, kPassword,
                                     false, i % 2);
        QVERIFY(sender->sendMail(kSubject, QStringLiteral("report %1").arg(i)));
        senders << sender;
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(senders.begin(), senders.end(), [](const auto &s) { return s.isNull(); }),
                             20000);
    QCOMPARE(m_plain.messages().size(), before + 3);
}

void TstZarimSmtp::faultsEndTheSender_data()
{
    QTest::addColumn<QJsonArray>("script");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<QString>("traced");     // the trace names why the sender ended (a pattern)
    QTest::addColumn<QStringList>("sent");   // what the fake saw
    QTest::addColumn<QStringList>("notSent");

    const QJsonObject greet = send("220 fake ready\r\n");
    const QJsonObject ehloOk = send("250-fake\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n");
    const QJsonArray toAuth{greet, read("EHLO"), ehloOk, read("AUTH")};
    const QJsonArray toMail = then(toAuth, QJsonArray{send("235 ok\r\n"), read("MAIL FROM")});
    const QJsonArray toRcpt = then(toMail, QJsonArray{send("250 ok\r\n"), read("RCPT TO")});
    const QJsonArray toData = then(toRcpt, QJsonArray{send("250 ok\r\n"), read("DATA")});
    const QJsonArray inData = then(toData, QJsonArray{send("354 go\r\n"), QJsonObject{{"data", true}}});
    const QJsonObject close{{"close", true}};
    const QJsonObject silence{{"silence", true}};
    const QString unexpected = QStringLiteral("Unexpected reply from SMTP server");
    const QString quit = QStringLiteral("client: b'QUIT");

    QTest::newRow("535 on AUTH") << then(toAuth, QJsonArray{send("535 5.7.8 bad credentials\r\n")}) << false
                                 << unexpected << QStringList{"client: b'AUTH PLAIN " + plainAuth()}
                                 << QStringList{quit, "MAIL FROM"};
    QTest::newRow("550 after RCPT") << then(toRcpt, QJsonArray{send("550 no such user\r\n")}) << false << unexpected
                                    << QStringList{"RCPT TO: <ops@site.test>"} << QStringList{quit, "DATA"};
    QTest::newRow("554 after the data") << then(inData, QJsonArray{send("554 rejected\r\n")}) << false << unexpected
                                        << QStringList{"data of"} << QStringList{quit};
    QTest::newRow("5xx greeting") << QJsonArray{send("554 go away\r\n")} << false << unexpected << QStringList{}
                                  << QStringList{"EHLO"};
    // A reset that reaches the client before its connect has been seen to
    // complete leaves Qt's socket connecting without a word (its second
    // connect() gets ECONNRESET, and the write notifier never fires again):
    // the connection wait ends that sender.
    QTest::newRow("drop before greeting") << QJsonArray{close} << false
                                          << QStringLiteral("in state greeting|no connection within")
                                          << QStringList{} << QStringList{"EHLO"};
    QTest::newRow("drop after EHLO") << QJsonArray{greet, read("EHLO"), close} << false << QStringLiteral("in state EHLO sent")
                                     << QStringList{"EHLO there"} << QStringList{"AUTH"};
    QTest::newRow("drop after AUTH") << then(toAuth, QJsonArray{close}) << false << QStringLiteral("in state credentials sent")
                                     << QStringList{"AUTH"} << QStringList{"MAIL"};
    QTest::newRow("drop after MAIL") << then(toMail, QJsonArray{close}) << false << QStringLiteral("in state MAIL FROM sent")
                                     << QStringList{"MAIL FROM"} << QStringList{"RCPT"};
    QTest::newRow("drop after DATA") << then(toData, QJsonArray{close}) << false << QStringLiteral("in state DATA sent")
                                     << QStringList{"DATA"} << QStringList{"data of"};
    QTest::newRow("drop after the data") << then(inData, QJsonArray{close}) << false << QStringLiteral("in state message sent")
                                         << QStringList{"data of"} << QStringList{quit};
    // A greeting's first line alone is not the greeting: the sender waits
    // for the last line and, without it, ends at the reply time-out.
    QTest::newRow("greeting without its last line")
        << QJsonArray{send("220-first line\r\n"), read("EHLO")} << false << QStringLiteral("smtp: no reply within")
        << QStringList{"closed by client"} << QStringList{"EHLO"};
    QTest::newRow("greeting split over two writes")
        << (QJsonArray{send("220-first line\r\n"), QJsonObject{{"send", "220 last line\r\n"}, {"pause", 0.3}},
                       read("EHLO"), ehloOk, read("AUTH"), send("535 no\r\n")})
        << false << unexpected << QStringList{"EHLO there"} << QStringList{quit};
    QTest::newRow("silence") << QJsonArray{silence} << false << QStringLiteral("smtp: no reply within")
                             << QStringList{"closed by client"} << QStringList{"EHLO"};
    QTest::newRow("silence after MAIL FROM") << then(toMail, QJsonArray{silence}) << false
                                             << QStringLiteral("smtp: no reply within")
                                             << QStringList{"closed by client"} << QStringList{"RCPT"};
    QTest::newRow("endless reply line") << QJsonArray{send("220 " + QString(70000, 'x'))} << false
                                        << QStringLiteral("reply longer than") << QStringList{}
                                        << QStringList{"EHLO"};
    QTest::newRow("endless multi-line reply")
        << QJsonArray{send(QStringLiteral("220-%1\r\n").arg(QString(200, 'y')).repeated(400))} << false
        << QStringLiteral("reply longer than") << QStringList{} << QStringList{"EHLO"};
    // TLS to a server that never answers the handshake: the connection wait ends it.
    QTest::newRow("TLS handshake unanswered") << QJsonArray{silence} << true
                                              << QStringLiteral("smtp disconnected: no connection within")
                                              << QStringList{} << QStringList{"EHLO"};
}

void TstZarimSmtp::faultsEndTheSender()
{
    QFETCH(QJsonArray, script);
    QFETCH(bool, ssl);
    QFETCH(QString, traced);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, notSent);

    HelperProcess fake(QStringLiteral("smtp fake"), QStringLiteral(TESSIV_SOURCE_DIR "/tools/smtp-peer/smtp_fake.py"));
    QVERIFY2(fake.start({QStringLiteral("--script"), fakeScript(script)}), qPrintable(fake.errorString()));
    const int before = capturedMessages().size();
    auto *sender = new ZarimSmtp(QStringLiteral("127.0.0.1"), fake.port(), kFrom, kTo, kUser, kPassword, ssl,
                                 SMTP_AUTH_PLAIN, nullptr, kShortTiming);
    QVERIFY(runSender(sender, QStringLiteral("body")));
    const QStringList trace = capturedMessages().mid(before);
    QVERIFY2(!trace.filter(QRegularExpression(traced)).isEmpty(), qPrintable(trace.join('\n')));
    QVERIFY(trace.filter(QStringLiteral("message accepted")).isEmpty());
    // What the fake saw: everything the client sent before it ended, nothing after.
    QTRY_VERIFY_WITH_TIMEOUT(fake.log().contains(QStringLiteral("closed by client")) ||
                                 fake.log().contains(QStringLiteral("closing")) || sent.isEmpty(),
                             5000);
    const QString seen = fake.log();
    for (const QString &line : sent)
        QVERIFY2(seen.contains(line), qPrintable(line + QStringLiteral(" missing in\n") + seen));
    for (const QString &line : notSent)
        QVERIFY2(!seen.contains(line), qPrintable(line + QStringLiteral(" sent in\n") + seen));
    QCOMPARE(seen.count(QStringLiteral("client: b'EHLO")), seen.contains(QStringLiteral("EHLO there")) ? 1 : 0);
}

void TstZarimSmtp::unreachableServer()
{
    const int before = capturedMessages().size();
    auto *sender = new ZarimSmtp(QStringLiteral("127.0.0.1"), closedPort(), kFrom, kTo, kUser, kPassword, false,
                                 SMTP_AUTH_PLAIN, nullptr, kShortTiming);
    QVERIFY(runSender(sender, QStringLiteral("body")));
    QVERIFY(!capturedMessages().mid(before).filter(QStringLiteral("smtp disconnected")).isEmpty());

    // No address at all: sendMail refuses at once and the caller deletes.
    ZarimSmtp noHost(QString(), 25, kFrom, kTo, kUser, kPassword, false, SMTP_AUTH_PLAIN);
    QVERIFY(!noHost.sendMail(kSubject, QStringLiteral("body")));
    ZarimSmtp badPort(QStringLiteral("127.0.0.1"), 70000, kFrom, kTo, kUser, kPassword, false, SMTP_AUTH_PLAIN);
    QVERIFY(!badPort.sendMail(kSubject, QStringLiteral("body")));
}

void TstZarimSmtp::noSecretInTrace()
{
    // Over every run above: neither the password nor any Base64 form of the
    // credentials reached the trace.
    const QString all = capturedMessages().join('\n');
    QVERIFY(!all.isEmpty());
    QVERIFY(!all.contains(kPassword));
    QVERIFY(!all.contains(plainAuth()));
    QVERIFY(!all.contains(QString::fromLatin1(kPassword.toLatin1().toBase64())));
    QVERIFY(!all.contains(QString::fromLatin1(kUser.toLatin1().toBase64())));
}

QTEST_MAIN(TstZarimSmtp)
#include "tst_zarimsmtp.moc"
