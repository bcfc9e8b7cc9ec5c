// The main window's live road: binding cameras to tiles and releasing them,
// what a click, a drop or "Go to Live" puts on the live windows, favourite
// groups on screen, and the control docks that follow the selected tile.
#include "client/forms/mainwindowform.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/tiles/zarimzoom.h"

#include <QDockWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>


namespace {

// The selection is made once more after this delay, when the tiles that the
// request started have settled.
constexpr int kReselectDelayMs = 300;

uint64_t channelBit(int channel)
{
    return uint64_t(1) << channel;
}

bool validChannel(int channel)
{
    return channel >= 0 && channel < KY_MAX_CHANNELS;
}

// Whether every camera of the unit is on a tile (the live bit alone decides
// while the mask is empty or the unit reports no cameras).
bool unitFullyShown(const siteInfo &site)
{
    if (!(site.status & KY_SITE_STATUS_LIVE))
        return false;
    const int cameras = siteClampCameraCount(site.camera);
    if (site.liveMask == 0 || cameras <= 0)
        return true;
    const uint64_t all = cameras >= KY_MAX_CHANNELS ? ~uint64_t(0) : channelBit(cameras) - 1;
    return (site.liveMask & all) == all;
}

const char *onOff(bool value)
{
    return value ? "true" : "false";
}

VideoWindow *otherLiveWindow(const VideoWindow *current)
{
    return g_videoWindows[current && current->role == VIDEO_WINDOW_SUB ? VIDEO_WINDOW_MAIN : VIDEO_WINDOW_SUB];
}

} // namespace

// ---- binding --------------------------------------------------------------------------------

bool MainWindow::markCanvasShown(ZarimCanvas *canvas, siteInfo *site, int channel)
{
    if (!canvas || !site || !validChannel(channel))
        return false;
    QTreeWidgetItem *item = site->channelItems[channel];
    if (!item)
        return false; // the unit is not connected
    canvas->cameraItem = item;
    site->status |= KY_SITE_STATUS_LIVE;
    site->liveMask |= channelBit(channel);
    return true;
}

void MainWindow::assignCanvas(ZarimCanvas *canvas, siteInfo *site, int channel)
{
    if (!markCanvasShown(canvas, site, channel))
        return; // nothing is bound
    // Before the copy, so the tile's copy carries its own channel.
    site->curChannel = channel;
    // Ends a view of another camera the tile still runs, hidden or not.
    canvas->setSite(site, channel);
    if (canvas->isVisible()) {
        const int tiles = g_currentVideoWindow ? g_currentVideoWindow->division : KY_DEFAULT_DIVISION;
        canvas->startLiveView(tiles);
    }
    setSiteIcon(site, channel);
}

void MainWindow::releaseCanvas(ZarimCanvas *canvas, siteInfo *site)
{
    if (!canvas)
        return;
    const int channel = canvas->channel();
    if (!canvas->hasSite() || channel < 0)
        return;
    canvas->stopView();
    if (!site && siteManager)
        site = siteManager->findSite(siteText(canvas->site()->uuid));
    if (site && validChannel(channel)) {
        // The bit goes also when the unit disconnected first: a bit left set
        // would mark the channel as shown for the rest of the program. It
        // stays while the other live window still shows the camera.
        if (!cameraOnOtherTile(canvas, siteTextBytes(site->uuid), channel))
            site->liveMask &= ~channelBit(channel);
        site->status &= ~KY_SITE_STATUS_LIVE;
        if (site->channelItems[channel])
            setSiteIcon(site, channel);
    }
    canvas->cameraItem = nullptr;
    canvas->clearSite();
}

bool MainWindow::cameraOnOtherTile(const ZarimCanvas *canvas, const QByteArray &uuid, int channel) const
{
    for (const VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
        if (!window)
            continue;
        for (const ZarimCanvas *other : window->ring())
            if (other != canvas && other->hasSite() && other->channel() == channel &&
                siteTextBytes(other->site()->uuid) == uuid)
                return true;
    }
    return false;
}

int MainWindow::currentTabIndex() const
{
    return ui->tabWidget->currentIndex();
}

void MainWindow::delayCanvasSelected()
{
    if (g_currentVideoWindow)
        g_currentVideoWindow->canvasSelected(g_currentVideoWindow->current);
}

bool MainWindow::hasSiteLogin(const QString &uuid) const
{
    const siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    // A uuid that names no site has no login either.
    return site && !siteHasUndefinedLogin(*site);
}

// ---- what a request puts on the live windows ------------------------------------------------------

