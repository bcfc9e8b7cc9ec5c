// The transport buttons of remote playback: pause, reverse and forward at
// normal and fast speed, and single frames with the hold-to-repeat timer.
// Each asks the playback master tile, whose view sends the request.
#include "client/mainwindow/mainwindow.h"
#include "common/tiles/zarimcanvas.h"

namespace {

// While a step button is held, one more step this often.
constexpr int kStepRepeatMs = 300;

} // namespace

void MainWindow::playbackPause()
{
    if (!playbackGuard())
        return;
    if (ZarimCanvas *master = playbackMasterTile())
        master->playbackPause();
    // The time can be typed while paused.
    slotSetEnabledPlaybackTimeEdit(true);
}

void MainWindow::playbackFastReverse()
{
    if (ZarimCanvas *master = playbackGuard() ? playbackMasterTile() : nullptr)
        master->playbackFastReverse();
}

void MainWindow::playbackReverse()
{
    if (ZarimCanvas *master = playbackGuard() ? playbackMasterTile() : nullptr)
        master->playbackReverse();
}

void MainWindow::playbackForward()
{
    if (ZarimCanvas *master = playbackGuard() ? playbackMasterTile() : nullptr)
        master->playbackForward();
}

void MainWindow::playbackFastForward()
{
    if (ZarimCanvas *master = playbackGuard() ? playbackMasterTile() : nullptr)
        master->playbackFastForward();
}

void MainWindow::requestPlaybackStep(int stepWay)
{
    ZarimCanvas *master = playbackMasterTile();
    if (!master)
        return;
    if (stepWay < 0)
        master->playbackStepReverse();
    else if (stepWay > 0)
        master->playbackStepForward();
}

void MainWindow::startStepRepeat(int way)
{
    stepDirection = way;
    if (playbackGuard())
        requestPlaybackStep(stepDirection);
    // The repeat runs until the release, also when nothing plays.
    if (stepTimer)
        killTimer(stepTimer);
    stepTimer = startTimer(kStepRepeatMs);
    slotSetEnabledPlaybackTimeEdit(true);
}

void MainWindow::playbackStepReverse()
{
    startStepRepeat(-1);
}

void MainWindow::playbackStepForward()
{
    startStepRepeat(1);
}

void MainWindow::playbackStepStop()
{
    if (stepTimer)
        killTimer(stepTimer);
    stepTimer = 0;
    stepDirection = 0;
}
