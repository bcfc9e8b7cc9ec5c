// The Help menu's About box.
#include "client/shell/kyabout.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"

void MainWindow::helpAbout()
{
    // The live sub window steps aside while the box is on the screen.
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (sub && sub->subWindowShown)
        sub->hide();
    KYAbout about(QLatin1String(KY_PRODUCT_NAME), QLatin1String(KY_SETTINGS_ORGANIZATION), this);
    about.exec();
    if (sub && sub->subWindowShown)
        sub->show();
}
