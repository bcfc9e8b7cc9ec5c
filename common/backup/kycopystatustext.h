#pragma once

#include <QString>

#include <cstdint>

// The words of the unit's copy status: error codes, end states and the
// remaining time, as the download dialog shows them (each text followed by
// one blank, context "KYBackupUtility") and as the scheduled download shows
// and stores them (context "KYScheduleBackup").
namespace KYCopyStatusText {

// Error code 1..11 → its text; empty for 0 and 12..255.
QString dialogError(uint8_t code);
QString runnerError(uint8_t code);
// The dialog's text for the states 4..11; empty for the others.
QString dialogState(uint32_t state);
// "<n><unit> remaining.... " or "<m><unit> <s><unit> remaining.... "; empty for 0 s.
QString dialogRemaining(uint32_t seconds);
// The same in the scheduled download's wording ("remaining...").
QString runnerRemaining(uint32_t seconds);

} // namespace KYCopyStatusText
