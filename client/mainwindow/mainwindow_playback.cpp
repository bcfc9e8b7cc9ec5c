// The Playback tab: entering and leaving it, the unit played back (chosen
// from the site tree, by "Go to Playback" or by a drop on a playback tile),
// starting, swapping and stopping remote playback of all its channels, the
// unit's playback status reports, a search dialog's jump to a channel and
// time, and the one-channel view of the time line.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kymessagebox.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextsearch.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/tiles/zarimzoom.h"
#include "common/unit/zarimevents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeZone>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// A swap to another unit starts it this long after the stop.
constexpr int kSwapDelayMs = 300;
constexpr int kMapRefusalMs = 6000;
// Period of calendarTimer, which runs from the start of a playback until playbackStop().
constexpr int kCalendarRefreshMs = 60000;
// Playback opens one minute before the recorded end, so that there is something left to play.
constexpr int kStartBeforeEndSeconds = 60;
// Channels whose sound the playback status reports.
constexpr int kStatusChannels = ZarimPlaybackStatus::kAudioChannels;
constexpr int kChannelLabelWidth = 40;
// Stream numbers as the master tile's setStream() takes them.
constexpr int kStreamPrimary = 0;
constexpr int kStreamSecondary = 1;

// Gives an empty string for a null item as well, so callers need a single isEmpty() test for "no
// item" and "no uuid".
QString itemUuid(const QTreeWidgetItem *item)
{
    return item ? item->data(0, KY_ITEM_ROLE_UUID).toString() : QString();
}

// A unit item sits under a folder; a camera item under a unit.
bool isCameraItem(const QTreeWidgetItem *item)
{
    // The tree is folder, unit, camera. A folder has no parent and a unit has no grandparent, so
    // both give false; only the third level passes.
    return item && item->parent() && item->parent()->parent();
}

} // namespace

// Asks only whether the uuid belongs to a known site with a uuid of its own. Whether the unit is
// ready to play recordings is tested later, in playbackRemote().
bool MainWindow::isCapablePlayback(const QString &uuid) const
{
    const siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    return site && site->uuid[0] != 0;
}

// True only while a playback runs and its site is still known. Callers use it to do nothing
// outside a playback, so it turns false as soon as playbackStop() clears the running flag, and
// also when the site disappears from the site manager.
bool MainWindow::playbackGuard() const
{
    return !playbackSite.isEmpty() && isCapablePlayback(playbackSite) && playbackRunning;
}

// The master is the playback window's extra tile. It carries the requests for the whole unit
// (time, audio, event log) and receives the answers, while the ring tiles each play one channel.
// Null if there is no playback window.
ZarimCanvas *MainWindow::playbackMasterTile() const
{
    VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    return window ? window->extraTile() : nullptr;
}

// Sets the window's flag and the tiles' copy together; writing only one of them would let the two
// disagree about daylight saving time.
void MainWindow::setPlaybackDst(bool on)
{
    playbackDst = on;
    g_tileOptions.playbackDst = on;
}

// ---- the tab ---------------------------------------------------------------------------------

