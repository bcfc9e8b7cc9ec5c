// The options dialog over the options object: every control to the form and
// back, the mail provider preset and "Default", the report site list's check
// rules, Ok (written and applied) and Cancel (nothing written).
#include "client/forms/kysoftwareoptionsform.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kysoftwareoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

namespace {

// Turns a form into the bytes of its options file, so that two forms can be compared by what would
// be stored. The third argument is the same for each call and so cannot make two results differ. A
// failed write or open gives an empty array.
QByteArray fileOf(const KYOptionsForm &form, const QString &path)
{
    if (KYOptionsFile::write(path, form, 1) != KYOptionsFile::Status::Ok)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A form with every stored value away from its default.
KYOptionsForm changedForm()
{
    KYOptionsForm f;
    f.captionUnitName = f.captionChannelNumber = f.captionChannelName = true;
    f.captionIps = true;
    f.checkOsdColor(KYOptionsForm::Green);
    f.screensaverOn = true;
    // Radio choices go through the form's setters because each group is held as several flags:
    // this one has videoGdi and videoDirectX, and exactly one of them should be on.
    f.setVideoGdi(true);
    f.monitorShutdown = true;
    f.shutdownMinutes.setValue(17);
    f.afterDivisionDiscon = true;
    f.setConnectionMulti(true);
    f.playbackAudioBuffering.setCurrentIndex(5);
    f.checkUpdate(KYOptionsForm::UpdateAuto);
    f.subWindow = true;
    f.textPopup = true;
    f.sysViewMaxCount.setValue(4321);
    f.checkResolution(KYOptionsForm::ResMid);
    // The On and Off buttons of a pair are separate fields, so both have to be set here to keep
    // them opposite.
    f.alarmPopupOn = true;
    f.alarmPopupOff = false;
    f.alarmPopupDuration.setValue(42);
    f.alarmDisplayChannel = f.alarmFavorite = f.alarmMotion = f.alarmSensor = f.alarmText = true;
    f.alarmBuzzerOn = true;
    f.alarmBuzzerOff = false;
    f.alarmBuzzerDuration.setValue(7);
    f.alarmBlinkOn = true;
    f.alarmBlinkOff = false;
    f.checkAlarmMonitor(KYOptionsForm::MonitorSub);
    f.sequenceDuration.setValue(33);
    f.mapUnitName = true;
    f.mapDeviceName = false;
    f.reportUse = true;
    f.reportInterval.setValue(99);
    f.reportInfo = false;
    f.gmail = false;
    // This has to come before the mail fields below: switching the preset off empties the host and
    // the sender's domain and sets port 25 and no SSL, which would wipe values entered earlier.
    f.setGmail(false);
    f.smtpHost = QStringLiteral("mail.example.test");
    f.smtpPort = QStringLiteral("2525");
    f.smtpId = QStringLiteral("reporter");
    // The quote makes the writer escape the value, since attribute values stand between double
    // quotes in the file.
    f.smtpPw = QStringLiteral("pa\"ss");
    f.smtpAuth.setCurrentIndex(1);
    f.smtpSsl = true;
    f.mailFromId = QStringLiteral("from");
    f.mailFromDomain = QStringLiteral("site.test");
    f.mailToId = QStringLiteral("to");
    f.mailToDomain = QStringLiteral("office.test");
    return f;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every case
// starts with its own empty folder, a newly loaded options object and a new dialog. No case sees
// controls or files left by another.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formShownAndTakenBack();
    void freshDialog();
    void mailPreset_data();
    void mailPreset();
    void reportSiteChecks_data();
    void reportSiteChecks();
    void okWritesAndApplies();
    void cancelLeavesTheFile();

private:
    // The three objects are owned by the fixture and depend on each other in this order: the
    // options live in the folder, and the dialog works on the options.
    QTemporaryDir *m_dir = nullptr;
    KYSoftwareOptions *m_options = nullptr;
    KYSoftwareOptionsDialog *m_dialog = nullptr;
};

void TestOptionsDialog::init()
{
    m_dir = new QTemporaryDir;
    m_options = new KYSoftwareOptions;
    m_options->setUserDataFolder(m_dir->path());
    // The folder is still empty, so loading creates the default options file.
    // cancelLeavesTheFile() counts on that file being there.
    QVERIFY(m_options->loadOptions());
    m_dialog = new KYSoftwareOptionsDialog(m_options);
}

void TestOptionsDialog::cleanup()
{
    // Reverse order of creation: the dialog goes before the options object it was given, and the
    // folder goes last, taking the options file with it.
    delete m_dialog;
    delete m_options;
    delete m_dir;
}

// Sends one form through the controls and back. Spot checks on the controls cover the way out; for
// the way back, the whole stored file is compared, which covers the stored fields at once.
void TestOptionsDialog::formShownAndTakenBack()
{
    const KYOptionsForm changed = changedForm();
    m_options->form() = changed;
    m_dialog->showForm();
    Ui_KYSoftwareOptions *ui = m_dialog->ui;
    QVERIFY(ui->radioBtnGreen->isChecked() && !ui->radioBtnWhite->isChecked());
    QVERIFY(ui->radioBtnGDI->isChecked() && !ui->radioBtnDirectX->isChecked());
    QCOMPARE(ui->boxOptionsMonitorShutdownDuration->value(), 17);
    // The combo box is set by index, and here index and text agree: index 5 shows "5". Index 0 is
    // the exception, with the text "0.5".
    QCOMPARE(ui->comboBoxBufferingPbAudio->currentText(), QStringLiteral("5"));
    QVERIFY(ui->radioBtnAutoUpdate->isChecked() && !ui->radioBtnManUpdate->isChecked());
    QVERIFY(ui->radioOptionsAlarmMonitorSub->isChecked() && !ui->radioOptionsAlarmMonitorMain->isChecked());
    QCOMPARE(ui->boxOptionsSequenceDuration->value(), 33);
    QCOMPARE(ui->editSmtpHost->text(), QStringLiteral("mail.example.test"));
    // The changed form has the preset off, so the mail controls must be open for editing.
    QVERIFY(!ui->editSmtpHost->isReadOnly() && ui->checkSsl->isEnabled());
    QCOMPARE(ui->comboAuth->currentText(), QStringLiteral("LOGIN"));
    QCOMPARE(ui->editMailTo->text(), QStringLiteral("office.test"));

    // Back into a form at defaults: the same file comes out.
    m_options->form() = KYOptionsForm();
    // A default form has Auto checked and takeForm() leaves that alone, so without this line the
    // two files would differ in their auto and mid attributes.
    m_options->form().checkResolution(KYOptionsForm::ResMid); // the level is not the dialog's
    m_dialog->takeForm();
    QCOMPARE(fileOf(m_options->form(), m_dir->filePath("taken.xml")), fileOf(changed, m_dir->filePath("changed.xml")));
}

// Looks at the dialog as constructed, without a call to showForm().
void TestOptionsDialog::freshDialog()
{
    Ui_KYSoftwareOptions *ui = m_dialog->ui;
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Options"));
    QCOMPARE(m_dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(ui->tabWidget->count(), 6);
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    m_dialog->show();
    // The stream level is never chosen here; the update policy always is.
    QVERIFY(ui->groupBoxGlobalResolution->isHidden());
    // isHidden() asks whether the box itself was hidden. isVisible() would not do, as it is also
    // false for a box on a tab that is not in front.
    QVERIFY(!ui->groupBoxUpdateMode->isHidden());
    QVERIFY(ui->radioOptionsResolutionAuto->isChecked());
    // The port takes integers only.
    ui->checkGmail->click();
    // The click above switched the preset off and so unlocked the port; in a read-only field the
    // typed keys would have no effect. Clearing removes the 25 that the switch filled in.
    ui->editSmtpPort->clear();
    // Typed key by key because setText() is not held to a validator: "2" is accepted, "a" is
    // refused and "5" follows, which leaves "25".
    QTest::keyClicks(ui->editSmtpPort, QStringLiteral("2a5"));
    QCOMPARE(ui->editSmtpPort->text(), QStringLiteral("25"));
}

// The steps column is a comma-separated list that mailPreset() plays in order; the other columns
// give the state expected after the last step.
void TestOptionsDialog::mailPreset_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<bool>("locked");
    QTest::newRow("fresh: preset on") << "" << "smtp.gmail.com" << "465" << "gmail.com" << true << true;
    QTest::newRow("preset off") << "off" << "" << "25" << "" << false << false;
    // "Default" resets the port alone: the typed 587 goes back to 25, while the typed host and
    // domain stay.
    QTest::newRow("typed, then Default") << "off,type,default" << "typed.host" << "25" << "typed.domain" << false
                                         << false;
    // Switching the preset on again overwrites all three typed values and locks the fields.
    QTest::newRow("typed, then preset on again") << "off,type,on" << "smtp.gmail.com" << "465" << "gmail.com" << true
                                                 << true;
}

void TestOptionsDialog::mailPreset()
{
    QFETCH(QString, steps);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, domain);
    QFETCH(bool, ssl);
    QFETCH(bool, locked);
    Ui_KYSoftwareOptions *ui = m_dialog->ui;
    m_dialog->show();
    // Skipping empty parts makes the empty steps string of the first row mean no steps at all,
    // rather than one step without a name.
    for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (step == "off" || step == "on") {
            // The click only toggles, so the box must be in the opposite state first: checked
            // before "off", unchecked before "on".
            QCOMPARE(ui->checkGmail->isChecked(), step == "off");
            ui->checkGmail->click();
        } else if (step == "type") {
            ui->editSmtpHost->setText(QStringLiteral("typed.host"));
            // A port that neither the preset (465) nor the reset (25) would produce, so that a
            // reset can be told from no change.
            ui->editSmtpPort->setText(QStringLiteral("587"));
            ui->editMailFrom->setText(QStringLiteral("typed.domain"));
        } else if (step == "default") {
            ui->butSmtpPort->click();
        }
    }
    QCOMPARE(ui->editSmtpHost->text(), host);
    QCOMPARE(ui->editSmtpPort->text(), port);
    QCOMPARE(ui->editMailFrom->text(), domain);
    QCOMPARE(ui->checkSsl->isChecked(), ssl);
    QCOMPARE(ui->checkSsl->isEnabled(), !locked);
    QCOMPARE(ui->butSmtpPort->isEnabled(), !locked);
    // The text fields are locked by being read-only, whereas the SSL box and the button above are
    // disabled.
    for (QLineEdit *edit : {ui->editSmtpHost, ui->editSmtpPort, ui->editMailFrom})
        QCOMPARE(edit->isReadOnly(), locked);
}

