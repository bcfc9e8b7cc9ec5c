// The Help menu's About box.
#include "client/shell/kyabout.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/shell/subwindowaside.h"

void MainWindow::helpAbout()
{
    SubWindowAside aside(g_videoWindows[VIDEO_WINDOW_SUB], alarmWindows[VIDEO_WINDOW_SUB]);
    KYAbout about(QLatin1String(KY_PRODUCT_NAME), QLatin1String(KY_SETTINGS_ORGANIZATION), this);
    about.exec();
}
