// Downloads: the download dialog of a site (one per site, kept by uuid), the
// player for a downloaded file, and what exit and a lost unit do to them.
#include "client/clientglobals.h"
#include "client/download/kybackuputility.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/outsideprogrammessage.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "platform/outsideprogram.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Serves both as the file name of the program and as the name shown in the error message, so
// changing it changes which file is started.
const char kPlayerName[] = "Quibrel";

} // namespace

// Meant to run once, as another call would connect the actions twice and start a second timer. The
// timer belongs to the main window; closeDownloads() stops it.
void MainWindow::initDownloads()
{
    connect(ui->actionDownload, &QAction::triggered, this, &MainWindow::slotDoDownload);
    connect(ui->actionQbvFileOpen, &QAction::triggered, this, &MainWindow::qbvFileOpen);
    connect(ui->actionSchDl, &QAction::triggered, this, &MainWindow::slotSchDl);
    // The schedule check runs from the start; its list stays empty until login.
    schTimer = new QTimer(this);
    connect(schTimer, &QTimer::timeout, this, &MainWindow::slotSetSchBackup);
    schTimer->start(KYScheduleDispatcher::kPeriodMs);
}

// Opens the download dialog for the site chosen in the tree, or brings forward the one already
// open for it. The uuid ties tree item, site record and dialog together.
void MainWindow::slotDoDownload()
{
    QTreeWidgetItem *item = ui->treeRSite->currentItem();
    if (!item)
        return;
    // A top-level item stands for its first child, which also becomes the current item so that the
    // tree shows what is being downloaded. A top-level item without children is ignored.
    if (!item->parent()) {
        if (item->childCount() == 0)
            return;
        item = item->child(0);
        ui->treeRSite->setCurrentItem(item);
    }
    const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site) {
        KY_LOG << "Not found site informaion.";
        return;
    }
    // value() gives null for a uuid not in the map. A dialog found there may be hidden or behind
    // other windows, hence show, raise and activate.
    if (KYBackupUtility *open = backupUtilities.value(uuid)) {
        if (!open->isVisible())
            open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new KYBackupUtility(site, g_dateFormat, g_timeFormat, false, nullptr, nullptr);
    KY_LOG << "Create backup Utility:" << dialog << "Site name:" << siteText(site->name);
    // Entered before it is shown, so that a second request finds it and its close signal has an
    // entry to remove.
    backupUtilities.insert(uuid, dialog);
    connect(dialog, &KYBackupUtility::sigClose, this, &MainWindow::slotCloseDownload);
    dialog->show();
}

// Takes the dialog out of the map, after which slotDoDownload() builds a new one for that site. It
// does not delete the object itself. An unknown uuid is ignored, so a repeated close does no harm.
void MainWindow::slotCloseDownload(const QString &uuid)
{
    KYBackupUtility *dialog = backupUtilities.value(uuid);
    if (!dialog)
        return;
    KY_LOG << "Delete backup Utility:" << dialog;
    disconnect(dialog, &KYBackupUtility::sigClose, this, &MainWindow::slotCloseDownload);
    backupUtilities.remove(uuid);
}

// The player is looked for beside the client: with the folder /opt/client the result is
// /opt/client/Quibrel. Until createConfigurationDialogs() has filled programFolder, Qt is asked
// for the folder.
QString MainWindow::playerProgram() const
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    return folder + QLatin1Char('/') + QLatin1String(kPlayerName);
}

void MainWindow::qbvFileOpen()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Backup File"), QDir::homePath(),
                                                      tr("Backup File (*.qbv);;All Files (*.*)"));
    if (file.isEmpty())
        return;
    // The path as it is, the file as one argument: blanks need no quoting.
    const OutsideProgramStart started = startOutsideProgram(playerProgram(), {file});
    // Tells only that the program was started; whether the player can read the file is not known
    // here.
    if (started.started)
        return;
    KY_WARN << "The player could not be started:" << playerProgram() << started.error;
    QMessageBox box(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME),
                    outsideProgramMessage(tr("The player could not be started."),
                                          tr("The player %1").arg(QLatin1String(kPlayerName)), playerProgram(),
                                          started.error),
                    QMessageBox::Ok, this);
    // Path and system error are shown literally; by default the box could take text with angle
    // brackets for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::closeDownloads()
{
    // Each close takes its dialog out of the map (sigClose).
    const QHash<QString, KYBackupUtility *> open = backupUtilities;
    // The loop walks a copy, because slotCloseDownload() removes entries from backupUtilities
    // during close() and would upset iterators on the map itself.
    for (KYBackupUtility *dialog : open)
        dialog->close();
    // Ends the schedule check only; backups already running are not stopped here.
    if (schTimer)
        schTimer->stop();
}

// Tells the site's dialog and each scheduled backup of the same uuid that the connection is gone.
// The dialog stays in the map, so the user can still bring it forward.
void MainWindow::downloadsLostUnit(const QString &uuid)
{
    if (KYBackupUtility *dialog = backupUtilities.value(uuid))
        dialog->disconnectUnit();
    // A copy again, so that the loop stays valid if a runner leaves schBackupRunners while it
    // handles the error.
    const QList<KYScheduleBackup *> runners = schBackupRunners;
    for (KYScheduleBackup *runner : runners) {
        if (runner->siteUuid() == uuid)
            runner->slotNetReadError();
    }
}
