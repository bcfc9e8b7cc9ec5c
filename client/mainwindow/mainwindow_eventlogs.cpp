// The event and system views: their rows, site and category filters, the
// export of a view to a file, and the print buttons (which print nothing).
#include "client/clientglobals.h"
#include "client/events/kyeventlogview.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kyfiledialog.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"

#include "common/events/kyeventlogexport.h"
#include "common/events/kyeventword.h"
#include "common/sites/kysitetree.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimevents.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>

namespace {

eventRow rowOf(const siteInfo *site, uint time, uint bit, int channel, unsigned char dst)
{
    eventRow row;
    row.siteName = siteText(site->name);
    row.mac = siteText(site->mac);
    row.time = time;
    row.event = bit;
    row.channel = channel;
    row.dst = dst;
    return row;
}

} // namespace

void MainWindow::appendEventRow(const siteInfo *site, uint time, uint bit, int channel, unsigned char dst,
                                const QString &dateText, const QString &text)
{
    eventView->append(rowOf(site, time, bit, channel, dst), dateText, text);
}

void MainWindow::appendSystemRow(const siteInfo *site, uint time, uint bit, int channel, unsigned char dst,
                                 const QByteArray &login, const QString &dateText, const QString &text)
{
    eventRow row = rowOf(site, time, bit, channel, dst);
    // Only login and logout rows keep the user name.
    if (bit == ZARIM_EVENT_LOGIN || bit == ZARIM_EVENT_LOGOUT)
        row.login = login;
    systemView->append(std::move(row), dateText, text);
}

QString MainWindow::systemEventText(uint event, int channel, const QByteArray &login)
{
    return KYEventWord::systemEventText(event, channel, login);
}

void MainWindow::fillEventTable(QTableWidget *table, const KYEventLogView &view, const QString &site, uint mask,
                                bool system)
{
    KYEventLogView::fillTable(table, view.log(), site, mask, system, view.dateTimeFormat);
}

void MainWindow::applySiteFilter(KYEventLogView *view, QString *filter, const QString &site)
{
    *filter = site;
    view->setSiteFilter(site);
}

void MainWindow::unitFilterChanged(const QString &site)
{
    applySiteFilter(eventView, &eventSiteFilter, site == KYSiteTree::allSitesText() ? QString() : site);
}

void MainWindow::sunitFilterChanged(const QString &site)
{
    applySiteFilter(systemView, &systemSiteFilter, site == KYSiteTree::allSitesText() ? QString() : site);
}

void MainWindow::eventFilterChanged(int index)
{
    eventView->setMask(kyEventCategoryMask(index));
}

void MainWindow::systemFilterChanged(int index)
{
    systemView->setMask(kySystemCategoryMask(index));
}

bool MainWindow::saveLogView(KYEventLogView *view, const QString &path)
{
    view->lastSavePath = path;
    if (KYEventLogExport::save(path, view->tableTexts()))
        return true;
    // Not exec(): the save buttons reach here queued, and the box must not nest a loop.
    auto *box = new QMessageBox(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME), tr("File Create Failed!"),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

void MainWindow::saveLogViewAs(KYEventLogView *view, const QString &caption)
{
    const QString start = view->lastSavePath.isEmpty() ? QDir::homePath() : view->lastSavePath;
    const QString path = KYFileDialog::getSaveFileName(this, caption, start, tr("Excel File (*.xls)"));
    if (!path.isEmpty())
        saveLogView(view, path);
}

void MainWindow::eventSave()
{
    saveLogViewAs(eventView, tr("Save Event File"));
}

void MainWindow::systemSave()
{
    saveLogViewAs(systemView, tr("Save System File"));
}

void MainWindow::eventPrint()
{
    // Printing a view is not offered: the buttons stay hidden.
    QMutexLocker lock(&eventView->log().mutex());
}

void MainWindow::systemPrint()
{
    QMutexLocker lock(&systemView->log().mutex());
}
