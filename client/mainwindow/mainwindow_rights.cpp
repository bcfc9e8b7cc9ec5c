// The logged-in account's rights applied to the main window, once, at the
// start after login: what the account may not use leaves the window.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyaccountmanager.h"

namespace {

// Takes out of the window what the logged-in account may not use. applyRights asks the account
// manager for one right after the other; where one is missing it clears the matching flag, removes
// the actions and docks that belong to it and adds a label to a status bar message. dockAllowed
// answers from the same flags whether a given dock may be used. Nothing here gives a right back,
// so the flags only go from allowed to refused.
constexpr int kRightsMessageMs = 20000;
// The account index that keeps everything; it is also assumed when there is no account manager.
constexpr int kAdministrator = 0;
constexpr int kMapTab = 1;
constexpr int kPlaybackTab = 2;

} // namespace

bool MainWindow::dockAllowed(const QDockWidget *dock) const
{
    if (dock == ui->dockRSite)
        return siteListAllowed;
    if (dock == ui->dockFSite)
        return favoriteGroupAllowed;
    if (dock == ui->dockMap)
        return mapListAllowed;
    if (dock == ui->dockStatusView)
        return statusViewAllowed;
    if (dock == ui->dockEventView)
        return eventViewAllowed;
    if (dock == ui->dockSystemView)
        return systemViewAllowed;
    // Both playback docks depend on one right, as do the three control docks below.
    if (dock == ui->dockPlaybackEventView || dock == ui->dockPlayback)
        return playbackAllowed;
    if (dock == ui->dockColorControl || dock == ui->dockPTZ || dock == ui->dockAlarmOutControl)
        return controlAllowed;
    // A dock not named above is open to every account, so a new one that needs a right must be
    // added to this list.
    return true;
}

void MainWindow::applyRights()
{
    // Each label added below ends in a comma and a space, because the last step overwrites the
    // second-last character; a translation has to keep that ending.
    QString message = tr("No permission: ");
    KYAccountManager *accounts = g_accountManager;
    const int user = accounts ? accounts->currentUser : kAdministrator;
    KY_LOG << "account index" << user;
    if (user == kAdministrator || !accounts)
        return;

    // These three removals apply to every account but the administrator, whatever its rights, and
    // add no label to the message.
    ui->menuSetup->removeAction(ui->actionSystemSetup);
    ui->tbMain->removeAction(ui->actionSystemSetup);
    ui->menuSetup->removeAction(ui->actionExportSiteConfiguration);

    // The toggle action goes along with the dock, as the layout menu could otherwise bring it
    // back. removeDockWidget hides the dock without deleting it, so the pointers that dockAllowed
    // compares stay valid.
    const auto removeDock = [this](QDockWidget *dock) {
        ui->menuLayout->removeAction(dock->toggleViewAction());
        removeDockWidget(dock);
    };

    if (!accounts->isSiteListEnabled(user)) {
        message += tr("Site List, ");
        siteListAllowed = false;
        ui->menuSetup->removeAction(ui->actionSiteSetup);
        ui->tbMain->removeAction(ui->actionSiteSetup);
        removeDock(ui->dockRSite);
    }
    if (!accounts->isFavoriteGroupEnabled(user)) {
        message += tr("Favorite Group, ");
        favoriteGroupAllowed = false;
        ui->menuSetup->removeAction(ui->actionAddFavoriteGroup);
        ui->tbMain->removeAction(ui->actionAddFavoriteGroup);
        removeDock(ui->dockFSite);
    }
    if (!accounts->isMapListEnabled(user)) {
        message += tr("Map, ");
        mapListAllowed = false;
        ui->menuSetup->removeAction(ui->actionTolvex);
        ui->tbMain->removeAction(ui->actionTolvex);
        ui->menuLayout->removeAction(ui->dockMap->toggleViewAction());
        // The map page is disabled and its tab stays. Removing tab 1 would move the playback tab
        // from 2 to 1, and the removal by index further down would miss it.
        if (QWidget *page = ui->tabWidget->widget(kMapTab))
            page->setEnabled(false);
        removeDockWidget(ui->dockMap);
    }
    if (!accounts->isPlaybackEnabled(user)) {
        message += tr("Playback, ");
        playbackAllowed = false;
        ui->tbPlayback->removeAction(ui->actionTbPlaybackRemote);
        menuSiteContext->removeAction(actionGoToPlayback);
        ui->menuLayout->removeAction(ui->dockPlaybackEventView->toggleViewAction());
        ui->menuLayout->removeAction(ui->dockPlayback->toggleViewAction());
        // removeTab does not delete the page, so its widgets can still be reached afterwards.
        ui->tabWidget->removeTab(kPlaybackTab);
        removeDockWidget(ui->dockPlayback);
        removeDockWidget(ui->dockPlaybackEventView);
    }
    if (!accounts->isStatusViewEnabled(user)) {
        message += tr("Status View, ");
        statusViewAllowed = false;
        removeDock(ui->dockStatusView);
    }
    if (!accounts->isEventViewEnabled(user)) {
        message += tr("Event View, ");
        eventViewAllowed = false;
        removeDock(ui->dockEventView);
    }
    if (!accounts->isSystemViewEnabled(user)) {
        message += tr("System View") + QStringLiteral(", ");
        systemViewAllowed = false;
        removeDock(ui->dockSystemView);
    }
    if (!accounts->isControlEnabled(user)) {
        message += tr("Control, ");
        controlAllowed = false;
        for (QDockWidget *dock : {ui->dockPTZ, ui->dockAlarmOutControl, ui->dockColorControl})
            ui->menuLayout->removeAction(dock->toggleViewAction());
        for (QDockWidget *dock : {ui->dockPTZ, ui->dockAlarmOutControl, ui->dockColorControl})
            removeDockWidget(dock);
    }
    if (!accounts->isOptionEnabled(user)) {
        message += tr("Option, ");
        optionAllowed = false;
        ui->menuSetup->removeAction(ui->actionSoftwareOptions);
        ui->tbMain->removeAction(ui->actionSoftwareOptions);
    }
    if (!accounts->isSetupMenuEnabled(user)) {
        message += tr("Setup Menu, ");
        setupMenuAllowed = false;
        if (ui->menuSite)
            ui->menuSite->removeAction(ui->actionSiteConfig);
        // The action was not only in the site menu, so it is taken out of the toolbar and the
        // context menu separately.
        ui->tbPlayback->removeAction(ui->actionSiteConfig);
        menuSiteContext->removeAction(ui->actionSiteConfig);
        menuSiteContext->removeAction(actionUpgrade);
        // The menu goes for good; the re-translation skips it from now on.
        delete ui->menuSite;
        ui->menuSite = nullptr;
    }

    // The comma of the last label (or the colon when none) becomes a full stop.
    if (message.size() >= 2)
        message[message.size() - 2] = QLatin1Char('.');
    // With Map and Option refused the text now ends in "Map, Option. "; with every right granted
    // it reads "No permission. " and is shown all the same.
    KY_LOG << message;
    statusBar()->clearMessage();
    statusBar()->showMessage(message, kRightsMessageMs);
}
