// The main window's status reports: the refusals of the mail settings, the
// report mailed to a real mail server (also with an empty body), two reports
// at once, the timer that stops after a refusal and survives a hand-edited
// interval, and the stop at the program's end.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/web/zarimreport.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/mailserver.h"
#include "tests/support/messagecapture.h"
#include "tests/support/sitelistfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

namespace {

const QString kMailUser = QStringLiteral("mailer");
const QString kMailPassword = QStringLiteral("m41l-pw");
const QByteArray kHeaders = "From: dvr@site.test\r\nTo: ops@site.test\r\nSubject: Tessiv Pro Status Report\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                            "Content-Transfer-Encoding: 8bit\r\n\r\n";

} // namespace

class TstStatusReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void refusals_data();
    void refusals();
    void emptyReportStillMailed();
    void twoReportsAtOnce();
    void timerStopsAfterRefusal();
    void handEditedIntervalKeepsTimer();
    void programEndStopsReport();
    void noSecretInTrace();

private:
    // Marks the sites for the report; `connected` get a camera item in the tree.
    void mark(const QStringList &uuids, const QStringList &connected);
    int mailCount() const { return m_mail.messages().size(); }

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    MailServer m_mail;
    QString m_siteList;
    std::unique_ptr<MainWindow> m_window;
};

