// Scheduled downloads: the scheduler list read from the schedule file, the
// 10-second check that starts a runner for each due entry, the runners'
// ends, and the schedule editor.
#include "client/clientglobals.h"
#include "client/download/kyschedulebackup.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "platform/log/tracelog.h"

#include <QStatusBar>
#include <QTimer>

namespace {

// A reload that comes while a check walks the list waits this long.
constexpr int kReloadRetryMs = 300;

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void MainWindow::slotSetSchBackup()
{
    schChecking = true;
    const QList<backupInfo> due = schDispatcher.takeDue();
    for (const backupInfo &entry : due) {
        KY_LOG << "Ready to download" << entry.siteName << entry.startDl.date() << entry.startDl.time();
        auto *runner = new KYScheduleBackup(g_dateTimeFormat, g_dateFormat, g_timeFormat, entry, ui->statusBar,
                                            schRunnerTiming);
        schBackupRunners.append(runner);
        connect(runner, &QObject::destroyed, this, &MainWindow::slotDestroyedSchBackup);
    }
    schChecking = false;
}

void MainWindow::slotGetSchBackupInfo()
{
    if (schChecking) {
        QTimer::singleShot(kReloadRetryMs, delayedCalls(), [this] { slotGetSchBackupInfo(); });
        return;
    }
    const KYScheduleFile::Contents contents = KYScheduleFile::readLogged(KYScheduleFile::path(scheduleDataFolder()));
    if (contents.status != KYScheduleFile::Read)
        return;  // the list keeps what it held
    KY_LOG << "Schedule File read";
    for (const backupInfo &record : contents.records)
        KY_LOG << "\tsite:" << record.siteName << "check:" << flag(record.run) << "daily:" << flag(record.everyday)
               << "porc.:" << record.startDl << "start:" << record.from << "end:" << record.to
               << "file name:" << record.fileName << "local:" << flag(record.toLocal) << "Ext:" << record.fileFormat
               << "ch:" << record.channels;
    schDispatcher.reload(contents.records);

    const QList<backupInfo> &list = schDispatcher.list();
    if (list.isEmpty())
        KY_LOG << "No Schedule download list";
    for (int i = 0; i < list.size(); ++i)
        KY_LOG << "Schedule download list:" << i << "site:" << list.at(i).siteName << "daily:"
               << flag(list.at(i).everyday) << "process time:" << list.at(i).startDl;
}

void MainWindow::slotDestroyedSchBackup(QObject *runner)
{
    KY_LOG << "Finished and delete schedule download";
    // The object is being destroyed: compared by address only.
    for (int i = 0; i < schBackupRunners.size(); ++i) {
        if (static_cast<QObject *>(schBackupRunners.at(i)) == runner) {
            schBackupRunners.removeAt(i);
            return;
        }
    }
}

void MainWindow::slotSchDl()
{
    KYScheduleBackup editor(g_dateTimeFormat, g_dateFormat, g_timeFormat, nullptr);
    editor.fillSiteTree();
    editor.exec();
    slotGetSchBackupInfo();
}

void MainWindow::endScheduleRunners()
{
    const QList<KYScheduleBackup *> runners = schBackupRunners;
    for (KYScheduleBackup *runner : runners)
        runner->slotDeleteLaterSchDownload(tr("Exit"));
}
