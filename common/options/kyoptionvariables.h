#pragma once

#include "common/options/kyoptionsform.h"

#include <QString>

// Stream levels, update policies and alarm windows as the option variables
// carry them.
enum KYGlobalResolution { KY_GLOBAL_RES_AUTO = 0, KY_GLOBAL_RES_HIGH = 1, KY_GLOBAL_RES_MID = 2, KY_GLOBAL_RES_LOW = 3 };
enum KYUpdateMode { KY_UPDATE_AUTO = 0, KY_UPDATE_MANUAL = 1, KY_UPDATE_MAJOR_ONLY = 2 };
enum KYAlarmMonitor { KY_ALARM_MONITOR_BOTH = 0, KY_ALARM_MONITOR_MAIN = 1, KY_ALARM_MONITOR_SUB = 2 };

// The program's working copy of the software options. The main window keeps
// its own copy of these and compares it with the options object's after each
// apply step. Before the first apply step they hold the default file's values.
struct KYOptionVariables
{
    int sequenceDuration = 10;
    bool captionUnitName = true;
    bool captionChNum = true;
    bool captionChName = true;
    bool captionTime = true;
    bool captionEvent = true;
    bool captionIps = false;
    int osdFontColor = 0;         // 0 white, 1 yellow, 2 red, 3 green, 4 blue, 5 black
    bool screensaverOn = false;
    bool useGdi = false;
    int aspectRatio = 1;          // 0 stretch, 1 native, 2 4:3, 3 16:9
    bool autoShutdown = false;
    int autoShutdownMinutes = 60;
    int globalResolution = KY_GLOBAL_RES_AUTO;
    bool viewSubWin = true;
    int playbackAudioDelay = 3;   // whole seconds
    int sysViewCount = 1000;
    bool alarmPopup = false;
    int alarmDuration = 10;
    bool alarmDisplayChannel = false;
    bool alarmMotion = false;
    bool alarmSensor = false;
    int alarmMonitor = KY_ALARM_MONITOR_BOTH;
    bool alarmBuzzer = false;
    int buzzerDuration = 10;
    bool alarmLiveBlink = false;
    bool alarmFavorite = false;
    bool mapDeviceName = true;
    bool mapUnitName = false;
    bool afterDivisionDiscon = false;
    bool multiSites = false;
    int updateMode = KY_UPDATE_MAJOR_ONLY;
    bool viewTextPopup = true;
    bool alarmText = false;
    bool reportUse = false;
    bool reportInfo = false;
    bool reportSystem = false;
    bool smtpSsl = true;
    int reportInterval = 60;
    int smtpPort = 465;
    int smtpAuth = 0;             // 0 "PLAIN", any other value the login exchange
    QString smtpHost = QString::fromLatin1(KYOptionsForm::kPresetHost);
    QString mailFrom = QStringLiteral("@") + QString::fromLatin1(KYOptionsForm::kPresetDomain);
    QString mailTo = QStringLiteral("@");
    QString smtpId;
    QString smtpPw;

    // Every variable but aspectRatio taken from the form (the apply step).
    void takeFrom(const KYOptionsForm &form);

    bool operator==(const KYOptionVariables &other) const;
    bool operator!=(const KYOptionVariables &other) const { return !(*this == other); }
};
