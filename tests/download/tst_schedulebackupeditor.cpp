// The schedule editor with an emulated unit: the site tree, Add (button and
// a real drag), Modify with its new identity, Delete, the missing site's
// question, and the schedule file read on opening and written on closing.

#include "downloadfixture.h"

#include "client/download/kybackuputility.h"
#include "client/download/kyschedulebackuptable.h"
#include "client/forms/kybackuputilityform.h"
#include "client/forms/kyschedulebackupform.h"
#include "common/sites/kyitemroles.h"
#include "tests/support/modalboxes.h"
#include "tests/support/treedrag.h"
#include "tests/support/modalexpectation.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace {

// A valid entry in the open dialog: channel 1, a span of the recording and
// a start after it; then Apply.
void applyEntry(KYBackupUtility *d, int channel = 1)
{
    // Only adds a tick: channels already chosen in the dialog stay, which the Modify test relies
    // on.
    d->ui->ckBoxCh[channel - 1]->setChecked(true);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(DownloadUnit::kRecordEnd, Qt::UTC);
    // Date and time are both taken from the shifted moment, 600 seconds before the end. Were only
    // the time shifted, a span across midnight would get the wrong day.
    d->ui->dateEditStart->setDate(end.addSecs(-600).date());
    d->ui->timeEditStart->setTime(end.addSecs(-600).time());
    d->ui->dateEditEnd->setDate(end.date());
    d->ui->timeEditEnd->setTime(end.time());
    // Two whole days ahead, so the start lies in the future at whatever hour the test runs.
    d->ui->dateEditStartDl->setDate(QDate::currentDate().addDays(2));
    // Must exist before the click: a message box raised by Apply runs its own event loop and would
    // keep click() from returning.
    ModalBoxes notices;
    d->ui->pushButtonStart->click();
}

// Owns the schedule dialog and has it filled, shown and loaded when the constructor ends. The
// schedule file, the stored results and the site registry must therefore be in place before an
// Editor is created.
struct Editor
{
    std::unique_ptr<KYScheduleBackup> dialog;

    Editor()
    {
        dialog = std::make_unique<KYScheduleBackup>(QStringLiteral("M/d/yy h:mm AP"), QStringLiteral("M/d/yyyy"),
                                                    QStringLiteral("h:mm:ss AP"), nullptr);
        dialog->fillSiteTree();
        dialog->show();
        // Mouse clicks and the drag need a window that is really on screen. On failure QVERIFY
        // marks the test as failed and leaves the constructor early.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The table loads from a call the dialog queues to itself.
        QCoreApplication::sendPostedEvents(dialog.get(), QEvent::MetaCall);
    }
    Ui_KYScheduleBackup *ui() const { return dialog->ui; }
    QStandardItemModel *model() const { return dialog->model; }
    // The first unit of the first site. It needs a registry with a unit in it, as child(0) is null
    // for an item without children.
    QTreeWidgetItem *unit() const { return ui()->treeRemoteSite->topLevelItem(0)->child(0); }
    void click(QTreeWidgetItem *item)
    {
        ui()->treeRemoteSite->setCurrentItem(item);
        // setCurrentItem() alone doesn't emit itemClicked, so the signal is sent by hand for the
        // dialog to react as to a click.
        emit ui()->treeRemoteSite->itemClicked(item, 0);
    }
    // A real mouse click in the middle of the row's cell in column 1, so the view makes the
    // selection itself. The row must exist and be in sight.
    void clickRow(int row)
    {
        const QModelIndex index = model()->index(row, 1);
        QTest::mouseClick(ui()->schTable->viewport(), Qt::LeftButton, {},
                          ui()->schTable->visualRect(index).center());
    }
};

// An entry as it stands in the file: a ten-minute span up to the end of the recording and a start
// three days ahead. The uuid decides whether the site can be found, and scheduleUuid is the key of
// its result.
backupInfo storedEntry(const QString &uuid, const QString &scheduleUuid)
{
    backupInfo b;
    b.run = true;
    b.uuid = uuid;
    b.siteName = QStringLiteral("Lobby Cam");
    b.deviceType = KY_UNIT_TYPE_DVR;
    b.from = QDateTime::fromSecsSinceEpoch(DownloadUnit::kRecordEnd - 600, Qt::UTC);
    b.to = QDateTime::fromSecsSinceEpoch(DownloadUnit::kRecordEnd, Qt::UTC);
    b.startDl = QDateTime(QDate::currentDate().addDays(3), QTime(8, 0), Qt::UTC);
    // Stored channels count from 0 and are kept as text: "4" is the box ckBoxCh[4], channel 5 in
    // the dialog.
    b.channels = {QStringLiteral("4")};
    b.fileName = QStringLiteral("/tmp/stored.qbv");
    b.scheduleUuid = scheduleUuid;
    return b;
}

} // namespace

