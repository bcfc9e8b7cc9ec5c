// The main window's connections to the long-lived objects around it, made
// once by the constructor.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow.h"

void MainWindow::connectSignals()
{
    // Exit goes through the window's close handling, not straight to the end.
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connectSiteTreeSignals();
    connectLiveSignals();
    connectEventSignals();
    connectSetupSignals();
    connectFavoriteSignals();
    connectMapSignals();
    connectWebSetupSignals();
}
