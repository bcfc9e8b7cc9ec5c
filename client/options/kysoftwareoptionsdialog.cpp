/*
 * Moves values between the options object's form and the dialog's widgets through tables that pair
 * a widget with its form field, so showForm and takeForm walk the same lists in opposite
 * directions. The constructor fills the mail fields from the Gmail preset, showForm replaces that
 * with the stored form, and the button box's accepted signal runs optionSave, which calls takeForm
 * and then lets the options object save. While the dialog is open, choiceSet refreshes two boxes
 * through showChoices. The options pointer may be null, which turns these transfers into no-ops;
 * otherwise the object must outlive the dialog, whose destructor still uses it.
 */
#include "client/options/kysoftwareoptionsdialog.h"

#include "client/forms/kysoftwareoptionsform.h"
#include "client/shell/kytextroom.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

const char kRussianFile[] = "/translations/tessiv_ru.qm";
constexpr int kRuMinWidth = 780, kRuMinHeight = 450;

// The check boxes and radio buttons that hold one flag of the form each.
struct FlagWidget {
    // A function rather than a pointer to member, because the controls are of different classes
    // (check boxes and radio buttons) and one member pointer type cannot name them all. The
    // lambdas capture nothing, so they convert to this plain function pointer.
    QAbstractButton *(*widget)(Ui_KYSoftwareOptions &);
    bool KYOptionsForm::*flag;
};

} // namespace

// Flag controls: one line each, both directions use the same table.
#define KY_FLAG(name, field) \
    {[](Ui_KYSoftwareOptions &u) -> QAbstractButton * { return u.name; }, &KYOptionsForm::field}
// Both halves of an on/off radio pair have a flag of their own, so the form can hold a pair with
// neither half set. A new flag control needs one line here to be both shown and taken back.
static const FlagWidget kFlags[] = {
    KY_FLAG(checkOptionsCaptionUnitName, captionUnitName),
    KY_FLAG(checkOptionsCaptionChannelNumber, captionChannelNumber),
    KY_FLAG(checkOptionsCaptionChannelName, captionChannelName),
    KY_FLAG(checkOptionsCaptionTime, captionTime),
    KY_FLAG(checkOptionsCaptionEvent, captionEvent),
    KY_FLAG(checkOptionsCaptionIps, captionIps),
    KY_FLAG(checkBoxScreensaverOn, screensaverOn),
    KY_FLAG(radioBtnGDI, videoGdi),
    KY_FLAG(radioBtnDirectX, videoDirectX),
    KY_FLAG(checkOptionsMonitorShutdown, monitorShutdown),
    KY_FLAG(checkOptionsAfterSceenDivisionDiscon, afterDivisionDiscon),
    KY_FLAG(radioOptionsConModeSingle, conModeSingle),
    KY_FLAG(radioOptionsConModeMulti, conModeMulti),
    KY_FLAG(checkBoxSubWindow, subWindow),
    KY_FLAG(checkBoxTextPopup, textPopup),
    KY_FLAG(radioOptionsAlarmPopupOn, alarmPopupOn),
    KY_FLAG(radioOptionsAlarmPopupOff, alarmPopupOff),
    KY_FLAG(checkOptionsAlarmPopupDispChannel, alarmDisplayChannel),
    KY_FLAG(checkOptionsAlarmPopupFavorite, alarmFavorite),
    KY_FLAG(checkOptionsAlarmPopupMotion, alarmMotion),
    KY_FLAG(checkOptionsAlarmPopupSensor, alarmSensor),
    KY_FLAG(checkOptionsAlarmPopupText, alarmText),
    KY_FLAG(radioOptionsAlarmBuzzerOn, alarmBuzzerOn),
    KY_FLAG(radioOptionsAlarmBuzzerOff, alarmBuzzerOff),
    KY_FLAG(radioOptionsAlarmBlinkOn, alarmBlinkOn),
    KY_FLAG(radioOptionsAlarmBlinkOff, alarmBlinkOff),
    KY_FLAG(checkOptionsMapDispUnitName, mapUnitName),
    KY_FLAG(checkOptionsMapDispDevName, mapDeviceName),
    KY_FLAG(checkReportUse, reportUse),
    KY_FLAG(checkReportInfo, reportInfo),
    KY_FLAG(checkReportSys, reportSystem),
    KY_FLAG(checkGmail, gmail),
    KY_FLAG(checkSsl, smtpSsl),
};
#undef KY_FLAG

