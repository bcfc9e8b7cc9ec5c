/*
 * Runs one update as a chain of events: initializePage checks the program folder and sets up a
 * KYScp thread, its sigDone leads through slotDone and setUninstall to install, and the end of the
 * tar process leads to the folder swap. downloadThread, installer and m_staging record what is
 * under way; null or empty means there is nothing to stop or undo. The old program folder is not
 * replaced until the release is unpacked and holds the program file. The hidden doneBox, a
 * mandatory wizard field, keeps Next off until the swap has succeeded.
 */
#include "updater/downloadpage.h"

#include "platform/log/tracelog.h"
#include "updater/kyscp.h"
#include "updater/programfolder.h"
#include "updater/updaterfolder.h"
#include "updater/updateserver.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

namespace {

const char kArchivePrefix[] = "TessivPro_Ver";
const char kArchiveSuffix[] = ".tar.gz";
const char kUnpackTool[] = "tar";

QString defaultUnpackProgram()
{
    // When PATH has no tar the bare name is kept, so a failure shows up later as FailedToStart in
    // slotErrorInstall.
    const QString found = QStandardPaths::findExecutable(QLatin1String(kUnpackTool));
    return found.isEmpty() ? QLatin1String(kUnpackTool) : found;
}

} // namespace

DownloadPage::DownloadPage(const QString &version, const QString &previousAppPath, QWidget *parent)
    : QWizardPage(parent),
      version(version),
      previousAppPath(previousAppPath),
      label(new QLabel),
      doneBox(new QCheckBox),
      progressBar(new QProgressBar(this)),
      m_unpackProgram(defaultUnpackProgram()),
      m_stallMs(KYScp::kStallMs)
{
    KY_LOG << "Previous app path:" << previousAppPath;
    setTitle(tr("Download"));
    label->setObjectName(QStringLiteral("statusLabel"));
    // File names come from the server: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(tr("Connecting to server..."));
    label->setWordWrap(true);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    // A range of 0 to 0 makes the bar a busy indicator until the size is known.
    progressBar->setRange(0, 0);
    progressBar->setValue(1);
    doneBox->setChecked(false);
    doneBox->hide();
    auto *layout = new QVBoxLayout;
    layout->addWidget(label);
    layout->addWidget(progressBar);
    layout->addWidget(doneBox);
    setLayout(layout);
    // The asterisk marks the field as mandatory; the wizard compares it with its starting value,
    // so the box must start unchecked.
    registerField(QStringLiteral("nextDownload*"), doneBox);
}

DownloadPage::~DownloadPage()
{
    // The thread is given no parent that would delete it, and an unfinished staging folder would
    // outlive the page.
    stopWork();
}

QString DownloadPage::archiveName(const QString &version)
{
    // Version 2.1.0 gives TessivPro_Ver2.1.0.tar.gz.
    return QLatin1String(kArchivePrefix) + version + QLatin1String(kArchiveSuffix);
}

void DownloadPage::initializePage()
{
    // Comes first because the wizard may enter this page again: it ends an earlier run and drops
    // calls still queued before new ones are made.
    stopWork();
    label->setText(tr("Connecting to server..."));
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 0);
    // Nothing is downloaded for a folder this update could not replace.
    if (!checkProgramFolder())
        return;
    cleanDownloads();
    downloadThread = new KYScp(version, UpdateServer::fromSettings(), UpdaterFolder::path());
    downloadThread->setStallTimeout(m_stallMs);
    connect(downloadThread, &KYScp::sigSetText, this, &DownloadPage::slotSetText);
    connect(downloadThread, &KYScp::sigSetProgress, this, &DownloadPage::slotSetProgress);
    connect(downloadThread, &KYScp::sigInitProgress, this, &DownloadPage::slotInitProgress);
    connect(downloadThread, &KYScp::sigDone, this, &DownloadPage::slotDone);
    // Deferred to the event loop so that setBusy(true) comes after the wizard has laid out its
    // buttons for this page.
    QTimer::singleShot(0, this, &DownloadPage::slotSetConnect);
}

void DownloadPage::cleanupPage()
{
    stopWork();
    // The base class puts the page's fields back to their initial values, which unchecks doneBox.
    QWizardPage::cleanupPage();
}

bool DownloadPage::checkProgramFolder()
{
    const ProgramFolder folder(previousAppPath, QDir::homePath());
    switch (folder.check()) {
    case ProgramFolder::Check::Ready:
    case ProgramFolder::Check::Missing:
        return true;
    case ProgramFolder::Check::NotProgramFolder:
        KY_WARN << "@ Error: not a program folder:" << previousAppPath;
        label->setText(tr("\"%1\" is not a Tessiv Pro program folder.\nNothing was changed.").arg(previousAppPath));
        break;
    case ProgramFolder::Check::ParentNotWritable:
        KY_WARN << "@ Error: no write access to" << folder.parentPath();
        label->setText(tr("Cannot change \"%1\": this user may not write there.\n"
                          "Run the update as a user who may change the installation. Nothing was changed.")
                           .arg(folder.parentPath()));
        break;
    }
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    return false;
}

