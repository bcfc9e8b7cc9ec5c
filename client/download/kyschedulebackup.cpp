// What the schedule editor and the scheduled download runner share: the
// site registry and data folder they use, the results file, the teardown.
#include "client/download/kyschedulebackup.h"

#include "client/clientglobals.h"
#include "client/forms/kyschedulebackupform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/backup/kyscheduleresults.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/unit/kysinglecontrol.h"

#include <QDir>
#include <QStandardItemModel>
#include <QTimer>

namespace {

KYSiteManager *g_scheduleRegistry = nullptr;

} // namespace

// A registry that was set takes precedence; setting null returns to the main window's. Callers
// must expect null when neither exists.
KYSiteManager *scheduleSiteRegistry()
{
    if (g_scheduleRegistry)
        return g_scheduleRegistry;
    return g_mainWindow ? g_mainWindow->siteManager : nullptr;
}

void setScheduleSiteRegistry(KYSiteManager *registry)
{
    g_scheduleRegistry = registry;
}

// Empty while there is no account manager, so callers have to check before building a path from
// it.
QString scheduleDataFolder()
{
    if (!g_accountManager)
        return QString();
    return KYUserDataFolder::path(QDir::homePath(), g_accountManager->currentUserName);
}

QString KYScheduleBackup::resultOk()
{
    return tr("OK");
}

QString KYScheduleBackup::resultUnknownSite()
{
    return tr("Unknown site");
}

QString KYScheduleBackup::getSchResult(const QString &scheduleUuid) const
{
    return results ? results->result(scheduleUuid) : QString();
}

KYScheduleBackup::~KYScheduleBackup()
{
    // The timer goes first, so no watchdog tick can arrive during the teardown.
    if (progressTimer) {
        progressTimer->stop();
        delete progressTimer;
        progressTimer = nullptr;
    }
    setNetwork(false);
    {
        // The connection thread uses m_writer under this same lock, so the close takes it too; it
        // is released before the members are destroyed.
        QMutexLocker locker(&m_lock);
        m_writer.close();
    }
    results.reset();
    // ui is null in a runner, and deleting null does nothing.
    delete ui;
    delete model;
}
