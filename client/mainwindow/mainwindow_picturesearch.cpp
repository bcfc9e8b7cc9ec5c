// The preview (thumbnail) and smart search dialogs of a playback: opened for
// the playback site (one of each, playback paused meanwhile), told the
// recorded span when they ask, a chosen picture played, forward play
// resumed when a dialog goes away, and both closed when playback stops.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/search/kypreviewsearch.h"
#include "client/search/kysmartsearch.h"
#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"

#include <type_traits>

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

// Both dialogs are opened alike; `closed` is the slot that forgets `dialog`.
template <typename Dialog>
void MainWindow::openPictureSearch(Dialog *&dialog, void (MainWindow::*closed)())
{
    if (!playbackGuard())
        return;
    if (dialog) {
        bringBack(dialog);
        playbackPause();
        return;
    }
    siteInfo *site = siteManager->findSite(playbackSite);
    if (!site) {
        KY_WARN << "Not found site informaion.";
        return;
    }
    dialog = new Dialog(site, g_dateTimeFormat, g_dateFormat, g_timeFormat, nullptr);
    if constexpr (std::is_same_v<Dialog, KYPreviewSearch>) {
        // An HTTPS login is checked against the account's pinned certificates.
        dialog->setCertificatePins(certificatePins);
    }
    connect(dialog, &QObject::destroyed, this, closed);
    connect(dialog, &Dialog::sigSetPlayback, this, &MainWindow::slotChPlayback);
    connect(dialog, &Dialog::sigQueryInfo, this, &MainWindow::slotResRecTime);
    dialog->show();
    playbackPause();
}

void MainWindow::slotDoPreviewSearch()
{
    openPictureSearch(previewSearchDialog, &MainWindow::slotClosePreviewSearch);
}

void MainWindow::slotDoSmartSearch()
{
    openPictureSearch(smartSearchDialog, &MainWindow::slotCloseSmartSearch);
}

void MainWindow::slotClosePreviewSearch()
{
    KY_LOG << "Close and Delete Preview Search.";
    previewSearchDialog = nullptr;
    slotClosedSearch();
}

void MainWindow::slotCloseSmartSearch()
{
    KY_LOG << "Close and Delete Smart Search.";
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
    for (QDialog *dialog : {static_cast<QDialog *>(previewSearchDialog), static_cast<QDialog *>(smartSearchDialog)}) {
        if (!dialog)
            continue;
        disconnect(dialog, nullptr, this, nullptr);
        dialog->close();
    }
    previewSearchDialog = nullptr;
    smartSearchDialog = nullptr;
}
