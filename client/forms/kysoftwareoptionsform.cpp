/*
 * Builds the software options dialog: six tab pages with their controls and starting values, and
 * an OK and Cancel box below. setupUi goes page by page, making a widget for the page, filling its
 * layout and handing it to the tab widget with an empty title. It then calls retranslateUi for the
 * titles and captions, connects the button box to the dialog and selects the first tab. Stored
 * settings have to be applied through the member pointers after setupUi, since the widgets do not
 * exist before it.
 */
#include "client/forms/kysoftwareoptionsform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Names a new widget and passes the same pointer on with its type unchanged, so the result can go
// straight into a typed member. The text is taken as Latin-1.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The group box has no title yet; retranslateUi sets it, so that a language change can replace it.
QGroupBox *group(QWidget *parent, const char *name)
{
    return named(new QGroupBox(parent), name);
}

// The range is set before the value because a QSpinBox starts out with 0 to 99 and clamps a value
// to the range in force. A start value of 1000, as the system view count uses, would be cut to 99
// if it were set first.
QSpinBox *spin(QWidget *parent, const char *name, int minimum, int maximum, int value)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

// The line gets no object name and no member, because nothing refers to it again; its parent
// deletes it.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// QT_TRANSLATE_NOOP only marks a string for the translation tools and leaves it unchanged; the
// lookup happens in retranslateUi through tr(). The context given here has to equal the one tr()
// uses, and the English text is the lookup key, so an edited line shows untranslated until the
// translation files follow.
const char *const kBslLines[] = {
    QT_TRANSLATE_NOOP("KYSoftwareOptions", "performance by disabling unseen video"),
    QT_TRANSLATE_NOOP("KYSoftwareOptions", "streams, which ensures efficient use of"),
    QT_TRANSLATE_NOOP("KYSoftwareOptions", "limited bandwidth and PC resouces."),
    QT_TRANSLATE_NOOP("KYSoftwareOptions", "Video may be slightly delayed when"),
    QT_TRANSLATE_NOOP("KYSoftwareOptions", "re-establishing a connection."),
};

} // namespace

