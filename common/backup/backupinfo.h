#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QDataStream;

// File formats of a download (the download dialog's format combo).
enum { BACKUP_FORMAT_QBV = 0, BACKUP_FORMAT_EXE = 1, BACKUP_FORMAT_MP4 = 2 };

// Daylight-saving flags of an estimate or copy request (one byte).
constexpr uint8_t BACKUP_DST_SET = 0x80;   // always set
constexpr uint8_t BACKUP_DST_FROM = 0x01;  // the From time is the first of a repeated hour
constexpr uint8_t BACKUP_DST_TO = 0x02;    // the To time is

// The channel boxes of the download dialog: channels 0..31 of a unit.
constexpr int BACKUP_MAX_CHANNELS = 32;
// The backup devices the dialog keeps ids for.
constexpr int BACKUP_MAX_DEVICES = 16;

// First word of the schedule file.
constexpr qint32 SCH_DOWNLOAD_INDICATOR = 0x5A5A1386;

// One scheduled download: which unit, which span and channels, when to start
// (once or every day), where to put the data and in which format. Its binary
// form is the schedule file's record.
struct backupInfo
{
    bool run = false;
    QString uuid;
    QString siteName;
    qint32 deviceType = 0;
    QDateTime from;        // wall-clock times of the unit, carried as UTC
    QDateTime to;
    QDateTime startDl;
    bool everyday = false;
    QStringList channels;  // 0-based channel numbers, "0".."31", ascending
    QString fileName;
    qint32 fileFormat = BACKUP_FORMAT_QBV;
    bool toLocal = true;
    bool split = false;
    qint32 splitSize = 0;  // MB (the split size in GB times 1000)
    qint32 deviceIndex = 0;
    quint32 diskId0 = 0;
    quint32 diskId1 = 0;
    QString scheduleUuid;
    qint32 dstFlags = BACKUP_DST_SET;
};

// The record's binary form: its 19 fields in order, each in QDataStream's
// own form (the schedule file sets version 12, big-endian). The reader takes
// at most BACKUP_MAX_CHANNELS channel texts; a longer count marks the stream
// corrupt before anything is allocated.
QDataStream &operator<<(QDataStream &out, const backupInfo &info);
QDataStream &operator>>(QDataStream &in, backupInfo &info);

// The channel number a channel text stands for: exactly "0".."31" as the
// program writes them; -1 for anything else.
int backupChannelNumber(const QString &text);
// Whether a record read from a file can be shown and run: at least one
// channel and every channel text one the program writes.
bool backupInfoIsSound(const backupInfo &info);
// Seconds since 1970 of a wall-clock time carried as UTC (0 when invalid,
// clamped to the 32-bit range units use).
uint32_t backupUnitSeconds(const QDateTime &wallClock);
// The same date and time fields, marked as UTC.
QDateTime backupWallClock(const QDateTime &moment);
// A daily entry started on `today` copies the span that ended at its To time
// before its start: To gets today's date, or yesterday's when its time of day
// is later than the start's; From the date of To, or the day before when its
// time of day is later than To's. Only the dates change.
void backupEverydaySpan(backupInfo *info, const QDate &today);

// The schedule file "schdownload.sh" of the per-user data folder: the
// indicator, then the records back to back.
class KYScheduleFile
{
public:
    static const char kFileName[];  // "schdownload.sh"

    enum Status {
        Read,         // indicator found; records read (a damaged tail ends the reading)
        Missing,      // no such file
        OpenFailed,
        NoIndicator,  // shorter than four bytes or another first word
    };

    struct Contents
    {
        Status status = Missing;
        QList<backupInfo> records;   // the sound records, in file order
        int damaged = 0;             // records dropped: unreadable or unsound
        qint32 indicator = 0;        // the first word read
        QString error;               // why the reading stopped early, if it did
    };

    static QString path(const QString &dataFolder);

    static Contents read(const QString &path);
    // The same, with the log lines of a reader: a missing file, one that
    // cannot be opened, no indicator, records dropped.
    static Contents readLogged(const QString &path);
    static Contents parse(const QByteArray &bytes);
    static QByteArray serialize(const QList<backupInfo> &records);
    // Replaces the file (KYPrivateFile: whole, atomic, 0600); false when it
    // could not be written, the old file then stays.
    static bool write(const QString &path, const QList<backupInfo> &records);
};
