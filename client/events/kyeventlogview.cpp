/*
 * Keeps a table widget in step with a bounded, filtered store of log rows. New rows are added one
 * at a time, with the table following what the store reports about rows shown and dropped, while a
 * change of filter rebuilds the table from the store. append(), refill(), setLimit() and
 * tableTexts() hold the store's mutex while they work on the table. Because the table keeps
 * arrival order, its top row is the oldest one shown.
 */
#include "client/events/kyeventlogview.h"

#include "common/events/kyeventword.h"
#include "common/events/kyunitevent.h"
#include "platform/log/tracelog.h"

#include <QApplication>
#include <QMutexLocker>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kColumns = 4;

// A cell the operator can neither select nor edit.
QTableWidgetItem *plainItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// The row must already exist in the table. setItem() takes ownership of the new cells and deletes
// those they replace.
void setRow(QTableWidget *table, int row, const QString &site, const QString &mac, const QString &date,
            const QString &text)
{
    table->setItem(row, 0, plainItem(site));
    table->setItem(row, 1, plainItem(mac));
    table->setItem(row, 2, plainItem(date));
    table->setItem(row, 3, plainItem(text));
}

// Only system rows carry the login into their text.
QString storedRowText(const eventRow &row, bool system)
{
    return system ? KYEventWord::systemEventText(row.event, row.channel, row.login)
                  : KYEventWord::eventViewText(row.event, row.channel);
}

} // namespace

KYEventLogView::KYEventLogView(Kind kind, QTableWidget *table, int limit)
    : m_kind(kind)
    , m_table(table)
    , m_log(limit)
{
}

void KYEventLogView::append(eventRow row, const QString &dateText, const QString &text)
{
    KY_LOG << (m_kind == Kind::Events ? "event row" : "system row") << row.siteName << dateText << text;
    QMutexLocker lock(&m_log.mutex());
    // Copied before the row is moved into the store, since the cells below still need both values.
    const QString site = row.siteName;
    const QString mac = row.mac;
    const KYEventLog::Appended appended = m_log.append(std::move(row));
    // The dropped row was the oldest, so it is the table's top row. This comes before the shown
    // test because a new row that is filtered out can still push out a visible one, and before the
    // row count is read so that the new index is right.
    if (appended.droppedShown && m_table->rowCount() > 0)
        m_table->removeRow(0);
    if (!appended.shown)
        return;
    const int at = m_table->rowCount();
    m_table->insertRow(at);
    setRow(m_table, at, site, mac, dateText, text);
    if (!pinned)
        m_table->setCurrentCell(at, 0);
}

bool KYEventLogView::setSiteFilter(const QString &site)
{
    if (site == m_log.siteFilter())
        return false;
    m_log.setSiteFilter(site);
    refill();
    return true;
}

void KYEventLogView::setMask(uint32_t mask)
{
    m_log.setMask(mask);
    refill();
}

void KYEventLogView::refill()
{
    // Override cursors stack, so this needs its matching restore. The inner block releases the
    // lock before the cursor changes back.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        QMutexLocker lock(&m_log.mutex());
        m_table->setRowCount(0);
        fillTable(m_table, m_log, m_log.siteFilter(), m_log.mask(), m_kind == Kind::System, dateTimeFormat);
    }
    QApplication::restoreOverrideCursor();
}

void KYEventLogView::setLimit(int limit)
{
    QMutexLocker lock(&m_log.mutex());
    // The store returns how many table rows have to go; a result of 3 removes the top row three
    // times.
    const int shown = m_log.setLimit(limit);
    for (int i = 0; i < shown && m_table->rowCount() > 0; ++i)
        m_table->removeRow(0);
}

QList<QStringList> KYEventLogView::tableTexts()
{
    QMutexLocker lock(&m_log.mutex());
    QList<QStringList> rows;
    rows.reserve(m_table->rowCount());
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < kColumns; ++c) {
            const QTableWidgetItem *item = m_table->item(r, c);
            // A cell without an item gives an empty text, so a row has four texts in any case.
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

QString KYEventLogView::rowText(const eventRow &row) const
{
    return storedRowText(row, m_kind == Kind::System);
}

void KYEventLogView::fillTable(QTableWidget *table, const KYEventLog &log, const QString &site, uint32_t mask,
                               bool system, const QString &dateTimeFormat)
{
    // The event is tested as bits: sharing one bit with the mask is enough, and a mask of 0 shows
    // nothing.
    const auto passes = [&](const eventRow &row) {
        return (site.isEmpty() || row.siteName == site) && (row.event & mask);
    };
    // Counted with the same test as the loop below, so the row index stays within the rows set up
    // here. If 4 of 10 stored rows pass, they fill rows 0 to 3 and row 3 becomes current.
    const int shown = int(std::count_if(log.rows().begin(), log.rows().end(), passes));
    // One resize instead of a row insertion per row: a refill of 10,000 rows
    // stays quick.
    const bool updates = table->updatesEnabled();
    table->setUpdatesEnabled(false);
    table->setRowCount(shown);
    int i = 0;
    for (const eventRow &row : log.rows()) {
        if (!passes(row))
            continue;
        setRow(table, i, row.siteName, row.mac, KYUnitEvent::dateText(row.time, row.dst, dateTimeFormat),
               storedRowText(row, system));
        ++i;
    }
    // Restores the earlier setting rather than forcing it on, in case the caller had already
    // switched updates off.
    table->setUpdatesEnabled(updates);
    if (i > 0)
        table->setCurrentCell(i - 1, 0);
}
