// Alarm pop-ups: which camera pops up where, the two alarm windows standing
// in for the main live window (role 0) and the live sub window (role 1),
// "Alarm Ack" taking the alarm windows over as the normal ones, and the bell.
#include "client/events/kyalarmbell.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"

#include "platform/log/tracelog.h"
#include "common/options/kyoptionvariables.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimevents.h"


#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kRoles = 2;
// Tiles an alarm window can hold before "both monitors" moves on to role 1.
constexpr int kAlarmTiles = 64;
constexpr int kMsPerSecond = 1000;

bool isRole(int role)
{
    return role >= 0 && role < kRoles;
}

} // namespace

bool MainWindow::shouldPopupAlarm(const char *uuid, int channel) const
{
    const bool inFavourite = optionCopy.alarmFavorite && favoriteManager &&
                             favoriteManager->isChannelInGroup(QString::fromUtf8(uuid), channel);
    if (!optionCopy.alarmDisplayChannel)
        return optionCopy.alarmFavorite ? inFavourite : true;
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
        if (window && window->findCanvas(uuid, channel))
            return true;
    }
    return inFavourite;
}

void MainWindow::raiseAlarm(siteInfo *site, int channel, uint kind, bool start)
{
    if (!site || kind == 0 || alarmAcknowledged || !optionCopy.alarmPopup || !alarmWindows[0] || !alarmWindows[1])
        return;
    int role = VIDEO_WINDOW_MAIN;
    if (optionCopy.alarmMonitor == KY_ALARM_MONITOR_SUB)
        role = VIDEO_WINDOW_SUB;
    else if (optionCopy.alarmMonitor == KY_ALARM_MONITOR_BOTH && alarmWindows[0]->alarmCount >= kAlarmTiles)
        role = VIDEO_WINDOW_SUB;
    const QByteArray uuid = siteTextBytes(site->uuid);
    const int hold = optionCopy.alarmDuration;
    const bool blink = optionCopy.alarmLiveBlink;
    // A camera an open pop-up shows keeps its tile there, whichever window
    // the options name now: its end must reach that tile, or the pop-up
    // would stay open.
    ZarimCanvas *tile = nullptr;
    for (int shown = 0; shown < kRoles && !tile; ++shown) {
        if (alarmPopupOpen[shown] && (tile = alarmWindows[shown]->findCanvas(uuid.constData(), channel)))
            role = shown;
    }

    if (!shouldPopupAlarm(uuid.constData(), channel)) {
        // Not allowed to pop up: an end still reaches the tile already showing it.
        if (tile && (kind == ZARIM_EVENT_MOTION_OFF || kind == ZARIM_EVENT_ALARM_OFF))
            tile->alarmEvent(nullptr, int(kind), hold, blink);
    } else {
        if (!tile && optionCopy.alarmMonitor == KY_ALARM_MONITOR_BOTH && role == VIDEO_WINDOW_SUB) {
            if ((tile = alarmWindows[0]->findCanvas(uuid.constData(), channel)))
                role = VIDEO_WINDOW_MAIN;
        }
        if (!alarmPopupOpen[role] && start) {
            VideoWindow *normal = g_videoWindows[role];
            if (role == VIDEO_WINDOW_SUB) {
                if (normal && !normal->subWindowShown) {
                    viewLiveSubWindow(true);
                    if (VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN])
                        main->canvasSelected(main->current);
                }
                if (normal) {
                    alarmWindows[role]->resize(normal->size());
                    alarmWindows[role]->move(normal->pos());
                }
            } else {
                ui->actionTbSaveScreen->setEnabled(false);
                ui->actionTbPrintScreen->setEnabled(false);
            }
            if (normal)
                normal->hide();
            alarmWindows[role]->show();
            alarmPopupOpen[role] = true;
            KY_LOG << "alarm pop-up" << role << "opened for" << siteText(site->name) << "channel" << channel;
        }
        // Also while closed: an end reaches the hidden window's tiles.
        alarmWindows[role]->showAlarm(site, channel, int(kind), hold, blink, tile);
    }
    if (optionCopy.alarmBuzzer && start)
        ringBell();
}

void MainWindow::closeAlarmPopup(int windID, bool init)
{
    if (!isRole(windID) || !alarmPopupOpen[windID])
        return;
    VideoWindow *alarm = alarmWindows[windID];
    VideoWindow *normal = g_videoWindows[windID];
    if (init && alarm)
        alarm->setAlarmMode(true, true);
    alarmPopupOpen[windID] = false;
    if (alarm)
        alarm->hide();
    if (windID == VIDEO_WINDOW_SUB) {
        if (normal && alarm) {
            normal->resize(alarm->size());
            normal->move(alarm->pos());
        }
    } else {
        ui->actionTbSaveScreen->setEnabled(true);
        ui->actionTbPrintScreen->setEnabled(true);
    }
    if (normal)
        normal->show();
    KY_LOG << "alarm pop-up" << windID << "closed" << (init ? "and cleared" : "");
}

