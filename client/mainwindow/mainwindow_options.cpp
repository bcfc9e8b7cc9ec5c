// The software options taken over by the main window after every apply step
// of the options object: copies of the values read later, and at once what
// changes the running window.
#include "client/events/kyeventlogview.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapitem.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/kyscreensaver.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/tiles/zarimzoom.h"

#include <QApplication>
#include <QTreeWidget>

namespace {

// Aspect values 0 to 3 are modes that can be applied. A value outside that range is only
// remembered in step 4 and never passed to setAspectRatio().
constexpr int kAspectCount = 4;

} // namespace

// Each step compares the new value with what is in effect, then acts, then records it. That order
// lets the method run again at any time, and even inside itself: saving in step 4 applies the
// options once more, and the inner run finds steps 1 to 3 already recorded. A new step placed
// before step 4 has to record its value before that save, or its work is done twice.
void MainWindow::saveOptionVariable()
{
    const KYOptionVariables &o = softwareOptions->variables();
    KY_LOG << "apply options";
    // The tiles and their view threads read their own copies.
    applyTileOptions(o);

    // 1. Tile captions.
    const bool captionsChanged = optionCopy.captionUnitName != o.captionUnitName
        || optionCopy.captionChNum != o.captionChNum || optionCopy.captionChName != o.captionChName
        || optionCopy.captionTime != o.captionTime || optionCopy.captionEvent != o.captionEvent
        || optionCopy.captionIps != o.captionIps || optionCopy.osdFontColor != o.osdFontColor;
    // The comparison above must come before these copies; once they are written, old and new are
    // equal and the repaint in step 4 would not be triggered.
    optionCopy.captionUnitName = o.captionUnitName;
    optionCopy.captionChNum = o.captionChNum;
    optionCopy.captionChName = o.captionChName;
    optionCopy.captionTime = o.captionTime;
    optionCopy.captionEvent = o.captionEvent;
    optionCopy.captionIps = o.captionIps;
    optionCopy.osdFontColor = osdFontColor = o.osdFontColor;

    // 2. Screen saver.
    if (screenSaverGuard && o.screensaverOn != screenSaverGuard->enabled) {
        // The flag follows the call in both branches, so the next apply with the same option skips
        // the guard altogether.
        if (o.screensaverOn) {
            screenSaverGuard->enable();
            screenSaverGuard->enabled = true;
        } else {
            screenSaverGuard->disable();
            screenSaverGuard->enabled = false;
        }
    }
    optionCopy.screensaverOn = o.screensaverOn;

    // 3. Painting mode.
    optionCopy.useGdi = o.useGdi;
    // videoMode is the mode in effect and is what decides here, not the copy written just above.
    // The live views are closed while the tiles still have the old mode, and only then is each
    // tile switched, emptied and repainted.
    if (o.useGdi != videoMode) {
        closeAllLiveViews();
        videoMode = o.useGdi;
        if (zoomNavigator)
            zoomNavigator->gdiMode = videoMode;
        for (VideoWindow *window : g_videoWindows) {
            if (!window)
                continue;
            // This runs over the tiles of every existing window in g_videoWindows, not only the
            // live ones, so that no window keeps painting in the old mode.
            for (ZarimCanvas *tile : window->ring()) {
                tile->setVideoMode(videoMode);
                tile->clearPicture();
                tile->repaint();
            }
        }
        actionResAuto->setVisible(!videoMode);
        actionResPrimary->setVisible(!videoMode);
        // The auto and primary choices have just been hidden; a global resolution of auto or high
        // would stay in force without a visible entry, so it drops to the middle one.
        if (videoMode && (globalResolution == KY_GLOBAL_RES_AUTO || globalResolution == KY_GLOBAL_RES_HIGH))
            globalResMid();
    }

    // 4. Aspect ratio; a change is saved at once, which applies the options
    // once more (nested) and finds the value already applied.
    if (softwareOptions->aspectRatio != aspectRatio) {
        // With aspectRatio 0 and a loaded value of 2, setAspectRatio(2) runs and the options are
        // saved. With a loaded 4 the range check fails, and 4 is just recorded, so the next apply
        // sees no difference and does not come back here. Without a user data folder the value is
        // applied but not written.
        const int value = softwareOptions->aspectRatio;
        if (value >= 0 && value < kAspectCount) {
            setAspectRatio(value);
            if (!softwareOptions->userDataFolder().isEmpty())
                softwareOptions->saveOptions();
        } else {
            // A mode the file should not hold: nothing to show, nothing to save.
            aspectRatio = value;
            optionCopy.aspectRatio = value;
        }
    } else if (captionsChanged) {
        // Reached only when the aspect ratio stayed the same. Any of these windows may be missing,
        // hence the null check.
        for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], alarmWindows[0],
                                    g_videoWindows[VIDEO_WINDOW_SUB], alarmWindows[1],
                                    g_videoWindows[VIDEO_WINDOW_PLAYBACK]}) {
            if (window)
                window->updateBounds(UPDATE_BOUNDS_REPAINT);
        }
    }

    // 5. Automatic shutdown: the count keeps its first start while it runs.
    if (o.autoShutdown) {
        // A timer id of 0 means that no timer runs. Applying the options again with the shutdown
        // still on leaves both timer and start time alone, while a changed number of minutes is
        // still copied below.
        if (autoShutdownTimerId == 0) {
            autoShutdownTimerId = startTimer(autoShutdownMinuteMs);
            autoShutdownStart = QDateTime::currentDateTime();
            KY_LOG << "auto shutdown armed" << o.autoShutdownMinutes << "min";
        }
    } else {
        if (autoShutdownTimerId) {
            killTimer(autoShutdownTimerId);
            autoShutdownTimerId = 0;
        }
        // The start goes back to the epoch on every apply with the option off, whether or not a
        // timer was running.
        autoShutdownStart = QDateTime::fromSecsSinceEpoch(0);
    }
    optionCopy.autoShutdown = o.autoShutdown;
    optionCopy.autoShutdownMinutes = o.autoShutdownMinutes;

    // 6, 7. Division behaviour and connection mode.
    optionCopy.afterDivisionDiscon = o.afterDivisionDiscon;
    multiSites = optionCopy.multiSites = o.multiSites;
    if (multiSites) {
        VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN];
        VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
        // A missing main window counts as one without a running sequence, so the actions are
        // enabled. A missing sub window is skipped. While a sequence runs, its window's divisions
        // are left as they are.
        if (!main || !main->sequenceRunning)
            enableDivisionActions(true);
        if (sub && !sub->sequenceRunning)
            sub->enableDivisions(0);
        sitePaging = false;
    }
    const int mode = multiSites ? 1 : 0;
    // A negative appliedMultiSites means that no mode has been applied yet. Going from -1 to 1
    // closes nothing, going from 1 to 0 closes all live views, and 1 to 1 leaves them running.
    if (appliedMultiSites >= 0 && appliedMultiSites != mode)
        closeAllLiveViews();
    appliedMultiSites = mode;

    // 8. Update policy.
    updatePolicy = optionCopy.updateMode = o.updateMode;

    // 9. Live sub window: the option opens or closes it.
    if (o.viewSubWin != ui->actionLiveSubWindow->isChecked())
        viewLiveSubWindow(o.viewSubWin);

    // 10. Text pop-up.
    if (o.viewTextPopup != ui->actionTextPopup->isChecked()) {
        // setChecked() does not emit triggered(), so the pop-up is switched by a direct call.
        ui->actionTextPopup->setChecked(o.viewTextPopup);
        doTextPopup(o.viewTextPopup);
    }
    optionCopy.viewTextPopup = o.viewTextPopup;
    optionCopy.viewSubWin = o.viewSubWin;

    // 11 - 14. Copies read by the event handling and the maps.
    optionCopy.alarmText = o.alarmText;
    // The copy still holds the previous limit here, so this test has to stay ahead of the
    // assignment below. The wait cursor is shown only when the limit really changes.
    if (o.sysViewCount != optionCopy.sysViewCount && systemView) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        systemView->setLimit(o.sysViewCount);
        QApplication::restoreOverrideCursor();
    }
    logRowLimit = optionCopy.sysViewCount = o.sysViewCount;
    optionCopy.alarmPopup = o.alarmPopup;
    optionCopy.alarmDuration = o.alarmDuration;
    optionCopy.alarmDisplayChannel = o.alarmDisplayChannel;
    optionCopy.alarmMotion = o.alarmMotion;
    optionCopy.alarmSensor = o.alarmSensor;
    alarmPopupMode = optionCopy.alarmMonitor = o.alarmMonitor;
    optionCopy.alarmBuzzer = o.alarmBuzzer;
    optionCopy.buzzerDuration = o.buzzerDuration;
    optionCopy.alarmLiveBlink = o.alarmLiveBlink;
    optionCopy.alarmFavorite = o.alarmFavorite;
    optionCopy.mapDeviceName = o.mapDeviceName;
    optionCopy.mapUnitName = o.mapUnitName;
    // The map items' labels read them at their next paint.
    g_mapDisplayOptions = {o.mapDeviceName, o.mapUnitName};
    for (QWidget *canvas : std::as_const(mapCanvases))
        canvas->update();
    optionCopy.sequenceDuration = o.sequenceDuration;

    // 15. Sequence dwell time, every time (not the playback window's).
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], alarmWindows[0], g_videoWindows[VIDEO_WINDOW_SUB],
                                alarmWindows[1]}) {
        if (window)
            window->setSequenceInterval(o.sequenceDuration);
    }

    // 16. Alarm pop-ups.
    if (o.alarmPopup) {
        ui->actionTbAlarmAck->setEnabled(true);
    } else {
        // With pop-ups switched off an acknowledgement has no meaning: the state is reset, the
        // button is released before it is disabled, and the pop-ups of both live windows are
        // closed.
        alarmAcknowledged = false;
        ui->actionTbAlarmAck->setChecked(false);
        ui->actionTbAlarmAck->setEnabled(false);
        closeAlarmPopup(VIDEO_WINDOW_MAIN, true);
        closeAlarmPopup(VIDEO_WINDOW_SUB, true);
    }

    // 17. Status report period, restarted with every application.
    optionCopy.reportUse = o.reportUse;
    optionCopy.reportInfo = o.reportInfo;
    optionCopy.reportSystem = o.reportSystem;
    optionCopy.reportInterval = o.reportInterval;
    optionCopy.smtpHost = o.smtpHost;
    optionCopy.smtpPort = o.smtpPort;
    optionCopy.smtpId = o.smtpId;
    optionCopy.smtpPw = o.smtpPw;
    optionCopy.smtpAuth = o.smtpAuth;
    optionCopy.smtpSsl = o.smtpSsl;
    optionCopy.mailFrom = o.mailFrom;
    optionCopy.mailTo = o.mailTo;
    // Called after the report and mail fields are copied, so the new period starts with the new
    // values in place.
    restartStatusReportTimer();

    // 18. Playback audio delay.
    playbackAudioDelay = optionCopy.playbackAudioDelay = o.playbackAudioDelay;

    // 19. Sites chosen for the status report.
    if (QTreeWidget *tree = softwareOptions->siteTree) {
        // The site list is written once after the whole tree has been read, and only if at least
        // one mark differs.
        bool changed = false;
        for (int f = 0; f < tree->topLevelItemCount(); ++f) {
            QTreeWidgetItem *folder = tree->topLevelItem(f);
            for (int u = 0; u < folder->childCount(); ++u) {
                QTreeWidgetItem *item = folder->child(u);
                // Items are matched to sites by their uuid. One whose site is no longer known is
                // passed over.
                siteInfo *site = siteManager->findSite(item->data(0, KY_ITEM_ROLE_UUID).toString());
                if (!site)
                    continue;
                // Only a full check counts; a partially checked item gives 0.
                const uint8_t wanted = item->data(0, Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
                if (site->report != wanted) {
                    site->report = wanted;
                    changed = true;
                }
            }
        }
        if (changed)
            siteManager->saveXML();
    }
}

// Closes the live views of the main window and, if it exists, the sub window. Used when the
// painting mode or the connection mode changes, since neither is switched under open views.
void MainWindow::closeAllLiveViews()
{
    mainAllClose(true);
    if (VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB])
        sub->subAllClose(true);
}

// The tree has to be filled before the folder checks are worked out from it, and the options are
// loaded before the form shows them.
void MainWindow::startSoftwareOptions(bool)
{
    // Each opening starts from the registry and the file: edits left by a
    // cancelled opening are gone.
    siteManager->fillTree(softwareOptionsDialog->siteTree(), KY_FILL_TREE_REPORT);
    softwareOptions->updateFolderChecks();
    softwareOptions->loadOptions();
    softwareOptionsDialog->showForm();
    softwareOptionsDialog->show();
}
