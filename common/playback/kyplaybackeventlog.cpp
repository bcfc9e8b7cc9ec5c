/*
 * Collects the entries of an event-log search and cuts the filtered ones into table pages.
 * append() stores entries inside the time window, rowsFrom() picks the rows that still fit and
 * records the break, and nextPage() continues from that break. A forward turn therefore works only
 * after rowsFrom() has met an entry too many.
 */
#include "common/playback/kyplaybackeventlog.h"

#include "common/playback/kyeventlogcodes.h"
#include "common/playback/zarimeventlogreply.h"

void KYPlaybackEventLog::clear()
{
    m_nodes.clear();
    m_pages.clear();
    m_pageStart = kNone;
    m_pageBreak = kNone;
}

int KYPlaybackEventLog::append(const QByteArray &entries, int count, int64_t windowStart, int64_t windowEnd)
{
    const bool wasEmpty = m_nodes.isEmpty();
    int first = kNone;
    for (int i = 0; i < count; ++i) {
        zarimEventLogEntry entry;
        // The block may hold fewer entries than counted: nothing past it is read.
        if (!zarimEventLogEntry::read(entries, i, &entry))
            break;
        if (int64_t(entry.time) < windowStart || int64_t(entry.time) > windowEnd)
            continue;
        eventLogNode node;
        node.time = entry.time;
        node.channel = int(entry.channel);
        node.code = entry.code;
        node.dst = entry.dst ? 1 : 0;
        if (first == kNone)
            first = m_nodes.size();
        m_nodes.append(node);
    }
    // The first page starts at the first stored entry, listed or not. Later replies leave the
    // start alone, so the page on show does not move.
    if (wasEmpty && first != kNone)
        m_pageStart = first;
    return first;
}

bool KYPlaybackEventLog::listed(const eventLogNode &node) const
{
    return (node.code & m_filter) != 0 && KYEventLogCodes::sourceText(node.code) != nullptr;
}

QList<int> KYPlaybackEventLog::rowsFrom(int from, int rowsShown)
{
    QList<int> rows;
    if (from < 0)
        return rows;
    for (int i = from; i < m_nodes.size(); ++i) {
        if (!listed(m_nodes[i]))
            continue;
        // With rowsShown at 98, two more listed entries are taken and the third becomes the break.
        // Unlisted entries are skipped before this test, so the break is itself a listed entry.
        if (rowsShown + rows.size() >= EVENT_LOG_PAGE_ROWS) {
            m_pageBreak = i;
            break;
        }
        rows.append(i);
    }
    return rows;
}

void KYPlaybackEventLog::startPage(int start)
{
    m_pageStart = start;
    m_pageBreak = kNone;
}

void KYPlaybackEventLog::setFilter(uint32_t mask)
{
    m_filter = mask;
    m_pages.clear();
    m_pageStart = m_nodes.isEmpty() ? kNone : 0;
    m_pageBreak = kNone;
}

bool KYPlaybackEventLog::nextPage()
{
    if (m_pageBreak == kNone)
        return false;
    // The start is saved before it is overwritten, as previousPage() takes it back from the end of
    // the list.
    m_pages.append(m_pageStart);
    m_pageStart = m_pageBreak;
    m_pageBreak = kNone;
    return true;
}

bool KYPlaybackEventLog::previousPage()
{
    if (m_pages.isEmpty())
        return false;
    m_pageStart = m_pages.takeLast();
    m_pageBreak = kNone;
    return true;
}