// Meant to run once on a fresh dialog. The widgets end up owned by the dialog through Qt's parent
// chain, directly or by way of the tab widget, and the members only point at them. The braces
// around each page keep its layout variables local, which is why the name page can be used again
// for each tab.
void Ui_KYSoftwareOptions::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("KYSoftwareOptions"));
    // While the dialog is shown, input to the application's other windows is blocked. Qt applies a
    // change of modality only when a window is next shown, so it is set before that.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(600, 444);
    // The minimum is 9 pixels lower than the starting height of 444, while the starting width is
    // already the smallest allowed. No maximum is set, so the dialog can grow.
    dialog->setMinimumSize(600, 435);
    // The leading colon means a path in the resources compiled into the program. A path that is
    // not found there gives an empty icon rather than an error.
    dialog->setWindowIcon(QIcon(QStringLiteral(":/img/menu_toolbar/menu_option.png")));
    // Child widgets without a locale of their own inherit this one, and so do the pages once
    // addTab has put them under the dialog.
    dialog->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto *grid = new QGridLayout(dialog);
    tabWidget = named(new QTabWidget(dialog), "tabWidget");
    grid->addWidget(tabWidget, 0, 0);
    buttonBox = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog),
                      "buttonBox");
    grid->addWidget(buttonBox, 1, 0);

    // ---- Display
    tabCaption = named(new QWidget(), "tabCaption");
    {
        auto *page = new QGridLayout(tabCaption);
        groupBoxOSD = group(tabCaption, "groupBoxOSD");
        auto *osd = new QVBoxLayout(groupBoxOSD);
        checkOptionsCaptionChannelNumber = named(new QCheckBox(groupBoxOSD), "checkOptionsCaptionChannelNumber");
        checkOptionsCaptionChannelName = named(new QCheckBox(groupBoxOSD), "checkOptionsCaptionChannelName");
        checkOptionsCaptionUnitName = named(new QCheckBox(groupBoxOSD), "checkOptionsCaptionUnitName");
        checkOptionsCaptionEvent = named(new QCheckBox(groupBoxOSD), "checkOptionsCaptionEvent");
        checkOptionsCaptionTime = named(new QCheckBox(groupBoxOSD), "checkOptionsCaptionTime");
        checkOptionsCaptionIps = named(new QCheckBox(groupBoxOSD), "checkOptionsCaptionIps");
        // A vertical layout stacks widgets in the order they are added, so the order of this list
        // is the order on screen.
        for (QWidget *w : {static_cast<QWidget *>(checkOptionsCaptionChannelNumber), static_cast<QWidget *>(checkOptionsCaptionChannelName),
                           static_cast<QWidget *>(checkOptionsCaptionUnitName), static_cast<QWidget *>(checkOptionsCaptionEvent),
                           static_cast<QWidget *>(checkOptionsCaptionTime), static_cast<QWidget *>(checkOptionsCaptionIps)})
            osd->addWidget(w);
        groupBoxScreensaver = group(tabCaption, "groupBoxScreensaver");
        auto *saver = new QVBoxLayout(groupBoxScreensaver);
        checkBoxScreensaverOn = named(new QCheckBox(groupBoxScreensaver), "checkBoxScreensaverOn");
        saver->addWidget(checkBoxScreensaverOn);
        groupBoxVideo = group(tabCaption, "groupBoxVideo");
        auto *video = new QVBoxLayout(groupBoxVideo);
        // Neither video mode is checked here, unlike the font color below, so the group shows no
        // selection until code sets one.
        radioBtnGDI = named(new QRadioButton(groupBoxVideo), "radioBtnGDI");
        radioBtnDirectX = named(new QRadioButton(groupBoxVideo), "radioBtnDirectX");
        video->addWidget(radioBtnGDI);
        video->addWidget(radioBtnDirectX);
        groupBoxFontColor = group(tabCaption, "groupBoxFontColor");
        auto *colors = new QVBoxLayout(groupBoxFontColor);
        // Each entry joins the member to fill, the object name and a style sheet color. The loop
        // writes through the button address, so a new color needs a member, an entry here and a
        // caption in retranslateUi. The entry for radioBtnRed gives the style "QRadioButton {
        // color: red; }", which draws the caption in the color it stands for. White is a light
        // gray, 217 of 255 in each channel.
        const struct { QRadioButton **button; const char *name; const char *color; } fonts[] = {
            {&radioBtnWhite, "radioBtnWhite", "rgb(217, 217, 217)"}, {&radioBtnYellow, "radioBtnYellow", "yellow"},
            {&radioBtnRed, "radioBtnRed", "red"},       {&radioBtnGreen, "radioBtnGreen", "green"},
            {&radioBtnBlue, "radioBtnBlue", "blue"},    {&radioBtnBlack, "radioBtnBlack", "black"},
        };
        for (const auto &font : fonts) {
            *font.button = named(new QRadioButton(groupBoxFontColor), font.name);
            (*font.button)->setStyleSheet(QStringLiteral("QRadioButton { color: %1; }").arg(QLatin1String(font.color)));
            colors->addWidget(*font.button);
        }
        radioBtnWhite->setChecked(true);
        page->addWidget(groupBoxOSD, 0, 0);
        page->addWidget(groupBoxScreensaver, 1, 0);
        page->addWidget(groupBoxVideo, 2, 0);
        // AlignTop keeps the color group at its natural height beside the OSD group instead of
        // stretching it to fill the cell. The stretch on empty row 3 then takes the spare height
        // of the page.
        page->addWidget(groupBoxFontColor, 0, 1, Qt::AlignTop);
        page->setRowStretch(3, 1);
    }
    // The page was created without a parent; addTab makes the tab widget its owner. The tabs
    // appear in the order of these calls, and the title stays empty until retranslateUi finds the
    // page by its pointer.
    tabWidget->addTab(tabCaption, QString());

    // ---- Application
    tabMonitor = named(new QWidget(), "tabMonitor");
    {
        auto *page = new QGridLayout(tabMonitor);
        groupBox = group(tabMonitor, "groupBox");
        auto *shutdown = new QGridLayout(groupBox);
        checkOptionsMonitorShutdown = named(new QCheckBox(groupBox), "checkOptionsMonitorShutdown");
        labelAfter = named(new QLabel(groupBox), "labelAfter");
        // The captions around this box read After and minutes, so the delay runs from 1 to 256
        // minutes and starts at one hour.
        boxOptionsMonitorShutdownDuration = spin(groupBox, "boxOptionsMonitorShutdownDuration", 1, 256, 60);
        labelMinutes = named(new QLabel(groupBox), "labelMinutes");
        shutdown->addWidget(checkOptionsMonitorShutdown, 0, 0, 1, 3);
        shutdown->addWidget(labelAfter, 1, 0);
        shutdown->addWidget(boxOptionsMonitorShutdownDuration, 1, 1);
        shutdown->addWidget(labelMinutes, 1, 2);

        groupBox_9 = group(tabMonitor, "groupBox_9");
        auto *mode = new QHBoxLayout(groupBox_9);
        // Radio buttons with the same parent exclude one another in Qt. Each set in this dialog
        // has its own group box as parent, so a choice in one does not clear a choice in another.
        radioOptionsConModeSingle = named(new QRadioButton(groupBox_9), "radioOptionsConModeSingle");
        radioOptionsConModeMulti = named(new QRadioButton(groupBox_9), "radioOptionsConModeMulti");
        radioOptionsConModeSingle->setChecked(true);
        mode->addWidget(radioOptionsConModeSingle);
        mode->addWidget(radioOptionsConModeMulti);

        groupBox_13 = group(tabMonitor, "groupBox_13");
        auto *buffering = new QHBoxLayout(groupBox_13);
        labelBuffering = named(new QLabel(groupBox_13), "labelBuffering");
        comboBoxBufferingPbAudio = named(new QComboBox(groupBox_13), "comboBoxBufferingPbAudio");
        // The entries are plain literals, so the text reads the same in each language. From index
        // 1 on, the index equals the seconds shown, for example index 3 for 3, but index 0 stands
        // for 0.5, so code must not take the index itself as the duration.
        comboBoxBufferingPbAudio->addItems({QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2"),
                                            QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                            QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                            QStringLiteral("9"), QStringLiteral("10")});
        // The limit equals the eleven entries just added. Qt cuts off entries beyond the limit, so
        // a twelfth value would need a higher number here. The popup shows six at a time and
        // scrolls for the rest.
        comboBoxBufferingPbAudio->setMaxCount(11);
        comboBoxBufferingPbAudio->setMaxVisibleItems(6);
        buffering->addWidget(labelBuffering);
        buffering->addWidget(comboBoxBufferingPbAudio);

        groupBox_14 = group(tabMonitor, "groupBox_14");
        auto *view = new QGridLayout(groupBox_14);
        checkBoxSubWindow = named(new QCheckBox(groupBox_14), "checkBoxSubWindow");
        checkBoxTextPopup = named(new QCheckBox(groupBox_14), "checkBoxTextPopup");
        labelSysViewMax = named(new QLabel(groupBox_14), "labelSysViewMax");
        spinBoxSysViewMaxCount = spin(groupBox_14, "spinBoxSysViewMaxCount", 1000, 10000, 1000);
        view->addWidget(checkBoxSubWindow, 0, 0);
        view->addWidget(checkBoxTextPopup, 0, 1);
        view->addWidget(labelSysViewMax, 1, 0);
        view->addWidget(spinBoxSysViewMaxCount, 1, 1);

        groupBox_7 = group(tabMonitor, "groupBox_7");
        auto *bsl = new QVBoxLayout(groupBox_7);
        // This caption is the opening of a sentence that the labels below it finish, so the box
        // and the labels have to stay together and in order.
        checkOptionsAfterSceenDivisionDiscon = named(new QCheckBox(groupBox_7), "checkOptionsAfterSceenDivisionDiscon");
        bsl->addWidget(checkOptionsAfterSceenDivisionDiscon);
        // The loop variable is a reference to the array element, so the assignment stores the new
        // label in labelBsl itself; a plain pointer would leave the member unset and break
        // retranslateUi.
        for (QLabel *&label : labelBsl) {
            label = new QLabel(groupBox_7);
            bsl->addWidget(label);
        }

        groupBoxUpdateMode = group(tabMonitor, "groupBoxUpdateMode");
        auto *update = new QGridLayout(groupBoxUpdateMode);
        radioBtnAutoUpdate = named(new QRadioButton(groupBoxUpdateMode), "radioBtnAutoUpdate");
        radioBtnManUpdate = named(new QRadioButton(groupBoxUpdateMode), "radioBtnManUpdate");
        radioBtnMajorVerAutoUpdate = named(new QRadioButton(groupBoxUpdateMode), "radioBtnMajorVerAutoUpdate");
        // Manual is the starting choice, so the two automatic modes apply only when a stored
        // setting or the user selects them.
        radioBtnManUpdate->setChecked(true);
        update->addWidget(radioBtnAutoUpdate, 0, 0);
        update->addWidget(radioBtnManUpdate, 0, 1);
        update->addWidget(radioBtnMajorVerAutoUpdate, 1, 0, 1, 2);

        // The member names and the captions differ here: High is shown as Primary, Mid as
        // Secondary and Low as MJPEG. Auto is the starting choice.
        groupBoxGlobalResolution = group(tabMonitor, "groupBoxGlobalResolution");
        auto *resolution = new QGridLayout(groupBoxGlobalResolution);
        radioOptionsResolutionAuto = named(new QRadioButton(groupBoxGlobalResolution), "radioOptionsResolutionAuto");
        radioOptionsResolutionHigh = named(new QRadioButton(groupBoxGlobalResolution), "radioOptionsResolutionHigh");
        radioOptionsResolutionMid = named(new QRadioButton(groupBoxGlobalResolution), "radioOptionsResolutionMid");
        radioOptionsResolutionLow = named(new QRadioButton(groupBoxGlobalResolution), "radioOptionsResolutionLow");
        radioOptionsResolutionAuto->setChecked(true);
        resolution->addWidget(radioOptionsResolutionAuto, 0, 0);
        resolution->addWidget(radioOptionsResolutionHigh, 0, 1);
        resolution->addWidget(radioOptionsResolutionMid, 1, 0);
        resolution->addWidget(radioOptionsResolutionLow, 1, 1);

        page->addWidget(groupBox, 0, 0);
        page->addWidget(groupBox_9, 1, 0);
        page->addWidget(groupBox_13, 2, 0);
        page->addWidget(groupBox_14, 3, 0);
        // The left column has four groups and the right three. The streaming limiter is the
        // tallest on the right, with a check box and its lines of text, so it spans rows 0 and 1,
        // and the other two line up with rows 2 and 3.
        page->addWidget(groupBox_7, 0, 1, 2, 1);
        page->addWidget(groupBoxUpdateMode, 2, 1);
        page->addWidget(groupBoxGlobalResolution, 3, 1);
    }
    tabWidget->addTab(tabMonitor, QString());

    // ---- Alarm Notify
    tabAlarmNotify = named(new QWidget(), "tabAlarmNotify");
    {
        auto *page = new QGridLayout(tabAlarmNotify);
        // This page sets its own gap between the groups; the other pages keep the spacing of the
        // current style.
        page->setSpacing(12);
        groupBox_2 = group(tabAlarmNotify, "groupBox_2");
        auto *popup = new QGridLayout(groupBox_2);
        radioOptionsAlarmPopupOn = named(new QRadioButton(groupBox_2), "radioOptionsAlarmPopupOn");
        radioOptionsAlarmPopupOff = named(new QRadioButton(groupBox_2), "radioOptionsAlarmPopupOff");
        radioOptionsAlarmPopupOff->setChecked(true);
        labelPopupDuration = named(new QLabel(groupBox_2), "labelPopupDuration");
        boxOptionsAlarmPopupDuration = spin(groupBox_2, "boxOptionsAlarmPopupDuration", 1, 99, 1);
        checkOptionsAlarmPopupDispChannel = named(new QCheckBox(groupBox_2), "checkOptionsAlarmPopupDispChannel");
        checkOptionsAlarmPopupFavorite = named(new QCheckBox(groupBox_2), "checkOptionsAlarmPopupFavorite");
        checkOptionsAlarmPopupMotion = named(new QCheckBox(groupBox_2), "checkOptionsAlarmPopupMotion");
        checkOptionsAlarmPopupSensor = named(new QCheckBox(groupBox_2), "checkOptionsAlarmPopupSensor");
        checkOptionsAlarmPopupText = named(new QCheckBox(groupBox_2), "checkOptionsAlarmPopupText");
        popup->addWidget(radioOptionsAlarmPopupOn, 0, 0);
        popup->addWidget(radioOptionsAlarmPopupOff, 0, 1);
        popup->addWidget(labelPopupDuration, 1, 0);
        popup->addWidget(boxOptionsAlarmPopupDuration, 1, 1);
        // Two lines divide the group into three parts: the switch with its duration, the limits to
        // displayed channels or the favorite group, and the kinds of event.
        popup->addWidget(separator(groupBox_2), 2, 0, 1, 2);
        popup->addWidget(checkOptionsAlarmPopupDispChannel, 3, 0, 1, 2);
        popup->addWidget(checkOptionsAlarmPopupFavorite, 4, 0, 1, 2);
        popup->addWidget(separator(groupBox_2), 5, 0, 1, 2);
        popup->addWidget(checkOptionsAlarmPopupMotion, 6, 0);
        popup->addWidget(checkOptionsAlarmPopupSensor, 6, 1);
        popup->addWidget(checkOptionsAlarmPopupText, 7, 0);
        // The group belongs to the dialog, not to the group box. The buttons are added without
        // ids, so Qt hands out negative ones, -2 for On and -3 for Off; code should ask the radio
        // buttons or checkedButton() and not expect 0 and 1. Off was checked earlier and stays
        // checked when it joins.
        buttonGroup = new QButtonGroup(dialog);
        buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
        buttonGroup->setExclusive(true);
        buttonGroup->addButton(radioOptionsAlarmPopupOn);
        buttonGroup->addButton(radioOptionsAlarmPopupOff);

        groupBox_3 = group(tabAlarmNotify, "groupBox_3");
        auto *buzzer = new QGridLayout(groupBox_3);
        radioOptionsAlarmBuzzerOn = named(new QRadioButton(groupBox_3), "radioOptionsAlarmBuzzerOn");
        radioOptionsAlarmBuzzerOff = named(new QRadioButton(groupBox_3), "radioOptionsAlarmBuzzerOff");
        // The popup, the buzzer and the blink each start at Off, so none of the three is on until
        // a setting or the user changes it.
        radioOptionsAlarmBuzzerOff->setChecked(true);
        labelBuzzerDuration = named(new QLabel(groupBox_3), "labelBuzzerDuration");
        // Same limits as the popup duration, 1 to 99 seconds, but a separate value: changing one
        // does not move the other.
        boxOptionsAlarmBuzzerDuration = spin(groupBox_3, "boxOptionsAlarmBuzzerDuration", 1, 99, 1);
        buzzer->addWidget(radioOptionsAlarmBuzzerOn, 0, 0);
        buzzer->addWidget(radioOptionsAlarmBuzzerOff, 0, 1);
        buzzer->addWidget(labelBuzzerDuration, 1, 0);
        buzzer->addWidget(boxOptionsAlarmBuzzerDuration, 1, 1);

        groupBox_4 = group(tabAlarmNotify, "groupBox_4");
        auto *blink = new QHBoxLayout(groupBox_4);
        radioOptionsAlarmBlinkOn = named(new QRadioButton(groupBox_4), "radioOptionsAlarmBlinkOn");
        radioOptionsAlarmBlinkOff = named(new QRadioButton(groupBox_4), "radioOptionsAlarmBlinkOff");
        radioOptionsAlarmBlinkOff->setChecked(true);
        blink->addWidget(radioOptionsAlarmBlinkOn);
        blink->addWidget(radioOptionsAlarmBlinkOff);

        groupBox_5 = group(tabAlarmNotify, "groupBox_5");
        auto *windows = new QHBoxLayout(groupBox_5);
        radioOptionsAlarmMonitorBoth = named(new QRadioButton(groupBox_5), "radioOptionsAlarmMonitorBoth");
        radioOptionsAlarmMonitorMain = named(new QRadioButton(groupBox_5), "radioOptionsAlarmMonitorMain");
        radioOptionsAlarmMonitorSub = named(new QRadioButton(groupBox_5), "radioOptionsAlarmMonitorSub");
        // Main is the starting choice, though Both comes first in the row.
        radioOptionsAlarmMonitorMain->setChecked(true);
        windows->addWidget(radioOptionsAlarmMonitorBoth);
        windows->addWidget(radioOptionsAlarmMonitorMain);
        windows->addWidget(radioOptionsAlarmMonitorSub);

        // The popup group spans rows 0 to 2, beside the buzzer in row 0 and the blink group in row
        // 1. Row 2 is empty on the right and has the stretch, so the two smaller groups keep their
        // height at the top.
        page->addWidget(groupBox_2, 0, 0, 3, 1);
        page->addWidget(groupBox_5, 3, 0);
        page->addWidget(groupBox_3, 0, 1);
        page->addWidget(groupBox_4, 1, 1);
        page->setRowStretch(2, 1);
    }
    tabWidget->addTab(tabAlarmNotify, QString());

    // ---- Sequence
    tabSequence = named(new QWidget(), "tabSequence");
    {
        auto *page = new QGridLayout(tabSequence);
        labelSequenceDuration = named(new QLabel(tabSequence), "labelSequenceDuration");
        labelSequenceDuration->setMinimumWidth(130);
        // Goes from 3 to 99 seconds and starts at 10, so a duration below three seconds cannot be
        // entered.
        boxOptionsSequenceDuration = spin(tabSequence, "boxOptionsSequenceDuration", 3, 99, 10);
        boxOptionsSequenceDuration->setMinimumWidth(60);
        page->addWidget(labelSequenceDuration, 0, 0);
        page->addWidget(boxOptionsSequenceDuration, 0, 1);
        // The stretch goes to an empty column and an empty row, which holds the label and the box
        // in the top left corner when the dialog grows.
        page->setColumnStretch(2, 1);
        page->setRowStretch(1, 1);
    }
    tabWidget->addTab(tabSequence, QString());

    // ---- Map Settings
    tabMapSettings = named(new QWidget(), "tabMapSettings");
    {
        auto *page = new QGridLayout(tabMapSettings);
        groupBox_6 = group(tabMapSettings, "groupBox_6");
        groupBox_6->setMinimumWidth(297);
        auto *display = new QVBoxLayout(groupBox_6);
        checkOptionsMapDispUnitName = named(new QCheckBox(groupBox_6), "checkOptionsMapDispUnitName");
        checkOptionsMapDispDevName = named(new QCheckBox(groupBox_6), "checkOptionsMapDispDevName");
        // Of the two map captions only the device one starts checked; its text on screen is Device
        // Type.
        checkOptionsMapDispDevName->setChecked(true);
        display->addWidget(checkOptionsMapDispUnitName);
        display->addWidget(checkOptionsMapDispDevName);
        page->addWidget(groupBox_6, 0, 0);
        page->setColumnStretch(1, 1);
        page->setRowStretch(1, 1);
    }
    tabWidget->addTab(tabMapSettings, QString());

    // ---- Health / Status Report
    tabMail = named(new QWidget(), "tabMail");
    {
        auto *page = new QGridLayout(tabMail);
        checkReportUse = named(new QCheckBox(tabMail), "checkReportUse");
        labelInterval = named(new QLabel(tabMail), "labelInterval");
        // The unit is minutes: the upper limit of 1440 is 24 * 60, one day, and the start value is
        // one hour.
        spinReportInterval = spin(tabMail, "spinReportInterval", 1, 1440, 60);
        spinReportInterval->setAlignment(Qt::AlignCenter);
        checkReportInfo = named(new QCheckBox(tabMail), "checkReportInfo");
        checkReportSys = named(new QCheckBox(tabMail), "checkReportSys");
        checkReportInfo->setChecked(true);
        checkReportSys->setChecked(true);
        // Made without a parent because it goes into the page with addLayout below, which then
        // takes it over. Its widgets already have the page as parent.
        auto *interval = new QHBoxLayout();
        interval->addWidget(labelInterval);
        interval->addWidget(spinReportInterval);
        interval->addWidget(checkReportInfo);
        interval->addWidget(checkReportSys);

        groupBox_12 = group(tabMail, "groupBox_12");
        auto *smtp = new QGridLayout(groupBox_12);
        labelServer = named(new QLabel(groupBox_12), "labelServer");
        editSmtpHost = named(new QLineEdit(groupBox_12), "editSmtpHost");
        labelPort = named(new QLabel(groupBox_12), "labelPort");
        editSmtpPort = named(new QLineEdit(groupBox_12), "editSmtpPort");
        editSmtpPort->setAlignment(Qt::AlignCenter);
        butSmtpPort = named(new QPushButton(groupBox_12), "butSmtpPort");
        checkGmail = named(new QCheckBox(groupBox_12), "checkGmail");
        checkGmail->setChecked(true);
        smtp->addWidget(labelServer, 0, 0);
        // The grid has four columns. The host field covers the three beside its label, so the row
        // below can hold the port, the Default button and the Gmail box.
        smtp->addWidget(editSmtpHost, 0, 1, 1, 3);
        smtp->addWidget(labelPort, 1, 0);
        smtp->addWidget(editSmtpPort, 1, 1);
        smtp->addWidget(butSmtpPort, 1, 2);
        smtp->addWidget(checkGmail, 1, 3);
        // Nested inside the SMTP group, so hiding or disabling groupBox_12 also affects the
        // account fields. It fills the full width of the four columns.
        groupBox_11 = group(groupBox_12, "groupBox_11");
        auto *account = new QGridLayout(groupBox_11);
        labelUserId = named(new QLabel(groupBox_11), "labelUserId");
        editSmtpId = named(new QLineEdit(groupBox_11), "editSmtpId");
        labelPassword = named(new QLabel(groupBox_11), "labelPassword");
        editSmtpPw = named(new QLineEdit(groupBox_11), "editSmtpPw");
        // Masks the characters on screen only; text() still returns what was typed.
        editSmtpPw->setEchoMode(QLineEdit::Password);
        labelAuth = named(new QLabel(groupBox_11), "labelAuth");
        comboAuth = named(new QComboBox(groupBox_11), "comboAuth");
        // These are names of SMTP login methods, not captions, so they are left out of translation
        // and can be compared as they stand. PLAIN is current at first, because a combo box
        // selects the first entry added to it.
        comboAuth->addItems({QStringLiteral("PLAIN"), QStringLiteral("LOGIN")});
        checkSsl = named(new QCheckBox(groupBox_11), "checkSsl");
        account->addWidget(labelUserId, 0, 0);
        account->addWidget(editSmtpId, 0, 1, 1, 2);
        account->addWidget(labelPassword, 1, 0);
        account->addWidget(editSmtpPw, 1, 1, 1, 2);
        account->addWidget(labelAuth, 2, 0);
        account->addWidget(comboAuth, 2, 1);
        account->addWidget(checkSsl, 2, 2);
        smtp->addWidget(groupBox_11, 2, 0, 1, 4);

        labelFrom = named(new QLabel(tabMail), "labelFrom");
        // An address is entered in two fields, the part before the @ and the part after it, with
        // the sign itself as a fixed label. Code that reads or fills an address has to join the
        // parts or split them at the @.
        editMailFromId = named(new QLineEdit(tabMail), "editMailFromId");
        editMailFromId->setFixedWidth(114);
        labelFromAt = named(new QLabel(QStringLiteral("@"), tabMail), "labelFromAt");
        editMailFrom = named(new QLineEdit(tabMail), "editMailFrom");
        editMailFrom->setMinimumWidth(180);
        labelTo = named(new QLabel(tabMail), "labelTo");
        editMailToId = named(new QLineEdit(tabMail), "editMailToId");
        editMailToId->setFixedWidth(114);
        labelToAt = named(new QLabel(QStringLiteral("@"), tabMail), "labelToAt");
        editMailTo = named(new QLineEdit(tabMail), "editMailTo");
        // One grid for both addresses makes the From and To fields line up, which two separate
        // rows would not ensure.
        auto *addresses = new QGridLayout();
        addresses->addWidget(labelFrom, 0, 0);
        addresses->addWidget(editMailFromId, 0, 1);
        addresses->addWidget(labelFromAt, 0, 2);
        addresses->addWidget(editMailFrom, 0, 3);
        addresses->addWidget(labelTo, 1, 0);
        addresses->addWidget(editMailToId, 1, 1);
        addresses->addWidget(labelToAt, 1, 2);
        addresses->addWidget(editMailTo, 1, 3);

        groupBox_10 = group(tabMail, "groupBox_10");
        auto *sites = new QVBoxLayout(groupBox_10);
        // The tree starts empty, with one column and no header.
        treeSite = named(new QTreeWidget(groupBox_10), "treeSite");
        treeSite->setColumnCount(1);
        treeSite->setHeaderHidden(true);
        treeSite->setAlternatingRowColors(true);
        treeSite->setIndentation(12);
        sites->addWidget(treeSite);

        page->addWidget(checkReportUse, 0, 0);
        page->addLayout(interval, 1, 0);
        page->addWidget(groupBox_12, 2, 0);
        page->addLayout(addresses, 3, 0);
        // The site list spans rows 0 to 4, the last of which is empty on the left. The stretch on
        // row 4 gives the list the spare height and keeps the mail settings together at the top.
        page->addWidget(groupBox_10, 0, 1, 5, 1);
        page->setRowStretch(4, 1);
    }
    tabWidget->addTab(tabMail, QString());

    // Has to follow the last addTab: indexOf gives -1 for a page that is not in the tab widget,
    // and its title would then stay empty.
    retranslateUi(dialog);
    // accept and reject are virtual, so an override in the dialog's class is what runs when OK or
    // Cancel is pressed. The base versions close the dialog with the matching result code.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog opens on the Display page, and the buffering list starts at 0.5.
    tabWidget->setCurrentIndex(0);
    comboBoxBufferingPbAudio->setCurrentIndex(0);
}

