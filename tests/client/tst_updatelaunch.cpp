// The main window's version check and hand-over to the updater, against the
// loopback version service, with the recorder program standing in for the
// updater in a program folder of the test's own, and a home with a blank.
#include "accountfixture.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kyupdate.h"
#include "common/options/kygetver.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kyaccountmanager.h"
#include "tests/support/helperprocess.h"
#include "tests/support/modalanswer.h"
#include "tests/support/testpart.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// An upper limit, not a delay: the QTRY macros and waits that take it go on as soon as their
// condition holds, so a generous value costs time only when a test fails.
constexpr int kWaitMs = 20000;
const QString kService = QStringLiteral(TESSIV_SOURCE_DIR "/tools/version-service/version_service.py");

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The home folder, the account and the record path are set up once for the whole run. The window,
// the program folder and the record file are fresh for each test, and a test starts the version
// service itself if it needs one.
class TestUpdateLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void manualPolicyOffersFromTheMenu();
    void failedCopyStartsNothing();
    void interactiveCheckUpToDate();
    void windowGoesWhileTheCheckWaits();
    void startUpCheckLeavesTheOperatorsCheck();
    void copiedUpdaterStartsWithoutArguments();

private:
    bool startService(const QStringList &arguments);
    void useManualPolicy();

    // Declared first and so destroyed last, after the window and the service that work with files
    // below it.
    QTemporaryDir m_dir;
    QString m_home, m_program, m_record;
    QByteArray m_savedHome;
    std::unique_ptr<HelperProcess> m_service;
    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<MainWindow> m_window;
    // Started at the end of init(), once the window has finished its own start; the start-up check
    // test measures from this moment.
    QElapsedTimer m_sinceStart;
};

void TestUpdateLaunch::initTestCase()
{
    // Each test destroys its main window, and Qt would otherwise take the closing of the last one
    // as the end of the application.
    QApplication::setQuitOnLastWindowClosed(false);
    m_savedHome = qgetenv("HOME");
    m_home = m_dir.filePath("home with blank");
    QVERIFY(QDir().mkpath(m_home));
    // Set before the first window exists, so the Downloads folder of the tests lies in the
    // temporary home and the user's own is left alone.
    qputenv("HOME", m_home.toLocal8Bit());
    QVERIFY(writeAccountFile(m_home, QStringLiteral("admin"), QString(), QStringLiteral("0")));
    m_accounts = std::make_unique<KYAccountManager>(m_home, m_home);
    m_accounts->currentUser = 0;
    m_accounts->currentUserName = QStringLiteral("admin");
    g_accountManager = m_accounts.get();
    m_record = m_dir.filePath("started.jsonl");
    // The recorder inherits this variable from the client that starts it, so it must be set before
    // any launch.
    qputenv("TESSIV_RECORDER_FILE", m_record.toLocal8Bit());
}

void TestUpdateLaunch::cleanupTestCase()
{
    g_accountManager = nullptr;
    qputenv("HOME", m_savedHome);
    qunsetenv("TESSIV_RECORDER_FILE");
}

void TestUpdateLaunch::init()
{
    // The tests read the mere presence or size of this file as proof of a start, so one left by an
    // earlier test would mislead them.
    QFile::remove(m_record);
    QDir(m_home + "/Downloads").removeRecursively();
    m_program = m_dir.filePath("program folder");
    QDir(m_program).removeRecursively();
    QVERIFY(QDir().mkpath(m_program));
    m_window = std::make_unique<MainWindow>();
    g_mainWindow = m_window.get();
    m_window->programFolder = m_program;
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, kWaitMs);
    m_sinceStart.start();
}

void TestUpdateLaunch::cleanup()
{
    clearApplicationExit();
    // The global does not own the window; it is cleared first so that nothing finds the window
    // through it during destruction.
    g_mainWindow = nullptr;
    // The window goes before the service, so a check still waiting is ended by the window and not
    // by the server closing the connection.
    m_window.reset();
    m_service.reset();
    // Run after every test: a version check that outlives its window shows up here.
    QCOMPARE(KYGetVer::liveCount(), 0);
}

