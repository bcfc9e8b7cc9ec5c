/*
 * Keeps a bounded queue of event rows and reports which added or dropped rows pass the view's
 * filters, so a table of the passing rows can follow. Rows that fail the filters are stored all
 * the same. Nothing here takes the lock; the caller holds mutex() around these calls.
 */
#include "common/events/kyeventlog.h"

#include "common/unit/zarimevents.h"

#include <cstddef>

bool KYEventLog::passes(const eventRow &row) const
{
    return (m_siteFilter.isEmpty() || row.siteName == m_siteFilter) && (row.event & m_mask);
}

bool KYEventLog::dropOldest()
{
    // Tested before pop_front() destroys the row. The queue must not be empty, which both callers
    // ensure because the limit is at least 1.
    const bool shown = passes(m_rows.front());
    m_rows.pop_front();
    return shown;
}

KYEventLog::Appended KYEventLog::append(eventRow row)
{
    Appended result;
    if (int(m_rows.size()) >= m_limit)
        result.droppedShown = dropOldest();
    // Tested before the move below, which may empty the row's texts.
    result.shown = passes(row);
    m_rows.push_back(std::move(row));
    return result;
}

int KYEventLog::setLimit(int limit)
{
    setLimitValue(limit);
    int shown = 0;
    while (int(m_rows.size()) > m_limit)
        shown += dropOldest() ? 1 : 0;
    return shown;
}

namespace {

constexpr uint32_t kEventCategories[] = {
    KYEventLog::kAllBits,
    ZARIM_EVENT_MOTION_ON | ZARIM_EVENT_MOTION_OFF,
    ZARIM_EVENT_ALARM_ON | ZARIM_EVENT_ALARM_OFF,
    ZARIM_EVENT_VIDEO_LOSS | ZARIM_EVENT_VIDEO_RECOVERED,
    ZARIM_EVENT_TEXT_IN,
};

// "HDD Failure" takes the eleven disk and fan bits.
constexpr uint32_t kDiskAndFanBits = 0x01FFC000;

constexpr uint32_t kSystemCategories[] = {
    KYEventLog::kAllBits,
    ZARIM_EVENT_LOGIN | ZARIM_EVENT_LOGOUT,
    kDiskAndFanBits,
    ZARIM_EVENT_NETWORK_ONLINE | ZARIM_EVENT_NETWORK_OFFLINE,
};

template<size_t N>
uint32_t categoryMask(const uint32_t (&masks)[N], int index)
{
    return index >= 0 && size_t(index) < N ? masks[index] : KYEventLog::kAllBits;
}

} // namespace

uint32_t kyEventCategoryMask(int index)
{
    return categoryMask(kEventCategories, index);
}

uint32_t kySystemCategoryMask(int index)
{
    return categoryMask(kSystemCategories, index);
}