void MainWindow::tabChanged(int index)
{
    // The page number is also used as index into g_videoWindows below, so anything outside the
    // three pages, such as the -1 of a tab widget without a current page, must stop here.
    if (index < KY_PAGE_LIVE || index > KY_PAGE_PLAYBACK)
        return;
    if (VideoWindow *window = g_videoWindows[index])
        window->canvasSelected(window->current);

    // The Map page has three outcomes: an open sub alarm pop-up is brought up, a user without map
    // permission gets a message, or the live sub window and the map dock are shown. The refusal
    // returns at once, so nothing of the leaving part below runs and previousTab keeps its value.
    if (index == KY_PAGE_MAP) {
        if (alarmPopupOpen[VIDEO_WINDOW_SUB] && alarmWindows[VIDEO_WINDOW_SUB]) {
            alarmWindows[VIDEO_WINDOW_SUB]->show();
        } else if (!mapListAllowed) {
            ui->statusBar->clearMessage();
            ui->statusBar->showMessage(tr("No permission to access map."), kMapRefusalMs);
            return;
        } else {
            VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
            if (sub && !sub->subWindowShown)
                viewLiveSubWindow(true);
            // Opening the sub window can take the activation away; this brings it back to the main
            // window.
            activateWindow();
            if (ui->dockMap->isVisible())
                ui->dockMap->raise();
        }
    } else {
        if (siteListAllowed && ui->dockRSite->isVisible())
            ui->dockRSite->raise();
        if (index == KY_PAGE_PLAYBACK) {
            // The unit is looked up before mainAllClose(), because selectedItemToPlayback()
            // searches the live tiles for it. When the menu started the change there is no lookup;
            // actionPlaybackRemote() chooses the unit further down.
            QTreeWidgetItem *item = playbackByMenu ? nullptr : selectedItemToPlayback();
            playbackTab = true;
            mainAllClose(true);
            sitePaging = false;
            controlDockEnable(false);
            ui->actionTbPlaybackRemote->setIcon(QIcon(QStringLiteral(":/img/menu_toolbar/go to Live.png")));
            ui->actionTbPlaybackRemote->setToolTip(tr("Go To Live"));
            if (item) {
                ui->treeRSite->setCurrentItem(item);
                playbackSite = itemUuid(item);
                if (playbackSite.isEmpty()) {
                    KY_WARN << "Invalid uuid!";
                    return;
                }
                if (const siteInfo *site = siteManager->findSite(playbackSite))
                    ui->dockPlayback->setWindowTitle(tr("Remote Search - ") + siteText(site->name));
                playbackRemote();
            }
            // Second half of the menu path: actionPlaybackRemote() set the flag and switched the
            // tab, which led here. Called again with the tab now current, it clears the flag and
            // starts the playback.
            if (playbackByMenu) {
                actionPlaybackRemote();
                KY_LOG << "Playback tab changed by context menu.";
            }
            ui->actionFullScreen->setEnabled(false);
            // Remembered so that the next change to Live knows it comes from a playback and shows
            // the played unit there.
            previousTab = KY_PAGE_PLAYBACK;
            btnSequence->setEnabled(false);
            VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
            // A sequence of the main window cannot go on once its views are closed; button and
            // sequence are switched off together.
            if (main && main->sequenceRunning) {
                btnSequence->setChecked(false);
                sequence(false);
            }
            return;
        }
    }

    // Leaving the Playback tab (for Live or Map).
    playbackTab = false;
    // It still reads the playback site: before the stop.
    const int shown = index == KY_PAGE_LIVE && previousTab == KY_PAGE_PLAYBACK && !goLivePending
                          ? showPlaybackSiteLive()
                          : DIV_8X8;
    // playbackStop() resets sitePaging, but showPlaybackSiteLive() may just have set up the live
    // view it belongs to. The value is kept across the stop and put back.
    const bool paging = sitePaging;
    playbackStop();
    // Comes after the stop, which enables the division actions in general; the other order would
    // lose the limit set here. The value is the division showPlaybackSiteLive() chose, -1 if it
    // found no unit, or DIV_8X8 when no unit was to be shown.
    enableDivisions(shown);
    sitePaging = paging;
    ui->actionTbPlaybackRemote->setIcon(QIcon(QStringLiteral(":/img/menu_toolbar/playback remote.png")));
    ui->actionTbPlaybackRemote->setToolTip(tr("Go To Playback"));
    // On this path the played unit was not put on the live tiles above, since
    // actionDisplayRemote() now does the displaying.
    if (goLivePending) {
        actionDisplayRemote();
        KY_LOG << "Live tab changed by context menu.";
    }
    ui->actionFullScreen->setEnabled(true);
    previousTab = index;
    btnSequence->setEnabled(true);
}

// Searches the units below each folder and returns the first with this uuid. Null for an empty
// uuid, which would otherwise match an item without one, and for a unit not in the tree.
QTreeWidgetItem *MainWindow::findRemoteUnitItem(const QString &uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    QTreeWidget *tree = ui->treeRSite;
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
        QTreeWidgetItem *folder = tree->topLevelItem(f);
        for (int u = 0; u < folder->childCount(); ++u)
            if (itemUuid(folder->child(u)) == uuid)
                return folder->child(u);
    }
    return nullptr;
}

// Leads from a live tile back to its unit in the tree. Null for no tile, a tile without a site, or
// a site that the tree does not list.
QTreeWidgetItem *MainWindow::unitItemOfCanvas(ZarimCanvas *tile) const
{
    if (!tile || !tile->hasSite())
        return nullptr;
    return findRemoteUnitItem(siteText(tile->site()->uuid));
}

// Picks the unit to play when the tab is opened directly. A unit seen live has priority over the
// plain selection: first a tile showing the selected camera or one of the selected unit's cameras,
// then the first tile with any listed site, and last the selection itself. If unit B is selected,
// none of its cameras is found on a tile and unit A is live, the result is A.
QTreeWidgetItem *MainWindow::selectedItemToPlayback()
{
    QTreeWidgetItem *cur = ui->treeRSite->currentItem();
    if (!cur) {
        KY_WARN << "Invalid item";
        return nullptr;
    }
    // A folder stands for its first unit; an empty folder gives nothing to play.
    if (!cur->parent()) {
        if (cur->childCount() == 0) {
            KY_LOG << "Not found Unit";
            return nullptr;
        }
        cur = cur->child(0);
    }
    const QString uuid = itemUuid(cur);
    VideoWindow *const live[] = {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]};
    if (isCameraItem(cur)) {
        // The camera's row below its unit is passed along as its position in the unit.
        const int row = cur->parent()->indexOfChild(cur);
        for (VideoWindow *window : live)
            if (ZarimCanvas *tile = window ? window->findCanvasByItem(cur, uuid, row) : nullptr)
                if (QTreeWidgetItem *unit = unitItemOfCanvas(tile))
                    return unit;
    } else {
        // Goes camera by camera and looks in the main window before the sub window for each, so a
        // lower camera in the sub window is preferred to a higher one in the main window.
        for (int i = 0; i < cur->childCount(); ++i)
            for (VideoWindow *window : live)
                if (ZarimCanvas *tile = window ? window->findCanvasByItem(cur->child(i), uuid, i) : nullptr)
                    if (QTreeWidgetItem *unit = unitItemOfCanvas(tile))
                        return unit;
    }
    // The unit of the first tile that shows any known site.
    for (VideoWindow *window : live)
        for (ZarimCanvas *tile : window ? window->ring() : QList<ZarimCanvas *>())
            if (QTreeWidgetItem *unit = unitItemOfCanvas(tile))
                return unit;
    // Nothing suitable is live: a camera stands for its unit, a unit for itself.
    return isCameraItem(cur) ? cur->parent() : cur;
}

