// The main window's downloads against two emulated units: one download
// dialog per site, the player of a downloaded file, the schedule read from
// its file and checked on a clock of the test's, the runners' ends, a unit
// lost, and what exit does to dialogs and runners.

#include "client/clientglobals.h"
#include "client/download/kybackuputility.h"
#include "client/download/kyschedulebackup.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/backup/kyscheduleresults.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "tests/support/emulatorlogin.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalboxes.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/modalexpectation.h"

#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStatusBar>
#include <QUuid>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 30000;

// Answers every file dialog with `path`, typed into its name field.
struct FileAnswer
{
    ModalExpectation expectation;
    // The timer is a member, so polling ends with the struct's scope; a FileAnswer that lived on
    // would also answer the next file dialog.
    QTimer timer;
    explicit FileAnswer(const QString &path)
    {
        // It has to run before the action is triggered: an open modal dialog keeps the caller
        // waiting in its own event loop, and only a timer firing inside that loop can reach it.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [path] {
            // With no modal widget, or one of another kind, the cast gives null and the next tick
            // 20 ms later tries again.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Looks up the line edit by the object name that Qt's own, non-native file dialog
            // gives it.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            // QFileDialog declares accept() protected, so it is called by name through the meta
            // object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer.start();
    }
};

// An entry for camera 0 and five minutes of record, 1700086000 to 1700086300. That lies inside the
// range initTestCase gives both units, which ends at 1700086400.
backupInfo dueEntry(const QString &uuid, const QDateTime &start, const QString &file)
{
    backupInfo b;
    b.run = true;
    b.uuid = uuid;
    b.siteName = QStringLiteral("Gate");
    b.from = QDateTime::fromSecsSinceEpoch(1700086000, Qt::UTC);
    b.to = QDateTime::fromSecsSinceEpoch(1700086300, Qt::UTC);
    // Relabels the wall clock digits as UTC without converting them: a start of 09:00:05 local
    // time is stored as 09:00:05 UTC, whatever the machine's time zone.
    b.startDl = QDateTime(start.date(), start.time(), Qt::UTC);
    b.channels = {QStringLiteral("0")};
    b.fileName = file;
    // A fresh id for each entry keeps resultOf from finding a result stored for another one.
    b.scheduleUuid = QStringLiteral("{%1}").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return b;
}

} // namespace

