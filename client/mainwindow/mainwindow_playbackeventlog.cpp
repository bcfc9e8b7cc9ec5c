// The recorded event log of the played day: the search on the unit through
// the playback master tile, the entries of the chosen time range, the
// category filter, 100-row pages, the saved file and the daylight-saving
// choice of the range.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kyfiledialog.h"
#include "client/shell/kymessagebox.h"
#include "client/mainwindow/mainwindow.h"
#include "common/events/kyeventlogexport.h"
#include "common/events/kyunitevent.h"
#include "common/playback/kydstend.h"
#include "common/playback/kyeventlogcodes.h"
#include "common/sites/kyprivatefile.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTimeZone>

namespace {

// Runs a search in the recorded event log and shows its hits in a two-column table. reqEventLog
// hands the chosen range to the master tile as seconds of the day; recordEventLogUpdated takes the
// entries into the eventLog store and, while no page break is pending, passes them on to the
// table. Changing the page or the filter rebuilds the table from that store without a new request.
// The mutex of eventLog guards the store and the rows made from it, so appendEventLogRows must be
// called with it held.
constexpr int kSecondsPerDay = KYPlaybackTimeBar::kSecondsPerDay;

// Milliseconds are cut off, not rounded: 01:00:30.900 gives 3630.
int secondsOfDay(const QTime &time)
{
    return time.msecsSinceStartOfDay() / 1000;
}

// Enabled is the only flag set, so a cell can be neither edited nor selected.
QTableWidgetItem *logItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

QString MainWindow::eventLogText(uint code, int channel)
{
    return KYEventLogCodes::text(code, channel);
}

void MainWindow::reqEventLog()
{
    if (!playbackGuard())
        return;
    ZarimCanvas *master = playbackMasterTile();
    if (!master)
        return;
    // The caption is the search state: it reads Stop from an accepted request until state 0
    // arrives in recordEventLogUpdated. A stop request leaves the caption alone.
    if (ui->butLog->text() == tr("Stop")) {
        master->stopEventLog();
        return;
    }
    const int from = secondsOfDay(ui->logFrom->time());
    int to = secondsOfDay(ui->logTo->time());
    if (to == 0)
        to = kSecondsPerDay; // 00:00 as the end is the end of the day
    // Both ends lie in one day, so a range cannot run past midnight: 22:00 to 02:00 is 79200 to
    // 7200 and is refused, 22:00 to 00:00 is 79200 to 86400 and passes. 00:00 to 00:00 is the
    // whole day.
    if (from >= to) {
        KYMessageBox::warning(this, tr("The time range is invalid."));
        return;
    }
    emit sigClearEventLog(false);
    // The filter is locked only when the request was accepted; otherwise the window stays ready
    // for another try.
    if (master->requestEventLog(from, to, ui->logDst->isChecked())) {
        ui->butLog->setText(tr("Stop"));
        ui->comboLog->setEnabled(false);
    }
}

// Adds rows below those already shown, starting at the entry with index from. The caller holds the
// mutex, since node refers into the store during the loop.
void MainWindow::appendEventLogRows(int from)
{
    QTableWidget *table = ui->tableLogView;
    const QList<int> rows = eventLog.rowsFrom(from, table->rowCount());
    for (int index : rows) {
        const eventLogNode &node = eventLog.nodes().at(index);
        const int row = table->rowCount();
        table->insertRow(row);
        QTableWidgetItem *time = logItem(KYUnitEvent::dateText(node.time, node.dst, g_dateTimeFormat));
        // The time is also kept as a UTC value, because the cell's text depends on the chosen date
        // format.
        time->setData(Qt::UserRole, QDateTime::fromSecsSinceEpoch(qint64(node.time), QTimeZone::utc()));
        table->setItem(row, 0, time);
        table->setItem(row, 1, logItem(eventLogText(node.code, node.channel)));
    }
}

void MainWindow::recordEventLogUpdated(int count, const QByteArray &entries, uint state)
{
    if (count > 0 && !entries.isEmpty()) {
        if (!playbackRunning)
            return;
        QMutexLocker lock(&eventLog.mutex());
        // Only entries of the played day's chosen range are kept.
        if (eventLogDay.isValid()) {
            // Day and time are read as UTC, so the PC's time zone does not shift them. For 5
            // March, 10:00 to 00:00 becomes 5 March 10:00 to 6 March 00:00.
            const QDateTime from(eventLogDay, ui->logFrom->time(), QTimeZone::utc());
            const QTime endTime = ui->logTo->time();
            const QDateTime to = endTime == QTime(0, 0) ? QDateTime(eventLogDay.addDays(1), QTime(0, 0), QTimeZone::utc())
                                                        : QDateTime(eventLogDay, endTime, QTimeZone::utc());
            // With a page break pending, new entries go into the store only and the table keeps
            // its page.
            const int first = eventLog.append(entries, count, from.toSecsSinceEpoch(), to.toSecsSinceEpoch());
            if (first != KYPlaybackEventLog::kNone && !eventLog.breakPending())
                appendEventLogRows(first);
        }
    }
    // Handled apart from the entries, so a call with a count of 0 can still end the search. A page
    // break met during the search enables Next only here.
    if (state == 0) {
        ui->butLog->setText(tr("Search"));
        ui->comboLog->setEnabled(true);
        if (eventLog.breakPending())
            ui->butLogNext->setEnabled(true);
    }
}

// Takes the mutex itself, so a caller must have released it first; the slots below therefore lock
// in a block of their own. The rows are cleared before the fill, as appendEventLogRows counts the
// rows already there.
void MainWindow::rebuildEventLogPage(int start)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        QMutexLocker lock(&eventLog.mutex());
        ui->tableLogView->setRowCount(0);
        eventLog.startPage(start);
        appendEventLogRows(start);
    }
    QApplication::restoreOverrideCursor();
}