namespace {

// The spin member is an object with its own setValue, not a bare int: showForm reads its value
// field, takeForm writes through setValue.
struct SpinWidget {
    QSpinBox *Ui_KYSoftwareOptions::*widget;
    KYOptionsSpin KYOptionsForm::*spin;
};
const SpinWidget kSpins[] = {
    {&Ui_KYSoftwareOptions::boxOptionsMonitorShutdownDuration, &KYOptionsForm::shutdownMinutes},
    {&Ui_KYSoftwareOptions::spinBoxSysViewMaxCount, &KYOptionsForm::sysViewMaxCount},
    {&Ui_KYSoftwareOptions::boxOptionsAlarmPopupDuration, &KYOptionsForm::alarmPopupDuration},
    {&Ui_KYSoftwareOptions::boxOptionsAlarmBuzzerDuration, &KYOptionsForm::alarmBuzzerDuration},
    {&Ui_KYSoftwareOptions::boxOptionsSequenceDuration, &KYOptionsForm::sequenceDuration},
    {&Ui_KYSoftwareOptions::spinReportInterval, &KYOptionsForm::reportInterval},
};

// All of these are QLineEdit, so plain member pointers are enough and no accessor function is
// needed.
struct TextWidget {
    QLineEdit *Ui_KYSoftwareOptions::*widget;
    QString KYOptionsForm::*text;
};
const TextWidget kTexts[] = {
    {&Ui_KYSoftwareOptions::editSmtpHost, &KYOptionsForm::smtpHost},
    {&Ui_KYSoftwareOptions::editSmtpPort, &KYOptionsForm::smtpPort},
    {&Ui_KYSoftwareOptions::editSmtpId, &KYOptionsForm::smtpId},
    {&Ui_KYSoftwareOptions::editSmtpPw, &KYOptionsForm::smtpPw},
    {&Ui_KYSoftwareOptions::editMailFromId, &KYOptionsForm::mailFromId},
    {&Ui_KYSoftwareOptions::editMailFrom, &KYOptionsForm::mailFromDomain},
    {&Ui_KYSoftwareOptions::editMailToId, &KYOptionsForm::mailToId},
    {&Ui_KYSoftwareOptions::editMailTo, &KYOptionsForm::mailToDomain},
};

// Sets one button without touching its neighbours. Qt refuses to uncheck the checked button of an
// exclusive group, so exclusivity is lifted for the change and then put back as it was. Since
// checking one button does not clear the others here, a caller showing a whole group has to pass
// every button of it, as showForm does.
void setButton(QAbstractButton *button, bool on)
{
    // A radio button of an exclusive group may stand unchecked, as a loaded
    // file can leave it.
    QButtonGroup *group = button->group();
    const bool exclusive = group && group->exclusive();
    if (group)
        group->setExclusive(false);
    // Radio buttons outside a QButtonGroup exclude their siblings through this property instead,
    // so it needs the same treatment as the group.
    const bool autoExclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(on);
    button->setAutoExclusive(autoExclusive);
    if (group)
        group->setExclusive(exclusive);
}

} // namespace

KYSoftwareOptionsDialog::KYSoftwareOptionsDialog(KYSoftwareOptions *options, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_KYSoftwareOptions)
    , m_options(options)
{
    ui->setupUi(this);
    // The stream level is chosen from the main window's menu.
    ui->groupBoxGlobalResolution->hide();
    // Every page's tab shows whole, none behind scroll arrows: the dialog is
    // as wide as its tabs need when the form's width is not enough.
    ui->tabWidget->setUsesScrollButtons(false);
    // The translation file beside the program decides the size: with it the dialog gets 780 x 450,
    // without it the form's own minimum.
    const bool russian = QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1String(kRussianFile));
    KYTextRoom::sizeDialog(this, russian ? QSize(kRuMinWidth, kRuMinHeight) : minimumSize(), false);
    ui->editSmtpPort->setValidator(new QIntValidator(this));
    connect(ui->butSmtpPort, &QPushButton::clicked, this, &KYSoftwareOptionsDialog::defaultSmtpPort);
    // Connected to clicked, which setChecked does not emit. With toggled, showForm's tick of this
    // box would run the preset and overwrite the mail fields.
    connect(ui->checkGmail, &QCheckBox::clicked, this, &KYSoftwareOptionsDialog::setGmail);
    // Gives the mail fields and their locks a defined state until showForm runs. The Gmail box
    // itself is not ticked by this.
    setGmail(true);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &KYSoftwareOptionsDialog::optionSave);
    if (m_options) {
        // The options object works on this dialog's tree from here on; the destructor has to take
        // the pointer back.
        m_options->siteTree = ui->treeSite;
        connect(m_options, &KYSoftwareOptions::choiceSet, this, &KYSoftwareOptionsDialog::showChoices);
    }
    connect(ui->treeSite, &QTreeWidget::itemClicked, this, &KYSoftwareOptionsDialog::folderCheck);
}