int MainWindow::releaseUnitTiles(VideoWindow *window, QTreeWidgetItem *unitItem, const QString &uuid)
{
    if (!window || !unitItem)
        return 0;
    int released = 0;
    for (int i = 0; i < unitItem->childCount(); ++i) {
        if (ZarimCanvas *tile = window->findCanvasByItem(unitItem->child(i), uuid, i)) {
            releaseCanvas(tile, nullptr);
            ++released;
        }
    }
    return released;
}

void MainWindow::enableWindowDivisions(VideoWindow *window, int camCount)
{
    if (!window)
        return;
    if (window->role == VIDEO_WINDOW_MAIN)
        enableDivisions(camCount);
    else if (window->role == VIDEO_WINDOW_SUB)
        window->enableDivisions(camCount);
}

bool MainWindow::assignSite(QTreeWidgetItem *treeItem, QString uuid, bool isDevice, int camIndex, bool drop)
{
    VideoWindow *current = g_currentVideoWindow;
    if (!current || current->sequenceRunning)
        return false;
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site) {
        QMessageBox::critical(this, QLatin1String(KY_PRODUCT_NAME),
                              QStringLiteral("Not Found Site Information.\nPlease Site Setup Again."), QMessageBox::Ok);
        return false;
    }
    const int target = current->current;
    const QString address = siteText(site->ip);
    const QString name = siteText(site->name);

    if (isDevice) {
        ZarimCanvas *source = nullptr;
        VideoWindow *sourceWindow = nullptr;
        for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
            if (window && (source = window->findCanvasByItem(treeItem, uuid, camIndex))) {
                sourceWindow = window;
                break;
            }
        }
        if (source) {
            if (drop) {
                ZarimCanvas *targetTile = current->canvasAt(target);
                releaseCanvas(targetTile, nullptr);
                if (sourceWindow == current) {
                    if (source->isHidden() && targetTile) {
                        targetTile->hide();
                        source->show();
                        source->startLiveView(current->division);
                    }
                    current->switchCanvas(source, targetTile);
                    return true;
                }
            }
            releaseCanvas(source, nullptr);
            if (g_selectedCanvas && !g_selectedCanvas->hasSite()) {
                alarmOutEnable(0);
                controlDockEnable(false);
            }
            if (!drop) {
                KY_LOG << "-> Video Assign Dev. IP:" << address << " Name:" << name << "Cam:" << camIndex << " Off";
                return true;
            }
        }
        if (siteHasUndefinedLogin(*site)) {
            // No login yet: the operator enters one; the camera stays off until then.
            editSiteInfo(site, 0);
            return false;
        }
        // Whatever camera the tile holds, one of the tree's or one an alarm
        // put there, goes with its view.
        ZarimCanvas *targetTile = current->canvasAt(target);
        if (targetTile && targetTile->hasSite())
            releaseCanvas(targetTile, nullptr);
        assignCanvas(targetTile, site, camIndex);
        KY_LOG << "-> Video Assign Dev. IP:" << address << " Name:" << name << " Cam:" << camIndex
               << " Drop:" << onOff(drop) << " On";
        return true;
    }

    KY_LOG << "-> Video Assign Unit IP:" << address << " Name:" << name << " On:"
           << onOff(!(site->status & KY_SITE_STATUS_LIVE)) << " Tab:" << currentTabIndex();
    const bool fullyShown = unitFullyShown(*site);

    // A unit is shown on one live window at a time.
    VideoWindow *other = otherLiveWindow(current);
    if (releaseUnitTiles(other, treeItem, uuid) > 0 && !multiSites) {
        enableWindowDivisions(other, 0);
        sitePaging = false;
    }

    const auto select = [this, current] {
        current->canvasSelected(current->current);
        QTimer::singleShot(kReselectDelayMs, delayedCalls(), [this] { delayCanvasSelected(); });
        return true;
    };
    const auto turnOff = [&] {
        site->status &= ~KY_SITE_STATUS_LIVE;
        if (releaseUnitTiles(current, treeItem, uuid) > 0 && !multiSites) {
            enableWindowDivisions(current, 0);
            sitePaging = false;
        }
    };

    if (multiSites) {
        if (fullyShown && !drop) {
            turnOff();
            return select();
        }
        // Fill the page from the target on; what does not fit is not shown.
        const int cameras = treeItem ? treeItem->childCount() : 0;
        for (int i = 0; i < cameras; ++i) {
            ZarimCanvas *tile = current->canvasAt(target + i);
            if (!tile || tile->isHidden())
                continue;
            ZarimCanvas *showing = current->findCanvasByItem(treeItem->child(i), uuid, i);
            if (!showing) {
                releaseCanvas(tile, nullptr);
                assignCanvas(tile, site, i);
            } else if (showing != tile) {
                releaseCanvas(tile, nullptr);
                if (showing->isHidden()) {
                    tile->hide();
                    showing->show();
                    showing->startLiveView(current->division);
                }
                current->switchCanvas(showing, tile);
            }
        }
        return select();
    }

    if (fullyShown) {
        turnOff();
        if (!drop)
            return select();
    }
    // Single Site: the whole unit on the current window.
    if (siteHasUndefinedLogin(*site)) {
        editSiteInfo(site, 0);
        return false;
    }
    current->showSite(site);
    if (site->liveMask != 0) {
        site->status |= KY_SITE_STATUS_LIVE;
        if (treeItem && !KYSiteIcons::typePrefix(site->type).isEmpty())
            KYSiteIcons::setItemIcon(treeItem,
                                     KYSiteIcons::unitIconPath(site->type, KYSiteIcons::UnitState::Viewed));
    }
    if (current->role == VIDEO_WINDOW_MAIN || current->role == VIDEO_WINDOW_SUB) {
        enableWindowDivisions(current, current->division);
        sitePaging = true;
    }
    return select();
}

