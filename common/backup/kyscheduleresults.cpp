/*
 * Keeps the result text of each schedule entry in an INI file through QSettings. Reads and changes
 * use the same group and the same brace-free key, so a text stored under "{ab}" is also found
 * under "ab". A change ends in sync(), which turns a failed write into false. An object built with
 * an empty path owns no settings: reads then give an empty text and changes give false.
 */
#include "common/backup/kyscheduleresults.h"

#include "platform/log/tracelog.h"

#include <QFile>
#include <QSettings>

const char KYScheduleResults::kFileName[] = "resSchDl.sch";
const char KYScheduleResults::kGroup[] = "Result_Schedule_Download";

QString KYScheduleResults::path(const QString &dataFolder)
{
    // An empty folder must not turn into "/resSchDl.sch" in the root directory; the constructor
    // takes the empty path as "no store".
    if (dataFolder.isEmpty())
        return QString();
    return dataFolder + QLatin1Char('/') + QLatin1String(kFileName);
}

QString KYScheduleResults::key(const QString &scheduleUuid)
{
    QString out = scheduleUuid;
    out.remove(QLatin1Char('{'));
    out.remove(QLatin1Char('}'));
    return out;
}

KYScheduleResults::KYScheduleResults(const QString &path)
{
    if (!path.isEmpty())
        m_settings.reset(new QSettings(path, QSettings::IniFormat));
}

KYScheduleResults::~KYScheduleResults() = default;

QString KYScheduleResults::filePath() const
{
    return m_settings ? m_settings->fileName() : QString();
}

QString KYScheduleResults::result(const QString &scheduleUuid) const
{
    if (!m_settings)
        return QString();
    m_settings->sync();  // runners of this program write through objects of their own
    m_settings->beginGroup(QLatin1String(kGroup));
    const QString value = m_settings->value(key(scheduleUuid)).toString();
    // Groups nest in QSettings, so a missing endGroup() would put the next call's key one level
    // too deep.
    m_settings->endGroup();
    return value;
}

bool KYScheduleResults::store(const QString &scheduleUuid, const QString &result)
{
    if (!m_settings)
        return false;
    m_settings->beginGroup(QLatin1String(kGroup));
    m_settings->setValue(key(scheduleUuid), result);
    m_settings->endGroup();
    return sync();
}

bool KYScheduleResults::remove(const QString &scheduleUuid)
{
    if (!m_settings)
        return false;
    m_settings->beginGroup(QLatin1String(kGroup));
    m_settings->remove(key(scheduleUuid));
    m_settings->endGroup();
    return sync();
}

bool KYScheduleResults::sync()
{
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        KY_WARN << "The schedule results could not be written:" << m_settings->fileName();
        return false;
    }
    // Like the account's other files: readable by its owner only.
    QFile::setPermissions(m_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