// Puts the unit of the ending playback on the main window's tiles and returns the division used,
// or -1 if there is no unit to show. It has to run before playbackStop(), which clears
// playbackSite. Without a playback site the tree's selection is taken, a folder again standing for
// its first unit.
int MainWindow::showPlaybackSiteLive()
{
    QString uuid = playbackSite;
    if (uuid.isEmpty()) {
        QTreeWidgetItem *cur = ui->treeRSite->currentItem();
        if (cur && !cur->parent())
            cur = cur->childCount() ? cur->child(0) : nullptr;
        if (!cur)
            return -1;
        ui->treeRSite->setCurrentItem(cur);
        uuid = itemUuid(cur);
    }
    // The unit must be both in the tree and known to the site manager: the tree item is needed for
    // the assignment, the site for its camera count.
    QTreeWidgetItem *unit = findRemoteUnitItem(uuid);
    siteInfo *site = unit && siteManager ? siteManager->findSite(itemUuid(unit)) : nullptr;
    if (!site)
        return -1;
    ui->treeRSite->setCurrentItem(unit);
    const int div = screendivision::squareDivisionFor(siteClampCameraCount(site->camera));
    // The window is divided for the unit's cameras first, then the unit is assigned starting at
    // position 0.
    if (VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN])
        main->setDivision(div, true, false);
    assignSite(unit, uuid, false, 0, false);
    return div;
}

// ---- choosing the unit -----------------------------------------------------------------------

void MainWindow::actionPlaybackRemote()
{
    // Runs in two passes when started from another tab. The first sets playbackByMenu and switches
    // the tab; setCurrentIndex() emits currentChanged at once, so tabChanged() calls this method
    // again before the first pass returns. The second pass finds the Playback tab current and does
    // the work below.
    if (currentTabIndex() != KY_PAGE_PLAYBACK) {
        playbackByMenu = true;
        ui->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
        return;
    }
    // Cleared ahead of the checks, so that none of the early returns leaves the flag set for a
    // later, ordinary tab change.
    playbackByMenu = false;
    // A site chosen before is kept. The tree's selection counts only when there is none yet.
    if (playbackSite.isEmpty()) {
        QTreeWidgetItem *cur = ui->treeRSite->currentItem();
        if (!cur) {
            KY_WARN << "Invalid item!";
            return;
        }
        if (!cur->parent()) {
            if (cur->childCount() == 0) {
                KY_LOG << "Not found Unit";
                return;
            }
            cur = cur->child(0);
        }
        ui->treeRSite->setCurrentItem(cur);
        const QString uuid = itemUuid(cur);
        if (uuid.isEmpty()) {
            KY_WARN << "Invalid uuid!";
            return;
        }
        playbackSite = uuid;
        if (const siteInfo *site = siteManager->findSite(uuid))
            ui->dockPlayback->setWindowTitle(tr("Remote Search - ") + siteText(site->name));
    }
    // Pictures left from an earlier playback are wiped before the new one begins.
    if (VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK])
        for (ZarimCanvas *tile : window->ring())
            tile->clearPicture();
    playbackRemote();
    playbackByMenu = false;
}

// Only notes which unit is wanted and starts nothing. Without a running playback the unit becomes
// playbackSite at once. During one it is parked in pendingPlaybackSite, because playbackStop()
// still needs the old site to shut it down.
void MainWindow::selectPlaybackSite()
{
    QTreeWidgetItem *cur = ui->treeRSite->currentItem();
    // Folders, which have no parent, cannot be played and leave the choice as it was.
    if (!cur || cur == ui->treeRSite->invisibleRootItem() || !cur->parent())
        return;
    QString uuid = itemUuid(cur);
    if (uuid.isEmpty())
        return;
    if (!isCameraItem(cur)) {
        if (cur->childCount() == 0)
            return; // a unit counts only with its camera items (connected)
    } else {
        // A camera stands for its unit, since the unit is always played with all its channels.
        uuid = itemUuid(cur->parent());
    }
    if (uuid != playbackSite) {
        if (playbackSite.isEmpty()) {
            playbackSite = uuid;
        } else if (playbackRunning) {
            // Example: A plays and B is chosen. playbackSite stays A and B waits here until
            // playbackRemote() stops A and takes B over.
            pendingPlaybackSite = uuid;
            return;
        } else {
            playbackSite = uuid;
        }
        if (const siteInfo *site = siteManager->findSite(playbackSite))
            ui->dockPlayback->setWindowTitle(tr("Remote Search - ") + siteText(site->name));
    } else if (playbackRunning) {
        actionSiteTextSearch->setEnabled(true);
        actionSitePreviewSearch->setEnabled(true);
        actionSiteSmartSearch->setEnabled(true);
    }
}

