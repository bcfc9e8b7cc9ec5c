#include "common/backup/kyscheduledispatcher.h"

KYScheduleDispatcher::KYScheduleDispatcher(Clock clock)
{
    setClock(std::move(clock));
}

void KYScheduleDispatcher::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

QDateTime KYScheduleDispatcher::now() const
{
    return backupWallClock(m_clock());
}

void KYScheduleDispatcher::reload(const QList<backupInfo> &records)
{
    const QList<backupInfo> incoming = records;  // may be our own list
    m_list.clear();
    for (const backupInfo &record : incoming) {
        if (!record.run)
            continue;
        if (record.everyday || (record.startDl.isValid() && backupWallClock(record.startDl) >= now()))
            m_list.append(record);
    }
    // The first check covers from here: everything the reload kept.
    m_windowEnd = now();
}

bool KYScheduleDispatcher::isDue(const backupInfo &entry, const QDateTime &from, const QDateTime &to) const
{
    if (!entry.startDl.isValid())
        return false;
    if (!entry.everyday) {
        const QDateTime start = backupWallClock(entry.startDl);
        return start >= from && start < to;
    }
    // The time of day on each date the span touches (it may cross midnight).
    for (QDate day = from.date(); day <= to.date(); day = day.addDays(1)) {
        const QDateTime start(day, entry.startDl.time(), Qt::UTC);
        if (start >= from && start < to)
            return true;
    }
    return false;
}

QList<backupInfo> KYScheduleDispatcher::takeDue()
{
    const QDateTime current = now();
    const QDateTime to = current.addMSecs(kPeriodMs);
    QDateTime from = m_windowEnd;
    // A long gap (suspend) or a clock set back: from now.
    if (!from.isValid() || from.msecsTo(current) > 2 * qint64(kPeriodMs) || from > to)
        from = current;
    m_windowEnd = to;

    QList<backupInfo> due;
    for (int i = 0; i < m_list.size();) {
        if (!isDue(m_list.at(i), from, to)) {
            ++i;
            continue;
        }
        due.append(m_list.at(i));
        if (m_list.at(i).everyday)
            ++i;
        else
            m_list.removeAt(i);
    }
    return due;
}
