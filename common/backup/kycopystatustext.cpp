/*
 * Turns the numbers of a unit's copy status into translated words for the download dialog and the
 * scheduled download. Both share the helpers for errors and remaining time and differ in the
 * translation context and source texts they pass in. The texts are marked for translation where
 * they stand and looked up at the call, so they follow the translators installed at that moment.
 * An empty string means there is nothing to show.
 */
#include "common/backup/kycopystatustext.h"

#include "common/unit/zarimbackup.h"

#include <QCoreApplication>

#include <iterator>

namespace KYCopyStatusText {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr uint32_t kTwoMinutes = 120;

// In code order: the entry at position n belongs to code n + 1. The trailing blank is part of the
// text that translations are looked up by, so dropping it would lose them.
const char *const kDialogErrors[] = {
    QT_TRANSLATE_NOOP("KYBackupUtility", "System Error "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "File Exists "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "File Creation Error "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "Not Enough Space "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "Data Error "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "Write Error "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "In progress "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "No Disk "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "Invalid Disk "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "Invalid Time "),
    QT_TRANSLATE_NOOP("KYBackupUtility", "Invalid Request "),
};

// The same order as the dialog's table but separate texts: code 7 is "In progress " there and
// "Progress Error" here.
const char *const kRunnerErrors[] = {
    QT_TRANSLATE_NOOP("KYScheduleBackup", "System Error"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "File Exists"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "File Creation Error"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Not Enough Space"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Data Error"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Write Error"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Progress Error"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "No Disk"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Invalid Disk"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Invalid Time"),
    QT_TRANSLATE_NOOP("KYScheduleBackup", "Invalid Request"),
};
static_assert(std::size(kDialogErrors) == ZARIM_COPY_ERROR_INVALID_REQUEST, "codes 1..11");
static_assert(std::size(kRunnerErrors) == ZARIM_COPY_ERROR_INVALID_REQUEST, "codes 1..11");

// The context must be the one the table's entries are marked with; otherwise no translation is
// found and the source text comes back.
QString errorText(const char *context, const char *const *table, uint8_t code)
{
    if (code < ZARIM_COPY_ERROR_SYSTEM || code > ZARIM_COPY_ERROR_INVALID_REQUEST)
        return QString();
    return QCoreApplication::translate(context, table[code - 1]);
}

// Unit words follow the number without a blank and are not translated.
QString remaining(uint32_t seconds, const char *context, const char *shortForm, const char *longForm)
{
    if (seconds == 0)
        return QString();
    const QLatin1String second("second"), secondsWord("seconds");
    // Sixty still counts as seconds: 1 gives "1second", 60 gives "60seconds", and 61 is the first
    // to read "1minute 1second".
    if (seconds <= uint32_t(kSecondsPerMinute))
        return QCoreApplication::translate(context, shortForm).arg(seconds).arg(seconds == 1 ? second : secondsWord);
    const uint32_t rest = seconds % kSecondsPerMinute;
    // Each arg() fills the lowest marker left, so the calls must keep the order number, unit,
    // number, unit. 125 gives "2minutes 5seconds"; 120 gives "2minutes 0second", as a rest of 0
    // takes the singular.
    return QCoreApplication::translate(context, longForm)
        .arg(seconds / kSecondsPerMinute)
        .arg(seconds < kTwoMinutes ? QLatin1String("minute") : QLatin1String("minutes"))
        .arg(rest)
        .arg(rest <= 1 ? second : secondsWord);
}

} // namespace

QString dialogError(uint8_t code)
{
    return errorText("KYBackupUtility", kDialogErrors, code);
}

QString runnerError(uint8_t code)
{
    return errorText("KYScheduleBackup", kRunnerErrors, code);
}

QString dialogState(uint32_t state)
{
    const char *text = nullptr;
    switch (state) {
    case ZARIM_COPY_STATE_FAIL:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Fail to download ");
        break;
    case ZARIM_COPY_STATE_STOP:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Stop Downloading ");
        break;
    case ZARIM_COPY_STATE_COMPLETE:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Download completed ");
        break;
    case ZARIM_COPY_STATE_FIXATING:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Fixating.... ");
        break;
    case ZARIM_COPY_STATE_NEXT_DISK:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Put the next disk.... ");
        break;
    case ZARIM_COPY_STATE_DISK_ACTION:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Disk Action ");
        break;
    case ZARIM_COPY_STATE_DISK_ACTION_FAIL:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Disk Action Fail ");
        break;
    case ZARIM_COPY_STATE_TIMEOUT:
        text = QT_TRANSLATE_NOOP("KYBackupUtility", "Time out ");
        break;
    default:
        // Leaves before the lookup, so translate is not reached with a null text.
        return QString();
    }
    return QCoreApplication::translate("KYBackupUtility", text);
}

QString dialogRemaining(uint32_t seconds)
{
    // The formats are marked here, as literals, because the helper sees just pointers, from which
    // the translation tools cannot collect texts.
    return remaining(seconds, "KYBackupUtility", QT_TRANSLATE_NOOP("KYBackupUtility", "%1%2 remaining.... "),
                     QT_TRANSLATE_NOOP("KYBackupUtility", "%1%2 %3%4 remaining.... "));
}

QString runnerRemaining(uint32_t seconds)
{
    return remaining(seconds, "KYScheduleBackup", QT_TRANSLATE_NOOP("KYScheduleBackup", "%1%2 remaining..."),
                     QT_TRANSLATE_NOOP("KYScheduleBackup", "%1%2 %3%4 remaining..."));
}

} // namespace KYCopyStatusText