// Answers a drop on a tile. The unit comes from the tree's current item, not from the tile that
// sent the signal. The choice must be made first: actionPlaybackRemote() then finds either a new
// playbackSite or a pending one.
void MainWindow::slotSetPlayback()
{
    selectPlaybackSite();
    actionPlaybackRemote();
}

// ---- start and stop ----------------------------------------------------------------------------

void MainWindow::playbackRemote()
{
    // During a playback this call can only swap units; without a pending unit it does nothing.
    // Otherwise it checks the chosen site, sets up window and master, starts the views and resets
    // the time line. The checks come before playbackRunning is set, so a refused start leaves no
    // half-running state for playbackStop() to clear.
    if (playbackRunning) {
        if (pendingPlaybackSite.isEmpty())
            return;
        // The stop clears playbackSite, so the pending unit can be taken over only afterwards.
        playbackStop();
        playbackSite = pendingPlaybackSite;
        pendingPlaybackSite.clear();
        if (const siteInfo *site = siteManager->findSite(playbackSite)) {
            ui->dockPlayback->setWindowTitle(tr("Remote Search - ") + siteText(site->name));
            // The delayed call finds playbackRunning false and takes the ordinary start path.
            // delayedCalls() is the timer's context object: if it is destroyed first, the call is
            // dropped.
            QTimer::singleShot(kSwapDelayMs, delayedCalls(), [this] { playbackRemote(); });
        }
        return;
    }
    if (playbackSite.isEmpty() || !isCapablePlayback(playbackSite))
        return;
    siteInfo *site = siteManager->findSite(playbackSite);
    if (!site)
        return;
    if (siteHasUndefinedLogin(*site)) {
        // No login stored: the operator enters one; nothing plays until then.
        editSiteInfo(site, 0);
        return;
    }
    // The site stays chosen after the warning, so another try needs no new selection.
    if (!(site->recFlags & ZARIM_RECORD_PLAYBACK_READY)) {
        KYMessageBox::warning(this, tr("DVR is not ready to play recording.\nRetry after a while."));
        return;
    }
    const int cameras = siteClampCameraCount(site->camera);
    KY_LOG << "-> Playback Assign Unit IP:" << siteText(site->ip) << " Name:" << siteText(site->name)
           << " Ch:" << cameras;
    // Which streams the unit records narrows the stream-level menu; the
    // start does not wait for the answer.
    recordConfigLogin(*site);

    VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    ZarimCanvas *master = playbackMasterTile();
    if (!window || !master)
        return;
    const int div = screendivision::squareDivisionFor(cameras);
    window->current = 0;
    window->canvasSelected(0);
    window->setDivision(div, true, false);
    // With the automatic setting a division of few tiles gets the primary stream and a larger one
    // the secondary. A fixed setting is one above the stream number: 1 gives stream 0, 2 gives
    // stream 1.
    if (globalResolution <= GLOBAL_RES_AUTO)
        master->setStream(div <= ZarimCanvas::kAutoPrimaryTiles ? kStreamPrimary : kStreamSecondary);
    else
        master->setStream(globalResolution - 1);

    if (ui->dockPlayback->isHidden())
        ui->dockPlayback->show();
    // In front of the lower docks when it shares their tabs.
    ui->dockPlayback->raise();
    ensurePlaybackPanelRoom();
    // Set before the views start, so playbackGuard() already lets through whatever the starting
    // views lead to.
    playbackRunning = true;
    ui->dockPlaybackContents->setEnabled(true);
    ui->btnPlayZoomInScale->setEnabled(true);
    ui->btnPlayZoomOutScale->setEnabled(false);
    ui->btnPlayPrevScale->setEnabled(false);
    ui->btnPlayNextScale->setEnabled(false);

    // The master is connected first, on channel 0, and the channel tiles follow.
    master->setSite(site, 0);
    master->startView();
    // Bounded by the camera count and also by the size of the ring. curChannel is set ahead of
    // setSite(); setupPbControl() later reads each tile's channel number from the site the tile
    // reports.
    for (int i = 0; i < cameras && i < KY_RING_SIZE; ++i) {
        site->curChannel = i;
        if (ZarimCanvas *tile = window->canvasAt(i)) {
            tile->setSite(site, i);
            tile->startView();
        }
    }

    dayCalendarReceived = false;
    timeBar.reset(cameras);
    const int rows = timeBar.rows();
    // The page button is needed only when the channels do not fit on one page of the time line.
    if (cameras > KYPlaybackTimeBar::kPageRows) {
        ui->btnPlayChannel->setIcon(QIcon(QStringLiteral(":/img/playback site/ch npage.png")));
        ui->btnPlayChannel->show();
    }
    playTime = heldTime = 0;
    yearCache.clear();
    recStart = site->recStart;
    recEnd = site->recEnd;
    direction = 0;
    calendarBox->channelCount = timeBar.channelCount;
    timeEditFollows = true;
    // A timer left from an earlier start is ended first, otherwise its id would be overwritten and
    // it could no longer be stopped.
    if (calendarTimer)
        killTimer(calendarTimer);
    calendarTimer = startTimer(kCalendarRefreshMs);

    fillYearCombo();
    // A recorded end of 0 means that none is known, and the current time, shifted by g_utcOffset,
    // takes its place. Example: recEnd 1000000 gives a start of 999940, one minute earlier.
    const qint64 now = QDateTime::currentSecsSinceEpoch() - g_utcOffset;
    const qint64 start = (recEnd == 0 ? now : recEnd) - kStartBeforeEndSeconds;
    master->requestChangeTimeDst(uint32_t(start));

    // The panel is laid out again even if its size did not change, because the number of channel
    // rows was just reset. The labels begin at channel 0.
    resizePlaybackPanel(ui->dockPlaybackContents->size());
    placeChannelLabels(0, rows);

    enableDivisions(div);
    sitePaging = false;
    controlDockEnable(false);
    // The camera control contents are switched on again right after controlDockEnable(false), so
    // the order of these two calls matters.
    ui->dockCControlContents->setEnabled(true);
    // The time edit starts disabled; the master's sigSetEnabledPlaybackTimeEdit reaches the same
    // slot and can enable it later.
    slotSetEnabledPlaybackTimeEdit(false);
    ui->actionTextSearch->setEnabled(true);
    ui->actionPreviewSearch->setEnabled(true);
    ui->actionSmartSearch->setEnabled(true);
    if (zoomNavigator && g_selectedCanvas)
        zoomNavigator->attachCanvas(g_selectedCanvas);
}