bool TestUpdateLaunch::startService(const QStringList &arguments)
{
    m_service = std::make_unique<HelperProcess>(QStringLiteral("version service"), kService);
    if (!m_service->start(arguments)) {
        qWarning() << m_service->errorString();
        return false;
    }
    // The port is known only once the helper runs, so the address is handed to the window here,
    // after init() made it and before a test begins a check.
    m_window->updateServer.host = QStringLiteral("127.0.0.1");
    m_window->updateServer.port = m_service->port();
    return true;
}

void TestUpdateLaunch::useManualPolicy()
{
    // The policy goes through the form and saveOptions(), not straight into updatePolicy, so the
    // step from the saved option to the window is tested as well.
    m_window->softwareOptions->form().checkUpdate(KYOptionsForm::UpdateManual);
    QVERIFY(m_window->softwareOptions->saveOptions());
    QCOMPARE(m_window->updatePolicy, int(KY_UPDATE_MANUAL));
}

void TestUpdateLaunch::manualPolicyOffersFromTheMenu()
{
    useManualPolicy();
    QVERIFY(startService({"--version", "104015", "--kind", "2"}));
    QVERIFY(QFile::copy(QStringLiteral(TESSIV_RECORDER_PROGRAM), m_program + "/updater"));
    // An older copy waits in Downloads.
    QVERIFY(QDir().mkpath(m_home + "/Downloads"));
    // Its content differs from the recorder's, so the byte comparison at the end proves that the
    // launch replaced it.
    QFile old(m_home + "/Downloads/updater");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older updater");
    old.close();

    // Must exist before the action is triggered, because the question is asked and answered inside
    // trigger().
    ModalAnswer answers;
    m_window->slotCheckVersion();
    // The action is disabled while a check runs, so its return to enabled marks the end of the
    // check.
    QVERIFY(!m_window->ui->actionUpdate->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->ui->actionUpdate->isEnabled(), kWaitMs);
    QVERIFY(answers.texts().isEmpty()); // the manual policy never asks after start-up
    // The number splits from the right into three digits, two digits and the rest: 104015 gives
    // 015, 04 and 1.
    QCOMPARE(m_window->ui->actionUpdate->text(), QStringLiteral("Update 1.04.015"));
    QCOMPARE(m_window->updateVersion, 104015);
    QVERIFY(!m_window->updateDialog);

    m_window->ui->actionUpdate->trigger();
    QCOMPARE(answers.texts(), QStringList{"Tessiv Pro will be closed.\nDo you want to continue?"});
    // The updater is a separate process, so its record appears some time after trigger() has
    // returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_record).size() > 0, kWaitMs);
    const QJsonObject started = QJsonDocument::fromJson(readFile(m_record).trimmed()).object();
    QCOMPARE(started.value("program").toString(), m_home + "/Downloads/updater");
    // The program folder has a blank in its name and must still arrive as one argument, after the
    // version.
    QCOMPARE(started.value("arguments").toArray().toVariantList(),
             (QVariantList{QStringLiteral("104015"), m_program}));
    QCOMPARE(readFile(m_home + "/Downloads/updater"), readFile(QStringLiteral(TESSIV_RECORDER_PROGRAM)));
    // Started without asking the server again; the client ends.
    QCOMPARE(m_service->log().count(QStringLiteral("QUERY ")), 1);
    QVERIFY(m_window->exiting);
}

void TestUpdateLaunch::failedCopyStartsNothing()
{
    // The program folder holds no updater.
    m_window->updateVersion = 104015;
    ModalAnswer answers;
    m_window->ui->actionUpdate->trigger();
    // The first text is the question about closing, the second the failure message.
    QCOMPARE(answers.texts().size(), 2);
    QVERIFY2(answers.texts().at(1).startsWith(QStringLiteral("The update cannot be started.\n")),
             qPrintable(answers.texts().at(1)));
    // Gives a wrongly started recorder time to write its file before its absence is checked.
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(m_record));
    QVERIFY(!m_window->exiting);
    QVERIFY(m_window->ui->actionUpdate->isEnabled());
}