KYSoftwareOptionsDialog::~KYSoftwareOptionsDialog()
{
    // Cleared only while it still points at this tree, since another dialog may have registered
    // its own since. The test reads ui, so it must come before the delete.
    if (m_options && m_options->siteTree == ui->treeSite)
        m_options->siteTree = nullptr;
    // Frees the struct of pointers alone; the widgets are children of the dialog and go with it.
    delete ui;
}

QTreeWidget *KYSoftwareOptionsDialog::siteTree() const
{
    return ui->treeSite;
}

void KYSoftwareOptionsDialog::showForm()
{
    if (!m_options)
        return;
    const KYOptionsForm &form = m_options->form();
    for (const FlagWidget &f : kFlags)
        setButton(f.widget(*ui), form.*(f.flag));
    // Position is the link: entry i shows osdColor[i], and the same holds for the three arrays
    // below. The order must agree with the form's indexes and with takeForm, and each array needs
    // at least as many entries as the form's count.
    QRadioButton *const colors[] = {ui->radioBtnWhite, ui->radioBtnYellow, ui->radioBtnRed,
                                    ui->radioBtnGreen, ui->radioBtnBlue,   ui->radioBtnBlack};
    QRadioButton *const updates[] = {ui->radioBtnAutoUpdate, ui->radioBtnManUpdate, ui->radioBtnMajorVerAutoUpdate};
    QRadioButton *const levels[] = {ui->radioOptionsResolutionAuto, ui->radioOptionsResolutionHigh,
                                    ui->radioOptionsResolutionMid, ui->radioOptionsResolutionLow};
    QRadioButton *const monitors[] = {ui->radioOptionsAlarmMonitorBoth, ui->radioOptionsAlarmMonitorMain,
                                      ui->radioOptionsAlarmMonitorSub};
    for (int i = 0; i < KYOptionsForm::OsdColorCount; ++i)
        setButton(colors[i], form.osdColor[i]);
    for (int i = 0; i < KYOptionsForm::UpdateCount; ++i)
        setButton(updates[i], form.update[i]);
    for (int i = 0; i < KYOptionsForm::ResolutionCount; ++i)
        setButton(levels[i], form.resolution[i]);
    for (int i = 0; i < KYOptionsForm::MonitorCount; ++i)
        setButton(monitors[i], form.alarmMonitor[i]);
    // QSpinBox clamps to its own range, so a stored value outside it is shown as the nearest
    // limit, and takeForm would then pass that limit on.
    for (const SpinWidget &s : kSpins)
        (ui->*(s.widget))->setValue((form.*(s.spin)).value);
    for (const TextWidget &t : kTexts)
        (ui->*(t.widget))->setText(form.*(t.text));
    ui->comboBoxBufferingPbAudio->setCurrentIndex(form.playbackAudioBuffering.currentIndex);
    ui->comboAuth->setCurrentIndex(form.smtpAuth.currentIndex);
    // The preset's locks follow the stored switch.
    const bool locked = form.presetLocked;
    // Set after the flags and texts, and from presetLocked rather than from the Gmail box. The
    // host field's read-only state is also what takeForm reads back as presetLocked.
    ui->editSmtpHost->setReadOnly(locked);
    ui->editSmtpPort->setReadOnly(locked);
    ui->editMailFrom->setReadOnly(locked);
    ui->checkSsl->setEnabled(!locked);
    ui->butSmtpPort->setEnabled(!locked);
}

// Refreshes these two boxes alone, so whatever the operator has already changed elsewhere in the
// open dialog is kept. Calling showForm here would discard it.
void KYSoftwareOptionsDialog::showChoices()
{
    if (!m_options)
        return;
    // The stream level's group stays hidden and Ok leaves its value alone.
    setButton(ui->checkBoxSubWindow, m_options->form().subWindow);
    setButton(ui->checkBoxTextPopup, m_options->form().textPopup);
}

