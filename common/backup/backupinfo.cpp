/*
 * Reads, writes and checks the list of scheduled downloads, and does the clock arithmetic for
 * their times. On the way in, the file's bytes go through the record reader, and a record joins
 * the list once its channel texts pass the check; on the way out, the records become bytes that
 * replace the whole file. Both directions share one stream version and one field order, so a
 * change to one side must be made to the other. Nothing is kept between calls.
 */
#include "common/backup/backupinfo.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyprivatefile.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <limits>

namespace {

// The schedule file is read and written as Qt 4.8 wrote it.
constexpr QDataStream::Version kScheduleStreamVersion = QDataStream::Qt_4_8;
static_assert(int(kScheduleStreamVersion) == 12, "the schedule file uses stream version 12");

// A failure stays in the stream's status. QDataStream keeps the first error set on it, so the
// record reader can run on to its last field and parse looks once, after the whole record.
QDataStream &readChannels(QDataStream &in, QStringList &channels)
{
    channels.clear();
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return in;
    // Qt's own list reader reserves the announced count: a damaged file could
    // ask for billions of strings.
    if (count > quint32(BACKUP_MAX_CHANNELS)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok)
            return in;
        channels.append(text);
    }
    return in;
}

} // namespace

const char KYScheduleFile::kFileName[] = "schdownload.sh";

QDataStream &operator<<(QDataStream &out, const backupInfo &info)
{
    out << info.run << info.uuid << info.siteName << info.deviceType << info.from << info.to << info.startDl
        << info.everyday;
    // Written as qint32 and read back as quint32: the same four bytes. A negative count in a file
    // thus reads as a huge one and is refused.
    out << qint32(info.channels.size());
    for (const QString &channel : info.channels)
        out << channel;
    out << info.fileName << info.fileFormat << info.toLocal << info.split << info.splitSize << info.deviceIndex
        << info.diskId0 << info.diskId1 << info.scheduleUuid << info.dstFlags;
    return out;
}

QDataStream &operator>>(QDataStream &in, backupInfo &info)
{
    in >> info.run >> info.uuid >> info.siteName >> info.deviceType >> info.from >> info.to >> info.startDl
        >> info.everyday;
    readChannels(in, info.channels);
    in >> info.fileName >> info.fileFormat >> info.toLocal >> info.split >> info.splitSize >> info.deviceIndex
        >> info.diskId0 >> info.diskId1 >> info.scheduleUuid >> info.dstFlags;
    return in;
}

int backupChannelNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    // toInt also takes "07", "+5" or " 5"; comparing with the number's own text refuses them,
    // since 7 is written "7".
    if (!ok || n < 0 || n >= BACKUP_MAX_CHANNELS || text != QString::number(n))
        return -1;
    return n;
}

bool backupInfoIsSound(const backupInfo &info)
{
    if (info.channels.isEmpty())
        return false;
    for (const QString &channel : info.channels) {
        if (backupChannelNumber(channel) < 0)
            return false;
    }
    return true;
}

uint32_t backupUnitSeconds(const QDateTime &wallClock)
{
    if (!wallClock.isValid())
        return 0;
    const qint64 seconds = backupWallClock(wallClock).toSecsSinceEpoch();
    if (seconds <= 0)
        return 0;
    // Compared in 64 bits before narrowing, so a date in the year 2200 gives 4294967295 and does
    // not wrap to an early one.
    return seconds > qint64(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                  : uint32_t(seconds);
}

QDateTime backupWallClock(const QDateTime &moment)
{
    if (!moment.isValid())
        return moment;
    // Built from the fields because toUTC() would shift the hours: 14:00 in a UTC+9 zone stays
    // 14:00 here and does not become 05:00.
    return QDateTime(moment.date(), moment.time(), Qt::UTC);
}

void backupEverydaySpan(backupInfo *info, const QDate &today)
{
    // To is dated first because From's date is derived from it. With today the 10th, a start at
    // 02:00 and a span from 20:00 to 18:00, To falls on the 9th and From on the 8th. If To's time
    // equals the start's, To keeps today's date.
    info->to.setDate(info->to.time() > info->startDl.time() ? today.addDays(-1) : today);
    info->from.setDate(info->from.time() > info->to.time() ? info->to.date().addDays(-1) : info->to.date());
}

QString KYScheduleFile::path(const QString &dataFolder)
{
    // No account folder, no schedule: never a file at the root.
    if (dataFolder.isEmpty())
        return QString();
    return dataFolder + QLatin1Char('/') + QLatin1String(kFileName);
}

KYScheduleFile::Contents KYScheduleFile::read(const QString &path)
{
    Contents contents;
    QFile file(path);
    if (path.isEmpty() || !file.exists()) {
        contents.status = Missing;
        return contents;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        contents.status = OpenFailed;
        contents.error = file.errorString();
        return contents;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this test a failed read would
    // pass for a file cut short.
    if (file.error() != QFileDevice::NoError) {
        contents.status = OpenFailed;
        contents.error = file.errorString();
        return contents;
    }
    return parse(bytes);
}

KYScheduleFile::Contents KYScheduleFile::readLogged(const QString &path)
{
    const Contents contents = read(path);
    switch (contents.status) {
    case Missing:
        KY_LOG << "Not found schedule download file";
        break;
    case OpenFailed:
        KY_WARN << "Cannot open file:" << path << contents.error;
        break;
    case NoIndicator:
        KY_WARN << "Not found indicator: 0x" + QString::number(uint(contents.indicator), 16);
        break;
    case Read:
        if (contents.damaged)
            KY_WARN << "File Error:" << path << "- error String:" << contents.error << "dropped:" << contents.damaged;
        break;
    }
    return contents;
}

KYScheduleFile::Contents KYScheduleFile::parse(const QByteArray &bytes)
{
    Contents contents;
    QDataStream in(bytes);
    in.setVersion(kScheduleStreamVersion);
    in >> contents.indicator;
    if (in.status() != QDataStream::Ok || contents.indicator != SCH_DOWNLOAD_INDICATOR) {
        contents.status = NoIndicator;
        return contents;
    }
    contents.status = Read;
    while (!in.atEnd()) {
        backupInfo record;
        in >> record;
        if (in.status() != QDataStream::Ok) {
            // Past this point the records' boundaries are unknown.
            ++contents.damaged;
            contents.error = in.status() == QDataStream::ReadPastEnd ? QStringLiteral("record cut short")
                                                                       : QStringLiteral("record damaged");
            break;
        }
        // An unsound record was still read to its end, so the stream stands at the next one and
        // reading can go on, unlike after a stream error.
        if (!backupInfoIsSound(record)) {
            ++contents.damaged;
            continue;
        }
        contents.records.append(record);
    }
    return contents;
}

QByteArray KYScheduleFile::serialize(const QList<backupInfo> &records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kScheduleStreamVersion);
    // Written for an empty list too: the four-byte file reads back as a schedule without records,
    // not as NoIndicator.
    out << SCH_DOWNLOAD_INDICATOR;
    for (const backupInfo &record : records)
        out << record;
    return bytes;
}

bool KYScheduleFile::write(const QString &path, const QList<backupInfo> &records)
{
    if (path.isEmpty())
        return false;
    return KYPrivateFile::write(path, serialize(records));
}