// Only replaces text, so it can run again after a language change and leaves checked boxes,
// numbers, typed fields and the current tab as they are. It writes through the member pointers and
// therefore needs setupUi to have run.
void Ui_KYSoftwareOptions::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Options"));
    // Pages are looked up by pointer instead of a fixed number, so changing the order of the
    // addTab calls cannot put a title on the wrong tab.
    tabWidget->setTabText(tabWidget->indexOf(tabCaption), tr("Display"));
    tabWidget->setTabText(tabWidget->indexOf(tabMonitor), tr("Application"));
    tabWidget->setTabText(tabWidget->indexOf(tabAlarmNotify), tr("Alarm Notify"));
    tabWidget->setTabText(tabWidget->indexOf(tabSequence), tr("Sequence"));
    tabWidget->setTabText(tabWidget->indexOf(tabMapSettings), tr("Map Settings"));
    tabWidget->setTabText(tabWidget->indexOf(tabMail), tr("Health / Status Report"));

    // The spaces around the title are part of the lookup key. Other titles have none, and adding
    // or removing them would miss the existing translation.
    groupBoxOSD->setTitle(tr(" OSD "));
    groupBoxScreensaver->setTitle(tr(" Screen Saver "));
    groupBoxVideo->setTitle(tr(" Video "));
    groupBoxFontColor->setTitle(tr(" Font Color "));
    checkOptionsCaptionChannelNumber->setText(tr("Camera Number"));
    // Several captions use other words than the member names: channel is shown as camera, unit as
    // site and ips as a speed in PPS. Search by the member name, not by the text on screen.
    checkOptionsCaptionChannelName->setText(tr("Camera Name"));
    checkOptionsCaptionUnitName->setText(tr("Site Name"));
    checkOptionsCaptionEvent->setText(tr("Event"));
    checkOptionsCaptionTime->setText(tr("Date and Time"));
    checkOptionsCaptionIps->setText(tr("Transmission Speed (PPS)"));
    checkBoxScreensaverOn->setText(tr("Screen Saver On"));
    radioBtnGDI->setText(tr("Safe Mode(GDI Only)"));
    radioBtnDirectX->setText(tr("DirectX"));
    radioBtnWhite->setText(tr("White"));
    radioBtnYellow->setText(tr("Yellow"));
    radioBtnRed->setText(tr("Red"));
    radioBtnGreen->setText(tr("Green"));
    radioBtnBlue->setText(tr("Blue"));
    radioBtnBlack->setText(tr("Black"));

    groupBox->setTitle(tr("Auto Shutdown"));
    checkOptionsMonitorShutdown->setText(tr("Use Auto Shutdown"));
    labelAfter->setText(tr("After"));
    labelMinutes->setText(tr("minutes"));
    groupBox_9->setTitle(tr("Connection Mode"));
    radioOptionsConModeSingle->setText(tr("Single Site"));
    radioOptionsConModeMulti->setText(tr("Multiple Sites"));
    groupBox_13->setTitle(tr(" Buffering Playback Audio "));
    labelBuffering->setText(tr("Buffering (sec)"));
    groupBox_14->setTitle(tr(" View "));
    checkBoxSubWindow->setText(tr("Live Sub Window"));
    checkBoxTextPopup->setText(tr("Live Text"));
    labelSysViewMax->setText(tr("System View Max Count "));
    groupBox_7->setTitle(tr("Background Streaming Limiter"));
    // The trailing space is part of the lookup key. The sentence runs on in the strings of
    // kBslLines, so a translator has to read the six pieces as one text.
    checkOptionsAfterSceenDivisionDiscon->setText(tr("BSL sets the priority of viewing "));
    // The bound matches the five strings in kBslLines, and labelBsl needs at least as many
    // elements. A further line means changing the strings, this number and the label array
    // together.
    for (int i = 0; i < 5; ++i)
        labelBsl[i]->setText(tr(kBslLines[i]));
    groupBoxUpdateMode->setTitle(tr("Tessiv Pro Update"));
    radioBtnAutoUpdate->setText(tr("Automatic with prompt"));
    radioBtnManUpdate->setText(tr("Manual"));
    radioBtnMajorVerAutoUpdate->setText(tr("Auto(Major version)"));
    groupBoxGlobalResolution->setTitle(tr("Global Resolution"));
    radioOptionsResolutionAuto->setText(tr("Auto"));
    radioOptionsResolutionHigh->setText(tr("Primary"));
    radioOptionsResolutionMid->setText(tr("Secondary"));
    // A format name that is the same in each language, so it bypasses tr(); the SMTP title below
    // is handled likewise.
    radioOptionsResolutionLow->setText(QStringLiteral("MJPEG"));

    groupBox_2->setTitle(tr("Alarm Popup"));
    // On and Off occur in three groups of this page with the same source text, so they share one
    // translation each.
    radioOptionsAlarmPopupOn->setText(tr("On"));
    radioOptionsAlarmPopupOff->setText(tr("Off"));
    labelPopupDuration->setText(tr("Duration (sec)"));
    checkOptionsAlarmPopupDispChannel->setText(tr("Displaying channel only"));
    checkOptionsAlarmPopupFavorite->setText(tr("Favorite group only"));
    checkOptionsAlarmPopupMotion->setText(tr("Motion"));
    // The member says sensor but the caption says Alarm; it is one of the three event kinds, next
    // to Motion and Text-In.
    checkOptionsAlarmPopupSensor->setText(tr("Alarm"));
    checkOptionsAlarmPopupText->setText(tr("Text-In"));
    groupBox_3->setTitle(tr("Buzzer"));
    radioOptionsAlarmBuzzerOn->setText(tr("On"));
    radioOptionsAlarmBuzzerOff->setText(tr("Off"));
    labelBuzzerDuration->setText(tr("Duration (sec)"));
    groupBox_4->setTitle(tr("Live Monitor Blink"));
    radioOptionsAlarmBlinkOn->setText(tr("On"));
    radioOptionsAlarmBlinkOff->setText(tr("Off"));
    groupBox_5->setTitle(tr("Windows"));
    radioOptionsAlarmMonitorBoth->setText(tr("Both"));
    radioOptionsAlarmMonitorMain->setText(tr("Main"));
    radioOptionsAlarmMonitorSub->setText(tr("Sub"));

    labelSequenceDuration->setText(tr("Duration Time (sec)"));
    groupBox_6->setTitle(tr("Display"));
    checkOptionsMapDispUnitName->setText(tr("Site Name"));
    checkOptionsMapDispDevName->setText(tr("Device Type"));

    checkReportUse->setText(tr("Send Health / Status Report E-Mail"));
    labelInterval->setText(tr("Interval (minutes)"));
    checkReportInfo->setText(tr("Information"));
    checkReportSys->setText(tr("System"));
    // The labels with the @ sign are missing from this part on purpose of their content: the sign
    // was given to their constructor and needs no translation.
    groupBox_12->setTitle(QStringLiteral("SMTP"));
    labelServer->setText(tr("Server"));
    labelPort->setText(tr("Port"));
    butSmtpPort->setText(tr("Default"));
    checkGmail->setText(tr("Use Gmail"));
    groupBox_11->setTitle(tr("Account"));
    labelUserId->setText(tr("User ID"));
    labelPassword->setText(tr("Password"));
    labelAuth->setText(tr("Authentication"));
    checkSsl->setText(tr("Use SSL"));
    labelFrom->setText(tr("From"));
    labelTo->setText(tr("To"));
    groupBox_10->setTitle(tr("Site List"));
}
