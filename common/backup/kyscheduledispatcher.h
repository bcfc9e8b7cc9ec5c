#pragma once

#include "common/backup/backupinfo.h"

#include <QDateTime>
#include <QList>

#include <functional>

// The scheduler list of the main window and its 10-second check, apart from
// timers and runners so it can be driven by any clock.
//
// Start times are wall-clock values (carried as UTC, as the editor stores
// them) and are compared with the wall clock of the PC's local time, never
// with the moment they would denote in UTC. Each check covers the span from
// where the previous one ended to now + 10 s, so a late or early timer never
// skips or repeats a start; the first span after a reload starts at the
// reload (which kept what starts from then on), and after a gap of more than
// two periods (suspend, clock set) the span starts at now instead of firing
// every entry that fell into the gap.
class KYScheduleDispatcher
{
public:
    using Clock = std::function<QDateTime()>;  // the PC's local date and time
    static constexpr int kPeriodMs = 10000;

    explicit KYScheduleDispatcher(Clock clock = Clock());
    void setClock(Clock clock);

    // Replaces the list with the records worth keeping: enabled, and either
    // daily or starting not before now.
    void reload(const QList<backupInfo> &records);
    // One check: the entries due, in list order. One-off entries leave the
    // list; daily entries stay.
    QList<backupInfo> takeDue();

    const QList<backupInfo> &list() const { return m_list; }
    bool isEmpty() const { return m_list.isEmpty(); }
    // Wall-clock now (local date and time carried as UTC).
    QDateTime now() const;

private:
    bool isDue(const backupInfo &entry, const QDateTime &from, const QDateTime &to) const;

    Clock m_clock;
    QList<backupInfo> m_list;
    QDateTime m_windowEnd;  // end of the last check's span, or the last reload
};
