// The stream level of all live tiles, and the two close commands of the
// main window: "All Close" and the site tree's "Disconnect".
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/cpuloadwatch.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QMessageBox>
#include <QToolButton>
#include <QTreeWidget>

// Carries one stream level to the live tiles and the playback window, and closes views. A level
// request passes the checks of setGlobalRes, with a question first for the high level, and then
// applyGlobalRes stores it, hands it to each window and brings menu and button in line. The two
// close commands work on the page shown: the first stops a running playback there and then
// releases the main window's tiles, the second either stops playback or releases one unit's tiles
// in both live windows. Both reset sitePaging when they close live views.
bool MainWindow::confirmPrimaryStream()
{
    QMessageBox box(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME),
                    tr("changing to \"Primary\" may cause computer to freeze!\nDo you want to continue?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::WindowModal);
    if (box.exec() == QMessageBox::Ok)
        return true;
    // Cancel leaves globalResolution as it was, so the check mark set by the click is taken back.
    actionResPrimary->setChecked(false);
    return false;
}

// The level must lie between GLOBAL_RES_AUTO and GLOBAL_RES_LOW, because it indexes the actions
// below without a test. With remember false, neither the stored option nor the CPU watch learns of
// the change.
void MainWindow::applyGlobalRes(int level, bool remember)
{
    globalResolution = level;
    // The tiles read their copy when they start a view.
    g_tileOptions.streamLevel = level;
    for (int role = VIDEO_WINDOW_MAIN; role <= VIDEO_WINDOW_PLAYBACK; ++role) {
        VideoWindow *window = g_videoWindows[role];
        if (!window)
            continue;
        // Auto leaves the playback request to the window's own rule.
        window->playbackRequest = level;
        // The playback window is set up again in its present division only while a playback runs;
        // otherwise it just keeps the request stored above.
        if (role == VIDEO_WINDOW_PLAYBACK) {
            if (playbackRunning)
                window->setDivision(window->division, true, false);
            continue;
        }
        for (ZarimCanvas *tile : window->ring())
            tile->applyStreamLevel(level, window->division);
    }
    // The order must match the level values, since the index is the level.
    QAction *const actions[] = {actionResAuto, actionResPrimary, actionResSecondary, actionResMjpeg};
    for (int i = GLOBAL_RES_AUTO; i <= GLOBAL_RES_LOW; ++i)
        actions[i]->setChecked(i == level);
    btnResolution->setText(actions[level]->text());
    if (remember) {
        if (softwareOptions && !softwareOptions->userDataFolder().isEmpty())
            softwareOptions->setGlobalResolution(level);
        if (cpuWatch)
            cpuWatch->levelChosen();
    }
    updateAudioAction();
}

void MainWindow::setGlobalRes(int level)
{
    if (level == globalResolution || level < GLOBAL_RES_AUTO)
        return;
    if (level == GLOBAL_RES_HIGH && !confirmPrimaryStream())
        return;
    // Clamping after the equality test lets a caller force a repeat: at GLOBAL_RES_LOW a request
    // for GLOBAL_RES_LOW + 1 differs, is cut back to GLOBAL_RES_LOW and is applied again.
    applyGlobalRes(std::min(level, int(GLOBAL_RES_LOW)));
}

void MainWindow::globalResAuto() { setGlobalRes(GLOBAL_RES_AUTO); }
void MainWindow::globalResHigh() { setGlobalRes(GLOBAL_RES_HIGH); }
void MainWindow::globalResMid() { setGlobalRes(GLOBAL_RES_MID); }
void MainWindow::globalResLow() { setGlobalRes(GLOBAL_RES_LOW); }

// ---- closing views ----------------------------------------------------------------------------------------

void MainWindow::mainAllClose(bool)
{
    if (currentTabIndex() == KY_PAGE_PLAYBACK && playbackRunning)
        playbackStop();
    closeAlarmPopup(VIDEO_WINDOW_MAIN, true);
    closeAlarmPopup(VIDEO_WINDOW_SUB, true);
    VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
    releaseWindowTiles(main);
    if (currentTabIndex() == KY_PAGE_LIVE &&
        (ui->actionMicrophone->isChecked() || actionNvrMicrophone->isChecked())) {
        disableMicAll();
        // Both actions are unchecked before endTalk, which enables each one only if the other is
        // unchecked.
        ui->actionMicrophone->setChecked(false);
        actionNvrMicrophone->setChecked(false);
        endTalk();
    }
    if (main && main->sequenceRunning) {
        btnSequence->setChecked(false);
        sequence(false);
    } else {
        enableDivisionActions(true);
    }
    sitePaging = false;
    if (g_currentVideoWindow)
        g_currentVideoWindow->canvasSelected(g_currentVideoWindow->current);
}

void MainWindow::allItemLivePbClose()
{
    if (currentTabIndex() == KY_PAGE_PLAYBACK) {
        playbackStop();
        return;
    }
    // The remembered item may have gone with a tree rebuild since the menu.
    QTreeWidgetItem *unit = disconnectItem;
    bool inTree = false;
    // indexOfChild only compares pointers, so the remembered item is not read until it has been
    // found directly under a top-level item.
    for (int f = 0; unit && !inTree && f < ui->treeRSite->topLevelItemCount(); ++f)
        inTree = ui->treeRSite->topLevelItem(f)->indexOfChild(unit) >= 0;
    if (inTree) {
        const QString uuid = unit->data(0, KY_ITEM_ROLE_UUID).toString();
        releaseUnitTiles(g_videoWindows[VIDEO_WINDOW_MAIN], unit, uuid);
        releaseUnitTiles(g_videoWindows[VIDEO_WINDOW_SUB], unit, uuid);
    }
    enableDivisionActions(true);
    if (VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB])
        sub->enableDivisions(0);
    sitePaging = false;
}

// The live flag is cleared for the units of the whole tree, not just those shown in the given
// window, and also when the window is null.
void MainWindow::releaseWindowTiles(VideoWindow *window)
{
    QTreeWidget *tree = ui->treeRSite;
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
        QTreeWidgetItem *folder = tree->topLevelItem(f);
        for (int u = 0; u < folder->childCount(); ++u) {
            const QString uuid = folder->child(u)->data(0, KY_ITEM_ROLE_UUID).toString();
            if (siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr)
                site->status &= ~KY_SITE_STATUS_LIVE;
        }
    }
    // Every tile, also those whose camera is no longer in the tree (a free
    // tile is left as it is).
    if (window) {
        for (ZarimCanvas *tile : window->ring())
            releaseCanvas(tile, nullptr);
    }
}
