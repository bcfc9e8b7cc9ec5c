// The site tree of the main window: icons, rebuild pieces, filters, searches,
// the connection state of units, camera-name reads and left clicks.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"

#include "platform/log/tracelog.h"
#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetreeclick.h"
#include "common/sites/kyunitconnection.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimevents.h"
#include "common/web/zarimconfig.h"

#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

namespace {

void searchTree(QTreeWidget *tree, const QString &text, KYSiteTree::SearchState &state)
{
    KYSiteTree::search(tree, text, state);
}

} // namespace

void MainWindow::connectSiteTreeSignals()
{
    connect(ui->btnRSiteSearch, &QPushButton::clicked, this, &MainWindow::treeRSiteSearch);
    connect(ui->btnFSiteSearch, &QPushButton::clicked, this, &MainWindow::treeFSiteSearch);
    connect(ui->btnMapListSearch, &QPushButton::clicked, this, &MainWindow::treeMapListSearch);
    connect(ui->btnRSiteRefresh, &QPushButton::clicked, this, &MainWindow::treeRSiteRefresh);
    connect(ui->treeRSite, &QTreeWidget::itemClicked, this, &MainWindow::treeRSiteClicked);
    // The menu bar's Site menu; the unit context menu keeps what canDownloading decided.
    if (ui->menuSite)
        connect(ui->menuSite, &QMenu::aboutToShow, this, &MainWindow::menuSiteAboutToShow, Qt::DirectConnection);
}

void MainWindow::setSiteIcon(siteInfo *si, int channel)
{
    KYSiteIcons::updateSiteIcons(si, channel);
}

void MainWindow::deleteTreeItem(QTreeWidgetItem *item)
{
    KYSiteTree::deleteTreeItem(item, siteManager);
}

void MainWindow::clearTree(QTreeWidget *tree)
{
    KYSiteTree::clearTree(tree, siteManager);
}

void MainWindow::refillSiteFilters()
{
    // The boxes change silently; each view is refilled once below, when its filter changed.
    const QSignalBlocker blockEvents(ui->comboUnit);
    const QSignalBlocker blockSystem(ui->comboSUnit);
    const QString events = KYSiteTree::refillSiteFilter(ui->comboUnit, siteManager, eventSiteFilter);
    const QString system = KYSiteTree::refillSiteFilter(ui->comboSUnit, siteManager, systemSiteFilter);
    unitFilterChanged(events);
    sunitFilterChanged(system);
}

void MainWindow::treeRSiteSearch()
{
    searchTree(ui->treeRSite, ui->editRemoteSiteSearch->text(), remoteSearch);
}

void MainWindow::treeFSiteSearch()
{
    searchTree(ui->treeFSite, ui->editFavoriteSnapshotSearch->text(), favoriteSearch);
}

void MainWindow::treeMapListSearch()
{
    searchTree(ui->treeMapView, ui->editMapListSearch->text(), mapSearch);
}

void MainWindow::startConfigRead(const QString &uuid)
{
    auto *read = new ZarimConfig(siteManager, uuid, certificatePins);
    connect(read, &ZarimConfig::setConfig, this, &MainWindow::setConfig, Qt::QueuedConnection);
    read->start();
}

void MainWindow::connectedUnit(const QString &uuid, const QByteArray &sid)
{
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site)
        return;
    const KYUnitConnection::Result result = KYUnitConnection::connected(*site, sid);
    startConfigRead(uuid);
    if (result.networkOnline)
        reportNetworkEvent(uuid, ZARIM_EVENT_NETWORK_ONLINE);
}

void MainWindow::reportNetworkEvent(const QString &uuid, uint event)
{
    // The PC's local wall clock, counted like a unit's time.
    const uint now = uint(QDateTime::currentSecsSinceEpoch() - g_utcOffset);
    unitEventReceived(uuid, -1, now, 0, event, QByteArray());
}

