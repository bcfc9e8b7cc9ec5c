#pragma once

#include <QString>
#include <QStringList>

// The in-memory form of the software options: the state of every control of
// the options dialog that the options file stores, without the widgets. The
// file reader fills it, the writer stores it, the apply step derives the
// option variables from it, and the dialog shows it (and writes its controls
// back into it before a save). Controls keep the behaviour the file code
// relies on: spin boxes hold their value inside their range, a combo box given
// an index outside its items has no current item, and a radio button that is
// checked unchecks the other buttons of its group.

// A spin box: value always inside [minimum, maximum].
struct KYOptionsSpin
{
    int minimum;
    int maximum;
    int value;

    void setValue(int v) { value = v < minimum ? minimum : (v > maximum ? maximum : v); }
};

// A combo box with fixed items; currentIndex -1 means no current item.
struct KYOptionsCombo
{
    QStringList items;
    int currentIndex;

    void setCurrentIndex(int index) { currentIndex = (index >= 0 && index < items.size()) ? index : -1; }
    QString currentText() const { return currentIndex >= 0 ? items.at(currentIndex) : QString(); }
};

struct KYOptionsForm
{
    // The mail provider preset, the implementer's choice for the dialog's
    // "Use Gmail" switch; port 465 and SSL on belong to the preset.
    static const char kPresetHost[];
    static const char kPresetDomain[];
    static const char kPresetPort[];
    static const char kPlainSmtpPort[];

    enum OsdColor { White, Yellow, Red, Green, Blue, Black, OsdColorCount };
    enum Resolution { ResAuto, ResHigh, ResMid, ResLow, ResolutionCount };
    enum Update { UpdateAuto, UpdateManual, UpdateMajor, UpdateCount };
    enum AlarmWindows { MonitorBoth, MonitorMain, MonitorSub, MonitorCount };

    KYOptionsForm();

    // Page "Display"
    bool captionUnitName = false;      // checkOptionsCaptionUnitName
    bool captionChannelNumber = false; // checkOptionsCaptionChannelNumber
    bool captionChannelName = false;   // checkOptionsCaptionChannelName
    bool captionTime = false;          // checkOptionsCaptionTime
    bool captionEvent = false;         // checkOptionsCaptionEvent
    bool captionIps = false;           // checkOptionsCaptionIps
    bool osdColor[OsdColorCount] = {true, false, false, false, false, false}; // radioBtnWhite .. radioBtnBlack
    bool screensaverOn = false;        // checkBoxScreensaverOn
    bool videoGdi = false;             // radioBtnGDI
    bool videoDirectX = false;         // radioBtnDirectX

    // Page "Application"
    bool monitorShutdown = false;                      // checkOptionsMonitorShutdown
    KYOptionsSpin shutdownMinutes{1, 256, 60};         // boxOptionsMonitorShutdownDuration
    bool afterDivisionDiscon = false;                  // checkOptionsAfterSceenDivisionDiscon
    bool conModeSingle = true;                         // radioOptionsConModeSingle
    bool conModeMulti = false;                         // radioOptionsConModeMulti
    KYOptionsCombo playbackAudioBuffering;             // comboBoxBufferingPbAudio
    bool update[UpdateCount] = {false, true, false};   // radioBtnAutoUpdate, radioBtnManUpdate, radioBtnMajorVerAutoUpdate
    bool subWindow = false;                            // checkBoxSubWindow
    bool textPopup = false;                            // checkBoxTextPopup
    KYOptionsSpin sysViewMaxCount{1000, 10000, 1000};  // spinBoxSysViewMaxCount
    bool resolution[ResolutionCount] = {true, false, false, false}; // radioOptionsResolutionAuto .. Low

    // Page "Alarm Notify"
    bool alarmPopupOn = false;                         // radioOptionsAlarmPopupOn
    bool alarmPopupOff = true;                         // radioOptionsAlarmPopupOff
    KYOptionsSpin alarmPopupDuration{1, 99, 1};        // boxOptionsAlarmPopupDuration
    bool alarmDisplayChannel = false;                  // checkOptionsAlarmPopupDispChannel
    bool alarmFavorite = false;                        // checkOptionsAlarmPopupFavorite
    bool alarmMotion = false;                          // checkOptionsAlarmPopupMotion
    bool alarmSensor = false;                          // checkOptionsAlarmPopupSensor
    bool alarmText = false;                            // checkOptionsAlarmPopupText
    bool alarmBuzzerOn = false;                        // radioOptionsAlarmBuzzerOn
    bool alarmBuzzerOff = true;                        // radioOptionsAlarmBuzzerOff
    KYOptionsSpin alarmBuzzerDuration{1, 99, 1};       // boxOptionsAlarmBuzzerDuration
    bool alarmBlinkOn = false;                         // radioOptionsAlarmBlinkOn
    bool alarmBlinkOff = true;                         // radioOptionsAlarmBlinkOff
    bool alarmMonitor[MonitorCount] = {false, true, false}; // radioOptionsAlarmMonitorBoth, Main, Sub

    // Page "Sequence"
    KYOptionsSpin sequenceDuration{3, 99, 10};         // boxOptionsSequenceDuration

    // Page "Map Settings"
    bool mapUnitName = false;                          // checkOptionsMapDispUnitName
    bool mapDeviceName = true;                         // checkOptionsMapDispDevName

    // Page "Health / Status Report"
    bool reportUse = false;                            // checkReportUse
    KYOptionsSpin reportInterval{1, 1440, 60};         // spinReportInterval
    bool reportInfo = true;                            // checkReportInfo
    bool reportSystem = true;                          // checkReportSys
    QString smtpHost;                                  // editSmtpHost
    QString smtpPort;                                  // editSmtpPort
    bool gmail = true;                                 // checkGmail
    QString smtpId;                                    // editSmtpId
    QString smtpPw;                                    // editSmtpPw
    KYOptionsCombo smtpAuth;                           // comboAuth
    bool smtpSsl = false;                              // checkSsl
    QString mailFromId;                                // editMailFromId
    QString mailFromDomain;                            // editMailFrom
    QString mailToId;                                  // editMailToId
    QString mailToDomain;                              // editMailTo
    // While the preset is on, host, port and sender domain are read-only and
    // "Use SSL" and "Default" are disabled.
    bool presetLocked = false;

    // Radio groups: checking one button unchecks the others of its group.
    void checkOsdColor(int index);
    void checkResolution(int index);
    void checkUpdate(int index);
    void checkAlarmMonitor(int index);
    void setVideoGdi(bool gdi);
    void setConnectionMulti(bool multi);

    // The mail provider preset on or off (the dialog's setGmail): fills or
    // clears host, port and sender domain and locks or unlocks them; SSL
    // follows the preset. checkGmail itself is not changed.
    void setGmail(bool on);
    // The "Default" button: the plain SMTP port.
    void defaultSmtpPort();

    // The first checked button of a group in its order, or -1.
    static int firstChecked(const bool *buttons, int count);
};