class TestScheduleBackupEditor : public QObject
{
    Q_OBJECT

private:
    // One emulated unit serves all the tests here. What they could leave to one another is the
    // schedule file in its data folder, which init() removes.
    DownloadUnit unit;
    QString schedulePath() const { return KYScheduleFile::path(unit.dataFolder()); }

private slots:
    // Runs once, before all tests. If the emulator doesn't start, Qt Test skips the tests that
    // would need it.
    void initTestCase() { QVERIFY2(unit.start({}).isEmpty(), "emulator"); }
    // Runs before each test and each data row. A file that isn't there makes remove() return
    // false, which is of no concern here.
    void init() { QFile::remove(schedulePath()); }

    void withoutSitesTheTreeShowsMySite()
    {
        KYSiteManager empty;
        setScheduleSiteRegistry(&empty);
        Editor editor;
        // The tree was filled in Editor's constructor, so the registry can go back at once. Doing
        // it before the checks matters: a failing one returns from the test and would leave the
        // later tests with the empty registry.
        setScheduleSiteRegistry(unit.registry.get());
        QTreeWidget *tree = editor.ui()->treeRemoteSite;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("My Site"));
        editor.click(tree->topLevelItem(0));
        QVERIFY(!editor.ui()->addBtn->isEnabled());
    }

    void addThroughTheDialog()
    {
        Editor editor;
        QVERIFY(!editor.ui()->addBtn->isEnabled() && !editor.ui()->modBtn->isEnabled());
        editor.click(editor.ui()->treeRemoteSite->topLevelItem(0));
        // The top item is a site and not a unit, so there is nothing yet that a schedule could be
        // added for.
        QVERIFY(!editor.ui()->addBtn->isEnabled());
        editor.click(editor.unit());
        QVERIFY(editor.ui()->addBtn->isEnabled());

        // Cancelled: nothing added.
        QVERIFY(withModalDialog<KYBackupUtility>([&] { editor.ui()->addBtn->click(); },
                                                 [](KYBackupUtility *d) { d->ui->pushButtonClose->click(); }));
        QCOMPARE(editor.model()->rowCount(), 0);

        // click() doesn't return while the modal dialog is open, so the second function works
        // inside it and has to end it. Apply does that here.
        QVERIFY(withModalDialog<KYBackupUtility>([&] { editor.ui()->addBtn->click(); }, [](KYBackupUtility *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Edit Schedule Donwload - Lobby Cam"));
            applyEntry(d, 3);
        }));
        QCOMPARE(editor.model()->rowCount(), 1);
        backupInfo added;
        QVERIFY(editor.dialog->schTable->getBackupInfo(&added, 0));
        // Channel 3 of the dialog is stored as "2", counted from 0.
        QCOMPARE(added.channels, QStringList{QStringLiteral("2")});
        QCOMPARE(added.uuid, QLatin1String(DownloadUnit::kUuid));
        // A new entry gets its identity when it is added, so that a result can be filed under it
        // later.
        QVERIFY(!added.scheduleUuid.isEmpty());
        QVERIFY(editor.ui()->modBtn->isEnabled() && editor.ui()->delBtn->isEnabled());

        // Close writes the table; the file holds the entry as shown.
        editor.ui()->closeBtn->click();
        // Can be read at once, because the file is written before the click on Close returns.
        const KYScheduleFile::Contents file = KYScheduleFile::read(schedulePath());
        QCOMPARE(file.status, KYScheduleFile::Read);
        QCOMPARE(file.records.size(), 1);
        QCOMPARE(file.records.first().scheduleUuid, added.scheduleUuid);
    }

    // A unit dragged from the tree onto the table opens the dialog as Add does.
    void dropOfAUnitAdds()
    {
        Editor editor;
        editor.click(editor.unit());
        KYScheduleBackupTable *table = editor.ui()->schTable;
        // The table is empty here, since init() removed the file, so the drop lands on bare
        // viewport and not on a row.
        const QPoint inside = table->viewport()->rect().center();
        bool seen = withModalDialog<KYBackupUtility>(
            [&] { dragTreeLine(editor.ui()->treeRemoteSite, editor.unit(), table->viewport(), {inside, inside}); },
            [](KYBackupUtility *d) { applyEntry(d); });
        QVERIFY(seen);
        QCOMPARE(editor.model()->rowCount(), 1);
    }

    // Modify: the entry gets a new identity, its old result goes; leaving the
    // dialog with Escape changes nothing.
    void modifyGivesANewIdentity()
    {
        const QString old = QStringLiteral("{aaaaaaaa-0000-4000-8000-000000000001}");
        // File and result are both written before the Editor exists, because the table is loaded
        // while it is being constructed.
        QVERIFY(KYScheduleFile::write(schedulePath(), {storedEntry(QLatin1String(DownloadUnit::kUuid), old)}));
        KYScheduleResults(KYScheduleResults::path(unit.dataFolder())).store(old, QStringLiteral("OK"));
        Editor editor;
        QCOMPARE(editor.model()->rowCount(), 1);
        // The result isn't part of the entry: it comes from the results store, looked up by
        // scheduleUuid.
        QCOMPARE(editor.model()->item(0, KYScheduleBackupTable::ColResult)->text(), QStringLiteral("OK"));
        editor.clickRow(0);
        QVERIFY(editor.ui()->modBtn->isEnabled());

        QVERIFY(withModalDialog<KYBackupUtility>([&] { editor.ui()->modBtn->click(); }, [](KYBackupUtility *d) {
            // The stored "4" must come back as the box with index 4, which shows that Modify opens
            // with the entry's own values.
            QCOMPARE(d->ui->ckBoxCh[4]->isChecked(), true);
            QTest::keyClick(d, Qt::Key_Escape);
        }));
        backupInfo kept;
        QVERIFY(editor.dialog->schTable->getBackupInfo(&kept, 0));
        // An unchanged identity keeps the link to the stored result, so the "OK" must still be
        // found under it.
        QCOMPARE(kept.scheduleUuid, old);
        QCOMPARE(editor.dialog->getSchResult(old), QStringLiteral("OK"));

        QVERIFY(withModalDialog<KYBackupUtility>([&] { editor.ui()->modBtn->click(); },
                                                 [](KYBackupUtility *d) { applyEntry(d, 8); }));
        backupInfo changed;
        QVERIFY(editor.dialog->schTable->getBackupInfo(&changed, 0));
        QVERIFY(changed.scheduleUuid != old && !changed.scheduleUuid.isEmpty());
        // Channel 8 was ticked in addition to the stored one: "4" stays and "7" joins it.
        QCOMPARE(changed.channels, (QStringList{"4", "7"}));
        QCOMPARE(editor.model()->item(0, KYScheduleBackupTable::ColResult)->text(), QString());
        // The result has to go from the store as well as from the cell. Otherwise it would stay
        // behind under an identity that no entry has any more.
        QVERIFY(editor.dialog->getSchResult(old).isEmpty());
        QCOMPARE(editor.model()->rowCount(), 1);

        // Deleting the last row disables Modify and Delete.
        editor.ui()->delBtn->click();
        QCOMPARE(editor.model()->rowCount(), 0);
        QVERIFY(!editor.ui()->modBtn->isEnabled() && !editor.ui()->delBtn->isEnabled());
    }

    void missingSiteAsksToRemove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        // Enter presses the default button, so the row has to survive it. Only a deliberate Yes
        // removes the entry.
        QTest::newRow("Enter: No") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Yes") << int(Qt::Key_Y) << 0;
    }
    void missingSiteAsksToRemove()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        // No site in the registry has the uuid "{gone}", so Modify can't find one to open the
        // dialog for.
        QVERIFY(KYScheduleFile::write(schedulePath(), {storedEntry(QStringLiteral("{gone}"), QStringLiteral("{s}"))}));
        Editor editor;
        editor.clickRow(0);
        QString question;
        ModalExpectation expectation;
        QTimer answerer;
        answerer.setInterval(20);
        // The question box holds up the click on Modify below, so it is answered from a timer that
        // looks every 20 ms for an active modal box.
        connect(&answerer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before answering, as the timer could otherwise fire again while the box is
            // closing.
            answerer.stop();
            question = box->text();
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            if (answer == Qt::Key_Enter)
                QTest::keyClick(box, Qt::Key_Enter);
            else
                box->button(QMessageBox::Yes)->click();
        });
        answerer.start();
        editor.ui()->modBtn->click();
        // Stays empty if no box ever came up, so this also checks that the question was asked.
        QCOMPARE(question, QStringLiteral("Cannot find site information.\nPlease re-add after removing it in table.\n"
                                          "Do you want to remove it?"));
        QCOMPARE(editor.model()->rowCount(), rows);
    }

    // A file with another first word shows nothing; closing replaces it.
    // Escape writes nothing.
    void fileOnOpeningAndClosing()
    {
        QFile bad(schedulePath());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray::fromHex("0102030400"));
        // Closed here so that all five bytes are on disk before the Editor reads them.
        bad.close();
        {
            Editor editor;
            QCOMPARE(editor.model()->rowCount(), 0);
            QTest::keyClick(editor.dialog.get(), Qt::Key_Escape);
            QVERIFY(!editor.dialog->isVisible());
            // The very same bytes: leaving with Escape must not touch even a file that couldn't be
            // read.
            QCOMPARE(fileBytes(schedulePath()), QByteArray::fromHex("0102030400"));
        }
        {
            Editor editor;
            editor.dialog->close();
            // With no rows, the file written on closing consists of these four bytes alone, and
            // nothing of the former content is left.
            QCOMPARE(fileBytes(schedulePath()), QByteArray::fromHex("5A5A1386"));
            // Keeps only the read bits for group and others and expects none, so the new file is
            // readable by its owner alone.
            QCOMPARE(QFileInfo(schedulePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());
        }
    }
};

// Widgets need the QApplication that this main() creates. The moc file follows because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestScheduleBackupEditor)
#include "tst_schedulebackupeditor.moc"