void TestUpdateLaunch::interactiveCheckUpToDate()
{
    QVERIFY(startService({"--version", "104014"}));
    ModalAnswer answers;
    QString status;
    answers.setDialogHandler([&status](QDialog *dialog) {
        auto *update = qobject_cast<KYUpdate *>(dialog);
        if (!update)
            return;
        // trigger() returns only after the dialog closes, so the dialog is watched from a timer
        // running in its own event loop. As a child of the dialog the timer ends with it.
        auto *poll = new QTimer(update);
        QObject::connect(poll, &QTimer::timeout, update, [update, &status] {
            QPushButton *ok = update->buttonBox->button(QDialogButtonBox::Ok);
            if (!ok->isEnabled())
                return;
            status = update->labelStatus->text();
            ok->click();
        });
        poll->start(20);
    });
    m_window->ui->actionUpdate->trigger();
    QCOMPARE(status, QStringLiteral("Your application is currently up to date."));
    QTRY_VERIFY(!m_window->updateDialog);
    QVERIFY(m_window->ui->actionUpdate->isEnabled());
    QCOMPARE(m_window->ui->actionUpdate->text(), QStringLiteral("Update"));
    QVERIFY(!m_window->exiting);
}

void TestUpdateLaunch::windowGoesWhileTheCheckWaits()
{
    QVERIFY(startService({"--mode", "silent"}));
    m_window->slotCheckVersion();
    // Only once the server has logged the question is the check really waiting for an answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->log().count(QStringLiteral("QUERY ")), 1, kWaitMs);
    QCOMPARE(KYGetVer::liveCount(), 1);
    QElapsedTimer timer;
    timer.start();
    g_mainWindow = nullptr;
    m_window.reset();
    // Woken and waited for, not left to its 600 s time-out.
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(KYGetVer::liveCount(), 0);
}

void TestUpdateLaunch::startUpCheckLeavesTheOperatorsCheck()
{
    // The server holds the question, so the operator's dialog stays open
    // past the moment the start-up check is due.
    QVERIFY(startService({"--mode", "silent"}));
    constexpr qint64 kPastStartUpCheckMs = 10000;
    bool closedByTheOperator = false;
    ModalAnswer answers;
    answers.setDialogHandler([&](QDialog *dialog) {
        auto *update = qobject_cast<KYUpdate *>(dialog);
        if (!update)
            return;
        auto *poll = new QTimer(update);
        QObject::connect(poll, &QTimer::timeout, update, [&, update] {
            if (m_sinceStart.elapsed() < kPastStartUpCheckMs)
                return;
            // If the start-up check had put up a dialog of its own, updateDialog would no longer
            // be this one.
            closedByTheOperator = m_window->updateDialog == update;
            update->buttonBox->button(QDialogButtonBox::Cancel)->click();
        });
        poll->start(50);
    });
    m_window->ui->actionUpdate->trigger();
    QVERIFY2(closedByTheOperator, "the start-up check replaced the open dialog");
    QTRY_VERIFY(!m_window->updateDialog);
    QCOMPARE(m_service->log().count(QStringLiteral("QUERY ")), 1);
}

void TestUpdateLaunch::copiedUpdaterStartsWithoutArguments()
{
    // The real updater, beside the client as in a program folder, copied out
    // as the launch copies it: it runs from Downloads on its own (no library
    // of the program folder) and, without arguments, offers no update.
    m_window->programFolder = QStringLiteral(TESSIV_BINARY_DIR "/client");
    QVERIFY(QFileInfo(m_window->programFolder + "/updater").isExecutable());
    // An empty string means the copy succeeded; otherwise the text is the error, which QCOMPARE
    // then prints.
    QCOMPARE(m_window->copyToDownloads(QStringLiteral("updater")), QString());
    const QString copy = m_home + "/Downloads/updater";
    QVERIFY(QFileInfo(copy).isExecutable());
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    updater.setProcessEnvironment(env);
    updater.start(copy, {});
    QVERIFY(updater.waitForStarted(kWaitMs));
    // Still up after a while: loaded and showing its wizard, not ended by a
    // missing library or an argument error.
    QVERIFY(!updater.waitForFinished(3000));
    updater.kill();
    updater.waitForFinished(kWaitMs);
}

TESSIV_TEST_MAIN(TestUpdateLaunch)
#include "tst_updatelaunch.moc"
