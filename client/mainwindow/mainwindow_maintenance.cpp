// Device maintenance: the firmware upgrade of one unit through the member
// dialog, the NVR upgrade and the NVR set-up menu.
#include "client/mainwindow/mainwindow.h"

#include "client/maintenance/kynvrchannel.h"
#include "client/maintenance/kywgnvrupgrade.h"
#include "client/maintenance/kywgupgradedialog.h"
#include "common/sites/siteinfo.h"

void MainWindow::createMaintenanceDialogs()
{
    upgradeDialog = new KYWGUpgradeDialog(false, nullptr);
}

void MainWindow::deleteMaintenanceDialogs()
{
    // Stops an upgrade still running and waits for its worker.
    delete upgradeDialog;
    upgradeDialog = nullptr;
}

void MainWindow::upgradeUnit(siteInfo *site, const QString &file)
{
    if (!site)
        return;
    upgradeDialog->show();
    upgradeDialog->startUpgrade(siteText(site->ip), site->port, siteText(site->id), siteText(site->pw), file,
                                int(site->protocoltype), 0);
}

void MainWindow::runNvrUpgrade(siteInfo *site)
{
    if (!site)
        return;
    KywgNvrUpgrade dialog(site, nullptr, certificatePins);
    dialog.exec();
}

void MainWindow::runNvrSetupMenu(siteInfo *site)
{
    if (!site)
        return;
    KYNvrChannel dialog(site, this, certificatePins);
    dialog.exec();
}
