// The configuration menu's dialogs: export, the copy of the administrator's
// set-up to other accounts, and the import with its restart.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kyexportconf.h"
#include "client/options/kyexportsiteconf.h"
#include "client/options/kyimportconf.h"
#include "client/options/kyimportpw.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysitemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

// Needs softwareOptions to be loaded, since the options dialog is built on it. The two dialogs
// made here are kept for repeated use until releaseConfigurationDialogs(); those for site export
// and import are built anew for each request.
void MainWindow::createConfigurationDialogs()
{
    softwareOptionsDialog = new KYSoftwareOptionsDialog(softwareOptions);
    exportConf = new KYExportConf();
    restartProgram = QCoreApplication::applicationFilePath();
    programFolder = QCoreApplication::applicationDirPath();
    updateServer = KYUpdateServer::load();

    connect(ui->actionSoftwareOptions, &QAction::triggered, this, &MainWindow::startSoftwareOptions);
    connect(ui->actionExportConfiguration, &QAction::triggered, this, &MainWindow::startExportConfiguration);
    connect(ui->actionExportSiteConfiguration, &QAction::triggered, this, &MainWindow::startExportSiteConfiguration);
    connect(ui->actionImportConfiguration, &QAction::triggered, this, &MainWindow::startImportConfiguration);
    connect(ui->actionUpdate, &QAction::triggered, this, &MainWindow::slotTessivUpdate);
}

// The pointers are cleared after the delete, so a second call does nothing. The menu slots must
// not run after this, as startExportConfiguration() uses its dialog without a test.
void MainWindow::releaseConfigurationDialogs()
{
    delete softwareOptionsDialog;
    softwareOptionsDialog = nullptr;
    delete exportConf;
    exportConf = nullptr;
}

void MainWindow::startExportConfiguration(bool)
{
    exportConf->exec();
}

void MainWindow::startExportSiteConfiguration(bool)
{
    KYExportSiteConf dialog(this);
    dialog.exec();
}

// Runs in steps, each of which can end it: choose the folder, check it and ask for the password if
// needed, then import.
void MainWindow::startImportConfiguration(bool)
{
    if (importFolder.isEmpty())
        importFolder = QDir::homePath();
    // The member doubles as the next starting point. Cancelling returns an empty string, so the
    // next import begins at the home folder again.
    importFolder = QFileDialog::getExistingDirectory(
        this, tr("Import Folder"), importFolder,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::ReadOnly);
    KY_LOG << "import folder" << importFolder;
    if (importFolder.isEmpty())
        return;
    KYImportPW password(this);
    if (password.checkImportFolder(importFolder))
        password.exec();
    // The flag decides, not the result of exec(). It is also read when checkImportFolder()
    // returned false and no password was asked for.
    if (password.passwordAccepted)
        importStart(password.oneTime);
}

bool MainWindow::importStart(bool oneTime)
{
    // The import replaces the map file: no reload while it does; a run
    // import ends in a restart, a refused one watches again.
    slotSetWatcherMap(false);
    KYImportConf dialog(this);
    dialog.restartProgram = restartProgram;
    const QString account = g_accountManager ? g_accountManager->currentUserName : QString();
    // Detaching has to come before exec(): the dialog runs an event loop, in which timers and
    // slots of this client could still save the old configuration over the imported one.
    if (dialog.loadImportFiles(importFolder, account, oneTime)) {
        detachFromConfiguration();
        // Any close of the dialog restarts the client.
        dialog.exec();
    } else {
        slotSetWatcherMap(true);
    }
    return true;
}

// There is no way back from here, as the old paths are not kept. importStart() therefore calls it
// only after the files were loaded, and the client then has to restart.
void MainWindow::detachFromConfiguration()
{
    KY_LOG << "configuration replaced; nothing more is saved before the restart";
    softwareOptions->setUserDataFolder(QString());
    siteManager->setSitePath(QString());
    favoriteManager->setFilePath(QString());
    exiting = true;
}
