// The status report with the real program: the account's options turn the
// report on (every "minute", shortened through the program's test hook), the
// two emulated units log in, and the report of both reaches a real mail
// server, byte for byte.
#include "accountfixture.h"
#include "emulatedsites.h"
#include "programrun.h"
#include "common/sites/kyaccountmanager.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/mailserver.h"
#include "tests/support/sitelistfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kMailUser = QStringLiteral("mailer");
const QString kMailPassword = QStringLiteral("e2e-mail-pw");

// The block of an emulated unit with the emulator's default report values.
QByteArray unitBlock(const char *name, int number, int port)
{
    return QStringLiteral("[Site Name : %1]\r\n- Network\r\nIP Address : 127.0.0.1 Port : %2\r\n"
                          "Connection : Success\r\nTime Sync : Success\r\nDDNS Reg. : Not Used\r\n"
                          "\r\n- Information\r\nModel : TDR-16\r\nSite Name : unit%3\r\nF/W Ver. : 3.2.1\r\n"
                          "H/W Ver. : 1.0\r\nLast Updated : 2024-05-01 10:00:00\r\nPower-on Time : 12 days\r\n"
                          "Video Type : PAL\r\nMAC Address : 00:1A:2B:3C:4D:%4\r\n"
                          "\r\n- System\r\nRecord : On\r\nRecord Fault : No\r\nFan Fail : No\r\nHDD Fail : No\r\n"
                          "HDD Temperature : HDD1(95F/35C)\r\nHDD SMART : HDD1(Good)\r\nHDD Bad : HDD1(0)\r\n"
                          "\r\n\r\n")
        .arg(QLatin1String(name))
        .arg(port)
        .arg(number)
        .arg(number + 1, 2, 10, QLatin1Char('0'))
        .toUtf8();
}

} // namespace

class TstReportEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void mailsReportOfTwoUnits();
};

void TstReportEndToEnd::mailsReportOfTwoUnits()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    EmulatorProcess emulator;
    const QString error = startWebUnits(emulator, home.path(), {QJsonObject{}, QJsonObject{}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = emulator.ready().value(QStringLiteral("units")).toArray();
    MailServer mail;
    QVERIFY2(mail.start(kMailUser, kMailPassword), qPrintable(mail.errorString()));

    QVERIFY(writeAccountFile(home.path(), QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                             QStringLiteral("1")));
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin"), [&](KYOptionsForm &f) {
        f.reportUse = true;
        f.reportInterval.setValue(1);
        f.reportInfo = true;
        f.reportSystem = true;
        f.gmail = false;
        f.setGmail(false);
        f.smtpHost = QStringLiteral("127.0.0.1");
        f.smtpPort = QString::number(mail.port());
        f.smtpSsl = false;
        f.smtpAuth.setCurrentIndex(0);
        f.smtpId = kMailUser;
        f.smtpPw = kMailPassword;
        f.mailFromId = QStringLiteral("dvr");
        f.mailFromDomain = QStringLiteral("site.test");
        f.mailToId = QStringLiteral("ops");
        f.mailToDomain = QStringLiteral("site.test");
    }));
    QFile sites(home.path() + QStringLiteral("/tessiv/admin/remotesite.xml"));
    QVERIFY(sites.open(QIODevice::WriteOnly));
    sites.write(emulatedSiteList(units)); // both units marked for the report
    sites.close();

    QProcess program;
    startProgram(program, home.path(), QStringLiteral("offscreen"),
                 {{QStringLiteral("TESSIV_TEST_REPORT_MINUTE_MS"), QStringLiteral("3000")}});
    QVERIFY(program.waitForStarted());

    // The first ticks may come before both units have logged in: their
    // blocks then read "Fail". Wait for a report of both connected.
    const QByteArray expected =
        "From: dvr@site.test\r\nTo: ops@site.test\r\nSubject: Tessiv Pro Status Report\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        unitBlock("Lobby DVR", 0, unitPort(units, 0)) + unitBlock("Yard DVR", 1, unitPort(units, 1)) + "\r\n\r\n";
    const auto reported = [&] {
        for (const StoredMail &m : mail.messages()) {
            if (m.content == expected)
                return true;
        }
        return false;
    };
    const bool arrived = QTest::qWaitFor(reported, 90000);
    // The server keeps the message before it answers; the program traces the
    // answer when it reads it, which may be after this test has seen the mail.
    if (arrived)
        waitForTrace(program, home.path(), QStringLiteral("smtp: message accepted"), 50);
    const QList<StoredMail> messages = mail.messages();
    stopProcess(program);
    QVERIFY2(arrived, messages.isEmpty() ? qPrintable(traceOf(home.path()))
                                         : messages.last().content.constData());
    QCOMPARE(messages.last().mailFrom, QStringLiteral("dvr@site.test"));
    QCOMPARE(messages.last().rcptTos, QStringList{QStringLiteral("ops@site.test")});
    QCOMPARE(messages.last().login, kMailUser);

    const QString trace = traceOf(home.path());
    QVERIFY(trace.contains(QStringLiteral("status report every 1 min")));
    QVERIFY(trace.contains(QStringLiteral("smtp: message accepted")));
    QVERIFY(!trace.contains(kMailPassword));
}

QTEST_MAIN(TstReportEndToEnd)
#include "tst_reportendtoend.moc"
