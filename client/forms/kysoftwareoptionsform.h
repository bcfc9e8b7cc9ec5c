/*
 * Declares a plain holder of raw widget pointers for an options dialog, together with the two
 * methods that work on them. The class is neither a dialog nor a QObject; the dialog comes in as
 * an argument. No member has an initialiser, so in a default-initialised object each pointer is
 * indeterminate until it is assigned. There is no destructor either, so destroying the holder
 * deletes no widget.
 */
#pragma once

#include <QCoreApplication>

// Pointers need only these names, which keeps the Qt widget headers out of each includer. Code
// that calls a method on one of the widgets must include that widget's own header.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QWidget;

// The options dialog's form: six pages of controls, the report's site list
// and the Ok/Cancel box. Widget names are the ones the options code uses.
class Ui_KYSoftwareOptions
{
    // Supplies a static tr() without QObject, using the context KYSoftwareOptions rather than the
    // class name. Translations are looked up under that context, so changing it would detach the
    // existing ones. The macro ends in a private section, hence the explicit public label below.
    Q_DECLARE_TR_FUNCTIONS(KYSoftwareOptions)

public:
    QTabWidget *tabWidget;
    QDialogButtonBox *buttonBox;
    QWidget *tabCaption, *tabMonitor, *tabAlarmNotify, *tabSequence, *tabMapSettings, *tabMail;

    // Display
    QGroupBox *groupBoxOSD, *groupBoxScreensaver, *groupBoxVideo, *groupBoxFontColor;
    QCheckBox *checkOptionsCaptionChannelNumber, *checkOptionsCaptionChannelName, *checkOptionsCaptionUnitName;
    QCheckBox *checkOptionsCaptionEvent, *checkOptionsCaptionTime, *checkOptionsCaptionIps;
    QCheckBox *checkBoxScreensaverOn;
    // Qt makes radio buttons with the same parent exclude each other. This pair and the six
    // colours below therefore need separate parents or button groups to be chosen independently.
    QRadioButton *radioBtnGDI, *radioBtnDirectX;
    QRadioButton *radioBtnWhite, *radioBtnYellow, *radioBtnRed, *radioBtnGreen, *radioBtnBlue, *radioBtnBlack;

    // Application
    QGroupBox *groupBox, *groupBox_9, *groupBox_13, *groupBox_14, *groupBox_7, *groupBoxUpdateMode;
    QGroupBox *groupBoxGlobalResolution;
    QCheckBox *checkOptionsMonitorShutdown;
    QLabel *labelAfter, *labelMinutes;
    QSpinBox *boxOptionsMonitorShutdownDuration;
    QCheckBox *checkOptionsAfterSceenDivisionDiscon;
    // Valid indexes are 0 to 4.
    QLabel *labelBsl[5];
    QRadioButton *radioOptionsConModeSingle, *radioOptionsConModeMulti;
    QLabel *labelBuffering;
    QComboBox *comboBoxBufferingPbAudio;
    QRadioButton *radioBtnAutoUpdate, *radioBtnManUpdate, *radioBtnMajorVerAutoUpdate;
    QCheckBox *checkBoxSubWindow, *checkBoxTextPopup;
    QLabel *labelSysViewMax;
    QSpinBox *spinBoxSysViewMaxCount;
    QRadioButton *radioOptionsResolutionAuto, *radioOptionsResolutionHigh, *radioOptionsResolutionMid;
    QRadioButton *radioOptionsResolutionLow;

    // Alarm Notify
    QGroupBox *groupBox_2, *groupBox_3, *groupBox_4, *groupBox_5;
    QRadioButton *radioOptionsAlarmPopupOn, *radioOptionsAlarmPopupOff;
    QLabel *labelPopupDuration;
    QSpinBox *boxOptionsAlarmPopupDuration;
    QCheckBox *checkOptionsAlarmPopupDispChannel, *checkOptionsAlarmPopupFavorite;
    QCheckBox *checkOptionsAlarmPopupMotion, *checkOptionsAlarmPopupSensor, *checkOptionsAlarmPopupText;
    QRadioButton *radioOptionsAlarmBuzzerOn, *radioOptionsAlarmBuzzerOff;
    QLabel *labelBuzzerDuration;
    QSpinBox *boxOptionsAlarmBuzzerDuration;
    QRadioButton *radioOptionsAlarmBlinkOn, *radioOptionsAlarmBlinkOff;
    QRadioButton *radioOptionsAlarmMonitorBoth, *radioOptionsAlarmMonitorMain, *radioOptionsAlarmMonitorSub;
    // A QButtonGroup is not a widget and draws nothing; it ties buttons together whatever their
    // parents are.
    QButtonGroup *buttonGroup;

    // Sequence
    QLabel *labelSequenceDuration;
    QSpinBox *boxOptionsSequenceDuration;

    // Map Settings
    QGroupBox *groupBox_6;
    QCheckBox *checkOptionsMapDispUnitName, *checkOptionsMapDispDevName;

    // Health / Status Report
    QGroupBox *groupBox_12, *groupBox_11, *groupBox_10;
    QCheckBox *checkReportUse, *checkReportInfo, *checkReportSys;
    QLabel *labelInterval;
    QSpinBox *spinReportInterval;
    QLabel *labelServer, *labelPort, *labelUserId, *labelPassword, *labelAuth, *labelFrom, *labelTo;
    QLabel *labelFromAt, *labelToAt;
    QLineEdit *editSmtpHost, *editSmtpPort, *editSmtpId, *editSmtpPw;
    QPushButton *butSmtpPort;
    QCheckBox *checkGmail, *checkSsl;
    QComboBox *comboAuth;
    QLineEdit *editMailFromId, *editMailFrom, *editMailToId, *editMailTo;
    QTreeWidget *treeSite;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};
