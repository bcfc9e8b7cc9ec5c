/*
 * Sets up a small site list for tests that need real logins and takes it down again. start() runs
 * the emulator, writes a list with its ports, loads it into the registry and waits until both
 * emulated units are connected. The other two units get a closed port and so stay offline. Tests
 * must check the text start() returns before using the sites, and call stop() at the end. The
 * registry owns the records; site() and unitLine() only look things up.
 */
#pragma once

#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kyunitconnection.h"
#include "common/sites/siteinfo.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QTreeWidget>

// The sites the favourite tests place: two emulated units that log in (so
// the editor's site tree has their camera lines), one that never answers and
// one whose name and first camera name fill their 63 bytes.
struct FavoriteSites
{
    // Applies to each unit in turn, not to both together.
    static constexpr int kLoginWaitMs = 60000;

    static QString frontDoor() { return QStringLiteral("{f0000000-0000-4000-8000-000000000001}"); }
    static QString warehouse() { return QStringLiteral("{f0000000-0000-4000-8000-000000000002}"); }
    static QString shed() { return QStringLiteral("{f0000000-0000-4000-8000-000000000003}"); }
    // Its site name is 61 letters and one two-byte character, 61 + 2 = 63 bytes, so a cut that
    // counts characters or splits the last one shows.
    static QString longNames() { return QStringLiteral("{f0000000-0000-4000-8000-000000000004}"); }
    // 63 bytes each: the most a name field keeps.
    static QByteArray longSiteName() { return QByteArray(61, 's') + "\xc3\xa9"; }
    static QByteArray longCameraName() { return QByteArray(63, 'c'); }

    EmulatorProcess emulator;
    // Declared after the emulator and so destroyed before it.
    KYSiteManager registry;

    // The camera count is taken from the list of names, so the attribute and the device lines
    // agree. Names go in as they are and must not contain characters that XML reserves.
    static QByteArray unitXml(const QString &uuid, const QByteArray &name, quint16 port,
                              const QList<QByteArray> &cameras)
    {
        // User name and password are the same, so one Base64 text serves both attributes.
        const QByteArray credential = QByteArray("admin").toBase64();
        QByteArray xml = "<unit uuid=\"" + uuid.toUtf8() + "\" name=\"" + name + "\" type=\"256\" camera=\"" +
                         QByteArray::number(cameras.size()) + "\" ip=\"127.0.0.1\" port=\"" +
                         QByteArray::number(port) + "\" id=\"" + credential + "\" pw=\"" + credential +
                         "\" mac=\"00:1a:2b:3c:4d:5e\">";
        for (const QByteArray &camera : cameras)
            xml += "<device name=\"" + camera + "\"/>";
        return xml + "</unit>";
    }

    // Starts the emulator, writes and loads the site list, logs the two
    // emulated units in. Empty when all went well, else what failed.
    QString start(const QString &folder)
    {
        // The camera counts 4 and 16 match the name lists given to the two units below.
        if (!emulator.start({QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--unit-cameras"),
                             QStringLiteral("4,16"), QStringLiteral("--fps"), QStringLiteral("1")}))
            return emulator.errorString();
        // The ports are known only once the emulator is ready, so the list is written after it
        // starts.
        const QJsonArray units = emulator.ready().value(QStringLiteral("units")).toArray();
        QList<QByteArray> sixteen;
        for (int n = 1; n <= 16; ++n)
            sixteen << "CAM" + QByteArray::number(n);
        const QString list = writeSiteList(
            folder, {{QStringLiteral("Harbour"),
                      unitXml(frontDoor(), "Front Door", unitPort(units, 0), {"Gate", "Hall", "Yard", "Dock"}) +
                          unitXml(warehouse(), "Warehouse", unitPort(units, 1), sixteen)},
                     {QStringLiteral("Remote"),
                      unitXml(shed(), "Shed", closedPort(), {"Door", "Back"}) +
                          unitXml(longNames(), longSiteName(), closedPort(), {longCameraName()})}});
        if (list.isEmpty())
            return QStringLiteral("site list not written");
        registry.setSitePath(list);
        if (!registry.loadXML())
            return QStringLiteral("site list not loaded");
        // Connected before connectUnit() is called, so no login is missed. The lambda keeps this
        // pointer, so the object must stay where it is while the registry lives.
        QObject::connect(&registry, &KYSiteManager::connectedUnit, &registry,
                         [this](const QString &uuid, const QByteArray &sid) {
                             if (siteInfo *site = registry.findSite(uuid))
                                 KYUnitConnection::connected(*site, sid);
                         });
        for (const QString &uuid : {frontDoor(), warehouse()})
            registry.connectUnit(registry.findSite(uuid), true);
        for (const QString &uuid : {frontDoor(), warehouse()}) {
            // qWaitFor() runs the event loop, which lets the login proceed. On a timeout the
            // emulator's log goes into the returned text.
            if (!QTest::qWaitFor([&] { return siteIsConnected(*registry.findSite(uuid)); }, kLoginWaitMs))
                return QStringLiteral("no login of %1: %2").arg(uuid, emulator.log());
        }
        return QString();
    }

    void stop()
    {
        // The units are disconnected while the emulator still runs; it is stopped afterwards.
        registry.disconnectAll(true);
        emulator.stop();
    }

    siteInfo *site(const QString &uuid) const { return registry.findSite(uuid); }

    // The line of a unit in a tree filled by the registry.
    static QTreeWidgetItem *unitLine(QTreeWidget *tree, const QString &uuid)
    {
        // Folders are the top level and units their children; camera lines below them are not
        // searched. An unknown unit gives a null pointer.
        for (int f = 0; f < tree->topLevelItemCount(); ++f)
            for (int u = 0; u < tree->topLevelItem(f)->childCount(); ++u)
                if (tree->topLevelItem(f)->child(u)->data(0, KY_ITEM_ROLE_UUID).toString() == uuid)
                    return tree->topLevelItem(f)->child(u);
        return nullptr;
    }
};
