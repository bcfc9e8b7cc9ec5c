// The main window's connections to the long-lived objects around it, made
// once by the constructor.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"

void MainWindow::connectSignals()
{
    // Exit goes through the window's close handling, not straight to the end.
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connectSiteTreeSignals();
    connectLiveSignals();
    // Sound: listening, talking, and the playback status's end of listening
    // after the event in hand.
    connect(ui->actionAudio, &QAction::triggered, this, &MainWindow::setAudio);
    connect(ui->actionMicrophone, &QAction::triggered, this, &MainWindow::setMic);
    connect(actionNvrMicrophone, &QAction::triggered, this, &MainWindow::setNvrMic);
    connect(this, &MainWindow::setPbAudio, this, &MainWindow::setAudio, Qt::QueuedConnection);
    connectPtzSignals();
    connectColorSignals();
    connectAlarmOutSignals();
    connectCaptureSignals();
    connectEventSignals();
    connectSetupSignals();
    connectFavoriteSignals();
    connectPlaybackSignals();
    connectMapSignals();
    connectWebSetupSignals();
    initDownloads();
}
