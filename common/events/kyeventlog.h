#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <deque>

// One logged event bit, as an owned value.
struct eventRow
{
    QString siteName;   // the site's name at the time of the event
    QString mac;
    uint32_t time = 0;  // the unit's wall clock, counted like a time_t
    uint32_t event = 0; // exactly one event bit
    int channel = 0;    // the channel argument (-1 for the window's own network events)
    uint8_t dst = 0;
    QByteArray login;   // the user name of a login or logout row; null otherwise
};

// The rows of one log view (event or system) in arrival order, limited in
// number, with the view's site filter and category mask. Every operation on
// the rows is made under the view's lock.
class KYEventLog
{
public:
    static constexpr uint32_t kAllBits = 0xFFFFFFFFu;

    explicit KYEventLog(int limit) { setLimitValue(limit); }

    // Appending: the new row goes last; when the log already holds `limit`
    // rows the oldest is dropped first.
    struct Appended
    {
        bool droppedShown = false; // the dropped oldest row passed the filters (the table's row 0 goes)
        bool shown = false;        // the new row passes the filters
    };
    Appended append(eventRow row);
    // A new limit (below 1 counts as 1); the oldest rows beyond it are
    // dropped. Returns how many of them passed the filters.
    int setLimit(int limit);

    bool passes(const eventRow &row) const;
    int count() const { return int(m_rows.size()); }
    int limit() const { return m_limit; }
    const std::deque<eventRow> &rows() const { return m_rows; }

    QString siteFilter() const { return m_siteFilter; }
    void setSiteFilter(const QString &site) { m_siteFilter = site; }
    uint32_t mask() const { return m_mask; }
    void setMask(uint32_t mask) { m_mask = mask; }

    QMutex &mutex() { return m_mutex; }

private:
    void setLimitValue(int limit) { m_limit = limit < 1 ? 1 : limit; }
    bool dropOldest();

    std::deque<eventRow> m_rows;
    int m_limit = 1;
    QString m_siteFilter;
    uint32_t m_mask = kAllBits;
    QMutex m_mutex;
};

// The category combos of the two views: item index to category mask (any
// other index: all bits). Recording and panic rows show only under "All".
uint32_t kyEventCategoryMask(int index);
uint32_t kySystemCategoryMask(int index);
