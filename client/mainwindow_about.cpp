// The Help menu's About box.
#include "client/kyabout.h"
#include "client/mainwindow.h"
#include "client/settingsapplicationname.h"

void MainWindow::helpAbout()
{
    KYAbout about(QLatin1String(KY_PRODUCT_NAME), QLatin1String(KY_SETTINGS_ORGANIZATION), this);
    about.exec();
}
