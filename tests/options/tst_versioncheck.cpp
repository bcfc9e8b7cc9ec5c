// The version check against a real version service on loopback: the query's
// bytes, what each policy makes of each answer, the interactive dialog, the
// failures, and a dialog that goes before its answer.
#include "client/options/kyupdate.h"
#include "common/options/kygetver.h"
#include "common/options/kyoptionvariables.h"
#include "common/options/zarimversioninfo.h"
#include "tests/support/helperprocess.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 104014 reads as 1.04.014, and the rows offer versions around it. queryBytes() spells out its
// bytes, so a change here must be carried there too.
constexpr int kClientVersion = 104014;
// An upper limit, not a delay: the QTRY macros go on as soon as their condition holds. It must
// stay well above the 300 and 500 ms receive time-outs set below.
constexpr int kAnswerWaitMs = 20000;
const QString kService = QStringLiteral(TESSIV_SOURCE_DIR "/tools/version-service/version_service.py");

struct Service {
    HelperProcess process{QStringLiteral("version service"), kService};
    bool start(const QStringList &arguments) { return process.start(arguments); }
    KYUpdateServer server(const QByteArray &platform = "linux") const
    {
        KYUpdateServer s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = process.port();
        s.platform = platform;
        return s;
    }
    // The queries the service received, as bytes.
    QList<QByteArray> queries()
    {
        // The log is read afresh on each call, so a test can poll this until a query has come in.
        // mid(6) drops the word QUERY and its space before the hex digits.
        QList<QByteArray> out;
        for (const QString &line : process.log().split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("QUERY ")))
                out << QByteArray::fromHex(line.mid(6).toLatin1());
        }
        return out;
    }
};

QStringList answerArguments(int version, int kind, const QString &mode = QStringLiteral("answer"))
{
    return {QStringLiteral("--version"), QString::number(version), QStringLiteral("--kind"), QString::number(kind),
            QStringLiteral("--mode"), mode};
}

} // namespace

// The checks attach a QSignalSpy to sigUpdateTessiv, call startCheck() and then wait in the event
// loop, for the answer arrives later. The signal carries the agreement first and a version number
// second.
class TestVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void versionText_data();
    void versionText();
    void queryBytes_data();
    void queryBytes();
    void silentCheck_data();
    void silentCheck();
    void interactiveCheck_data();
    void interactiveCheck();
    void failuresReportNothingSilently_data();
    void failuresReportNothingSilently();
    void cancelBeforeAnswer();
    void dialogDeletedWhileWorkerRuns();
};

// Qt Test calls this after each test function and each data row, also when a failed check returned
// early. Workers are counted for the whole process, so one left behind would spoil the exact count
// in cancelBeforeAnswer().
void TestVersionCheck::cleanup()
{
    KYGetVer::stopAll();
    QCOMPARE(KYGetVer::liveCount(), 0);
}

void TestVersionCheck::versionText_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("client") << 104014 << "1.04.014";
    QTest::newRow("next") << 104015 << "1.04.015";
    // The first part takes one digit, the second two and the last the rest: 1, 23 and 4567.
    // Cutting three digits off the end instead would give 12.34.567.
    QTest::newRow("seven digits") << 1234567 << "1.23.4567";
}

void TestVersionCheck::versionText()
{
    QFETCH(int, version);
    QFETCH(QString, text);
    QCOMPARE(::versionText(version), text);
}

void TestVersionCheck::queryBytes_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("default platform") << QString() << QByteArray("linux");
    QTest::newRow("platform set") << QStringLiteral("windows") << QByteArray("windows");
}

void TestVersionCheck::queryBytes()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, platform);
    QTemporaryDir dir;
    // The directory is new for each row, so the file starts without keys and the first row has to
    // get linux from the default in load().
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    if (!setting.isEmpty())
        settings.setValue(QStringLiteral("Update/Platform"), setting);
    const KYUpdateServer fromSettings = KYUpdateServer::load(settings);
    QCOMPARE(fromSettings.platform, platform);
    QCOMPARE(fromSettings.ioTimeoutMs, 600000);

    Service service;
    QVERIFY2(service.start(answerArguments(kClientVersion, 0)), qPrintable(service.process.errorString()));
    KYUpdate update(kClientVersion, KY_UPDATE_AUTO, nullptr, service.server(fromSettings.platform));
    QSignalSpy answered(&update, &KYUpdate::sigUpdateTessiv);
    update.startCheck(false);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, kAnswerWaitMs);

    // The query is 72 bytes, zero where nothing is written: ZARIM at 0, the platform at 32, the
    // version at 64 as a little-endian 32-bit number. 104014 is 0x0001964E and goes out as 4e 96
    // 01 00. Each replace() puts in as many bytes as it takes out, so the later offsets and the
    // total length hold.
    QByteArray expected(72, '\0');
    expected.replace(0, 5, "ZARIM");
    expected.replace(32, platform.size(), platform);
    expected.replace(64, 4, QByteArray::fromHex("4e960100"));
    // The log comes from another process and may lag behind the answer, so the count is polled
    // before first(), which needs a list that is not empty.
    QTRY_COMPARE(service.queries().size(), 1);
    QCOMPARE(service.queries().first().toHex(' '), expected.toHex(' '));
}

