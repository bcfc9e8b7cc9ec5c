// The set-up dialogs the main window opens: the remembered login, the
// accounts, the site list and what its OK brings about, a site's login and
// name, and folder names.
#include "client/forms/mainwindowform.h"
#include "client/shell/kylogin.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/kyfoldername.h"
#include "client/setup/kysetupmessage.h"
#include "client/setup/kysiteedit.h"
#include "client/setup/kysiteinfo.h"
#include "client/setup/kysitesetup.h"
#include "client/setup/kysystemsetup.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"

#include <QApplication>
#include <QTreeWidget>

void MainWindow::createSetupDialogs()
{
    systemSetup = new KYSystemSetup();
    siteSetup = new KYSiteSetup();
}

void MainWindow::deleteSetupDialogs()
{
    delete siteSetup;
    siteSetup = nullptr;
    delete systemSetup;
    systemSetup = nullptr;
}

void MainWindow::connectSetupSignals()
{
    siteSetup->setSiteManager(siteManager);
    connect(ui->actionLogin, &QAction::triggered, this, &MainWindow::setupLogin);
    connect(ui->actionSystemSetup, &QAction::triggered, this, &MainWindow::startSystemSetup);
    for (QAction *action : {ui->actionSiteSetup, actionSiteAddDelete, actionFolderAddDelete})
        connect(action, &QAction::triggered, this, &MainWindow::startSiteSetup);
    connect(actionSiteEdit, &QAction::triggered, this, &MainWindow::remoteSiteEdit);
    connect(actionFolderRename, &QAction::triggered, this, &MainWindow::folderEdit);
    // Direct: the dialog says "Configuration is saved." only once the file is written.
    connect(siteSetup, &KYSiteSetup::refreshTree, this, &MainWindow::refreshTree, Qt::DirectConnection);
}

void MainWindow::setupLogin()
{
    KYLogin login(true);
    login.setWindowTitle(tr("Login Setup"));
    login.exec();
}

void MainWindow::startSystemSetup(bool)
{
    systemSetup->loadAccounts();
    systemSetup->show();
    systemSetup->raise();
    systemSetup->activateWindow();
}

void MainWindow::startSiteSetup(bool)
{
    // The dialog restores the cursor once it is on screen.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    siteSetup->loadForRemoteSite();
    siteSetup->exec();
}

void MainWindow::saveSiteList()
{
    if (siteManager->saveXML())
        return;
    KY_WARN << "the site list could not be written:" << siteManager->sitePath();
    KYSetupMessage::warning(tr("The site list could not be saved."), this);
}

void MainWindow::refreshTree(QTreeWidget *setupTree)
{
    const bool saved = siteManager->saveSiteSetupResult(setupTree, siteSetup->addedUnitLookup());
    siteSetup->setSiteListSaved(saved);
    if (!saved) {
        // The registry, its connections and the dialog's edits stay as they are.
        KY_WARN << "the site set-up could not be written:" << siteManager->sitePath();
        return;
    }
    // The text-in windows of the deleted sites go with them.
    deletedUnits += siteSetup->removedUuids;
    for (const QString &uuid : std::as_const(deletedUnits))
        deleteTextList(uuid);
    deletedUnits.clear();

    closeAllLiveViews();
    siteManager->disconnectAll(true);
    KYSiteTree::rebuild(ui->treeRSite, siteManager, KYSiteTree::firstFolderName(setupTree));
    siteManager->connectAll();
    refillSiteFilters();
    siteSetup->clearSetupLists();
    favoriteManager->fillTree(ui->treeFSite, false);
    refreshMapSites();
}

void MainWindow::editSiteInfo(siteInfo *si, int mode)
{
    if (!si)
        return;
    if (mode == 0) {
        KYSiteInfo dialog;
        dialog.setSiteInfo(si);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.getSiteInfo(si);
        siteManager->disconnectUnit(si, true);
        siteManager->connectUnit(si, false);
        return;
    }

    const siteInfo before = siteCopyWithoutNames(*si);
    const QString uuid = siteText(si->uuid);
    KYSiteEdit dialog;
    dialog.setSiteInfo(si);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (siteManager->isSiteNameUsed(uuid, dialog.getNewName())) {
            KYSetupMessage::warning(tr("The same name already exists.\nPlease use another name."));
            continue;
        }
        dialog.getSiteInfo(si);
        break;
    }

    int status = 0;
    if (siteTextBytes(before.ip) != siteTextBytes(si->ip) || before.port != si->port)
        status = KY_DISCONNECT_LOST;
    else if (siteTextBytes(before.id) != siteTextBytes(si->id) || siteTextBytes(before.pw) != siteTextBytes(si->pw))
        status = KY_DISCONNECT_LOGIN_REFUSED;
    if (status != 0) {
        KY_LOG << "Change ip, port or id, pw";
        disconnectedUnit(uuid, status);
        siteManager->disconnectUnit(si, true);
        siteManager->connectUnit(si, false);
        saveSiteList();
    }
    const QString name = siteText(si->name);
    if (siteText(before.name) == name)
        return;
    // After a reconnection the site's text-in window is gone already.
    if (status == 0) {
        retitleTextList(uuid);
        saveSiteList();
    }
    if (si->treeItem)
        si->treeItem->setText(0, name);
    refillSiteFilters();
    editSiteStatusTable(si, false, false);
}

void MainWindow::remoteSiteEdit()
{
    const QTreeWidgetItem *item = ui->treeRSite->currentItem();
    siteInfo *site = item ? siteManager->findSite(item->data(0, KY_ITEM_ROLE_UUID).toString()) : nullptr;
    if (!site) {
        KYSetupMessage::critical(tr("Not Found Site Information.\nPlease Site Setup Again."));
        return;
    }
    editSiteInfo(site, 1);
}

void MainWindow::folderEdit()
{
    QTreeWidgetItem *folder = ui->treeRSite->currentItem();
    if (!folder || folder->parent()) {
        KYSetupMessage::warning(tr("Please select a folder to edit."));
        return;
    }
    const QString oldName = folder->text(0);
    // The folder's own name counts as taken too: renaming to it changes nothing.
    QString name;
    if (!KYFolderName::askFolderName(tr("Rename folder"), oldName, ui->treeRSite->invisibleRootItem(), &name))
        return;
    folder->setText(0, name);
    siteManager->renameFolder(oldName, name);
    saveSiteList();
}