void MainWindow::disconnectedUnit(const QString &uuid, int status)
{
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site)
        return;
    if (g_selectedCanvas && g_selectedCanvas->hasSite() && siteText(g_selectedCanvas->site()->uuid) == uuid) {
        alarmOutEnable(0);
        controlDockEnable(false);
    }
    // The camera items go with the connection: no tile may keep one.
    const int cameras = std::min(siteClampCameraCount(site->camera), KY_MAX_CHANNELS);
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
        for (int ch = 0; window && ch < cameras; ++ch) {
            if (ZarimCanvas *tile = window->findCanvasByItem(site->channelItems[ch], uuid, ch)) {
                releaseCanvas(tile, site);
                KY_LOG << "\tStop  View. Ch:" << ch;
            }
        }
    }
    // Its cameras leave the alarm pop-ups.
    for (VideoWindow *window : alarmWindows) {
        for (int ch = 0; window && ch < cameras; ++ch) {
            if (ZarimCanvas *tile = window->findCanvas(siteTextBytes(site->uuid).constData(), ch))
                emit closeAlarm(tile);
        }
    }
    if (playbackRunning && playbackSite == uuid) {
        playbackStop();
        KY_LOG << "\tStop Playback";
    }
    // Other windows (playback, alarm pop-ups) keep their binding, found again
    // by uuid and channel, but must not point at an item about to be deleted.
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_PLAYBACK], alarmWindows[0], alarmWindows[1]}) {
        for (ZarimCanvas *tile : window ? window->ring() : QList<ZarimCanvas *>()) {
            if (tile->cameraItem && std::find(std::begin(site->channelItems), std::end(site->channelItems),
                                              tile->cameraItem) != std::end(site->channelItems))
                tile->cameraItem = nullptr;
        }
    }
    downloadsLostUnit(uuid);
    const KYUnitConnection::Result result = KYUnitConnection::disconnected(*site, status);
    if (result.networkOffline)
        reportNetworkEvent(uuid, ZARIM_EVENT_NETWORK_OFFLINE);
    if (result.userCountMessage) {
        // Not exec(): this slot is reached by queued signals and must not nest an event loop.
        auto *box = new QMessageBox(QMessageBox::Information, QLatin1String(KY_PRODUCT_NAME),
                                    tr("Can't connect to %1 by user count.").arg(siteText(site->name)),
                                    QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    // The text-in window goes with the connection.
    if (status >= KY_DISCONNECT_LOST)
        deleteTextList(uuid);
}

void MainWindow::setConfig(const QString &uuid)
{
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site)
        return;
    if (!siteManager->saveXML())
        KY_WARN << "the site list could not be written:" << siteManager->sitePath();
    if (favoriteManager)
        favoriteManager->updateSiteEntries(ui->treeFSite->invisibleRootItem(), site);
    if (mapManager && mapManager->refreshMapViewTree(ui->treeMapView->invisibleRootItem(), site)) {
        for (KYMapCanvas *canvas : std::as_const(mapCanvases))
            canvas->refreshItems(false);
    }
}

void MainWindow::treeRSiteRefresh()
{
    if (!siteManager)
        return;
    for (const siteInfo *site : siteManager->sites()) {
        if (site->status & (KY_SITE_STATUS_LOGGED_IN | KY_SITE_STATUS_REACHED))
            startConfigRead(siteText(site->uuid));
    }
}

void MainWindow::treeRSiteClicked(QTreeWidgetItem *item, int /*column*/)
{
    if (!siteTreeLeftPress)
        return;
    const KYSiteTreeClick::Target target = KYSiteTreeClick::target(item);
    if (!target.valid)
        return;
    // A click in the tree ends talking.
    if (ui->actionMicrophone->isChecked() || actionNvrMicrophone->isChecked()) {
        ui->actionMicrophone->setChecked(false);
        actionNvrMicrophone->setChecked(false);
        setMic(false);
        setNvrMic(false);
    }
    KYSiteTreeClick::choosePlaybackSite(target.uuid, playbackRunning, playbackSite, pendingPlaybackSite);
    if (const siteInfo *site = siteManager ? siteManager->findSite(playbackSite) : nullptr)
        ui->dockPlayback->setWindowTitle(tr("Remote Search - ") + siteText(site->name));
    if (currentTabIndex() == KY_PAGE_PLAYBACK) {
        if (target.camera && g_videoWindows[VIDEO_WINDOW_PLAYBACK])
            g_videoWindows[VIDEO_WINDOW_PLAYBACK]->canvasSelected(target.channel);
        return;
    }
    const bool shown = assignSite(item, target.uuid, target.camera, target.channel, false);
    // Successive camera clicks fill successive tiles.
    if (shown && target.camera && g_selectedCanvas && g_selectedCanvas->cameraItem == item && g_currentVideoWindow)
        g_currentVideoWindow->selectNextFreeCanvas();
}

void MainWindow::canDownloading(QTreeWidgetItem *item)
{
    const siteInfo *site =
        item && siteManager ? siteManager->findSite(item->data(0, KY_ITEM_ROLE_UUID).toString()) : nullptr;
    if (!site) {
        KY_WARN << "Cannot find site info.";
        return;
    }
    const bool connected = siteIsConnected(*site);
    for (QAction *action : {ui->actionSiteConfig, actionGoToLive, actionGoToPlayback, ui->actionDownload, actionUpgrade})
        action->setEnabled(connected);
}

void MainWindow::menuSiteAboutToShow()
{
    ui->actionSiteConfig->setEnabled(ui->treeRSite->currentItem() != nullptr);
}