void MainWindow::ensurePlaybackPanelRoom()
{
    // The panel places the calendar and the time line by hand below the
    // transport bar; a dock left at its smallest would scroll both out of
    // sight. It grows to show them, and never shrinks what the operator chose.
    QDockWidget *dock = ui->dockPlayback;
    // resizeDocks() shares out space within the main window, which a floating dock does not use.
    if (dock->isFloating())
        return;
    // The dock may have been shown only a moment ago. Pending layout work is done now, so that the
    // heights measured below are the real ones.
    layout()->activate();
    // Not for a tab behind another one of its group.
    if (dock->visibleRegion().isEmpty())
        return;
    int missing = KYPlaybackTimeBar::kPanelMinimumHeight - dock->widget()->height();
    if (missing <= 0)
        return;
    // A tab group's tab bar takes its height from the size asked for: what
    // the first request missed is asked for once more.
    int request = dock->height() + missing;
    // Example: the dock is 200 high and its contents lack 50, so 250 is requested. If the contents
    // then still lack 20, the second request is for 270.
    resizeDocks({dock}, {request}, Qt::Vertical);
    layout()->activate();
    missing = KYPlaybackTimeBar::kPanelMinimumHeight - dock->widget()->height();
    if (missing > 0)
        resizeDocks({dock}, {request + missing}, Qt::Vertical);
}

// Closes the text, preview and smart search dialogs. The member pointer is cleared before the
// dialog is touched, so code running during the hiding finds no dialog any more, and the
// disconnect keeps its signals from reaching this window.
void MainWindow::closeSearchDialogs()
{
    if (KYTextSearch *dialog = textSearchDialog) {
        textSearchDialog = nullptr;
        disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        // Later: a slot of the dialog may be on the stack (its own message box).
        dialog->deleteLater();
    }
    closePictureSearchDialogs();
}

