/*
 * Derives the option variables from the form and compares two sets of them. Groups of radio
 * buttons become single values, combo boxes become a number or an index, and the split mail
 * addresses are joined again. The comparison goes through one list of members, so a member takes
 * part in it only if it is named there.
 */
#include "common/options/kyoptionvariables.h"

#include "common/options/kyoptionsform.h"

#include <tuple>

// The aspect ratio is not set here, since the form does not carry it; it keeps the value it had
// before the call.
void KYOptionVariables::takeFrom(const KYOptionsForm &f)
{
    sequenceDuration = f.sequenceDuration.value;
    captionUnitName = f.captionUnitName;
    captionChNum = f.captionChannelNumber;
    captionChName = f.captionChannelName;
    captionTime = f.captionTime;
    captionEvent = f.captionEvent;
    captionIps = f.captionIps;
    // With no colour checked the result is 0, the same fallback the options file uses.
    const int osd = KYOptionsForm::firstChecked(f.osdColor, KYOptionsForm::OsdColorCount);
    osdFontColor = osd < 0 ? 0 : osd;
    screensaverOn = f.screensaverOn;
    useGdi = f.videoGdi;
    autoShutdown = f.monitorShutdown;
    autoShutdownMinutes = f.shutdownMinutes.value;
    // The last level wins when no button is checked.
    globalResolution = f.resolution[KYOptionsForm::ResAuto]   ? KY_GLOBAL_RES_AUTO
                       : f.resolution[KYOptionsForm::ResHigh] ? KY_GLOBAL_RES_HIGH
                       : f.resolution[KYOptionsForm::ResMid]  ? KY_GLOBAL_RES_MID
                                                              : KY_GLOBAL_RES_LOW;
    viewSubWin = f.subWindow;
    // The item's text read as a decimal integer, 0 when it is not one: "0.5"
    // gives 0, and so does no current item.
    playbackAudioDelay = f.playbackAudioBuffering.currentText().toInt();
    sysViewCount = f.sysViewMaxCount.value;
    alarmPopup = f.alarmPopupOn;
    alarmDuration = f.alarmPopupDuration.value;
    alarmDisplayChannel = f.alarmDisplayChannel;
    alarmMotion = f.alarmMotion;
    alarmSensor = f.alarmSensor;
    // The Both button itself is not read.
    alarmMonitor = f.alarmMonitor[KYOptionsForm::MonitorMain]  ? KY_ALARM_MONITOR_MAIN
                   : f.alarmMonitor[KYOptionsForm::MonitorSub] ? KY_ALARM_MONITOR_SUB
                                                               : KY_ALARM_MONITOR_BOTH;
    alarmBuzzer = f.alarmBuzzerOn;
    buzzerDuration = f.alarmBuzzerDuration.value;
    alarmLiveBlink = f.alarmBlinkOn;
    alarmFavorite = f.alarmFavorite;
    mapDeviceName = f.mapDeviceName;
    mapUnitName = f.mapUnitName;
    afterDivisionDiscon = f.afterDivisionDiscon;
    // The Multi button alone decides; the Single button is its opposite and is not read.
    multiSites = f.conModeMulti;
    // Auto is asked first, then Manual. A group with neither checked counts as major versions
    // only.
    updateMode = f.update[KYOptionsForm::UpdateAuto]     ? KY_UPDATE_AUTO
                 : f.update[KYOptionsForm::UpdateManual] ? KY_UPDATE_MANUAL
                                                         : KY_UPDATE_MAJOR_ONLY;
    viewTextPopup = f.textPopup;
    alarmText = f.alarmText;
    reportUse = f.reportUse;
    reportInfo = f.reportInfo;
    reportSystem = f.reportSystem;
    smtpSsl = f.smtpSsl;
    reportInterval = f.reportInterval.value;
    // toInt() wants the whole text to be a number: "465" gives 465, while "25x" or an empty field
    // gives 0, unlike the options file's leadingInt(), which would read 25 from "25x".
    smtpPort = f.smtpPort.toInt();
    // This is the item's index, so it is -1 when the combo box has no current item.
    smtpAuth = f.smtpAuth.currentIndex;
    smtpHost = f.smtpHost;
    // Both parts are passed in one arg() call, so a "%2" typed into the id is kept as text and not
    // replaced by the domain. Two empty parts give "@", not an empty string.
    mailFrom = QStringLiteral("%1@%2").arg(f.mailFromId, f.mailFromDomain);
    mailTo = QStringLiteral("%1@%2").arg(f.mailToId, f.mailToDomain);
    smtpId = f.smtpId;
    smtpPw = f.smtpPw;
}

namespace {

// Returns a tuple of references and copies no strings, so the result may be used only while v
// exists. A new option variable has to be added here, or operator== calls two sets equal that
// differ in it.
auto tie(const KYOptionVariables &v)
{
    return std::tie(v.sequenceDuration, v.captionUnitName, v.captionChNum, v.captionChName, v.captionTime,
                    v.captionEvent, v.captionIps, v.osdFontColor, v.screensaverOn, v.useGdi, v.aspectRatio,
                    v.autoShutdown, v.autoShutdownMinutes, v.globalResolution, v.viewSubWin, v.playbackAudioDelay,
                    v.sysViewCount, v.alarmPopup, v.alarmDuration, v.alarmDisplayChannel, v.alarmMotion,
                    v.alarmSensor, v.alarmMonitor, v.alarmBuzzer, v.buzzerDuration, v.alarmLiveBlink,
                    v.alarmFavorite, v.mapDeviceName, v.mapUnitName, v.afterDivisionDiscon, v.multiSites,
                    v.updateMode, v.viewTextPopup, v.alarmText, v.reportUse, v.reportInfo, v.reportSystem,
                    v.smtpSsl, v.reportInterval, v.smtpPort, v.smtpAuth, v.smtpHost, v.mailFrom, v.mailTo,
                    v.smtpId, v.smtpPw);
}

} // namespace

bool KYOptionVariables::operator==(const KYOptionVariables &other) const
{
    return tie(*this) == tie(other);
}