void MainWindow::stopWindowSequence(int role)
{
    VideoWindow *window = g_videoWindows[role];
    if (role == VIDEO_WINDOW_MAIN) {
        btnSequence->setChecked(false);
        sequence(false);
    } else if (window->sequenceButton) {
        window->sequenceButton->setChecked(false);
        window->sequence(false);
    }
}

void MainWindow::adoptAlarmCanvas(ZarimCanvas *tile, int division)
{
    const int channel = tile->channel();
    siteInfo *site = siteManager ? siteManager->findSite(siteText(tile->site()->uuid)) : nullptr;
    if (markCanvasShown(tile, site, channel))
        setSiteIcon(site, channel);
    // The live windows' stream level, which an alarm window's tiles do not
    // follow: the unit hears of it only when the stream changes.
    if (tile->viewStreamsOwnCamera())
        tile->showLiveView(division);
}

void MainWindow::connectAlarmWindow(VideoWindow *window)
{
    connect(window, &VideoWindow::closeAlarmPopup, this, qOverload<int>(&MainWindow::closeAlarmPopup));
    connect(this, &MainWindow::closeAlarm, window, &VideoWindow::closeAlarm, Qt::DirectConnection);
}

void MainWindow::disconnectAlarmWindow(VideoWindow *window)
{
    disconnect(window, &VideoWindow::closeAlarmPopup, this, qOverload<int>(&MainWindow::closeAlarmPopup));
    disconnect(this, &MainWindow::closeAlarm, window, &VideoWindow::closeAlarm);
}

void MainWindow::connectNormalWindow(VideoWindow *window)
{
    connect(window, &VideoWindow::selected, this, &MainWindow::canvasSelected);
    connect(window, &VideoWindow::sigChangeDivPrevNext, this, &MainWindow::slotChangeDivPrevNext);
    connectTileSignals(window);
}

void MainWindow::disconnectNormalWindow(VideoWindow *window)
{
    disconnect(window, &VideoWindow::selected, this, &MainWindow::canvasSelected);
    disconnect(window, &VideoWindow::sigChangeDivPrevNext, this, &MainWindow::slotChangeDivPrevNext);
    // Every request of its tiles: an alarm window's tiles ask the main window nothing.
    for (ZarimCanvas *tile : window->ring())
        disconnect(tile, nullptr, this, nullptr);
}

void MainWindow::alarmAck(bool on)
{
    alarmAcknowledged = on;
    if (!on)
        return;
    for (int role = 0; role < kRoles; ++role) {
        if (!alarmPopupOpen[role])
            continue;
        alarmPopupOpen[role] = false;
        // The window showing the alarm cameras stays on screen as the role's
        // normal window; the hidden normal window becomes the alarm window.
        VideoWindow *shown = alarmWindows[role];
        VideoWindow *hidden = g_videoWindows[role];
        // A sequence of the hidden window ends as a stop of its button ends
        // it: left running, it would go on binding cameras to the alarm
        // window's tiles and take the current window over.
        if (hidden->sequenceRunning)
            stopWindowSequence(role);
        g_videoWindows[role] = shown;
        alarmWindows[role] = hidden;
        if (role == VIDEO_WINDOW_SUB) {
            shown->subWindowShown = hidden->subWindowShown;
            hidden->subWindowShown = false;
        }
        shown->setAlarmMode(false, false);
        hidden->setAlarmMode(true, false);
        // The hidden window's cameras are no longer on screen: their views
        // end and their sites stop counting them as shown.
        for (ZarimCanvas *tile : hidden->ring())
            releaseCanvas(tile, nullptr);
        // The alarm cameras now shown are the role's cameras: the tree marks
        // them, and a click or a division change treats them as any other.
        for (ZarimCanvas *tile : shown->ring()) {
            if (tile->hasSite())
                adoptAlarmCanvas(tile, shown->division);
        }
        if (g_currentVideoWindow == hidden)
            shown->canvasSelected(0);
        disconnectAlarmWindow(shown);
        connectAlarmWindow(hidden);
        disconnectNormalWindow(hidden);
        connectNormalWindow(shown);
        KY_LOG << "alarm acknowledged: role" << role << "keeps its alarm cameras";
    }
    ui->actionTbSaveScreen->setEnabled(true);
    ui->actionTbPrintScreen->setEnabled(true);
    stopBell();
}

// ---- the bell ----------------------------------------------------------------------------------------

void MainWindow::ringBell()
{
    if (bellTimer) {
        killTimer(bellTimer);
    } else {
        // Made on the first ring: a window that never rings opens no sound device.
        if (!bellSound)
            bellSound = new KYAlarmBell(bellPath, this);
        bellSound->play();
    }
    bellTimer = startTimer(std::max(optionCopy.buzzerDuration, 1) * kMsPerSecond);
}

void MainWindow::stopBell()
{
    if (bellTimer) {
        killTimer(bellTimer);
        bellTimer = 0;
    }
    if (bellSound)
        bellSound->stop();
}

void MainWindow::releaseBell()
{
    stopBell();
    delete bellSound;
    bellSound = nullptr;
}