void TestOptionsDialog::reportSiteChecks_data()
{
    QTest::addColumn<QString>("sites");    // initial check marks of the folder's three sites
    QTest::addColumn<int>("clicked");      // -1: the folder row
    QTest::addColumn<bool>("toggle");      // the click hits the check box
    QTest::addColumn<QString>("expected"); // folder, then the sites
    QTest::newRow("folder click without toggling passes its state down") << "101" << -1 << false << "0000";
    QTest::newRow("folder toggled on checks all") << "101" << -1 << true << "1111";
    // With all three sites checked the folder starts checked. Unchecking site 1 leaves the sites
    // at 101 and clears the folder, hence "0101".
    QTest::newRow("one site unchecked unchecks the folder") << "111" << 1 << true << "0101";
    QTest::newRow("checking the last unchecked site checks the folder") << "101" << 1 << true << "1111";
    QTest::newRow("checking a site while another stays unchecked") << "100" << 1 << true << "0110";
}

// Builds one folder with the given sites in the dialog's own tree, imitates a click and reads the
// marks back as a string, folder first.
void TestOptionsDialog::reportSiteChecks()
{
    QFETCH(QString, sites);
    QFETCH(int, clicked);
    QFETCH(bool, toggle);
    QFETCH(QString, expected);
    QTreeWidget *tree = m_dialog->siteTree();
    // The options object and the dialog must share one tree, because updateFolderChecks() works on
    // the former's pointer and the clicks arrive at the latter's widget.
    QCOMPARE(m_options->siteTree, tree);
    auto *folder = new QTreeWidgetItem(tree, {QStringLiteral("Folder")});
    for (int i = 0; i < sites.size(); ++i) {
        auto *site = new QTreeWidgetItem(folder, {QStringLiteral("Site %1").arg(i)});
        site->setCheckState(0, sites.at(i) == QLatin1Char('1') ? Qt::Checked : Qt::Unchecked);
    }
    // Gives the folder the mark that follows from its sites before the click. For "101" that is
    // unchecked, which is the state the first data row then passes down.
    m_options->updateFolderChecks();
    QTreeWidgetItem *item = clicked < 0 ? folder : folder->child(clicked);
    if (toggle)
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // On a real click on the check box the mark changes before itemClicked is emitted, so the mark
    // was changed above and the signal is sent by hand afterwards.
    emit tree->itemClicked(item, 0);
    QString states = folder->checkState(0) == Qt::Checked ? "1" : "0";
    for (int i = 0; i < folder->childCount(); ++i)
        states += folder->child(i)->checkState(0) == Qt::Checked ? "1" : "0";
    QCOMPARE(states, expected);
}