// Undoes what playbackRemote() set up. The order counts: the tiles and the master are shut down
// while playbackSite still names the unit, then the running flag and the site are cleared, and the
// panel is reset last. Calling it without a playback is harmless, since the guard returns early,
// but the search dialogs are closed in any case.
void MainWindow::playbackStop()
{
    closeSearchDialogs();
    if (!playbackGuard())
        return;
    if (calendarTimer)
        killTimer(calendarTimer);
    // Zero marks "no timer"; the next start would otherwise try to kill an id that is gone.
    calendarTimer = 0;
    siteInfo *site = siteManager->findSite(playbackSite);

    {
        // Emptying the boxes changes their current index, which would run playbackYearChanged()
        // and playbackMonthChanged() in the middle of the stop. The blockers last until the end of
        // this block.
        const QSignalBlocker years(ui->comboYear);
        const QSignalBlocker months(ui->comboMonth);
        ui->comboYear->clear();
        ui->comboMonth->clear();
    }
    clearPlaybackCalendar();

    ZarimCanvas *master = playbackMasterTile();
    // The sound is turned off through the master while it is still connected. Afterwards the audio
    // action is available only if the current window shows a single tile and the global resolution
    // is not the low one.
    if (ui->actionAudio->isChecked()) {
        if (master)
            master->setPlaybackAudio(false, 0);
        ui->actionAudio->setChecked(false);
        const VideoWindow *current = g_currentVideoWindow;
        ui->actionAudio->setEnabled(current && current->division == DIV_1X1 && globalResolution != GLOBAL_RES_LOW);
    }
    if (master) {
        // An event log still being received is cancelled before the view that delivers it is
        // stopped.
        if (master->eventLogWaiting())
            master->stopEventLog();
        if (site)
            master->setSite(site, 0);
        master->stopView();
    }
    if (VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK])
        for (ZarimCanvas *tile : window->ring())
            tile->clearSite();

    // From here on playbackGuard() is false, so handlers set off by the resets below treat the
    // playback as over.
    playbackRunning = false;
    playbackSite.clear();
    ui->dockPlaybackContents->setEnabled(false);
    ui->dockPlayback->setWindowTitle(tr("Remote Search"));

    calendarBox->clearBox();
    setTimebarRange(false);
    dayCalendarReceived = false;
    calendarPanel->clearCells();

    ui->labelPlaybackCurrent->clear();
    ui->labelPlaybackStart->clear();
    ui->labelPlaybackEnd->clear();
    for (QLabel *label : {ui->labelT1, ui->labelT2, ui->labelT3, ui->labelT4, ui->labelT5})
        label->hide();
    ui->labelPlaySpeed->setText(QStringLiteral("1x"));

    eventLogDay = QDate();
    ui->butLog->setEnabled(true);
    // The connection is queued: the log table is cleared from the event loop, after this method
    // has returned.
    emit sigClearEventLog(true);

    controlDockEnable(false);
    enableDivisionActions(true);
    sitePaging = false;

    ui->timeEditPlayback->setTime(QTime(0, 0, 0));
    ui->actionTextSearch->setEnabled(false);
    ui->btnPlayChannel->hide();
    ui->actionPreviewSearch->setEnabled(false);
    ui->actionSmartSearch->setEnabled(false);

    restoreRecordConfig();

    // If the button was down, this runs pbChannel(false) on the spot. Because playbackRunning is
    // already false, that call does not show the page button hidden a few lines above.
    ui->btnPbChannel->setChecked(false);
    // Daylight saving time goes back to on for the flag, the tiles' copy and the check box alike,
    // so the next playback starts from the same state.
    setPlaybackDst(true);
    ui->checkDst->setChecked(true);
    ui->checkDst->hide();
    ui->logDst->hide();
}

// ---- what the unit and the search dialogs ask ---------------------------------------------------------

void MainWindow::setupPbControl(const ZarimPlaybackStatus &status)
{
    // Handles a status report of the unit: first the sound of each channel, then a pause the unit
    // reports by itself.
    VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    ZarimCanvas *master = playbackMasterTile();
    for (ZarimCanvas *tile : window ? window->ring() : QList<ZarimCanvas *>()) {
        if (!tile->hasSite())
            continue;
        const int ch = tile->site()->curChannel;
        // The channel number is used as index into the status, so a channel outside the reported
        // range has to be skipped.
        if (ch < 0 || ch >= kStatusChannels)
            continue;
        if (status.channelHasAudio[size_t(ch)]) {
            tile->updateAudioRecordEvent(true);
        } else {
            tile->updateAudioRecordEvent(false);
            // The channel being listened to has no sound at this point, so playback audio is
            // switched off. Other silent channels only change their own tile's mark.
            if (master && master->isPlaybackAudioChannel(ch))
                emit setPbAudio(false);
        }
    }
    // Units answer each control with their status: pausing again while the
    // pause is shown would answer every report with another request. A pause
    // report the unit sent before it saw the operator's play is not followed:
    // it would take the play back.
    if (status.state == ZarimPlaybackStatus::kStatePaused && !status.pauseOutdated
        && ui->labelPlaySpeed->text() != QLatin1String("||"))
        playbackPause();
}