void DownloadPage::setBusy(bool busy)
{
    // The wizard enables Back again whenever it lays out its buttons after a
    // page change; this runs after that.
    if (QWizard *owner = wizard())
        owner->button(QWizard::BackButton)->setEnabled(!busy);
}

void DownloadPage::slotSetConnect()
{
    if (!downloadThread)
        return;
    setBusy(true);
    downloadThread->start(QThread::InheritPriority);
}

void DownloadPage::slotInitProgress()
{
    if (!downloadThread)
        return;
    // Both values are copied here, so slotSetProgress needs no access to the thread. The bar
    // counts in int steps, hence the unit: with a unit of 1024, 3 GiB would make 3145728 steps,
    // where 3221225472 single bytes would not fit.
    m_totalBytes = downloadThread->totalSize();
    m_progressUnit = downloadThread->progressUnit();
    progressBar->setTextVisible(true);
    progressBar->setRange(0, int(m_totalBytes / m_progressUnit));
    progressBar->setValue(0);
}

void DownloadPage::slotSetText(const QString &text)
{
    label->setText(text);
}

void DownloadPage::slotSetProgress(int total, int done, const QString &fileName)
{
    // Exact below 2 GiB; past it the thread counts in units of m_progressUnit.
    const qint64 totalBytes = m_progressUnit == 1 ? qint64(total) : m_totalBytes;
    // With a unit above 1, total is a count of units, so m_totalBytes is shown instead and done is
    // scaled back to bytes.
    label->setText(tr("Downloading \"%1\"  %2/%3bytes...")
                       .arg(fileName)
                       .arg(qint64(done) * m_progressUnit)
                       .arg(totalBytes));
    progressBar->setValue(done);
}

void DownloadPage::slotDone(bool ok)
{
    // sigDone is the thread's last act: the wait is its return.
    stopDownload();
    if (!ok) {
        cleanDownloads();
        setBusy(false);
        return;
    }
    label->setText(tr("Completed download"));
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    setUninstall();
}

void DownloadPage::setUninstall()
{
    const QString downloads = UpdaterFolder::downloads();
    installerPath = downloads + QLatin1Char('/') + archiveName(version);
    if (!QFileInfo(installerPath).isFile()) {
        KY_LOG << "Not exists " << installerPath;
        label->setText(tr("Cannot find Tessiv Pro intaller.\nFailed to install Tessiv Pro. %1 %2")
                           .arg(installerPath, QFileInfo(installerPath).fileName()));
        cleanDownloads();
        setBusy(false);
        return;
    }
    install();
}

void DownloadPage::install()
{
    label->setText(tr("Installing Tessiv Pro %1....").arg(version));
    // The folder may have changed while the release came.
    if (!checkProgramFolder()) {
        cleanDownloads();
        setBusy(false);
        return;
    }
    m_staging = ProgramFolder(previousAppPath, QDir::homePath()).makeStaging();
    if (m_staging.isEmpty()) {
        label->setText(tr("Failed to install Tessiv Pro"));
        cleanDownloads();
        setBusy(false);
        return;
    }
    installer = new QProcess(this);
    connect(installer, &QProcess::started, this, &DownloadPage::slotStartedInstall);
    connect(installer, &QProcess::finished, this, &DownloadPage::slotFinishedInstall);
    connect(installer, &QProcess::errorOccurred, this, &DownloadPage::slotErrorInstall);
    installer->setWorkingDirectory(m_staging);
    installer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // GNU tar keeps every entry inside the staging folder: names with ".."
    // are refused, leading "/" stripped, links placed only after all files.
    const QStringList arguments{QStringLiteral("-x"),
                                QStringLiteral("-z"),
                                QStringLiteral("-f"),
                                installerPath,
                                QStringLiteral("-C"),
                                m_staging,
                                QStringLiteral("--no-same-owner"),
                                QStringLiteral("--no-same-permissions")};
    KY_LOG << "Unpacking" << installerPath << "into" << m_staging << "with" << m_unpackProgram;
    // start() does not wait for the tool; the outcome arrives in slotFinishedInstall, or in
    // slotErrorInstall if it cannot start. The last two options make the unpacked files belong to
    // the current user and apply the umask, even when run as root.
    installer->start(m_unpackProgram, arguments, QIODevice::ReadWrite);
}

void DownloadPage::slotStartedInstall()
{
    label->setText(tr("Please proceed with Tessiv Pro installer on the taskbar...."));
    // Sent only once the tool runs, so a tool that fails to start needs no matching signal with
    // true.
    emit sigSetEnabledCancel(false);
}

