// The main window's screen commands: the thirteen divisions, paging, full
// screen, the division actions a camera count allows, and the aspect mode.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Bounds the valid modes 0 to 3 and sizes both tables in setAspectRatio(). A new mode needs an
// entry in each.
constexpr int kAspectModes = 4;

} // namespace

// The order is a contract: enableDivisions() pairs this list by index with its own table of tile
// counts, so an action added or moved here must be added or moved there too.
QList<QAction *> MainWindow::divisionActions() const
{
    return {ui->action1x1, ui->action2x2, ui->action1_7, ui->action3x3, ui->action2_8, ui->action1_12,
            ui->action4x4, ui->action5x5, ui->action6x5, ui->action32,   ui->action6x6, action7x7,
            action8x8};
}

void MainWindow::enableDivisionActions(bool on)
{
    ui->actionPrevGroup->setEnabled(on);
    ui->actionNextGroup->setEnabled(on);
    for (QAction *action : divisionActions())
        action->setEnabled(on);
}

// Limits the choice to layouts that the given number of cameras can fill. Each action is enabled
// when its table entry is not above camCount; paging stays on for two cameras or more.
void MainWindow::enableDivisions(int camCount)
{
    if (camCount <= 0) { // 0: no limit; a negative count stands for 64
        enableDivisionActions(true);
        return;
    }
    // A single camera leaves nothing to choose or page through, so every division, 1x1 included,
    // and both paging actions go off.
    if (camCount == 1) {
        enableDivisionActions(false);
        return;
    }
    ui->actionPrevGroup->setEnabled(true);
    ui->actionNextGroup->setEnabled(true);
    // Same order as divisionActions(). The last two entries are equal, so action8x8 is enabled at
    // the same camera count as action7x7.
    static const int tiles[] = {DIV_1X1, DIV_2X2, DIV_1_7, DIV_3X3, DIV_2_8, DIV_1_12, DIV_4X4,
                                DIV_5X5, DIV_6X5, DIV_32,  DIV_6X6, DIV_7X7,  DIV_7X7};
    const QList<QAction *> actions = divisionActions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setEnabled(tiles[i] <= camCount);
}

// False only when sitePaging is set and multiSites is not; that is the one case in which the Live
// page divides and pages within the shown site.
bool MainWindow::ringPaging() const
{
    return multiSites || !sitePaging;
}

// Common end of the thirteen division slots. The tab index is checked before it is used as an
// index into g_videoWindows, and a page without a window ignores the command.
void MainWindow::divisionSlot(int tiles)
{
    const int page = currentTabIndex();
    VideoWindow *window = page >= 0 && page < 3 ? g_videoWindows[page] : nullptr;
    if (!window)
        return;
    // With 2x2 shown, choosing 3x3 changes the layout, while choosing 2x2 again moves to the next
    // page. Choosing 8x8 again does nothing. The enabled test is needed because the direct call to
    // setDivNext() would otherwise page even while the action is off.
    if (window->division != tiles)
        setDivision(tiles);
    else if (tiles < DIV_8X8 && ui->actionNextGroup->isEnabled())
        setDivNext(); // choosing the shown division again pages forward
}

// The checked state is ignored in all of these slots. What happens depends only on the division
// the window shows at that moment.
void MainWindow::setDiv1x1(bool) { divisionSlot(DIV_1X1); }
void MainWindow::setDiv2x2(bool) { divisionSlot(DIV_2X2); }
void MainWindow::setDiv1_7(bool) { divisionSlot(DIV_1_7); }
void MainWindow::setDiv3x3(bool) { divisionSlot(DIV_3X3); }
void MainWindow::setDiv2_8(bool) { divisionSlot(DIV_2_8); }
void MainWindow::setDiv1_12(bool) { divisionSlot(DIV_1_12); }
void MainWindow::setDiv4x4(bool) { divisionSlot(DIV_4X4); }
void MainWindow::setDiv5x5(bool) { divisionSlot(DIV_5X5); }
void MainWindow::setDiv6x5(bool) { divisionSlot(DIV_6X5); }
void MainWindow::setDiv32(bool) { divisionSlot(DIV_32); }
void MainWindow::setDiv6x6(bool) { divisionSlot(DIV_6X6); }
void MainWindow::setDiv7x7(bool) { divisionSlot(DIV_7X7); }
void MainWindow::setDiv8x8(bool) { divisionSlot(DIV_8X8); }

// Goes by the tab page, not by g_currentVideoWindow, so the tool bar's division and paging
// commands never reach the second screen from here.
VideoWindow *MainWindow::pageVideoWindow() const
{
    const int page = currentTabIndex();
    return page == KY_PAGE_LIVE       ? g_videoWindows[VIDEO_WINDOW_MAIN]
           : page == KY_PAGE_PLAYBACK ? g_videoWindows[VIDEO_WINDOW_PLAYBACK]
                                   : nullptr; // the Map page has none
}

// On Live with ring paging the whole window is divided and both paging actions are switched on.
// Otherwise the shown site's channel count goes along with the division, and a count of 0 falls
// back to the plain division.
void MainWindow::setDivision(int tiles)
{
    VideoWindow *window = pageVideoWindow();
    if (!window)
        return;
    if (window->role == VIDEO_WINDOW_MAIN && ringPaging()) {
        window->setDivision(tiles, true, false);
        ui->actionPrevGroup->setEnabled(true);
        ui->actionNextGroup->setEnabled(true);
        return;
    }
    // Site paging on Live; always by the shown site on Playback.
    if (const int count = window->currentSiteChannelCount())
        window->setSiteDivision(tiles, count, true, false);
    else
        window->setDivision(tiles, true, false);
}

