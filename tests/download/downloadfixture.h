#pragma once

#include "client/clientglobals.h"
#include "client/download/kyschedulebackup.h"
#include "common/backup/kyscheduleresults.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "tests/support/emulatorlogin.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// One emulated unit in a site registry of its own, logged in (its session
// id in the record), the account "admin" logged in for the per-user folder,
// and the emulator keeping every part it serves for byte comparisons.
struct DownloadUnit
{
    static constexpr char kUuid[] = "{5e0d7a11-0000-4000-8000-00000000d0d0}";
    static constexpr uint kRecordStart = 1700000000;  // 2023-11-14 22:13:20
    static constexpr uint kRecordEnd = 1700086400;

    QTemporaryDir keep;
    EmulatorProcess emulator;
    std::unique_ptr<KYSiteManager> registry;
    std::unique_ptr<KYAccountManager> accounts;

    // Empty when the unit runs and is logged in; else what went wrong.
    QString start(const QStringList &arguments, int cameras = 16, const QString &siteName = QStringLiteral("Lobby Cam"))
    {
        if (!keep.isValid())
            return QStringLiteral("no keep folder");
        if (!emulator.start(QStringList{QStringLiteral("--cameras"), QString::number(cameras),
                                        QStringLiteral("--copy-keep"), keep.path()} +
                            arguments))
            return emulator.errorString();
        accounts = std::make_unique<KYAccountManager>();
        accounts->currentUserName = QStringLiteral("admin");
        g_accountManager = accounts.get();
        if (!KYUserDataFolder::create(dataFolder()))
            return QStringLiteral("no data folder");
        registry = std::make_unique<KYSiteManager>();
        registry->setSitePath(writeSiteList(
            dataFolder(), {{QStringLiteral("Site"), siteUnitXml(QLatin1String(kUuid), siteName, KY_UNIT_TYPE_DVR,
                                                                 emulator.port(), cameras)}}));
        if (registry->sitePath().isEmpty() || !registry->loadXML() || !site())
            return QStringLiteral("site list not loaded");
        zarim::LoginReply reply;
        if (!emulatorLogin(emulator.port(), &reply))
            return QStringLiteral("no login");
        siteSetSessionId(*site(), reply.sessionId);
        site()->camera = cameras;
        // What the unit's record status reports: a day of recordings.
        site()->recStart = kRecordStart;
        site()->recEnd = kRecordEnd;
        setScheduleSiteRegistry(registry.get());
        return QString();
    }

    ~DownloadUnit()
    {
        setScheduleSiteRegistry(nullptr);
        if (g_accountManager == accounts.get())
            g_accountManager = nullptr;
    }

    siteInfo *site() const { return registry ? registry->findSite(QLatin1String(kUuid)) : nullptr; }
    QString dataFolder() const { return KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin")); }

    // Part `part` of copy `copy` as the emulator served it.
    QByteArray kept(int copy, int part) const
    {
        QFile file(keep.filePath(QStringLiteral("copy%1_part%2.bin").arg(copy).arg(part)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not served>");
    }
    QString storedResult(const QString &scheduleUuid) const
    {
        return KYScheduleResults(KYScheduleResults::path(dataFolder())).result(scheduleUuid);
    }
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