void MainWindow::showFavorite(favoriteInfo *group, bool selectItem)
{
    VideoWindow *window = g_currentVideoWindow;
    if (!group || !window)
        return;
    // The first page and every tile the group takes: a camera a smaller
    // division left bound off the page would otherwise be overwritten there
    // and stay marked shown. Cameras on other tiles stay where they are.
    const int div = group->div;
    const int released = std::clamp(std::max(window->division, div), 0, KY_RING_SIZE);
    for (int i = 0; i < released; ++i)
        releaseCanvas(window->canvasAt(i), nullptr);
    window->canvasSelected(0);
    window->setDivision(div, true, false);
    window->divisionLimit = div;
    if (!window->sequenceRunning && !multiSites) {
        if (window->role == VIDEO_WINDOW_MAIN)
            enableDivisions(div);
        else
            window->enableDivisions(div);
        sitePaging = true;
    }
    siteInfo *site = nullptr;
    QByteArray lastUuid;
    for (int i = 0; i < div && i < KY_FAVORITE_MAX_ENTRIES && group->entries; ++i) {
        const favoriteDisp &entry = group->entries[i];
        const QByteArray uuid = siteTextBytes(entry.uuid);
        if (i == 0 || uuid != lastUuid)
            site = siteManager ? siteManager->findSite(QString::fromUtf8(uuid)) : nullptr;
        lastUuid = uuid;
        if (site)
            assignCanvas(window->canvasAt(i), site, entry.channel);
    }
    if (selectItem && group->item)
        ui->treeFSite->setCurrentItem(group->item);
    if (!g_tileOptions.gdi)
        window->updateBounds(UPDATE_BOUNDS_MOVE);
}

void MainWindow::actionDisplayRemote()
{
    goLivePending = false;
    QTreeWidgetItem *item = ui->treeRSite->currentItem();
    if (!item)
        return;
    const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
    if (!item->parent() || uuid.isEmpty())
        return;
    if (currentTabIndex() == KY_PAGE_PLAYBACK) {
        goLivePending = true;
        ui->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
        return;
    }
    siteTreeLeftPress = true;
    treeRSiteClicked(item, 0);
}

// ---- the selected tile and the control docks ---------------------------------------------------------------

void MainWindow::controlDockEnable(bool on)
{
    ui->dockAControlContents->setEnabled(on);
    ui->dockCControlContents->setEnabled(on);
    ui->dockPTZContents->setEnabled(on);
    if (!on && zoomNavigator)
        zoomNavigator->detachCanvas(true);
}

void MainWindow::alarmOutEnable(int relayCount)
{
    if (relayCount < 0 || relayCount > KY_MAX_RELAYS)
        return;
    QPushButton *const onButtons[KY_MAX_RELAYS] = {ui->btnAlarmOutOn1, ui->btnAlarmOutOn2, ui->btnAlarmOutOn3,
                                                   ui->btnAlarmOutOn4};
    QPushButton *const offButtons[KY_MAX_RELAYS] = {ui->btnAlarmOutOff1, ui->btnAlarmOutOff2,
                                                    ui->btnAlarmOutOff3, ui->btnAlarmOutOff4};
    for (int relay = 0; relay < KY_MAX_RELAYS; ++relay) {
        const bool present = relay < relayCount;
        onButtons[relay]->setEnabled(present);
        offButtons[relay]->setEnabled(present);
        // A present relay's label shows its state; the state handling sets it.
        if (!present)
            alarmOutStatusLabels[relay]->setEnabled(false);
    }
}