// Makes the same choice of branch as setDivision(), and the two must stay in step: a layout set up
// for one site has to be paged within that site, not through the whole ring.
void MainWindow::pageStep(bool forward)
{
    VideoWindow *window = pageVideoWindow();
    if (!window)
        return;
    if (window->role == VIDEO_WINDOW_MAIN && ringPaging()) {
        forward ? window->nextPage() : window->prevPage();
        ui->actionPrevGroup->setEnabled(true);
        ui->actionNextGroup->setEnabled(true);
        return;
    }
    // A count of 0 means there is no site to page within, so the step falls back to the window's
    // ordinary pages.
    if (const int count = window->currentSiteChannelCount())
        forward ? window->nextSitePage(count) : window->prevSitePage(count);
    else
        forward ? window->nextPage() : window->prevPage();
}

void MainWindow::setDivNext(bool)
{
    pageStep(true);
}

void MainWindow::setDivPrev(bool)
{
    pageStep(false);
}

// Goes by the current video window, which unlike pageVideoWindow() can be the second screen; that
// one handles the request itself. On Live only ring paging is dealt with here, and for site paging
// the actions stay as they are.
void MainWindow::reqScreenMode()
{
    const VideoWindow *window = g_currentVideoWindow;
    if (!window)
        return;
    if (window->role == VIDEO_WINDOW_MAIN) {
        if (ringPaging()) {
            ui->actionPrevGroup->setEnabled(true);
            ui->actionNextGroup->setEnabled(true);
        }
    } else if (window->role == VIDEO_WINDOW_SUB) {
        if (g_videoWindows[VIDEO_WINDOW_SUB])
            g_videoWindows[VIDEO_WINDOW_SUB]->reqSubScreenMode();
    }
}

void MainWindow::setDivFull(bool)
{
    // The snapshot that brings every dock and bar back afterwards.
    writeSettings();
    if (isMaximized())
        KY_LOG << "setFullScreen" << "maximized";
    menuBar()->hide();
    // A bar or dock missing from this list would stay visible in full screen, so a new one has to
    // be added. The casts give the braced list the single element type it needs.
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->tbPlayback), static_cast<QWidget *>(ui->tbMain),
          static_cast<QWidget *>(ui->tbScreen), static_cast<QWidget *>(ui->dockAlarmOutControl),
          static_cast<QWidget *>(ui->dockColorControl), static_cast<QWidget *>(ui->dockEventView),
          static_cast<QWidget *>(ui->dockSystemView), static_cast<QWidget *>(ui->dockFSite),
          static_cast<QWidget *>(ui->dockPlaybackEventView), static_cast<QWidget *>(ui->dockMap),
          static_cast<QWidget *>(ui->dockPlayback), static_cast<QWidget *>(ui->dockPTZ),
          static_cast<QWidget *>(ui->dockRSite), static_cast<QWidget *>(ui->dockStatusView)})
        widget->hide();
    statusBar()->hide();
    showFullScreen();
    // The widget that had the keyboard focus may just have been hidden, so the main window takes
    // it.
    setFocus(Qt::OtherFocusReason);
    // Keeps the command from running twice: a second run would write the settings while every dock
    // is hidden and so replace the snapshot.
    ui->actionFullScreen->setEnabled(false);
}

// ---- aspect ratio --------------------------------------------------------------------------------------

void MainWindow::setAspectRatio(int mode)
{
    // Beside invalid modes this also drops the mode already in force, which saves resizing every
    // window. The options file is not written here; that is left to chooseAspectRatio().
    if (mode < 0 || mode >= kAspectModes || mode == aspectRatio)
        return;
    QAction *const actions[kAspectModes] = {ui->actionStretch, ui->actionNative, ui->action4x3, ui->action16x9};
    // The old mode may lie outside the table, in which case there is no action to uncheck.
    if (aspectRatio >= 0 && aspectRatio < kAspectModes)
        actions[aspectRatio]->setChecked(false);
    actions[mode]->setChecked(true);
    const QString texts[kAspectModes] = {tr("Stretch"), tr("Native"), QStringLiteral("4:3"),
                                         QStringLiteral("16:9")};
    btnAspectRatio->setText(texts[mode]);
    aspectRatio = mode;
    optionCopy.aspectRatio = mode;
    // The tiles read the mode when they next size their picture.
    g_tileOptions.aspectRatio = mode;
    // Comes after g_tileOptions is set, because this call makes the tiles size their pictures and
    // they must find the new mode. Windows that do not exist are skipped.
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], alarmWindows[0], g_videoWindows[VIDEO_WINDOW_SUB],
                                alarmWindows[1], g_videoWindows[VIDEO_WINDOW_PLAYBACK]}) {
        if (window)
            window->updateBounds(UPDATE_BOUNDS_SIZE);
    }
}

// The user's way in: applies the mode, then stores it in the options file. Code that only needs to
// show a mode calls setAspectRatio() and leaves the file alone.
void MainWindow::chooseAspectRatio(int mode)
{
    if (aspectRatio == mode)
        return; // neither the tiles nor the options file are touched
    setAspectRatio(mode);
    softwareOptions->aspectRatio = mode;
    softwareOptions->saveOptions();
}

// The numbers are indexes into the tables of setAspectRatio(): 0 stretch, 1 native, 2 for 4:3 and
// 3 for 16:9.
void MainWindow::aspectRatioStretch() { chooseAspectRatio(0); }
void MainWindow::aspectRatioNative() { chooseAspectRatio(1); }
void MainWindow::aspectRatio4x3() { chooseAspectRatio(2); }
void MainWindow::aspectRatio16x9() { chooseAspectRatio(3); }