void TstStatusReport::initTestCase()
{
    captureMessages();
    QVERIFY(m_dir.isValid());
    const QString error = startWebUnits(m_emulator, m_dir.path(), {QJsonObject{}, QJsonObject{{"silent", true}}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    m_siteList = writeSiteList(m_dir.path(), {{"F", siteUnitXml("{answering}", "Answering", KY_UNIT_TYPE_DVR,
                                                                unitPort(units, 0), 4) +
                                                        siteUnitXml("{silent}", "Silent", KY_UNIT_TYPE_DVR,
                                                                    unitPort(units, 1), 4)}});
    QVERIFY(!m_siteList.isEmpty());
    QVERIFY2(m_mail.start(kMailUser, kMailPassword), qPrintable(m_mail.errorString()));
}

void TstStatusReport::init()
{
    m_window = std::make_unique<MainWindow>();
    KYSiteManager *sites = m_window->siteManager;
    sites->setSitePath(m_siteList);
    QVERIFY(sites->loadXML());
    QVERIFY(sites->fillTree(m_window->ui->treeRSite, KY_FILL_TREE_MAIN));
    KYOptionVariables &o = m_window->optionCopy;
    o.reportUse = true;
    o.reportInfo = true;
    o.reportSystem = true;
    o.reportInterval = 1;
    o.smtpHost = QStringLiteral("127.0.0.1");
    o.smtpPort = m_mail.port();
    o.smtpSsl = false;
    o.smtpAuth = 1;
    o.smtpId = kMailUser;
    o.smtpPw = kMailPassword;
    o.mailFrom = QStringLiteral("dvr@site.test");
    o.mailTo = QStringLiteral("ops@site.test");
    m_window->statusReportTiming = {50, 40}; // a silent unit costs 2 s
}

void TstStatusReport::cleanup()
{
    m_window.reset();
}

void TstStatusReport::cleanupTestCase()
{
    restoreMessages();
}

void TstStatusReport::mark(const QStringList &uuids, const QStringList &connected)
{
    for (siteInfo *site : m_window->siteManager->sites()) {
        const QString uuid = siteText(site->uuid);
        site->report = uuids.contains(uuid) ? 1 : 0;
        if (connected.contains(uuid))
            new QTreeWidgetItem(site->treeItem);
    }
}

void TstStatusReport::refusals_data()
{
    QTest::addColumn<bool>("use");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("reports off") << false << "127.0.0.1" << "dvr@site.test" << "ops@site.test";
    QTest::newRow("no host") << true << "" << "dvr@site.test" << "ops@site.test";
    QTest::newRow("no sender") << true << "127.0.0.1" << "" << "ops@site.test";
    QTest::newRow("no recipient") << true << "127.0.0.1" << "dvr@site.test" << "";
    QTest::newRow("sender begins with @") << true << "127.0.0.1" << "@a" << "ops@site.test";
    QTest::newRow("recipient ends with @") << true << "127.0.0.1" << "dvr@site.test" << "a@";
    QTest::newRow("both only @") << true << "127.0.0.1" << "@" << "@";
    QTest::newRow("line end in the sender") << true << "127.0.0.1" << "dvr@site.test\r\nRCPT TO: <x@y>"
                                            << "ops@site.test";
    QTest::newRow("LF in the recipient") << true << "127.0.0.1" << "dvr@site.test" << "ops@site.test\nDATA";
    QTest::newRow("tab in the recipient") << true << "127.0.0.1" << "dvr@site.test" << "ops\t@site.test";
    QTest::newRow("NUL in the sender") << true << "127.0.0.1" << QString(QStringLiteral("dvr") + QChar(0) + "@a.b")
                                       << "ops@site.test";
}

void TstStatusReport::refusals()
{
    QFETCH(bool, use);
    QFETCH(QString, host);
    QFETCH(QString, from);
    QFETCH(QString, to);
    KYOptionVariables &o = m_window->optionCopy;
    o.reportUse = use;
    o.smtpHost = host;
    o.mailFrom = from;
    o.mailTo = to;
    QVERIFY(!m_window->startStatusReport());
    QVERIFY(m_window->statusReports.isEmpty());
}

void TstStatusReport::emptyReportStillMailed()
{
    // No site marked: the mail still goes, with an empty body.
    mark({}, {});
    const int before = mailCount();
    QVERIFY(m_window->startStatusReport());
    QTRY_COMPARE_WITH_TIMEOUT(mailCount(), before + 1, 20000);
    QTRY_VERIFY(m_window->statusReports.isEmpty());
    const StoredMail mail = m_mail.messages().last();
    QCOMPARE(mail.content, kHeaders + "\r\n\r\n");
    QCOMPARE(mail.login, kMailUser);
}

void TstStatusReport::twoReportsAtOnce()
{
    // A report still waiting on a silent unit does not hold the next one
    // back; both end, both are mailed, neither is left behind.
    mark({"{answering}", "{silent}"}, {"{answering}", "{silent}"});
    const int before = mailCount();
    QVERIFY(m_window->startStatusReport());
    QVERIFY(m_window->startStatusReport());
    QCOMPARE(m_window->statusReports.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(mailCount(), before + 2, 30000);
    QVERIFY(m_window->statusReports.isEmpty());
    for (const StoredMail &mail : m_mail.messages().mid(before)) {
        const QByteArray body = mail.content.mid(kHeaders.size());
        QVERIFY2(body.startsWith("[Site Name : Answering]\r\n- Network\r\n"), body.constData());
        QVERIFY(body.contains("Connection : Success\r\nTime Sync : Success\r\n"));
        QVERIFY(body.contains("[Site Name : Silent]\r\n- Network\r\n"));
        // The silent unit's block, the body's line end, the empty line before the end.
        QVERIFY2(body.endsWith("Connection : Fail\r\n\r\n\r\n\r\n"), body.constData());
    }
}

void TstStatusReport::timerStopsAfterRefusal()
{
    // A tick whose report cannot start stops the timer until the options
    // are applied again.
    m_window->statusReportMinuteMs = 100;
    m_window->optionCopy.mailTo = QStringLiteral("@site.test");
    m_window->restartStatusReportTimer();
    QVERIFY(m_window->statusReportTimerId != 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusReportTimerId, 0, 10000);
    QVERIFY(m_window->statusReports.isEmpty());

    m_window->optionCopy.reportUse = false;
    m_window->restartStatusReportTimer();
    QCOMPARE(m_window->statusReportTimerId, 0);
}

void TstStatusReport::handEditedIntervalKeepsTimer()
{
    // Minutes times 60000 in an int would wrap (undefined behaviour under
    // the sanitizer); the timer takes the longest period it can hold.
    m_window->optionCopy.reportInterval = 100000000;
    m_window->restartStatusReportTimer();
    QVERIFY(m_window->statusReportTimerId != 0);
    QTest::qWait(300);
    QVERIFY(m_window->statusReports.isEmpty());
}

void TstStatusReport::programEndStopsReport()
{
    // The full 30 s wait on a silent unit: the end stops it at once.
    mark({"{silent}"}, {"{silent}"});
    m_window->statusReportTiming = KYWebPollTiming();
    const int before = mailCount();
    QVERIFY(m_window->startStatusReport());
    QTest::qWait(500);
    QElapsedTimer clock;
    clock.start();
    m_window->stopStatusReports();
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(m_window->statusReports.isEmpty());
    QTest::qWait(500);
    QCOMPARE(mailCount(), before);
}

void TstStatusReport::noSecretInTrace()
{
    const QString all = capturedTextOutsideFolders({QStringLiteral(TESSIV_BINARY_DIR), QStringLiteral(TESSIV_SOURCE_DIR)});
    QVERIFY(all.contains(QStringLiteral("smtp connected")));
    QVERIFY(!all.contains(kMailPassword));
    QVERIFY(!all.contains(QString::fromLatin1(kMailPassword.toLatin1().toBase64())));
    QVERIFY(!all.contains(QString::fromLatin1(QByteArray("admin").toBase64())));
    QVERIFY(!all.contains(QRegularExpression("[0-9a-f]{32}")));
}

QTEST_MAIN(TstStatusReport)
#include "tst_statusreport.moc"
