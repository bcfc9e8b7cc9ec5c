// The download dialog's controls without a unit: the form, the channel and
// daylight-saving boxes, the time checks, target, storage and format, the
// file name, and the schedule-entry mode with its record.

#include "client/download/kybackuputility.h"
#include "client/forms/kybackuputilityform.h"
#include "tests/support/modalboxes.h"
#include "tests/support/modalexpectation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

namespace {

// The end of the recording that lobby() gives its site, and the base for the preset and limit
// checks. It is read as UTC throughout, so the expected texts don't depend on the time zone of the
// machine that runs the tests.
constexpr uint kRecEnd = 1709287200; // 2024-03-01 10:00:00

// A site without uuid: the dialog starts no connection.
siteInfo lobby(int cameras = 16)
{
    // Value initialisation zeroes the plain fields, so the site starts with no daylight-saving
    // rule (a dstBias of 0) until withDstRule() adds one. The recording covers exactly one day,
    // from 2024-02-29 10:00:00 to kRecEnd, and the limit checks count on that length.
    siteInfo s{};
    siteSetText(s.name, QByteArray("Lobby Cam"));
    s.type = KY_UNIT_TYPE_DVR;
    s.camera = cameras;
    s.recStart = kRecEnd - 86400;
    s.recEnd = kRecEnd;
    return s;
}

// The rule of a site whose daylight saving ends on 28 October at 03:00 (one hour).
siteInfo withDstRule(siteInfo s, int bias = 3600)
{
    // The end time is in seconds after midnight: 10800 is 3 * 3600, so 03:00. With a bias of 3600
    // the repeated hour runs from 10800 to 14400. The recording is moved to October 2023 so that
    // 28 October lies inside it; with lobby()'s own dates isValidTime() would refuse such a span
    // before comparing its two ends.
    s.dstBias = bias;
    s.dstEndMonth = 10;
    s.dstEndDay = 28;
    s.dstEndTime = 10800;
    s.recStart = QDateTime(QDate(2023, 10, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    s.recEnd = QDateTime(QDate(2023, 11, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    return s;
}

// A record switches the dialog to its schedule-entry mode, and without one it is the download
// dialog. The dialog is handed the addresses of the site and the record, so callers declare both
// before the dialog and they are destroyed after it.
std::unique_ptr<KYBackupUtility> dialog(const siteInfo &site, backupInfo *record = nullptr)
{
    auto d = std::make_unique<KYBackupUtility>(&site, QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"),
                                               record != nullptr, record, nullptr);
    // The unique_ptr owns the dialog. If closing deleted it as well, the tests that look at the
    // dialog after Apply or Cancel would read freed memory and the pointer would delete it a
    // second time.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return d;
}

// Returns channel numbers counted from 1, while ckBoxCh is indexed from 0. isEnabled() is also
// false when a parent widget is disabled, so a disabled channel group would give an empty list.
QList<int> enabledBoxes(const KYBackupUtility &d)
{
    QList<int> out;
    for (int n = 0; n < 32; ++n)
        if (d.ui->ckBoxCh[n]->isEnabled())
            out << n + 1;
    return out;
}

QList<int> checkedBoxes(const KYBackupUtility &d)
{
    QList<int> out;
    for (int n = 0; n < 32; ++n)
        if (d.ui->ckBoxCh[n]->isChecked())
            out << n + 1;
    return out;
}

// Both ends are included: range(1, 8) gives eight numbers. The result is empty when `to` is below
// `from`.
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int n = from; n <= to; ++n)
        out << n;
    return out;
}

// Enters a span the way the form holds it, with date and time in separate fields. slotCheckDST()
// is called last so that the daylight-saving boxes are judged on the finished span and not on a
// half-entered one. It may check those boxes by itself, so a test that wants another state has to
// set it afterwards.
void setSpan(KYBackupUtility &d, const QDateTime &from, const QDateTime &to)
{
    d.ui->dateEditStart->setDate(from.date());
    d.ui->timeEditStart->setTime(from.time());
    d.ui->dateEditEnd->setDate(to.date());
    d.ui->timeEditEnd->setTime(to.time());
    d.slotCheckDST();
}

// Answers every file dialog that shows while it lives: the dialog's filters
// go to `filters`, then `answer` runs on it, again on each tick while the
// dialog is still up (its file model fills in the background and may undo a
// first answer).
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(std::function<void(QFileDialog *)> answer) : m_answer(std::move(answer))
    {
        // A modal file dialog blocks the test in an event loop of its own, so the answer has to
        // come from a timer that fires inside that loop. The lambda captures `this`, which is
        // sound because the connection ends with m_timer, a member of the same object.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *file = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!file || !file->isVisible())
                return;
            // The list stays after the dialog has closed, which lets a test read it once the
            // blocking call returns. A test that expects no dialog must clear it first.
            filters = file->nameFilters();
            m_answer(file);
        });
        m_timer.start();
    }
    // Takes effect from the next tick, so one helper can accept the first dialog and cancel a
    // later one.
    void setAnswer(std::function<void(QFileDialog *)> answer) { m_answer = std::move(answer); }