void DownloadPage::slotErrorInstall(QProcess::ProcessError error)
{
    label->setText(tr("Cannot open Tessiv Pro installer(%2).\nPlease close the updater and run\n%1")
                       .arg(installerPath)
                       .arg(int(error)));
    KY_WARN << "@ Error: the archive tool" << m_unpackProgram << "failed:" << int(error)
            << (installer ? installer->errorString() : QString());
    // Only a tool that never started sends no finished(), so only then is the clean-up done here.
    if (error != QProcess::FailedToStart)
        return; // its end follows
    // Nothing ran: the downloads stay for a try by hand, the old client stays.
    if (installer) {
        installer->deleteLater();
        installer = nullptr;
    }
    removeStaging();
    setBusy(false);
}

void DownloadPage::slotFinishedInstall(int exitCode, QProcess::ExitStatus status)
{
    emit sigSetEnabledCancel(true);
    activateWindow();
    if (installer) {
        installer->deleteLater();
        installer = nullptr;
    }
    bool unpacked = status == QProcess::NormalExit && exitCode == 0;
    // An exit code of 0 does not show that the archive held a client, so the program file must be
    // there before the old folder is touched.
    if (unpacked && !QFileInfo(m_staging + QLatin1Char('/') + QLatin1String(ProgramFolder::kProgramName)).isFile()) {
        KY_WARN << "@ Error: the release holds no" << ProgramFolder::kProgramName;
        unpacked = false;
    }
    if (unpacked && replaceProgramFolder()) {
        doneBox->setChecked(true);
        label->setText(tr("Completed installation Tessiv Pro"));
        // Must come before cleanDownloads(), which deletes the release's read-me.
        copyReadme();
        // The wizard offers no way Back to a commit page once it is left, which fits a swap that
        // is not undone.
        setCommitPage(true);
        emit sigCompleted(true);
    } else {
        label->setText(tr("Failed to install Tessiv Pro"));
        KY_WARN << "@ Error - Installer exit code:" << exitCode << (status == QProcess::CrashExit ? "crashed" : "");
        removeStaging();
        setBusy(false);
    }
    cleanDownloads();
}

bool DownloadPage::replaceProgramFolder()
{
    label->setText(tr("Unintalling.... \"%1\"").arg(previousAppPath));
    const ProgramFolder folder(previousAppPath, QDir::homePath());
    QString aside;
    if (!folder.swapIn(m_staging, &aside))
        return false;
    // The staged folder has been swapped in; clearing its name keeps later removeStaging() calls
    // away from that path.
    m_staging.clear();
    // aside may be empty, and then there is nothing to remove. An old copy that cannot be removed
    // is only logged, since the new client is already in place.
    if (!aside.isEmpty() && !ProgramFolder::removeOld(aside, QDir::homePath()))
        KY_WARN << "@ Error: the old program folder stays at" << aside;
    return true;
}

void DownloadPage::copyReadme()
{
    const QString copy = UpdaterFolder::readme();
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        KY_LOG << "Fail to remove file:" << copy;
    const QString release = UpdaterFolder::downloads() + QLatin1Char('/') + QLatin1String(UpdaterFolder::kReadmeName);
    if (!QFile::copy(release, copy))
        KY_LOG << "Fail to copy file" << copy;
}

void DownloadPage::cleanDownloads()
{
    const QString folder = UpdaterFolder::downloads();
    QDir downloads(folder);
    // Files only: a sub-folder (none of ours) stays, and so does the folder.
    for (const QString &name : downloads.entryList())
        downloads.remove(name);
    QDir().rmdir(folder);
}

void DownloadPage::removeStaging()
{
    if (m_staging.isEmpty())
        return;
    if (!ProgramFolder::removeStaging(m_staging))
        KY_WARN << "@ Error: the staging folder stays at" << m_staging;
    m_staging.clear();
}

void DownloadPage::stopDownload()
{
    if (!downloadThread)
        return;
    KYScp *thread = downloadThread;
    // Cleared first, so that slots testing downloadThread find no thread while it is being
    // stopped.
    downloadThread = nullptr;
    thread->stop();
    delete thread; // waits for its run to return
    // Its reports still queued (and a start not made yet) go with it.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void DownloadPage::stopInstaller()
{
    if (installer) {
        // Without this, kill() would lead to slotErrorInstall and slotFinishedInstall, and the
        // latter clears installer while it is still used here.
        installer->disconnect(this);
        installer->kill();
        // The tool has to end before its staging folder is removed, or it could still write there.
        installer->waitForFinished();
        delete installer;
        installer = nullptr;
    }
    removeStaging();
}

void DownloadPage::stopWork()
{
    stopDownload();
    stopInstaller();
}