void MainWindow::slotChPlayback(int channel, const QDateTime &time, bool isDST, int back)
{
    // Opening a search dialog paused the playback, so forward play is resumed before the jump.
    playbackForward();
    raise();
    activateWindow();
    if (VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK]) {
        for (ZarimCanvas *tile : window->ring()) {
            if (!tile->hasSite() || tile->channel() != channel)
                continue;
            // The tile is selected before the division changes, so that the single remaining view
            // is the channel asked for. If no tile plays that channel, the division stays and only
            // the time changes.
            const int position = window->indexOfCanvas(tile);
            if (position >= 0) {
                window->canvasSelected(position);
                setDivision(DIV_1X1);
            }
            break;
        }
    }
    // Set ahead of the time request, so the tiles already hold the right daylight saving flag when
    // the jump is made.
    setPlaybackDst(isDST);
    // The shown date and time are the unit's clock, whatever the value's zone.
    const qint64 t = QDateTime(time.date(), time.time(), QTimeZone::utc()).toSecsSinceEpoch() + back;
    // t is the wall clock read as UTC plus `back` in seconds: 10:00:00 with a `back` of -5 asks
    // for 09:59:55. Without a master there is no request, and the time line is updated with jumped
    // false.
    ZarimCanvas *master = playbackMasterTile();
    const bool jumped = master && master->requestChangeTime(int(t), 0);
    playbackTimeUpdate(long(t), jumped);
    setFocus();
}

// Switches the time line between all channels and the selected one. Runs from the button's toggled
// signal, so also when playbackStop() releases the button.
void MainWindow::pbChannel(bool on)
{
    playbackOneChannel = on;
    const int h = ui->dockPlaybackContents->height() - KYPlaybackTimeBar::kPanelTopPart;
    QLabel *first = channelLabels[0];
    if (on) {
        const VideoWindow *window = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
        const int current = window ? window->current : 0;
        // setOneChannel() takes the channel counted from 0, while the label counts from 1:
        // position 0 reads "CH 1". A value of -1 in the other branch returns to all channels.
        calendarBox->setOneChannel(current);
        first->setText(QStringLiteral("CH %1").arg(current + 1));
        // The single label fills the height below the panel's top part. A panel lower than that
        // part would give a negative height, so at least 1 is used.
        first->resize(kChannelLabelWidth, std::max(h, 1));
        ui->btnPbChannel->setIcon(QIcon(QStringLiteral(":/img/playback site/channel each_on.png")));
        ui->btnPbChannel->setToolTip(tr("Multi Channel"));
        // The first label is reused for the single channel, so hiding starts at 1.
        for (int i = 1; i < KYPlaybackTimeBar::kPageRows; ++i)
            channelLabels[i]->hide();
    } else {
        calendarBox->setOneChannel(-1);
        // Returns to the channel page shown before, since chStart was not changed meanwhile.
        placeChannelLabels(timeBar.chStart, timeBar.rows());
        ui->btnPbChannel->setIcon(QIcon(QStringLiteral(":/img/playback site/channel all_on.png")));
        ui->btnPbChannel->setToolTip(tr("One Channel"));
    }
    // With a single channel there are no pages to turn. The button comes back only during a
    // playback with more channels than one page holds.
    if (timeBar.channelCount > KYPlaybackTimeBar::kPageRows && playbackRunning)
        ui->btnPlayChannel->setVisible(!on);
}

// ---- wiring ------------------------------------------------------------------------------------------

