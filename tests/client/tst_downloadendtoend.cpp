// Downloads end to end: the program as main starts it against the emulator,
// driven through the X server. Download, Start to a local file and the file
// is the unit's to the byte; an entry made in the schedule editor, due in
// seconds, runs and stores "OK"; the program's exit during a scheduled run
// and a dialog's copy stores "Exit" and still stops both copies on the unit.

#include "emulatedprogram.h"
#include "x11input.h"

#include "client/download/kybackuputility.h"
#include "client/download/kyschedulebackup.h"
#include "client/forms/kybackuputilityform.h"
#include "client/forms/kyschedulebackupform.h"
#include "client/forms/mainwindowform.h"
#include "common/backup/kyscheduleresults.h"
#include "tests/support/modalboxes.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QTest>

namespace {

constexpr int kWaitMs = 60000;
// The schedule check runs every 10 s: an entry due in seconds starts within two.
constexpr int kScheduleWaitMs = 90000;

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDownloadEndToEnd : public QObject
{
    Q_OBJECT

private:
    EmulatedProgram m_program;
    QTemporaryDir m_keep;
    X11Input m_input;
    MainWindow *m_window = nullptr;

    QString uuid(int unit) const { return QString::fromLatin1(emulatedUuid(unit)); }
    QByteArray kept(int copy) const { return bytesOf(m_keep.filePath(QStringLiteral("copy%1_part0.bin").arg(copy))); }
    QString resultOf(const QString &scheduleUuid) const
    {
        return KYScheduleResults(KYScheduleResults::path(m_program.accountFolder())).result(scheduleUuid);
    }

    void click(QWidget *widget, QPoint at = QPoint())
    {
        QVERIFY(widget->isVisible());
        if (at.isNull())
            at = widget->rect().center();
        QVERIFY(m_input.click(widget->mapToGlobal(at)));
    }
    // The unit's line in the site tree, clicked through the X server.
    void clickUnit(QTreeWidget *tree, QTreeWidgetItem *item)
    {
        tree->scrollToItem(item);
        const QRect rect = tree->visualItemRect(item);
        click(tree->viewport(), rect.center());
        // A unit's click may go on to one of its cameras (the live road).
        QTRY_VERIFY(tree->currentItem() == item || (tree->currentItem() && tree->currentItem()->parent() == item));
    }
    // An action through its tool button when a tool bar shows it.
    void trigger(QAction *action)
    {
        if (QWidget *button = shownToolButton(m_window, action))
            click(button);
        else
            action->trigger();
    }
    // A start of the schedule a little ahead, as the editor's time edit keeps it.
    QDateTime startSoon(QTimeEdit *edit)
    {
        const QDateTime now = QDateTime::currentDateTime();
        QDateTime start = now.addSecs(20);
        edit->setTime(start.time());
        if (edit->time() != start.time()) {
            // The edit shows no seconds: the next full minute at least 15 s away.
            start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(60);
            if (now.secsTo(start) < 15)
                start = start.addSecs(60);
            edit->setTime(start.time());
        }
        return start;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_keep.isValid());
        QVERIFY2(m_input.ready(), "no XTEST");
        m_program.emulatorArguments = {"--copy-keep", m_keep.path(), "--copy-block", "16384", "--copy-fault",
                                       "stall:1@3", "--copy-fault", "stall:1@4"};
        const QString error = m_program.start(QStringLiteral("5"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_program.window.get();
        // The record range comes with the units' record status.
        QTRY_VERIFY_WITH_TIMEOUT(m_program.site(uuid(0))->recEnd != 0, kWaitMs);
    }

    void cleanupTestCase()
    {
        m_window = nullptr;
        m_program.stop();
    }

    void downloadToALocalFile()
    {
        siteInfo *lobby = m_program.site(uuid(0));
        clickUnit(m_window->ui->treeRSite, lobby->treeItem);
        QVERIFY(m_window->ui->actionDownload->isEnabled());
        trigger(m_window->ui->actionDownload);
        QTRY_VERIFY(m_window->backupUtilities.contains(uuid(0)));
        KYBackupUtility *dialog = m_window->backupUtilities.value(uuid(0));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Download Utility - Lobby DVR"));

        click(dialog->ui->ckBoxCh[0]);
        QTRY_VERIFY(dialog->ui->ckBoxCh[0]->isChecked());
        const QString target = m_program.home.filePath(QStringLiteral("lobby copy.qbv"));
        dialog->ui->lineEditFilename->setFocus();
        QTest::keyClicks(dialog->ui->lineEditFilename, target);
        click(dialog->ui->pushButtonStart);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->ui->labelStatus->text(), QStringLiteral("Download completed "), kWaitMs);
        QCOMPARE(dialog->ui->pushButtonStart->text(), QStringLiteral("Start"));
        QVERIFY(bytesOf(target) == kept(1));

        click(dialog->ui->pushButtonClose);
        QTRY_VERIFY(m_window->backupUtilities.isEmpty());
    }

    void scheduledEntryRunsAndStoresOk()
    {
        QDir(m_program.home.path()).mkpath(QStringLiteral("Downloads"));
        QDateTime start;
        bool editorDone = false;
        // The clicks go through the X server: each modal window opens from
        // the event loop, so the opener waits for the work inside to end.
        const bool edited = withModalDialog<KYScheduleBackup>(
            [&] {
                trigger(m_window->ui->actionSchDl);
                static_cast<void>(QTest::qWaitFor([&] { return editorDone; }, kWaitMs)); // the dialog's checks tell
            },
            [&](KYScheduleBackup *editor) {
                QTreeWidget *tree = editor->ui->treeRemoteSite;
                QTRY_VERIFY(tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 2);
                clickUnit(tree, tree->topLevelItem(0)->child(1));
                QTRY_VERIFY(editor->ui->addBtn->isEnabled());
                bool entryDone = false;
                const bool added = withModalDialog<KYBackupUtility>(
                    [&] {
                        click(editor->ui->addBtn);
                        static_cast<void>(QTest::qWaitFor([&] { return entryDone; }, kWaitMs)); // the dialog's checks tell
                    },
                    [&](KYBackupUtility *entry) {
                        click(entry->ui->ckBoxCh[1]);
                        QTRY_VERIFY(entry->ui->ckBoxCh[1]->isChecked());
                        entry->ui->dateEditStartDl->setDate(QDate::currentDate());
                        start = startSoon(entry->ui->timeEditStartDl);
                        ModalBoxes notices;
                        click(entry->ui->pushButtonStart);
                        QTRY_VERIFY(!entry->isVisible());
                        QVERIFY(notices.seen.isEmpty());
                        entryDone = true;
                    });
                QVERIFY(added);
                QTRY_COMPARE(editor->model->rowCount(), 1);
                click(editor->ui->closeBtn);
                QTRY_VERIFY(!editor->isVisible());
                editorDone = true;
            });
        QVERIFY(edited);
        const KYScheduleFile::Contents file =
            KYScheduleFile::read(KYScheduleFile::path(m_program.accountFolder()));
        QCOMPARE(file.records.size(), 1);
        const backupInfo entry = file.records.first();
        QCOMPARE(entry.channels, QStringList{QStringLiteral("1")});
        QCOMPARE(m_window->schDispatcher.list().size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(resultOf(entry.scheduleUuid), QStringLiteral("OK"), kScheduleWaitMs);
        QVERIFY(QDateTime::currentDateTime() >= start.addSecs(-10));
        QVERIFY2(entry.fileName.startsWith(m_program.home.filePath(QStringLiteral("Downloads/YardDVR_"))),
                 qPrintable(entry.fileName));
        QVERIFY(bytesOf(entry.fileName) == kept(2));
        QTRY_VERIFY(m_window->schBackupRunners.isEmpty());
        QVERIFY(m_window->statusBar()->currentMessage().contains(QLatin1String("Result: OK")));
    }

    // A scheduled run and a dialog's copy both stall on the unit when the
    // operator quits: the run stores "Exit", both copies are stopped on the
    // unit after the unit controllers were released.
    void exitDuringARun()
    {
        backupInfo entry;
        entry.run = true;
        entry.uuid = uuid(0);
        entry.siteName = QStringLiteral("Lobby DVR");
        entry.deviceType = KY_UNIT_TYPE_DVR;
        entry.from = QDateTime::fromSecsSinceEpoch(1700086000, Qt::UTC);
        entry.to = QDateTime::fromSecsSinceEpoch(1700086300, Qt::UTC);
        const QDateTime now = QDateTime::currentDateTime();
        entry.startDl = QDateTime(now.date(), now.time(), Qt::UTC).addSecs(3);
        entry.channels = {QStringLiteral("0")};
        entry.fileName = m_program.home.filePath(QStringLiteral("exit.qbv"));
        entry.scheduleUuid = QStringLiteral("{e0e0e0e0-0000-4000-8000-000000000001}");
        QVERIFY(KYScheduleFile::write(KYScheduleFile::path(m_program.accountFolder()), {entry}));
        m_window->slotGetSchBackupInfo();
        QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator.log().contains(QLatin1String("copy 3 starts")), kScheduleWaitMs);
        QCOMPARE(m_window->schBackupRunners.size(), 1);

        clickUnit(m_window->ui->treeRSite, m_program.site(uuid(1))->treeItem);
        trigger(m_window->ui->actionDownload);
        QTRY_VERIFY(m_window->backupUtilities.contains(uuid(1)));
        KYBackupUtility *dialog = m_window->backupUtilities.value(uuid(1));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        click(dialog->ui->ckBoxCh[3]);
        QTRY_VERIFY(dialog->ui->ckBoxCh[3]->isChecked());
        dialog->ui->lineEditFilename->setFocus();
        QTest::keyClicks(dialog->ui->lineEditFilename, m_program.home.filePath(QStringLiteral("yard.qbv")));
        click(dialog->ui->pushButtonStart);
        QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator.log().count(QLatin1String("fault: stall")) == 2, kWaitMs);

        ModalBoxes answers(QMessageBox::Yes);
        m_window->close();
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(answers.seen.first().text.startsWith(QLatin1String("Schedule download is in progress.\n\nDo you want")));
        QCOMPARE(resultOf(entry.scheduleUuid), QStringLiteral("Exit"));
        QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator.log().contains(QLatin1String("copy 3 stopped")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_program.emulator.log().contains(QLatin1String("copy 4 stopped")), kWaitMs);
        QVERIFY(m_window->backupUtilities.isEmpty());
    }
};

QTEST_MAIN(TestDownloadEndToEnd)
#include "tst_downloadendtoend.moc"