void TestOptionsDialog::okWritesAndApplies()
{
    QSignalSpy applied(m_options, &KYSoftwareOptions::saveOptionVariable);
    m_dialog->showForm();
    m_dialog->show();
    m_dialog->ui->boxOptionsSequenceDuration->setValue(5);
    m_dialog->ui->comboBoxBufferingPbAudio->setCurrentIndex(0); // "0.5"
    m_dialog->ui->radioBtnAutoUpdate->setChecked(true);
    m_dialog->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!m_dialog->isVisible());
    // One press of Ok must run the apply step exactly once.
    QCOMPARE(applied.size(), 1);
    QCOMPARE(m_options->sequenceDuration, 5);
    // The variable holds the index of the combo box and not its text, so "0.5" arrives as 0.
    QCOMPARE(m_options->playbackAudioDelay, 0);
    QCOMPARE(m_options->updateMode, int(KY_UPDATE_AUTO));
    // Read from the disk into a separate form, so the checks below cannot be met by values that
    // exist only in memory.
    KYOptionsForm stored;
    int aspect = 0;
    QCOMPARE(KYOptionsFile::read(m_options->optionsPath(), stored, aspect), KYOptionsFile::Status::Ok);
    QCOMPARE(stored.sequenceDuration.value, 5);
    QCOMPARE(stored.playbackAudioBuffering.currentIndex, 0);
    QVERIFY(stored.update[KYOptionsForm::UpdateAuto]);
}