void MainWindow::connectPlaybackSignals()
{
    // Meant to run once, after the playback window and the other video windows exist: the
    // connections are not unique, so a second run would call each slot twice, and tiles created
    // later would get none. Queued connections are used where the slot should run from the event
    // loop, after the sender's own code has finished.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::tabChanged);
    connect(actionGoToPlayback, &QAction::triggered, this, &MainWindow::actionPlaybackRemote);
    connect(ui->actionTextSearch, &QAction::triggered, this, &MainWindow::doTextSearch);
    connect(actionSiteTextSearch, &QAction::triggered, this, &MainWindow::doTextSearch);
    connectPictureSearchSignals();

    // The calendar and the time line.
    connect(calendarBox, &KYWGCalendarBox::playbackTimeChange, this, &MainWindow::playbackTimeChange,
            Qt::DirectConnection);
    connect(calendarBox, &KYWGCalendarBox::sigMoveTimebar, this, &MainWindow::slotMoveTimebar);
    // Direct: the chosen day is handled before the panel's emit returns.
    connect(calendarPanel, &KYWGCalendarPanel::daySelected, this, &MainWindow::playbackCalendarDaySelected,
            Qt::DirectConnection);
    // These signals also fire when the boxes are filled or emptied by code, which is why
    // playbackStop() blocks them.
    connect(ui->comboMonth, &QComboBox::currentIndexChanged, this, &MainWindow::playbackMonthChanged);
    connect(ui->comboYear, &QComboBox::currentIndexChanged, this, &MainWindow::playbackYearChanged);
    connect(this, &MainWindow::sigCheckPlayDst, this, &MainWindow::slotCheckPlayDst, Qt::QueuedConnection);
    connect(ui->checkDst, &QCheckBox::toggled, this, &MainWindow::checkPlayDst);

    // The time bar.
    const struct { QPushButton *button; void (MainWindow::*slot)(); } clicks[] = {
        {ui->btnPlayZoomInScale, &MainWindow::playbackZoomInScale},
        {ui->btnPlayZoomOutScale, &MainWindow::playbackZoomOutScale},
        {ui->btnPlayPrevScale, &MainWindow::playbackPrevScale},
        {ui->btnPlayNextScale, &MainWindow::playbackNextScale},
        {ui->btnPlayFirst, &MainWindow::playbackFirst},
        {ui->btnPlayLast, &MainWindow::playbackLast},
        {ui->btnPlayGoToTime, &MainWindow::playbackGotoTime},
        {ui->btnPlayChannel, &MainWindow::playbackChannel},
        {ui->btnPlayPause, &MainWindow::playbackPause},
        {ui->btnPlayFastReverse, &MainWindow::playbackFastReverse},
        {ui->btnPlayReverse, &MainWindow::playbackReverse},
        {ui->btnPlayForward, &MainWindow::playbackForward},
        {ui->btnPlayFastForward, &MainWindow::playbackFastForward},
        {ui->btnPlayStop, &MainWindow::playbackStop},
        {ui->butLog, &MainWindow::reqEventLog},
        {ui->butLogNext, &MainWindow::eventLogNext},
        {ui->butLogPrev, &MainWindow::eventLogPrev},
    };
    // The table pairs each button with a slot without parameters; the checked state sent by
    // clicked() is dropped.
    for (const auto &entry : clicks)
        connect(entry.button, &QPushButton::clicked, this, entry.slot);
    connect(this, &MainWindow::playbackScaleEnable, this, &MainWindow::playbackScaleSetEnable, Qt::QueuedConnection);
    connect(ui->btnPbChannel, &QPushButton::toggled, this, &MainWindow::pbChannel);

    // The transport's step buttons repeat while held.
    connect(ui->btnPlayStepReverse, &QPushButton::pressed, this, &MainWindow::playbackStepReverse);
    // Press and release belong together: the press starts the stepping and only the release ends
    // it.
    connect(ui->btnPlayStepReverse, &QPushButton::released, this, &MainWindow::playbackStepStop);
    connect(ui->btnPlayStepForward, &QPushButton::pressed, this, &MainWindow::playbackStepForward);
    connect(ui->btnPlayStepForward, &QPushButton::released, this, &MainWindow::playbackStepStop);

    // The recorded event log.
    connect(this, &MainWindow::sigClearEventLog, this, &MainWindow::clearEventLog, Qt::QueuedConnection);
    connect(ui->comboLog, &QComboBox::currentIndexChanged, this, &MainWindow::logFilterChanged);
    connect(ui->btnSavePlaybackEvent, &QPushButton::clicked, this, &MainWindow::logSave, Qt::QueuedConnection);
    connect(ui->btnPrintPlaybackEvent, &QPushButton::clicked, this, &MainWindow::logPrint, Qt::QueuedConnection);
    // Both ends of the log's time span share one slot, so either change checks the daylight saving
    // choice again.
    connect(ui->logFrom, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::checkLogDst);
    connect(ui->logTo, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::checkLogDst);
    connect(ui->tableLogView, &QTableWidget::cellDoubleClicked, this, &MainWindow::eventLogSearch);

    // The playback window's tiles: the master's answers and reports, each
    // tile's played time, and drops of site-tree items on any tile.
    VideoWindow *playback = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    // Without a playback window there is no master, and only these connections are left out.
    if (ZarimCanvas *master = playback ? playback->extraTile() : nullptr) {
        connect(master, &ZarimCanvas::recordDayInfoUpdate, this, &MainWindow::recordDayInfoUpdated);
        connect(master, &ZarimCanvas::recordYearInfoUpdate, this, &MainWindow::recordYearInfoUpdated);
        connect(master, &ZarimCanvas::recordEventLogUpdate, this, &MainWindow::recordEventLogUpdated,
                Qt::QueuedConnection);
        connect(master, &ZarimCanvas::playSpeedChanged, this, &MainWindow::playSpeedChange, Qt::QueuedConnection);
        connect(master, &ZarimCanvas::sigSetEnabledPlaybackTimeEdit, this, &MainWindow::slotSetEnabledPlaybackTimeEdit,
                Qt::QueuedConnection);
        connect(master, &ZarimCanvas::setupPbControl, this, &MainWindow::setupPbControl, Qt::QueuedConnection);
        // playbackTimeUpdate() has a second form with the jumped flag, used by slotChPlayback(),
        // so the one taking a single long is named explicitly.
        connect(master, &ZarimCanvas::playTimeUpdate, this, qOverload<long>(&MainWindow::playbackTimeUpdate),
                Qt::QueuedConnection);
    }
    for (VideoWindow *window : g_videoWindows) {
        for (ZarimCanvas *tile : window ? window->ring() : QList<ZarimCanvas *>()) {
            // The tiles of every window can ask for a playback, but only those of the playback
            // window report a played time. The master is connected separately above.
            connect(tile, &ZarimCanvas::sigPlaybackRemote, this, &MainWindow::slotSetPlayback);
            if (window == playback)
                connect(tile, &ZarimCanvas::playTimeUpdate, this, qOverload<long>(&MainWindow::playbackTimeUpdate),
                        Qt::QueuedConnection);
        }
    }
}
