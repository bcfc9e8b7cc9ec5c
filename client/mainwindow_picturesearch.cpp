// The preview (thumbnail) and smart search dialogs of a playback: opened for
// the playback site (one of each, playback paused meanwhile), told the
// recorded span when they ask, a chosen picture played, forward play
// resumed when a dialog goes away, and both closed when playback stops.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow.h"
#include "client/search/kypreviewsearch.h"
#include "client/search/kysmartsearch.h"
#include "common/log/tracelog.h"
#include "common/sites/kysitemanager.h"

namespace {

// Shows a dialog that exists already: a hidden one again, a visible one on top.
void bringBack(QDialog *dialog)
{
    if (dialog->isHidden()) {
        dialog->show();
    } else {
        dialog->raise();
        dialog->activateWindow();
    }
}

} // namespace

void MainWindow::connectPictureSearchSignals()
{
    connect(ui->actionPreviewSearch, &QAction::triggered, this, &MainWindow::slotDoPreviewSearch);
    connect(actionSitePreviewSearch, &QAction::triggered, this, &MainWindow::slotDoPreviewSearch);
    connect(ui->actionSmartSearch, &QAction::triggered, this, &MainWindow::slotDoSmartSearch);
    connect(actionSiteSmartSearch, &QAction::triggered, this, &MainWindow::slotDoSmartSearch);
}

void MainWindow::slotDoPreviewSearch()
{
    if (!playbackGuard())
        return;
    if (!previewSearchDialog) {
        siteInfo *site = siteManager->findSite(playbackSite);
        if (!site) {
            KY_WARN << "Not found site informaion.";
            return;
        }
        previewSearchDialog = new KYPreviewSearch(site, g_dateTimeFormat, g_dateFormat, g_timeFormat, nullptr);
        // An HTTPS login is checked against the account's pinned certificates.
        previewSearchDialog->setCertificatePins(certificatePins);
        connect(previewSearchDialog, &QObject::destroyed, this, &MainWindow::slotClosePreviewSearch);
        connect(previewSearchDialog, &KYPreviewSearch::sigSetPlayback, this, &MainWindow::slotChPlayback);
        connect(previewSearchDialog, &KYPreviewSearch::sigQueryInfo, this, &MainWindow::slotResRecTime);
        previewSearchDialog->show();
    } else {
        bringBack(previewSearchDialog);
    }
    playbackPause();
}

void MainWindow::slotDoSmartSearch()
{
    if (!playbackGuard())
        return;
    if (!smartSearchDialog) {
        siteInfo *site = siteManager->findSite(playbackSite);
        if (!site) {
            KY_WARN << "Not found site informaion.";
            return;
        }
        smartSearchDialog = new KYSmartSearch(site, g_dateTimeFormat, g_dateFormat, g_timeFormat, nullptr);
        connect(smartSearchDialog, &QObject::destroyed, this, &MainWindow::slotCloseSmartSearch);
        connect(smartSearchDialog, &KYSmartSearch::sigSetPlayback, this, &MainWindow::slotChPlayback);
        connect(smartSearchDialog, &KYSmartSearch::sigQueryInfo, this, &MainWindow::slotResRecTime);
        smartSearchDialog->show();
    } else {
        bringBack(smartSearchDialog);
    }
    playbackPause();
}

void MainWindow::slotClosePreviewSearch()
{
    KY_LOG << "Close and Delete Preview Search.";
    if (previewSearchDialog)
        disconnect(previewSearchDialog, &QObject::destroyed, this, &MainWindow::slotClosePreviewSearch);
    previewSearchDialog = nullptr;
    slotClosedSearch();
}

void MainWindow::slotCloseSmartSearch()
{
    KY_LOG << "Close and Delete Smart Search.";
    if (smartSearchDialog)
        disconnect(smartSearchDialog, &QObject::destroyed, this, &MainWindow::slotCloseSmartSearch);
    smartSearchDialog = nullptr;
    slotClosedSearch();
}

void MainWindow::slotResRecTime()
{
    if ((!previewSearchDialog && !smartSearchDialog) || !playbackGuard())
        return;
    const siteInfo *site = siteManager->findSite(playbackSite);
    if (!site)
        return;
    if (previewSearchDialog)
        previewSearchDialog->setRecTime(site->recStart, site->recEnd);
    if (smartSearchDialog)
        smartSearchDialog->setRecTime(site->recStart, site->recEnd);
}

void MainWindow::closePictureSearchDialogs()
{
    // Cut from this window first: the dialogs delete themselves later, and
    // neither their going nor a late question may reach the next playback.
    if (KYPreviewSearch *dialog = previewSearchDialog) {
        previewSearchDialog = nullptr;
        disconnect(dialog, nullptr, this, nullptr);
        dialog->close();
    }
    if (KYSmartSearch *dialog = smartSearchDialog) {
        smartSearchDialog = nullptr;
        disconnect(dialog, nullptr, this, nullptr);
        dialog->close();
    }
}