void MainWindow::canvasSelected()
{
    // Every selection, of the same tile too, ends listening.
    updateAudioAction();
    ZarimCanvas *tile = g_selectedCanvas;
    if (!tile)
        return;
    // A tile whose unit left the registry counts as empty: its relays and
    // type are the registry's, and the copy alone cannot stand for them.
    const siteInfo *site =
        tile->hasSite() && siteManager ? siteManager->findSite(siteText(tile->site()->uuid)) : nullptr;
    if (!site) {
        alarmOutEnable(0);
        controlDockEnable(false);
        return;
    }
    const int relays = std::clamp(site->relay, 0, KY_MAX_RELAYS);
    alarmOutEnable(relays);
    if (hasSiteLogin(siteText(site->uuid))) {
        for (int relay = 0; relay < relays; ++relay)
            alarmOutStatusLabels[relay]->setEnabled(site->relayOn[relay] != 0);
    }
    if (currentTabIndex() != KY_PAGE_PLAYBACK) {
        ui->dockAControlContents->setEnabled(true);
    } else if (playbackRunning && playbackOneChannel) {
        // The one-channel time line shows the selected playback tile's channel.
        const int position = g_videoWindows[VIDEO_WINDOW_PLAYBACK]->current;
        calendarBox->setOneChannel(position);
        channelLabels[0]->setText(QStringLiteral("CH %1").arg(position + 1));
    }
    ui->dockCControlContents->setEnabled(true);
    colorControlLoad();
    if (zoomNavigator)
        zoomNavigator->attachCanvas(tile);
    imageEffectLoad();
    const bool ptz = tile->hasPtz();
    ui->dockPTZContents->setEnabled(ptz);
    if (ptz)
        ui->btnPtzEasyFocus->setEnabled(site->type != KY_UNIT_TYPE_DVR);
    // Only an item the registry still holds: a tree rebuild deletes items.
    const int channel = tile->channel();
    QTreeWidgetItem *item = tile->cameraItem;
    if (item && validChannel(channel) && site->channelItems[channel] == item) {
        if (QTreeWidget *tree = item->treeWidget())
            tree->setCurrentItem(item);
    }
}

bool MainWindow::raiseControlDock(QDockWidget *dock, const QString &refusal)
{
    if (!controlAllowed) {
        QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), refusal, QMessageBox::Ok);
        return false;
    }
    if (dock->isHidden())
        dock->show();
    dock->raise();
    dock->setFocus();
    dock->activateWindow();
    return true;
}

void MainWindow::slotSetPtz()
{
    if (raiseControlDock(ui->dockPTZ, tr("No permission to access control(PTZ).")))
        ptzGrapControl();
}

void MainWindow::slotSetDZoom()
{
    raiseControlDock(ui->dockColorControl, tr("No permission to access control(D-Zoom)."));
}

void MainWindow::slotChangeDivPrevNext(bool changeDiv, bool prev, bool next)
{
    const VideoWindow *window = g_currentVideoWindow;
    KY_LOG << "Change Div:" << onOff(changeDiv) << (window ? window->division : 0) << "Prev; " << onOff(prev)
           << "Next:" << onOff(next);
    // Listening survives only a division change of the playback window to
    // one tile.
    if (ui->actionAudio->isEnabled() && ui->actionAudio->isChecked()) {
        const bool keep = window && window->division == DIV_1X1 && window->role == VIDEO_WINDOW_PLAYBACK && changeDiv;
        if (!keep)
            setAudio(false);
    }
    refreshAudioAvailability();
}

void MainWindow::refreshAudioAvailability()
{
    // One tile on the current window, and not at the MJPEG level.
    const VideoWindow *window = g_currentVideoWindow;
    ui->actionAudio->setEnabled(window && window->division == DIV_1X1 && globalResolution != GLOBAL_RES_LOW);
}

// ---- the site tree's side ----------------------------------------------------------------------------------

void MainWindow::canDisconnecting(QTreeWidgetItem *item)
{
    actionSiteDisconnect->setEnabled(false);
    if (!item || !item->parent())
        return;
    const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
    if (currentTabIndex() == KY_PAGE_PLAYBACK) {
        // Playback: the unit of the running playback.
        const ZarimCanvas *master = g_playbackMasterCanvas;
        if (playbackRunning && master && master->hasSite() && siteText(master->site()->uuid) == uuid)
            actionSiteDisconnect->setEnabled(true);
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
            if (window && window->findCanvasByItem(item->child(i), uuid, i)) {
                actionSiteDisconnect->setEnabled(true);
                disconnectItem = item;
                return;
            }
        }
    }
}