// The tests share one window, one emulator and one account folder, and they depend on their order.
// The emulator counts copies over the whole run and stalls the second: the first is due.qbv in
// scheduleReloadAndCheck, the second lost.qbv in lostUnitEndsItsRunners. A test that copies
// anything before or between them shifts the stall to the wrong copy.
class TestDownloadGlue : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<MainWindow> m_window;
    QString m_folder;

    // The callers use the result unchecked, so pass only ids that are in the site list written by
    // initTestCase.
    siteInfo *site(const char *uuid) const { return m_window->siteManager->findSite(QLatin1String(uuid)); }
    QString resultOf(const QString &scheduleUuid) const
    {
        // Built anew from the results path on each call, so that the QTRY macros can poll for a
        // result stored meanwhile.
        return KYScheduleResults(KYScheduleResults::path(m_folder)).result(scheduleUuid);
    }
    // A clock the dispatcher reads: the wall clock of `moment`.
    void setClock(const QDateTime &moment)
    {
        // The moment is captured by value, so this clock stands still until the next setClock;
        // entries become due only by the times a test chooses.
        m_window->schDispatcher.setClock([moment] { return moment; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_emulator.start({"--units", "2", "--cameras", "4", "--copy-block", "16384", "--copy-fault",
                                   "stall:1@2"}),
                 qPrintable(m_emulator.errorString()));
        const QJsonArray units = m_emulator.ready().value("units").toArray();
        m_accounts = std::make_unique<KYAccountManager>();
        m_accounts->currentUserName = QStringLiteral("admin");
        g_accountManager = m_accounts.get();
        // The account folder lies below the home path, not in m_dir; the schedule and its results
        // are kept there.
        m_folder = KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin"));
        QVERIFY(KYUserDataFolder::create(m_folder));
        const QString list = writeSiteList(
            m_dir.path(), {{"Harbour", siteUnitXml("{gate}", "Gate", 256, unitPort(units, 0), 4) +
                                           siteUnitXml("{yard}", "Yard", 256, unitPort(units, 1), 4)},
                           {"Empty", QByteArray()}});
        m_window = std::make_unique<MainWindow>();
        g_mainWindow = m_window.get();
        m_window->siteManager->setSitePath(list);
        QVERIFY(KYSiteTree::rebuild(m_window->ui->treeRSite, m_window->siteManager, QString()));
        // The units are logged in here and handed to the window directly, so each has a valid
        // session before the first test.
        for (const char *uuid : {"{gate}", "{yard}"}) {
            zarim::LoginReply reply;
            QVERIFY(emulatorLogin(unitPort(units, uuid == QLatin1String("{gate}") ? 0 : 1), &reply));
            m_window->connectedUnit(QLatin1String(uuid), reply.sessionId);
            // Sets the record range by hand, one day long: 1700086400 - 1700000000 = 86400 s.
            site(uuid)->recStart = 1700000000;
            site(uuid)->recEnd = 1700086400;
        }
        QCOMPARE(site("{gate}")->treeItem->childCount(), 4);
    }

    void cleanupTestCase()
    {
        // The window goes first, while both globals still point to live objects; m_accounts itself
        // lives until the test object is destroyed.
        m_window.reset();
        g_mainWindow = nullptr;
        g_accountManager = nullptr;
    }

    // One dialog a site, raised again; folders open their first unit,
    // cameras their unit's; closing forgets it.
    void oneDownloadDialogPerSite()
    {
        QTreeWidget *tree = m_window->ui->treeRSite;
        tree->setCurrentItem(tree->topLevelItem(0));
        m_window->ui->actionDownload->trigger();
        QCOMPARE(tree->currentItem(), site("{gate}")->treeItem);
        QCOMPARE(m_window->backupUtilities.keys(), QStringList{"{gate}"});
        KYBackupUtility *gate = m_window->backupUtilities.value("{gate}");
        QVERIFY(gate->isVisible());
        // Hidden, not closed: the dialog stays in backupUtilities, so the next trigger, from a
        // camera of the same unit, must show this very object again.
        gate->hide();
        tree->setCurrentItem(site("{gate}")->channelItems[2]);
        m_window->ui->actionDownload->trigger();
        QCOMPARE(m_window->backupUtilities.size(), 1);
        QCOMPARE(m_window->backupUtilities.value("{gate}"), gate);
        QVERIFY(gate->isVisible());

        tree->setCurrentItem(site("{yard}")->treeItem);
        m_window->ui->actionDownload->trigger();
        QCOMPARE(m_window->backupUtilities.size(), 2);
        // A folder without units opens nothing.
        tree->setCurrentItem(tree->topLevelItem(1));
        m_window->ui->actionDownload->trigger();
        QCOMPARE(m_window->backupUtilities.size(), 2);

        // Closing takes the dialog out of the map at once, but the object may be deleted later
        // from the event loop. So the keys are compared directly and the pointer is polled.
        QPointer<KYBackupUtility> closed = gate;
        QTest::keyClick(gate, Qt::Key_Escape);
        QCOMPARE(m_window->backupUtilities.keys(), QStringList{"{yard}"});
        QTRY_VERIFY(closed.isNull());
        m_window->backupUtilities.value("{yard}")->close();
        QVERIFY(m_window->backupUtilities.isEmpty());
    }

    void playerGetsTheFileAsOneArgument()
    {
        const QString folder = m_dir.filePath(QStringLiteral("program folder"));
        QVERIFY(QDir().mkpath(folder));
        // A recording program takes the player's name and writes down how it was called. The
        // spaces in the folder and clip names would show a path split into several arguments.
        QVERIFY(QFile::copy(QStringLiteral(TESSIV_RECORDER_PROGRAM), folder + QStringLiteral("/Quibrel")));
        const QString record = m_dir.filePath(QStringLiteral("player.json"));
        // Set before the player starts, because a child process inherits the environment as it is
        // at that moment.
        qputenv("TESSIV_RECORDER_FILE", record.toLocal8Bit());
        m_window->programFolder = folder;
        const QString clip = m_dir.filePath(QStringLiteral("my clip.qbv"));
        QFile(clip).open(QIODevice::WriteOnly);
        {
            FileAnswer answer(clip);
            m_window->ui->actionQbvFileOpen->trigger();
        }
        // The player runs as a process of its own, so its record appears some time after trigger()
        // returns.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, kWaitMs);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        QCOMPARE(line.value("program").toString(), folder + QStringLiteral("/Quibrel"));
        QCOMPARE(line.value("arguments").toArray(), QJsonArray{clip});

        // No player there: the operator is told.
        m_window->programFolder = m_dir.filePath(QStringLiteral("nowhere"));
        // Must exist before the trigger, to catch the notice that opens during it.
        ModalBoxes boxes;
        {
            FileAnswer answer(clip);
            m_window->ui->actionQbvFileOpen->trigger();
        }
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text,
                 QStringLiteral("The player could not be started.\nThe player Quibrel is a separate program that "
                                "does not come with Tessiv Pro. It was looked for beside Tessiv Pro and is not "
                                "there:\n") +
                     m_window->programFolder + QStringLiteral("/Quibrel"));
        qunsetenv("TESSIV_RECORDER_FILE");
    }

    // The reload keeps what may run; the check starts due entries once; a
    // runner of an unknown site ends at once; a reload during a check waits.
    void scheduleReloadAndCheck()
    {
        // With the clock at 09:00:00, due starts at 09:00:05, later at 10:00:00, past at 08:59:55
        // and unknown at 09:00:02.
        const QDateTime now(QDate(2024, 5, 1), QTime(9, 0));
        setClock(now);
        const backupInfo due = dueEntry("{gate}", now.addSecs(5), m_dir.filePath(QStringLiteral("due.qbv")));
        const backupInfo later = dueEntry("{gate}", now.addSecs(3600), m_dir.filePath(QStringLiteral("later.qbv")));
        const backupInfo past = dueEntry("{gate}", now.addSecs(-5), m_dir.filePath(QStringLiteral("past.qbv")));
        const backupInfo unknown = dueEntry("{gone}", now.addSecs(2), m_dir.filePath(QStringLiteral("gone.qbv")));
        QVERIFY(KYScheduleFile::write(KYScheduleFile::path(m_folder), {due, later, past, unknown}));

        // Plays a check in progress: the reload must leave the dispatcher alone for now.
        m_window->schChecking = true;
        m_window->slotGetSchBackupInfo();
        QVERIFY(m_window->schDispatcher.isEmpty());
        m_window->schChecking = false;
        // No second call is made; the postponed reload runs by itself once the flag is down. Of
        // the four entries it drops past.
        QTRY_COMPARE(m_window->schDispatcher.list().size(), 3);

        // The check also takes entries a few seconds ahead of the clock: due (5 s) and unknown (2
        // s) leave the list, later (3600 s) stays.
        m_window->slotSetSchBackup();
        QCOMPARE(m_window->schDispatcher.list().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(resultOf(unknown.scheduleUuid), QStringLiteral("Unknown site"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(resultOf(due.scheduleUuid), QStringLiteral("OK"), kWaitMs);
        QTRY_VERIFY(m_window->schBackupRunners.isEmpty());
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("due.qbv"))).size() > 0);
        // The clock has not moved, so due would start a second time here if the first check had
        // left it in the list.
        m_window->slotSetSchBackup();
        QVERIFY(m_window->schBackupRunners.isEmpty());
    }

    // The second copy stalls: its site lost, its runner ends "Network
    // Error"; a download dialog of the site shown idle stays.
    void lostUnitEndsItsRunners()
    {
        const QDateTime now(QDate(2024, 5, 2), QTime(9, 0));
        setClock(now);
        // Starts exactly at the clock's time: the reload must keep such an entry and the check
        // must start it.
        const backupInfo entry = dueEntry("{gate}", now, m_dir.filePath(QStringLiteral("lost.qbv")));
        QVERIFY(KYScheduleFile::write(KYScheduleFile::path(m_folder), {entry}));
        m_window->slotGetSchBackupInfo();
        m_window->slotSetSchBackup();
        QCOMPARE(m_window->schBackupRunners.size(), 1);
        // Waits for the stall so that the runner is in the middle of its copy when the unit is
        // lost; a finished copy would store another result.
        QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QLatin1String("fault: stall")), kWaitMs);

        m_window->ui->treeRSite->setCurrentItem(site("{gate}")->treeItem);
        m_window->ui->actionDownload->trigger();
        // Only the window is told of the loss; the emulator keeps running.
        m_window->disconnectedUnit(QStringLiteral("{gate}"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(resultOf(entry.scheduleUuid), QStringLiteral("Network Error"), kWaitMs);
        QTRY_VERIFY(m_window->schBackupRunners.isEmpty());
        QVERIFY(m_window->backupUtilities.contains(QStringLiteral("{gate}")));
        m_window->backupUtilities.value(QStringLiteral("{gate}"))->close();
    }
};

QTEST_MAIN(TestDownloadGlue)
#include "tst_downloadglue.moc"
