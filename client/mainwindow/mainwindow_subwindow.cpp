// The live sub window from the main window's side: opening and closing it
// (its tiles released on close), restoring it at start-up, and the switch
// between the Live and Playback pages.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"

// Shows or closes the second live window and keeps the selection on a window that is open. The
// toggle goes by subWindowShown, not by the action's argument, and then sets the check mark and
// the stored option to match. On closing, popup and tiles are released before the window goes.
void MainWindow::viewLiveSubWindow(bool)
{
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (!sub)
        return;
    const bool open = sub->subWindowShown;
    KY_LOG << (open ? "true" : "false");
    ui->actionLiveSubWindow->setChecked(!open);

    if (open) {
        closeAlarmPopup(VIDEO_WINDOW_SUB, true);
        releaseWindowTiles(sub);
        sub->subWindowShown = false;
        sub->close();
        // The selection moves to the main window only if it was in the sub window; otherwise it
        // stays untouched.
        if (g_currentVideoWindow == sub) {
            sub->update();
            VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
            g_currentVideoWindow = main;
            if (main)
                main->canvasSelected(main->current);
        }
    } else {
        sub->subWindowShown = true;
        sub->exitFullScreen();
        sub->showUnminimized();
        sub->current = 0;
        sub->raise();
        sub->activateWindow();
        g_currentVideoWindow = sub;
        sub->update();
        sub->canvasSelected(0);
    }

    const bool checked = ui->actionLiveSubWindow->isChecked();
    if (softwareOptions && softwareOptions->viewSubWin != checked)
        softwareOptions->setViewSubWindow(checked);
}

// The check mark decides here, so it must be set before this call. The window is placed even if it
// stays hidden, as viewLiveSubWindow does not call placeSubWindow.
void MainWindow::initLiveSubWindow()
{
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (!sub)
        return;
    placeSubWindow();
    if (!ui->actionLiveSubWindow->isChecked()) {
        sub->subWindowShown = false;
        return;
    }
    sub->subWindowShown = true;
    sub->showUnminimized();
    // The main video window keeps the selection at start-up.
    VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
    if (!main)
        return;
    main->activateWindow();
    g_currentVideoWindow = main;
    main->update();
    main->canvasSelected(main->current);
}

void MainWindow::slotSetView()
{
    const int page = currentTabIndex();
    KY_LOG << "Current View Tab:" << page;
    // Any page other than Playback leads to Playback.
    ui->tabWidget->setCurrentIndex(page == KY_PAGE_PLAYBACK ? KY_PAGE_LIVE : KY_PAGE_PLAYBACK);
}