// asked tells whether the question comes up; agreed and reported are the signal's arguments. A
// reported 0 means nothing newer, while a newer version that is declined or not asked about keeps
// its number: Cancel on 104015 gives false and 104015.
void TestVersionCheck::silentCheck_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<int>("reported");
    // Plain int, like the casts of the policies below, because a value in a row must have exactly
    // the type of its column.
    const int ok = QMessageBox::Ok, cancel = QMessageBox::Cancel;
    QTest::newRow("auto, same version") << int(KY_UPDATE_AUTO) << 104014 << 0 << ok << false << false << 0;
    QTest::newRow("auto, older version") << int(KY_UPDATE_AUTO) << 104013 << 2 << ok << false << false << 0;
    QTest::newRow("auto, newer, OK") << int(KY_UPDATE_AUTO) << 104015 << 0 << ok << true << true << 104015;
    QTest::newRow("auto, newer, Cancel") << int(KY_UPDATE_AUTO) << 104015 << 0 << cancel << true << false << 104015;
    QTest::newRow("manual, newer major") << int(KY_UPDATE_MANUAL) << 104015 << 2 << ok << false << false << 104015;
    QTest::newRow("major only, newer minor") << int(KY_UPDATE_MAJOR_ONLY) << 104015 << 0 << ok << false << false
                                             << 104015;
    QTest::newRow("major only, newer major, OK") << int(KY_UPDATE_MAJOR_ONLY) << 105000 << 2 << ok << true << true
                                                 << 105000;
    QTest::newRow("unknown policy acts as manual") << 7 << 104015 << 2 << ok << false << false << 104015;
}

void TestVersionCheck::silentCheck()
{
    QFETCH(int, policy);
    QFETCH(int, offered);
    QFETCH(int, kind);
    QFETCH(int, button);
    QFETCH(bool, asked);
    QFETCH(bool, agreed);
    QFETCH(int, reported);
    Service service;
    QVERIFY2(service.start(answerArguments(offered, kind)), qPrintable(service.process.errorString()));
    // In place before the check starts, since the modal question would otherwise wait for a button
    // nobody presses.
    ModalAnswer answers{QMessageBox::StandardButton(button)};
    // Declared before update and so destroyed after it: a QWidget deletes the children it still
    // has, and update lives on the stack.
    QWidget parent;
    KYUpdate update(kClientVersion, policy, &parent, service.server());
    QSignalSpy answered(&update, &KYUpdate::sigUpdateTessiv);
    update.startCheck(false);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, kAnswerWaitMs);
    QCOMPARE(answered.first().at(0).toBool(), agreed);
    QCOMPARE(answered.first().at(1).toInt(), reported);
    QCOMPARE(answers.texts(), asked ? QStringList{QStringLiteral("Do you want to update Tessiv Pro %1?\nTessiv Pro will be closed.")
                                                      .arg(::versionText(offered))}
                                    : QStringList{});
    // A silent check never shows itself.
    QVERIFY(!update.isVisible());
    // Runs the event loop a little longer, so that a second signal would be counted.
    QTest::qWait(50);
    QCOMPARE(answered.size(), 1);
}

// Equal versions report 104014 here, where the silent check reports 0, and leave OK as the one
// enabled choice. Without an answer Cancel stays enabled and the version is 0.
void TestVersionCheck::interactiveCheck_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("cancelEnabled");
    QTest::addColumn<int>("reported");
    QTest::newRow("newer") << "answer" << 104015
                           << "Do you want to update Tessiv Pro 1.04.015?\nTessiv Pro will be closed." << true << 104015;
    QTest::newRow("up to date") << "answer" << 104014 << "Your application is currently up to date." << false
                                << 104014;
    QTest::newRow("no answer") << "close" << 104015 << "No updates available." << true << 0;
}