void TestOptionsDialog::cancelLeavesTheFile()
{
    QFile file(m_options->optionsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the second open() below starts reading from the beginning.
    file.close();
    QSignalSpy applied(m_options, &KYSoftwareOptions::saveOptionVariable);
    m_dialog->showForm();
    m_dialog->show();
    m_dialog->ui->boxOptionsSequenceDuration->setValue(50);
    m_dialog->ui->checkReportUse->setChecked(true);
    m_dialog->ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(applied.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // An accessor's save writes the form, which the cancelled edits never reached.
    m_options->setViewTextPopup(false);
    KYOptionsForm stored;
    int aspect = 0;
    QCOMPARE(KYOptionsFile::read(m_options->optionsPath(), stored, aspect), KYOptionsFile::Status::Ok);
    // The default of 10, not the 50 left in the dialog's control.
    QCOMPARE(stored.sequenceDuration.value, 10);
    QVERIFY(!stored.reportUse);
    // The next opening shows the file again.
    QVERIFY(m_options->loadOptions());
    // The control still holds the cancelled 50 until showForm() fills it from the reloaded form.
    m_dialog->showForm();
    QCOMPARE(m_dialog->ui->boxOptionsSequenceDuration->value(), 10);
}

// The dialog is made of widgets, so the test needs the application object that this macro sets up.
QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
