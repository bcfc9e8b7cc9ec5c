// The main window's periodic work on its own object timers: the automatic
// shutdown, the CPU-load watch, the end of the alarm bell and the status report.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/shell/cpuloadwatch.h"
#include "common/tiles/zarimtileoptions.h"

#include <QMessageBox>
#include <QTimerEvent>

#include <unistd.h>

namespace {

constexpr int kAutoShutdownExitCode = 1;

} // namespace

void MainWindow::startCpuWatch(CpuLoadWatch *watch)
{
    if (cpuTimerId) {
        killTimer(cpuTimerId);
        cpuTimerId = 0;
    }
    delete cpuWatch;
    cpuWatch = watch;
    if (!cpuWatch)
        return;
    cpuWatch->setParent(this);
    // Direct: the watch disarms itself after this slot returned.
    connect(cpuWatch, &CpuLoadWatch::sigCpuOverload, this, &MainWindow::slotCpuOverload, Qt::DirectConnection);
    if (cpuWatch->isReady())
        cpuTimerId = startTimer(CpuLoadWatch::kIntervalMs);
    KY_LOG << "cpu watch processors" << cpuWatch->processorCount() << "timer" << cpuTimerId;
}

void MainWindow::checkCpuUsage()
{
    if (cpuWatch)
        cpuWatch->checkCpuUsage(globalResolution < 0 ? KY_GLOBAL_RES_AUTO : globalResolution);
}

void MainWindow::slotCpuOverload(int newLevel, int averagePercent)
{
    KY_LOG << "cpu load" << averagePercent << "% stream level" << globalResolution << "->" << newLevel;
    // At MJPEG the watch asks once more: a level above MJPEG is taken as
    // MJPEG and applied again, so the notice below is not a lie.
    setGlobalRes(globalResolution == GLOBAL_RES_LOW ? GLOBAL_RES_LOW + 1 : newLevel);
    delete cpuWarningBox;
    cpuWarningBox = new QMessageBox(QMessageBox::Information, QLatin1String(KY_PRODUCT_NAME),
                                    tr("THE CPU USAGE IS OVER 80%.\nTHE RESOLUTION IS CHANGED."), QMessageBox::Ok,
                                    nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    cpuWarningBox->setModal(false);
    cpuWarningBox->show();
}

bool MainWindow::autoShutdownDue(const QDateTime &now) const
{
    const qint64 limitSeconds = qint64(optionCopy.autoShutdownMinutes) * autoShutdownMinuteMs / 1000;
    return now.toSecsSinceEpoch() > autoShutdownStart.toSecsSinceEpoch() + limitSeconds;
}

void MainWindow::autoShutdownTick()
{
    if (!autoShutdownDue(QDateTime::currentDateTime()))
        return;
    KY_LOG << "Close by auto shutdown";
    exiting = true;
    prepareExit();
    // At once: no teardown of main, no destructors; every unit connection was
    // stopped and waited for by the preparation.
    ::_exit(kAutoShutdownExitCode);
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id != 0 && id == autoShutdownTimerId)
        autoShutdownTick();
    else if (id != 0 && id == cpuTimerId)
        checkCpuUsage();
    else if (id != 0 && id == bellTimer)
        stopBell();
    else if (id != 0 && id == statusReportTimerId)
        statusReportTick();
    else
        playbackTimerEvent(id);
    QMainWindow::timerEvent(event);
}