void TestVersionCheck::interactiveCheck()
{
    QFETCH(QString, mode);
    QFETCH(int, offered);
    QFETCH(QString, status);
    QFETCH(bool, cancelEnabled);
    QFETCH(int, reported);
    Service service;
    QVERIFY2(service.start(answerArguments(offered, 0, mode)), qPrintable(service.process.errorString()));
    // This policy asks nothing in a silent check; a check started with true still has to show the
    // offer.
    KYUpdate update(kClientVersion, KY_UPDATE_MANUAL, nullptr, service.server());
    QSignalSpy answered(&update, &KYUpdate::sigUpdateTessiv);
    QPushButton *ok = update.buttonBox->button(QDialogButtonBox::Ok);
    QCOMPARE(update.labelStatus->text(), QStringLiteral("Retrieving component information from remote repository..."));
    QVERIFY(!ok->isEnabled());
    update.startCheck(true);
    update.show();
    QTRY_VERIFY_WITH_TIMEOUT(update.answered(), kAnswerWaitMs);
    QCOMPARE(update.labelStatus->text(), status);
    QVERIFY(ok->isEnabled() && ok->isDefault());
    QVERIFY(update.progressBar->isHidden());
    QCOMPARE(update.buttonBox->button(QDialogButtonBox::Cancel)->isEnabled(), cancelEnabled);
    QVERIFY(answered.isEmpty()); // the operator answers
    // click() does nothing on a disabled button, so the check of OK above comes first. OK gives
    // true in each row, even without an answer, so a receiver must look at the version as well to
    // know whether something newer exists.
    ok->click();
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().at(0).toBool(), true);
    QCOMPARE(answered.first().at(1).toInt(), reported);
}

void TestVersionCheck::failuresReportNothingSilently_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("refused") << "refused";
    QTest::newRow("short answer") << "short";
    QTest::newRow("closed without answer") << "close";
    QTest::newRow("silent past the time-out") << "silent";
}

void TestVersionCheck::failuresReportNothingSilently()
{
    QFETCH(QString, mode);
    Service service;
    KYUpdateServer server;
    server.host = QStringLiteral("127.0.0.1");
    if (mode == "refused") {
        server.port = closedPort();
    } else {
        // The service is set to offer 104015 as kind 2 under the auto policy. Were a broken answer
        // taken as valid, the question or that version would show up in the checks below.
        QVERIFY2(service.start(answerArguments(104015, 2, mode)), qPrintable(service.process.errorString()));
        server = service.server();
        server.ioTimeoutMs = 300; // the injected receive time-out
    }
    ModalAnswer answers;
    KYUpdate update(kClientVersion, KY_UPDATE_AUTO, nullptr, server);
    QSignalSpy answered(&update, &KYUpdate::sigUpdateTessiv);
    update.startCheck(false);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, kAnswerWaitMs);
    QCOMPARE(answered.first().at(0).toBool(), false);
    QCOMPARE(answered.first().at(1).toInt(), 0);
    QVERIFY(answers.texts().isEmpty());
}

void TestVersionCheck::cancelBeforeAnswer()
{
    Service service;
    QVERIFY2(service.start(answerArguments(104015, 2, QStringLiteral("silent"))),
             qPrintable(service.process.errorString()));
    auto *update = new KYUpdate(kClientVersion, KY_UPDATE_AUTO, nullptr, service.server());
    QSignalSpy answered(update, &KYUpdate::sigUpdateTessiv);
    update->startCheck(true);
    update->show();
    // A logged query proves that the worker has connected and sent it, so Cancel falls into the
    // wait for the answer.
    QTRY_COMPARE_WITH_TIMEOUT(service.queries().size(), 1, kAnswerWaitMs);
    update->buttonBox->button(QDialogButtonBox::Cancel)->click();
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().at(0).toBool(), false);
    // Cancelling before the answer reports the client's own version, not the 0 of a failed check.
    QCOMPARE(answered.first().at(1).toInt(), kClientVersion);
    // The worker still waits on the server (600 s time-outs) when the dialog goes.
    delete update;
    // Deleting the dialog does not end the worker, so one still counts. stopAll() then has to
    // break off its wait: 5 s is far below 600 s.
    QCOMPARE(KYGetVer::liveCount(), 1);
    QElapsedTimer timer;
    timer.start();
    KYGetVer::stopAll();
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(KYGetVer::liveCount(), 0);
}

void TestVersionCheck::dialogDeletedWhileWorkerRuns()
{
    Service service;
    QVERIFY2(service.start(answerArguments(104015, 2, QStringLiteral("silent"))),
             qPrintable(service.process.errorString()));
    KYUpdateServer server = service.server();
    // Short enough to run out within the final wait. No stopAll() is called here, so the count
    // reaches 0 when the worker ends by itself.
    server.ioTimeoutMs = 500;
    auto *update = new KYUpdate(kClientVersion, KY_UPDATE_AUTO, nullptr, server);
    QSignalSpy answered(update, &KYUpdate::sigUpdateTessiv);
    update->startCheck(false);
    QTRY_COMPARE_WITH_TIMEOUT(service.queries().size(), 1, kAnswerWaitMs);
    // From here the worker must not reach back into the dialog, whose memory is freed while it
    // still waits.
    delete update;
    // The worker runs out its time-out, delivers nothing and frees itself.
    QTRY_COMPARE_WITH_TIMEOUT(KYGetVer::liveCount(), 0, kAnswerWaitMs);
}

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