void KYSoftwareOptionsDialog::takeForm()
{
    if (!m_options)
        return;
    // A reference to the options object's own form: each assignment below takes effect there at
    // once, before anything is saved.
    KYOptionsForm &form = m_options->form();
    for (const FlagWidget &f : kFlags)
        form.*(f.flag) = f.widget(*ui)->isChecked();
    // The order must match showForm's arrays. Were white and yellow swapped here, a form shown and
    // taken back untouched would return with the two exchanged.
    QRadioButton *const colors[] = {ui->radioBtnWhite, ui->radioBtnYellow, ui->radioBtnRed,
                                    ui->radioBtnGreen, ui->radioBtnBlue,   ui->radioBtnBlack};
    QRadioButton *const updates[] = {ui->radioBtnAutoUpdate, ui->radioBtnManUpdate, ui->radioBtnMajorVerAutoUpdate};
    QRadioButton *const monitors[] = {ui->radioOptionsAlarmMonitorBoth, ui->radioOptionsAlarmMonitorMain,
                                      ui->radioOptionsAlarmMonitorSub};
    for (int i = 0; i < KYOptionsForm::OsdColorCount; ++i)
        form.osdColor[i] = colors[i]->isChecked();
    for (int i = 0; i < KYOptionsForm::UpdateCount; ++i)
        form.update[i] = updates[i]->isChecked();
    for (int i = 0; i < KYOptionsForm::MonitorCount; ++i)
        form.alarmMonitor[i] = monitors[i]->isChecked();
    // form.resolution stays: the level has one source, the main window.
    for (const SpinWidget &s : kSpins)
        (form.*(s.spin)).setValue((ui->*(s.widget))->value());
    for (const TextWidget &t : kTexts)
        form.*(t.text) = (ui->*(t.widget))->text();
    form.playbackAudioBuffering.setCurrentIndex(ui->comboBoxBufferingPbAudio->currentIndex());
    form.smtpAuth.setCurrentIndex(ui->comboAuth->currentIndex());
    // No separate member records the lock; showForm and setGmail both keep it in this field's
    // read-only state.
    form.presetLocked = ui->editSmtpHost->isReadOnly();
}

// Changes the port text and leaves the SSL box as it is. While the preset is locked its button is
// disabled.
void KYSoftwareOptionsDialog::defaultSmtpPort()
{
    ui->editSmtpPort->setText(QLatin1String(KYOptionsForm::kPlainSmtpPort));
}

// Fills and locks the mail server fields for the preset, or unlocks them with the values the form
// gives for off. It works on a scratch form, so the stored options stay unchanged until takeForm.
// Read-only stops typing but not setText, so the order of texts and locks does not matter.
void KYSoftwareOptionsDialog::setGmail(bool on)
{
    // The preset's values come from the one place that knows them.
    KYOptionsForm preset;
    preset.setGmail(on);
    ui->editSmtpHost->setText(preset.smtpHost);
    ui->editSmtpPort->setText(preset.smtpPort);
    ui->editMailFrom->setText(preset.mailFromDomain);
    ui->checkSsl->setChecked(preset.smtpSsl);
    ui->checkSsl->setEnabled(!on);
    ui->butSmtpPort->setEnabled(!on);
    ui->editSmtpHost->setReadOnly(on);
    ui->editSmtpPort->setReadOnly(on);
    ui->editMailFrom->setReadOnly(on);
}

bool KYSoftwareOptionsDialog::optionSave()
{
    KY_LOG;
    if (!m_options)
        return false;
    // Must come first: the options object saves its own form, which until now holds the values
    // from before the edits.
    takeForm();
    return m_options->optionSave();
}

// Keeps folders and sites of the tree in step after a click: a folder passes its state down, a
// site passes its state up. Setting a check state in code does not emit itemClicked, so these
// changes do not call the slot again.
void KYSoftwareOptionsDialog::folderCheck(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    if (!item)
        return;
    const Qt::CheckState state = item->checkState(0);
    // An item with children counts as a folder. A folder without children falls through to the
    // parent test, finds no parent at the top level and changes nothing.
    if (item->childCount() > 0) {
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, state);
        return;
    }
    QTreeWidgetItem *folder = item->parent();
    if (!folder)
        return;
    // One site that is not ticked settles the matter for the folder, so its siblings need no look.
    if (state != Qt::Checked) {
        folder->setCheckState(0, state);
        return;
    }
    // The clicked site is ticked, so the folder is ticked unless some sibling is not. With sites A
    // and C ticked and B not, the loop stops at B and the folder stays unticked; once B is ticked
    // too, it finds none and ticks the folder.
    Qt::CheckState folderState = Qt::Checked;
    for (int i = 0; i < folder->childCount(); ++i) {
        if (folder->child(i)->checkState(0) == Qt::Unchecked) {
            folderState = Qt::Unchecked;
            break;
        }
    }
    folder->setCheckState(0, folderState);
}

void KYSoftwareOptionsDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
