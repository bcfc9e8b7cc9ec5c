// The ends of the client: the operator's close (asked first), the restart
// for an update, the one preparation all of them run, and the end forced by
// a display that went away.
#include "client/download/kybackuputility.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/shell/subwindowaside.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysitemanager.h"
#include "common/options/kygetver.h"
#include "common/tiles/zarimcanvas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        // A close already under way is not started a second time.
        event->accept();
        return;
    }
    if (exiting) {
        KY_LOG << "forced termination!!";
    } else {
        QString question = tr("Do you want to exit %1?").arg(QLatin1String(KY_PRODUCT_NAME));
        if (!schBackupRunners.isEmpty()) {
            KY_LOG << "Schedule download is in progress.";
            question = tr("Schedule download is in progress.\n\n") + question;
        }
        int answer = QMessageBox::No;
        {
            // The sub window stays on top; it would cover the question.
            SubWindowAside aside(g_videoWindows[VIDEO_WINDOW_SUB], alarmWindows[VIDEO_WINDOW_SUB]);
            QMessageBox box(QMessageBox::Question, QLatin1String(KY_PRODUCT_NAME), question,
                            QMessageBox::Yes | QMessageBox::No);
            answer = box.exec();
        }
        if (answer != QMessageBox::Yes) {
            KY_LOG << "exit declined";
            event->ignore();
            return;
        }
        m_closing = true;
        prepareExit();
    }
    m_closing = true;
    // The window really closes: scheduled downloads end as "Exit".
    endScheduleRunners();
    event->accept();
}

void MainWindow::prepareExit()
{
    KY_LOG;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every unit connection stopped, its thread waited for, deleted.
    siteManager->disconnectAll(true);
    playbackStop();
    // Download dialogs stop their copies (the stop still reaches the unit on
    // the dialog's own connection) and the schedule check ends.
    closeDownloads();
    optionCopy.alarmPopup = false;
    closeAlarmPopup(VIDEO_WINDOW_MAIN, true);
    closeAlarmPopup(VIDEO_WINDOW_SUB, true);
    closeAllLiveViews();
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (autoShutdownTimerId) {
        killTimer(autoShutdownTimerId);
        autoShutdownTimerId = 0;
    }
    if (statusReportTimerId) {
        killTimer(statusReportTimerId);
        statusReportTimerId = 0;
    }
    // A report being built stops at its next look and is waited for.
    stopStatusReports();
    // Without the open flag the sub window's close is not taken for the
    // operator's: "subVisible" and the option keep what the operator left.
    if (sub)
        sub->subWindowShown = false;
    for (VideoWindow *window : g_videoWindows) {
        if (window)
            window->close();
    }
    for (VideoWindow *window : alarmWindows) {
        if (window)
            window->close();
    }
    // No capture, listening connection or audio output outlives the exit.
    stopCapture();
    releaseAudioIn();
    releaseAudioPlay();
    const bool sitesSaved = siteManager->saveXML();
    const bool favoritesSaved = favoriteManager->saveXMLFile();
    KY_LOG << "site list saved" << sitesSaved << "favourites saved" << favoritesSaved;
    if (isFullScreen())
        restoreLayout();
    writeSettings();
    QApplication::restoreOverrideCursor();

    // Every other top-level window; the main window itself only when its own
    // close is not already running (restart, automatic shutdown).
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window != this && window->isVisible())
            window->close();
    }
    if (!m_closing)
        close();
    KY_LOG << "exit prepared";
}

void MainWindow::slotRestart(int exitCode)
{
    Q_UNUSED(exitCode);
    exiting = true;
    favoriteManager->loadXMLFile();
    prepareExit();
    QCoreApplication::exit(0);
}

void MainWindow::stopForLostDisplay()
{
    // The toolkit ends the program as soon as this returns; its globals go
    // first. The display is gone already, so no tile draws any more: each
    // tile's draw under way ends before its threads are stopped.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (auto *tile = qobject_cast<ZarimCanvas *>(widget))
            tile->stopThreads();
    }
    // A download keeps what an interrupted copy keeps: the blocks written so
    // far, in a file closed properly once its connection thread has ended.
    for (KYBackupUtility *dialog : std::as_const(backupUtilities)) {
        dialog->setNetwork(false);
        dialog->closeBackupToFile();
    }
    // A scheduled run ends as at any exit: "Exit" stored whole, its file closed.
    endScheduleRunners();
    siteManager->disconnectAll(true);
    stopStatusReports();
    KYGetVer::stopAll();
    // The listening connection's thread; the sound devices are left alone:
    // their release runs the event loop.
    releaseAudioIn();
}
