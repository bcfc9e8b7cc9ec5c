#pragma once

#include "common/events/kyeventlog.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTableWidget;

// One of the main window's two log views: its row store shown in its table,
// filtered by site and category. The table holds, in arrival order, the rows
// that pass the filters; rows and table change together under the view's lock.
class KYEventLogView
{
public:
    enum class Kind { Events, System };
    // The event view keeps a fixed number of rows; the system view the option's.
    static constexpr int kEventViewLimit = 10000;

    KYEventLogView(Kind kind, QTableWidget *table, int limit);

    Kind kind() const { return m_kind; }
    QTableWidget *table() const { return m_table; }
    KYEventLog &log() { return m_log; }
    const KYEventLog &log() const { return m_log; }

    // Pinned by the operator: new rows do not move the current cell.
    bool pinned = false;
    // The file last saved from this view; empty until the first save.
    QString lastSavePath;
    // Date and time of the rows' times (the main window's format).
    QString dateTimeFormat;

    // Stores the row and shows it, with the texts it had on arrival, when it
    // passes the filters.
    void append(eventRow row, const QString &dateText, const QString &text);
    // A new site filter (empty: all sites); false when it is the current one.
    bool setSiteFilter(const QString &site);
    void setMask(uint32_t mask);
    // Empties the table and fills it again from the stored rows.
    void refill();
    // A new row limit: the oldest rows beyond it leave the store and the table.
    void setLimit(int limit);
    // The cell texts of every table row, for an export.
    QList<QStringList> tableTexts();

    // The text a stored row shows after a refill.
    QString rowText(const eventRow &row) const;
    // Appends to the (emptied) table a row for every stored row that passes
    // the site filter and the mask, and makes the newest shown row current.
    static void fillTable(QTableWidget *table, const KYEventLog &log, const QString &site, uint32_t mask, bool system,
                          const QString &dateTimeFormat);

private:
    Kind m_kind;
    QTableWidget *m_table;
    KYEventLog m_log;
};
