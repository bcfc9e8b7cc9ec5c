// The version check after start-up and from the Help menu, and the hand-over
// to the updater when the operator takes a newer release.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kyupdate.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/options/zarimversioninfo.h"
#include "platform/outsideprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

// A version check runs in a KYUpdate dialog whose answer comes back queued to slotUpdateTessiv,
// which removes the dialog. An accepted newer version goes on to launchUpdater; a declined one is
// remembered in updateVersion and shown in the menu text, and from then on the menu entry asks for
// confirmation instead of checking again. Launching copies the updater to the downloads folder,
// starts that copy with the version and the program folder, and calls slotRestart once it runs.
const char MainWindow::kUpdaterProgram[] = "updater";
const char *const MainWindow::kUpdaterFiles[] = {kUpdaterProgram};

QString MainWindow::downloadsFolder()
{
    return QDir::homePath() + QStringLiteral("/Downloads");
}

// Removes the dialog of the previous check, if there is one. Both a new check and the handling of
// an answer come through here, so at most one dialog exists.
void MainWindow::dropUpdateDialog()
{
    if (!updateDialog)
        return;
    disconnect(updateDialog, &KYUpdate::sigUpdateTessiv, this, &MainWindow::slotUpdateTessiv);
    delete updateDialog;
    updateDialog = nullptr;
}

void MainWindow::startVersionCheck(bool interactive)
{
    dropUpdateDialog();
    versionCheckStarted = true;
    updateDialog = new KYUpdate(KY_APP_VERSION, updatePolicy, this, updateServer);
    updateDialog->startCheck(interactive);
    // Queued because the slot deletes the dialog that sends the signal; it must run after the
    // dialog's own code has returned.
    connect(updateDialog, &KYUpdate::sigUpdateTessiv, this, &MainWindow::slotUpdateTessiv, Qt::QueuedConnection);
}

void MainWindow::slotCheckVersion()
{
    KY_LOG << "policy" << updatePolicy << "server" << updateServer.host << updateServer.port;
    // Stays disabled while the silent check runs; slotUpdateTessiv enables it again whatever the
    // answer is.
    ui->actionUpdate->setEnabled(false);
    startVersionCheck(false);
}

void MainWindow::slotTessivUpdate()
{
    // Non-zero once a check found a newer release that was not taken, so no second check is needed
    // to start it.
    if (updateVersion != 0) {
        QMessageBox box(QMessageBox::Question, QLatin1String(KY_PRODUCT_NAME),
                        tr("Tessiv Pro will be closed.\nDo you want to continue?"), QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        if (box.exec() == QMessageBox::Ok)
            slotUpdateTessiv(true, updateVersion);
        return;
    }
    startVersionCheck(true);
    // The answer deletes the dialog: keep only a guarded pointer here.
    QPointer<KYUpdate> dialog = updateDialog;
    dialog->exec();
}

void MainWindow::slotUpdateTessiv(bool accepted, int version)
{
    KY_LOG << "accepted" << accepted << "version" << version;
    dropUpdateDialog();
    ui->actionUpdate->setEnabled(true);
    if (accepted) {
        if (version > KY_APP_VERSION)
            launchUpdater(version);
        return;
    }
    // The test for zero keeps the menu text from growing: a second declined check finds
    // updateVersion set and appends nothing.
    if (version != 0 && version > KY_APP_VERSION && updateVersion == 0) {
        updateVersion = version;
        ui->actionUpdate->setText(ui->actionUpdate->text() + QLatin1Char(' ') + versionText(version));
    }
}

// Returns an empty string on success, otherwise the message for the operator.
QString MainWindow::copyToDownloads(const QString &fileName)
{
    const QString folder = downloadsFolder();
    if (!QDir().mkpath(folder))
        return tr("The folder %1 cannot be created.").arg(folder);
    const QString target = folder + QLatin1Char('/') + fileName;
    const QFileInfo old(target);
    // QFile's copy refuses to overwrite, so an old file has to go first. A link whose target is
    // gone does not count as existing, hence the separate link test.
    if ((old.exists() || old.isSymLink()) && !QFile::remove(target))
        return tr("The old copy %1 cannot be removed.").arg(target);
    QFile source(programFolder + QLatin1Char('/') + fileName);
    if (!source.copy(target))
        return tr("%1 cannot be copied to %2: %3").arg(source.fileName(), folder, source.errorString());
    return QString();
}

// The first failure, in copying or starting, ends the attempt with a warning, and the program
// keeps running.
bool MainWindow::launchUpdater(int version)
{
    QString failure;
    for (const char *name : kUpdaterFiles) {
        failure = copyToDownloads(QLatin1String(name));
        if (!failure.isEmpty())
            break;
    }
    if (failure.isEmpty()) {
        const QString updater = downloadsFolder() + QLatin1Char('/') + QLatin1String(kUpdaterProgram);
        // By its path with two separate arguments: blanks need no quoting.
        const OutsideProgramStart start =
            startOutsideProgram(updater, {QString::number(version), programFolder}, downloadsFolder());
        if (start.started) {
            KY_LOG << "updater started" << updater << version << programFolder << "pid" << start.pid;
            slotRestart();
            return true;
        }
        failure = start.error;
    }
    KY_WARN << "updater not started:" << failure;
    QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("The update cannot be started.\n%1").arg(failure),
                         QMessageBox::Ok);
    return false;
}