void MainWindow::logFilterChanged(int index)
{
    {
        QMutexLocker lock(&eventLog.mutex());
        eventLog.setFilter(KYEventLogCodes::categoryMask(index));
    }
    rebuildEventLogPage(eventLog.pageStart());
    ui->butLogPrev->setEnabled(false);
    // Asked after the rebuild, which has gone through the entries with the new filter.
    ui->butLogNext->setEnabled(eventLog.breakPending());
}

void MainWindow::eventLogNext()
{
    {
        QMutexLocker lock(&eventLog.mutex());
        if (!eventLog.nextPage())
            return;
    }
    rebuildEventLogPage(eventLog.pageStart());
    ui->butLogPrev->setEnabled(true);
    ui->butLogNext->setEnabled(eventLog.breakPending());
}

void MainWindow::eventLogPrev()
{
    {
        QMutexLocker lock(&eventLog.mutex());
        if (!eventLog.previousPage())
            return;
    }
    // The page just left follows this one, so Next is enabled without a check.
    rebuildEventLogPage(eventLog.pageStart());
    ui->butLogNext->setEnabled(true);
    ui->butLogPrev->setEnabled(eventLog.earlierPages() > 0);
}

void MainWindow::clearEventLog(bool resetRange)
{
    {
        QMutexLocker lock(&eventLog.mutex());
        ui->tableLogView->setRowCount(0);
        eventLog.clear();
    }
    if (resetRange) {
        ui->logFrom->setTime(QTime(0, 0, 0));
        ui->logTo->setTime(QTime(1, 0, 0));
    }
    ui->butLogPrev->setEnabled(false);
    ui->butLogNext->setEnabled(false);
}

void MainWindow::logSave()
{
    const QString start = logSavePath.isEmpty() ? QDir::homePath() : logSavePath;
    const QString path = KYFileDialog::getSaveFileName(this, tr("Save Log File"), start, tr("Excel File (*.xls)"));
    if (path.isEmpty())
        return;
    logSavePath = path;
    QList<QStringList> rows;
    {
        // The rows are copied under the lock and written after it is released, so a slow disk does
        // not hold up the store. Only the rows in the table are saved, not those of other pages.
        QMutexLocker lock(&eventLog.mutex());
        const QTableWidget *table = ui->tableLogView;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 2; ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            rows << cells;
        }
    }
    if (!KYPrivateFile::write(path, KYEventLogExport::table(QByteArrayLiteral("Date/Time\tLog\n"), rows)))
        KYMessageBox::warning(this, tr("File Create Failed!"));
}

void MainWindow::logPrint()
{
    // Printing the log is not offered: the button stays hidden.
    QMutexLocker lock(&eventLog.mutex());
}

void MainWindow::checkLogDst()
{
    const siteInfo *site = siteManager ? siteManager->findSite(playbackSite) : nullptr;
    if (!site)
        return;
    QDate day = QDateTime::fromSecsSinceEpoch(playTime, QTimeZone::utc()).date();
    bool repeated = kyInDstEndHour(*site, day.month(), day.day(), secondsOfDay(ui->logFrom->time()));
    if (!repeated) {
        const QTime to = ui->logTo->time();
        // An end of 00:00 belongs to the next day: on 31 October it is tested as month 11, day 1,
        // second 0.
        if (to == QTime(0, 0))
            day = day.addDays(1);
        repeated = kyInDstEndHour(*site, day.month(), day.day(), secondsOfDay(to));
    }
    ui->logDst->setVisible(repeated);
    ui->logDst->setChecked(repeated);
}