    QStringList filters;

private:
    ModalExpectation m_expectation;
    QTimer m_timer;
    std::function<void(QFileDialog *)> m_answer;
};

} // namespace

// Each test builds its own site and dialog and drives the widgets and slots directly, so no state
// passes from one test to the next. Functions ending in _data supply the rows, and the function of
// the same name without that ending runs once per row.
class TestBackupUtility : public QObject
{
    Q_OBJECT

private slots:
    void formAsBuilt()
    {
        // Looks at the generated form alone, before the dialog's constructor changes it. The form
        // starts with three formats and both daylight-saving boxes showing; the next test finds
        // two formats and the boxes hidden.
        QDialog host;
        Ui_KYBackupUtility form;
        form.setupUi(&host);
        QCOMPARE(form.comboBoxFileFormat->count(), 3);
        QVERIFY(!form.checkBoxFromDST->isHidden() && !form.checkBoxToDST->isHidden());
        auto *grid = qobject_cast<QGridLayout *>(form.groupBoxChannel->layout());
        int row = 0, column = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(form.ckBoxCh[8]), &row, &column, &rs, &cs);
        // The points are (column, row). With eight boxes to a row and the first box row at 1,
        // index 8 lands in column 8 % 8 = 0, row 1 + 8 / 8 = 2, and index 31 in column 7, row 1 +
        // 3 = 4.
        QCOMPARE(QPoint(column, row), QPoint(0, 2));
        grid->getItemPosition(grid->indexOf(form.ckBoxCh[31]), &row, &column, &rs, &cs);
        QCOMPARE(QPoint(column, row), QPoint(7, 4));
        QCOMPARE(form.spinBoxSplit->minimum(), 0.7);
        QCOMPARE(form.spinBoxSplit->maximum(), 4.0);
        QCOMPARE(form.spinBoxSplit->singleStep(), 0.1);
        QCOMPARE(form.comboBoxDevice->maxCount(), 16);
        QCOMPARE(host.size(), QSize(730, 547));
    }

    void downloadModeAsConstructed()
    {
        const siteInfo site = lobby();
        auto d = dialog(site);
        QCOMPARE(d->windowTitle(), QStringLiteral("Download Utility - Lobby Cam"));
        QCOMPARE(d->ui->comboBoxFileFormat->count(), 2);
        // isHidden() is asked instead of isVisible() because the dialog is never shown here, and
        // the children of an unshown window all count as not visible.
        QVERIFY(d->ui->checkBoxFromDST->isHidden() && d->ui->checkBoxToDST->isHidden());
        QVERIFY(d->ui->progressBar->isHidden());
        QVERIFY(d->ui->groupBoxStartDl->isHidden());
        QVERIFY(d->ui->radioButtonToLocal->isChecked());
        QVERIFY(!d->ui->groupBoxToDVR->isEnabled());
        // From and To: ten and five minutes before the last recording.
        QCOMPARE(QDateTime(d->ui->dateEditStart->date(), d->ui->timeEditStart->time(), Qt::UTC).toSecsSinceEpoch(),
                 qint64(kRecEnd - 600));
        QCOMPARE(QDateTime(d->ui->dateEditEnd->date(), d->ui->timeEditEnd->time(), Qt::UTC).toSecsSinceEpoch(),
                 qint64(kRecEnd - 300));
        // Both labels carry a leading space before the text made with the date and time formats
        // that dialog() passes in.
        QCOMPARE(d->ui->labelDateEnd->text(), QStringLiteral(" 3/1/2024"));
        QCOMPARE(d->ui->labelTimeEnd->text(), QStringLiteral(" 10:00:00 AM"));
    }

    // No recording yet (an end of 0): today, not a date in 2106.
    void noRecordingPresetsNow()
    {
        siteInfo site = lobby();
        // The presets are taken back from the recording's end. In unsigned 32-bit arithmetic 0 -
        // 600 wraps to 4294966696, a moment in February 2106, so an end of 0 has to be handled
        // before the subtraction.
        site.recStart = site.recEnd = 0;
        auto d = dialog(site);
        QCOMPARE(d->ui->dateEditStart->date(), QDate::currentDate());
        QCOMPARE(d->ui->dateEditEnd->date(), QDate::currentDate());
        QCOMPARE(d->ui->labelDateEnd->text(), QLatin1Char(' ') + QDate::currentDate().toString("M/d/yyyy"));
    }

    void channelBoxesFollowTheCameraCount_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<QList<int>>("all");
        QTest::newRow("8") << 8 << range(1, 8) << range(1, 8);
        QTest::newRow("24") << 24 << range(1, 24) << range(1, 24);
        // The form has 32 boxes, so a larger count is cut to 32. A count of 0 enables all 32
        // instead of none.
        QTest::newRow("33") << 33 << range(1, 32) << range(1, 32);
        QTest::newRow("0") << 0 << range(1, 32) << range(1, 32);
    }
    void channelBoxesFollowTheCameraCount()
    {
        QFETCH(int, cameras);
        QFETCH(QList<int>, enabled);
        QFETCH(QList<int>, all);
        const siteInfo site = lobby(cameras);
        auto d = dialog(site);
        QCOMPARE(enabledBoxes(*d), enabled);
        // The box for all channels checks the enabled boxes and no others, and
        // getCheckedChannels() returns how many are checked.
        d->ui->ckBoxChAll->click();
        QCOMPARE(checkedBoxes(*d), all);
        uint mask = 0;
        QCOMPARE(d->getCheckedChannels(&mask), all.size());
        // Index 2 is channel 3, which is enabled in every row. Unchecking it also unchecks the box
        // for all channels, and checking it again doesn't bring that one back. The first of the
        // two clicks that follow therefore checks everything again and the second clears
        // everything.
        d->ui->ckBoxCh[2]->click();
        QVERIFY(!d->ui->ckBoxChAll->isChecked());
        d->ui->ckBoxCh[2]->click();
        QVERIFY(!d->ui->ckBoxChAll->isChecked());
        d->ui->ckBoxChAll->click();
        d->ui->ckBoxChAll->click();
        QVERIFY(checkedBoxes(*d).isEmpty());
    }

    // The repeated hour at the end of daylight saving: 03:00 to 04:00.
    void dstBoxesShowTheRepeatedHour_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("bias");
        QTest::addColumn<bool>("shown");
        const QDate end(2023, 10, 28);
        QTest::newRow("03:00") << end << QTime(3, 0) << 3600 << true;
        QTest::newRow("04:00") << end << QTime(4, 0) << 3600 << true;
        // The comparison drops the seconds. Both ends of the hour belong to it, so 04:00 still
        // shows the boxes and 04:01 no longer does.
        QTest::newRow("04:00:59 counts as 04:00") << end << QTime(4, 0, 59) << 3600 << true;
        QTest::newRow("04:01") << end << QTime(4, 1) << 3600 << false;
        QTest::newRow("02:59") << end << QTime(2, 59) << 3600 << false;
        QTest::newRow("a day before") << end.addDays(-1) << QTime(3, 30) << 3600 << false;
        QTest::newRow("no rule") << end << QTime(3, 30) << 0 << false;
        // End time and shift together pass the int range: still a plain comparison.
        QTest::newRow("largest shift") << end << QTime(23, 59) << std::numeric_limits<int>::max() << true;
    }
    void dstBoxesShowTheRepeatedHour()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, bias);
        QFETCH(bool, shown);
        const siteInfo site = withDstRule(lobby(), bias);
        auto d = dialog(site);
        // From and To get the same moment, so each row checks both boxes against one expected
        // value. A box that appears is also checked at once, which means the first pass through
        // the hour is the default reading.
        setSpan(*d, QDateTime(date, time, Qt::UTC), QDateTime(date, time, Qt::UTC));
        QCOMPARE(!d->ui->checkBoxFromDST->isHidden(), shown);
        QCOMPARE(d->ui->checkBoxFromDST->isChecked(), shown);
        QCOMPARE(!d->ui->checkBoxToDST->isHidden(), shown);
        QCOMPARE(d->ui->checkBoxToDST->isChecked(), shown);
    }

    // Moments are compared with each box's shift taken off.
    void spansAcrossTheRepeatedHour_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<bool>("toChecked");
        QTest::addColumn<QString>("error");
        // A checked box takes the hour off its moment. From 03:30 checked becomes 02:30: To 03:30
        // unchecked is later and passes, To 03:30 checked is also 02:30 and fails as equal, To
        // 03:10 unchecked passes, and To 02:20 fails. From is never touched by the test, so it is
        // checked in every row but the plain one.
        QTest::newRow("plain span") << QTime(1, 0) << QTime(2, 0) << false << "";
        QTest::newRow("equal, To unchecked") << QTime(3, 30) << QTime(3, 30) << false << "";
        QTest::newRow("equal, both checked") << QTime(3, 30) << QTime(3, 30) << true << " Invalid Start and End";
        QTest::newRow("first 03:30 to second 03:10") << QTime(3, 30) << QTime(3, 10) << false << "";
        QTest::newRow("DST From after To's moment") << QTime(3, 30) << QTime(2, 20) << false
                                                    << " Invalid Start and End";
    }
    void spansAcrossTheRepeatedHour()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(bool, toChecked);
        QFETCH(QString, error);
        const siteInfo site = withDstRule(lobby());
        auto d = dialog(site);
        const QDate day(2023, 10, 28);
        setSpan(*d, QDateTime(day, from, Qt::UTC), QDateTime(day, to, Qt::UTC));
        // This has to come after setSpan(), whose slotCheckDST() call checks the box for any To
        // inside the repeated hour. Rows that mean the second pass uncheck it here, as an operator
        // would.
        if (d->ui->checkBoxToDST->isChecked() != toChecked)
            d->ui->checkBoxToDST->setChecked(toChecked);
        QString text;
        QCOMPARE(d->isValidTime(QDateTime(day, from, Qt::UTC), QDateTime(day, to, Qt::UTC), &text), error.isEmpty());
        QCOMPARE(text, error);
    }

    void spanOutsideTheRecordingIsRefused()
    {
        const siteInfo site = lobby();
        auto d = dialog(site);
        QString error;
        const QDateTime end = QDateTime::fromSecsSinceEpoch(kRecEnd, Qt::UTC);
        // The recording's limits belong to it. One second before the start (86401 seconds before
        // the end) and one second after the end are refused, while a span that stops exactly at
        // the end is accepted.
        QVERIFY(!d->isValidTime(end.addSecs(-86401), end, &error));
        QCOMPARE(error, QStringLiteral(" Invalid Start Date or Time"));
        QVERIFY(!d->isValidTime(end.addSecs(-60), end.addSecs(1), &error));
        QCOMPARE(error, QStringLiteral(" Invalid End Date or Time"));
        QVERIFY(d->isValidTime(end.addSecs(-60), end, &error));
        // The preset span, 09:50 to 09:55, lies inside the recording, so what is left to complain
        // about is the missing channel. Start reports it in the status label and Estimate in a
        // label of its own.
        d->ui->pushButtonStart->click();  // no channel checked
        QCOMPARE(d->ui->labelStatus->text(), QStringLiteral(" Please select one or more channels"));
        d->ui->pushButtonEstimate->click();
        QCOMPARE(d->ui->labelEstimate->text(), QStringLiteral(" Please select one or more channels"));
    }

    void storageAndFormatGoTogether()
    {
        const siteInfo site = lobby();
        auto d = dialog(site);
        d->ui->radioButtonToUnit->click();
        QVERIFY(d->ui->groupBoxToDVR->isEnabled());
        QVERIFY(!d->ui->pushButtonSaveAs->isEnabled());
        // Storage and format steer each other. Storage entry 2 selects MP4 and disables Eject, and
        // going back to entry 1 returns to QBV with the two formats of a new dialog, so MP4
        // doesn't stay behind in the list.
        d->ui->comboBoxStorage->setCurrentIndex(2);
        QCOMPARE(d->ui->comboBoxFileFormat->currentText(), QStringLiteral("MP4 File"));
        QVERIFY(!d->ui->pushButtonEject->isEnabled());
        d->ui->comboBoxStorage->setCurrentIndex(1);
        QCOMPARE(d->ui->comboBoxFileFormat->currentText(), QStringLiteral("QBV File"));
        QCOMPARE(d->ui->comboBoxFileFormat->count(), 2);
        d->ui->comboBoxStorage->setCurrentIndex(2);
        // The link also works the other way: choosing EXE while storage entry 2 is selected moves
        // the storage to entry 1.
        d->ui->comboBoxFileFormat->setCurrentIndex(BACKUP_FORMAT_EXE);
        QCOMPARE(d->ui->comboBoxStorage->currentIndex(), 1);
        d->ui->comboBoxStorage->setCurrentIndex(2);
        d->ui->lineEditFilename->setText(QStringLiteral("clip"));
        // Going back to the local target resets what was chosen for the unit: the MP4 format
        // becomes QBV and the file name is emptied.
        d->ui->radioButtonToLocal->click();
        QCOMPARE(d->ui->comboBoxFileFormat->currentText(), QStringLiteral("QBV File"));
        QCOMPARE(d->ui->comboBoxFileFormat->count(), 2);
        QVERIFY(d->ui->lineEditFilename->text().isEmpty());
        // The local name follows the format's extension.
        d->ui->lineEditFilename->setText(QStringLiteral("clip.QBV"));
        d->ui->comboBoxFileFormat->setCurrentIndex(BACKUP_FORMAT_EXE);
        QCOMPARE(d->ui->lineEditFilename->text(), QStringLiteral("clip.exe"));
        QCOMPARE(d->filePath, QStringLiteral("clip.exe"));
    }

    void fileNameRefusesWildcards()
    {
        const siteInfo site = lobby();
        auto d = dialog(site);
        ModalBoxes boxes;
        // setText() doesn't emit editingFinished(), so the slot that ends an edit is called by
        // hand. It removes the two refused characters, keeps the rest and shows one box.
        d->ui->lineEditFilename->setText(QStringLiteral("clip<1>.qbv"));
        d->slotFinishedFileName();
        QCOMPARE(d->ui->lineEditFilename->text(), QStringLiteral("clip1.qbv"));
        QCOMPARE(boxes.texts(), QStringList{
            QStringLiteral("Site name cannot contain the following characters:\n \\ / : * ? \" < > | \n")});
        QVERIFY(!boxes.seen.first().hasParent);
        // A full path has a colon and backslashes, which are on the refused list, yet it must
        // pass. The count staying at 1 shows that no second box came up.
        d->ui->lineEditFilename->setText(QStringLiteral("C:\\rec\\clip.qbv"));
        d->slotFinishedFileName();
        QCOMPARE(boxes.seen.size(), 1);
    }

    void saveAsOffersTheFormatsFilters()
    {
        const siteInfo site = lobby();
        auto d = dialog(site);
        d->show();
        const QString chosen = QDir::home().filePath(QStringLiteral("chosen.exe"));
        FileDialogAnswer files([&](QFileDialog *file) {
            file->selectNameFilter(QStringLiteral("Executable files (*.exe)"));
            // Typed, as an operator would: the file model may reset a selection.
            if (auto *name = file->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(chosen);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object. The filter is selected before the name is typed, and both are repeated
            // on each tick until the dialog closes.
            QMetaObject::invokeMethod(file, "accept");
        });
        // A click into the field with the local target asks for the file.
        QTest::mouseClick(d->ui->lineEditFilename, Qt::LeftButton);
        // The click returns only after the file dialog has closed, so the results can be read
        // straight away. The chosen filter also sets the format box: it ends on EXE although the
        // dialog began with QBV.
        QCOMPARE(files.filters, (QStringList{"DVR files (*.qbv)", "Executable files (*.exe)"}));
        QCOMPARE(d->filePath, chosen);
        QCOMPARE(d->ui->lineEditFilename->text(), chosen);
        QCOMPARE(d->ui->comboBoxFileFormat->currentIndex(), int(BACKUP_FORMAT_EXE));

        d->ui->radioButtonToUnit->click();
        d->ui->comboBoxStorage->setCurrentIndex(2);
        files.setAnswer([](QFileDialog *file) { file->reject(); });
        d->slotSaveAs();
        QCOMPARE(files.filters, QStringList{"Video files (*.mp4)"});
        // Cancelled: the earlier choice stays.
        QCOMPARE(d->filePath, chosen);
        // With the unit target a click only selects.
        files.filters.clear();
        QTest::mouseClick(d->ui->lineEditFilename, Qt::LeftButton);
        // Leaves time for about five ticks of the 20 ms timer, so a dialog that opened late would
        // still be noticed and would fill the list.
        QTest::qWait(100);
        QVERIFY(files.filters.isEmpty());
    }

    void saveAsAddsTheFormatsSuffix_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("chosenFilter");
        QTest::addColumn<QString>("written");
        // An empty filter leaves the one the file dialog proposes for the current format. The
        // third row starts with QBV and picks the EXE filter in the dialog; the suffix follows
        // that later choice.
        QTest::newRow("QBV") << int(BACKUP_FORMAT_QBV) << QString() << "dl1.qbv";
        QTest::newRow("EXE") << int(BACKUP_FORMAT_EXE) << QString() << "dl1.exe";
        QTest::newRow("EXE chosen in the dialog") << int(BACKUP_FORMAT_QBV) << "Executable files (*.exe)"
                                                  << "dl1.exe";
        QTest::newRow("MP4") << int(BACKUP_FORMAT_MP4) << QString() << "dl1.mp4";
    }

    // "dl1" typed without a suffix is written with the chosen format's.
    void saveAsAddsTheFormatsSuffix()
    {
        QFETCH(int, format);
        QFETCH(QString, chosenFilter);
        QFETCH(QString, written);
        const siteInfo site = lobby();
        auto d = dialog(site);
        d->show();
        // The local target doesn't offer MP4, so this row reaches it through the unit target and
        // storage entry 2, which select the format themselves.
        if (format == BACKUP_FORMAT_MP4) {
            d->ui->radioButtonToUnit->click();
            d->ui->comboBoxStorage->setCurrentIndex(2);
        } else {
            d->ui->comboBoxFileFormat->setCurrentIndex(format);
        }
        const QString folder = QDir::homePath();
        FileDialogAnswer files([&](QFileDialog *file) {
            if (!chosenFilter.isEmpty())
                file->selectNameFilter(chosenFilter);
            // The typed name has no path, so the dialog resolves it against its current folder.
            // Setting that folder first makes the expected path predictable.
            file->setDirectory(folder);
            if (auto *name = file->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("dl1"));
            QMetaObject::invokeMethod(file, "accept");
        });
        d->slotSaveAs();
        QCOMPARE(d->filePath, QDir(folder).filePath(written));
        QCOMPARE(d->ui->lineEditFilename->text(), d->filePath);
    }

    void scheduleModeAsConstructed()
    {
        const siteInfo site = lobby();
        backupInfo record;
        auto d = dialog(site, &record);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit Schedule Donwload - Lobby Cam"));
        // Schedule mode reuses the download dialog's buttons: Start becomes Apply and Close
        // becomes Cancel. The later tests therefore click pushButtonStart to apply an entry and
        // pushButtonClose to leave it.
        QVERIFY(d->ui->pushButtonEstimate->isHidden());
        QCOMPARE(d->ui->pushButtonStart->text(), QStringLiteral("Apply"));
        QCOMPARE(d->ui->pushButtonClose->text(), QStringLiteral("Cancel"));
        // The form's size at least, more where the texts need it; not resizable.
        QVERIFY(d->width() >= 730 && d->height() >= 570);
        // Equal minimum and maximum sizes are what fix the window's size.
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QVERIFY(!d->testAttribute(Qt::WA_DeleteOnClose));
    }

    // Cancel, the window's close and Escape all leave the record unapplied.
    void leavingWithoutApplyEmptiesTheChannels_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close") << 2;
    }
    void leavingWithoutApplyEmptiesTheChannels()
    {
        QFETCH(int, way);
        const siteInfo site = lobby();
        backupInfo record;
        // The list starts filled so that emptying it can be seen. A caller can tell an entry that
        // wasn't applied by its empty channel list.
        record.channels = {QStringLiteral("0")};
        auto d = dialog(site, &record);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        if (way == 0)
            d->ui->pushButtonClose->click();
        else if (way == 1)
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else
            d->close();
        QVERIFY(!d->isVisible());
        QVERIFY(record.channels.isEmpty());
    }

    // The checks of Apply, in order; a refused entry keeps the dialog open
    // and the record as it was.
    void applyChecksTheEntry_data()
    {
        // From the second row on, each row satisfies the checks of the rows above it and fails the
        // next one, so the order of the checks is tested too. The last row passes them all: To is
        // 11:00 and the download starts at 11:01, while a start at 11:00 is still refused.
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<bool>("toUnit");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("error");
        const QDate day(2030, 3, 5);
        const QDateTime ten(day, QTime(10, 0), Qt::UTC), eleven(day, QTime(11, 0), Qt::UTC);
        QTest::newRow("no channel") << QList<int>{} << false << ten << eleven << eleven.addSecs(60)
                                    << "Please select one or more channels.";
        QTest::newRow("no device") << QList<int>{1} << true << ten << eleven << eleven.addSecs(60)
                                   << "Not found storage device.\nPlease try again.";
        QTest::newRow("To date before From") << QList<int>{1} << false << ten << eleven.addDays(-1) << eleven
                                             << "Invalid \"From\" and \"To\" date.\nPlease try again.";
        QTest::newRow("To time equal") << QList<int>{1} << false << ten << ten << eleven
                                       << "Invalid \"From\" and \"To\" time.\nPlease try again.";
        QTest::newRow("start before To's date") << QList<int>{1} << false << ten << eleven << eleven.addDays(-1)
                                                << "Invalid \"From\" and \"Start Download Process\" date.\nPlease "
                                                   "try again.";
        QTest::newRow("start at To's minute") << QList<int>{1} << false << ten << eleven << eleven
                                              << "Invalid \"From\" and \"Start Download Process\" time.\nPlease "
                                                 "try again.";
        QTest::newRow("start a minute after To") << QList<int>{1} << false << ten << eleven << eleven.addSecs(60)
                                                 << "";
    }
    void applyChecksTheEntry()
    {
        QFETCH(QList<int>, channels);
        QFETCH(bool, toUnit);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QDateTime, start);
        QFETCH(QString, error);
        siteInfo site = lobby();
        // Widens the recording to nearly the whole unsigned 32-bit range, so that the entries in
        // 2030 lie inside it and can't be refused for that reason.
        site.recStart = 0;
        site.recEnd = 0xFFFFFFF0u;
        backupInfo record;
        // A marker that shows Apply fills in the existing record and keeps its identifier instead
        // of making a new one.
        record.scheduleUuid = QStringLiteral("{kept}");
        auto d = dialog(site, &record);
        d->show();
        for (int channel : channels)
            d->ui->ckBoxCh[channel - 1]->setChecked(true);
        if (toUnit)
            d->ui->radioButtonToUnit->click();
        setSpan(*d, from, to);
        d->ui->dateEditStartDl->setDate(start.date());
        d->ui->timeEditStartDl->setTime(start.time());
        ModalBoxes boxes;
        d->ui->pushButtonStart->click();
        if (error.isEmpty()) {
            QVERIFY(!d->isVisible());
            // The record stores channels as text counted from 0, so the box for channel 1 is kept
            // as "0".
            QCOMPARE(record.channels, QStringList{QStringLiteral("0")});
            QCOMPARE(record.scheduleUuid, QStringLiteral("{kept}"));
        } else {
            QCOMPARE(boxes.seen.size(), 1);
            QCOMPARE(boxes.seen.first().title, QStringLiteral("Error"));
            QCOMPARE(boxes.seen.first().text, error);
            QVERIFY(d->isVisible());
            QVERIFY(record.channels.isEmpty());
        }
    }

    // The record made by Apply and shown again by the editor.
    void recordRoundTrip()
    {
        siteInfo site = lobby();
        site.recStart = 0;
        site.recEnd = 0xFFFFFFF0u;
        QVERIFY(QDir::home().mkpath(QStringLiteral("Downloads")));
        backupInfo record;
        {
            // The inner scope destroys this dialog before the second one is built, so what the
            // second shows can come only from the record.
            auto d = dialog(site, &record);
            d->show();
            setSpan(*d, QDateTime(QDate(2030, 3, 5), QTime(10, 0), Qt::UTC),
                    QDateTime(QDate(2030, 3, 5), QTime(11, 0), Qt::UTC));
            // Only the date is set. 6 March is already later than the To date, so the start passes
            // the checks whatever its time is.
            d->ui->dateEditStartDl->setDate(QDate(2030, 3, 6));
            for (int n : {1, 2, 10})
                d->ui->ckBoxCh[n - 1]->setChecked(true);
            d->ui->ckBoxSplit->setChecked(true);
            d->ui->spinBoxSplit->setValue(1.5);
            d->ui->pushButtonStart->click();
            QVERIFY(!d->isVisible());
        }
        QCOMPARE(record.channels, (QStringList{"0", "1", "9"}));
        // The default name is the site name, From and To, without the spaces, slashes and colons:
        // "Lobby Cam" becomes LobbyCam, 3/5/2030 becomes 352030 and 10:00:00 AM becomes 100000AM.
        // It is placed in the Downloads folder of the home folder.
        QCOMPARE(record.fileName,
                 QDir::home().filePath(QStringLiteral("Downloads/LobbyCam_352030-100000AM_352030-110000AM.qbv")));
        // The spin box value is stored times 1000, so 1.5 is kept as 1500, and the editor divides
        // it again below.
        QCOMPARE(record.splitSize, 1500);
        QVERIFY(record.toLocal && record.split);
        QCOMPARE(record.from, QDateTime(QDate(2030, 3, 5), QTime(10, 0), Qt::UTC));
        QCOMPARE(record.startDl.timeSpec(), Qt::UTC);
        // lobby() has no daylight-saving rule, so neither box is checked and the flag stands
        // alone.
        QCOMPARE(record.dstFlags, int(BACKUP_DST_SET));
        QCOMPARE(record.siteName, QStringLiteral("Lobby Cam"));
        QCOMPARE(record.deviceType, KY_UNIT_TYPE_DVR);

        // Shown again and applied unchanged: the same record.
        const backupInfo first = record;
        // The editor is given the record itself and Apply writes into it again, which is why the
        // comparison needs the copy in `first`.
        auto d = dialog(site, &record);
        QCOMPARE(d->ui->spinBoxSplit->value(), 1.5);
        QCOMPARE(checkedBoxes(*d), (QList<int>{1, 2, 10}));
        QCOMPARE(d->ui->lineEditFilename->text(), first.fileName);
        d->show();
        d->ui->pushButtonStart->click();
        QVERIFY(!d->isVisible());
        QCOMPARE(record.fileName, first.fileName);
        QCOMPARE(record.channels, first.channels);
        QCOMPARE(record.from, first.from);
        QCOMPARE(record.to, first.to);
        QCOMPARE(record.splitSize, first.splitSize);
    }

    // A daily entry: no date checks, the name pattern over a typed name.
    void dailyEntry()
    {
        const siteInfo site = withDstRule(lobby());
        backupInfo record;
        auto d = dialog(site, &record);
        d->show();
        d->ui->ckBoxCh[0]->setChecked(true);
        d->ui->lineEditFilename->setText(QStringLiteral("typed.qbv"));
        // Choosing a daily entry replaces the typed name with the pattern and locks the field. It
        // has to be a click, as an operator makes it, before the span is entered below.
        d->ui->ckBoxEveryday->click();
        QVERIFY(d->ui->dateEditStart->isHidden());
        QVERIFY(!d->ui->lineEditFilename->isEnabled());
        QCOMPARE(d->ui->lineEditFilename->text(), QStringLiteral("Lobby Cam_From date-time_To date-Time.qbv"));
        // To lies a day before From and also has the earlier time of day, which an entry for a
        // single date would be refused for. From falls in the repeated hour of the site's rule,
        // yet a daily entry keeps the box hidden and unchecked because it isn't tied to that date.
        setSpan(*d, QDateTime(QDate(2023, 10, 28), QTime(3, 30), Qt::UTC),
                QDateTime(QDate(2023, 10, 27), QTime(2, 0), Qt::UTC));
        QVERIFY(d->ui->checkBoxFromDST->isHidden() && !d->ui->checkBoxFromDST->isChecked());
        d->ui->pushButtonStart->click();
        QVERIFY(!d->isVisible());
        QVERIFY(record.everyday);
        // The field shows the pattern with its spaces, while the record keeps it without them.
        // Only the ending is compared, so the folder in front of the name is left open.
        QVERIFY(record.fileName.endsWith(QLatin1String("LobbyCam_Fromdate-time_Todate-Time.qbv")));
    }
};

// Creates the QApplication that the widgets need and runs the private slots in the order they are
// declared. The .moc include has to follow the class, because Q_OBJECT is used in a source file
// and its generated code needs the full definition.
QTEST_MAIN(TestBackupUtility)
#include "tst_backuputility.moc"
