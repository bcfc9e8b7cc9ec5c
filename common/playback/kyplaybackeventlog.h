#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QVector>

#include <cstdint>

// One stored entry of the recorded event log.
struct eventLogNode
{
    uint32_t time = 0;    // the unit's wall clock counted like a time_t
    int channel = 0;      // 0-based (a disk number for disk codes)
    uint32_t code = 0;    // one ZARIM_EVTLOG_* bit
    uint8_t dst = 0;      // non-zero: daylight-saving time
};

constexpr int EVENT_LOG_PAGE_ROWS = 100;

// The entries of one event-log search in arrival order, the category filter
// and the pages the table shows: a page holds at most 100 listed rows; the
// first entry that did not fit is the page break, the starts of the earlier
// pages are kept on a stack. Positions are indices into the entry list, so
// they stay valid while entries are appended. The owner holds mutex() around
// every change or read together with its table.
class KYPlaybackEventLog
{
public:
    static constexpr int kNone = -1;

    QMutex &mutex() { return m_mutex; }

    void clear();
    // Appends the entries of a reply (count 16-byte records as the unit sent
    // them) whose time lies in [windowStart, windowEnd]; the rest are dropped.
    // The position of the first new entry, or kNone when none was taken.
    int append(const QByteArray &entries, int count, int64_t windowStart, int64_t windowEnd);

    const QVector<eventLogNode> &nodes() const { return m_nodes; }
    uint32_t filter() const { return m_filter; }
    int pageStart() const { return m_pageStart; }
    int pageBreak() const { return m_pageBreak; }
    bool breakPending() const { return m_pageBreak != kNone; }
    int earlierPages() const { return int(m_pages.size()); }

    // Whether an entry is listed under the filter (a code without text never is).
    bool listed(const eventLogNode &node) const;
    // The row rule: walking from `from`, the entries listed under the filter
    // that still fit on a page already holding `rowsShown` rows. The first
    // entry that does not fit becomes the page break.
    QList<int> rowsFrom(int from, int rowsShown);
    // Starts a new page walk: the page break is cleared.
    void startPage(int start);

    // The category: pages forgotten, page 1 starts at the first entry.
    void setFilter(uint32_t mask);
    // Page turns; false when there is no page that way.
    bool nextPage();
    bool previousPage();

private:
    QMutex m_mutex;
    QVector<eventLogNode> m_nodes;
    uint32_t m_filter = 0xFFFFFFFF;
    int m_pageStart = kNone;
    int m_pageBreak = kNone;
    QList<int> m_pages;
};
