// Connection changes of three units (one answering, one refusing every
// login, one down) reach the site tree with the right icons and camera items,
// and the login starts the camera-name read, whose names land in the tree and
// the site list file once. The unit controllers are the real ones; the glue
// the main window provides is written out here.

#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/sites/kyunitconnection.h"
#include "common/sites/siteinfo.h"
#include "common/unit/kyunitcontroller.h"
#include "common/web/zarimconfig.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString kLongName = QString(70, QLatin1Char('L'));

} // namespace

class TstSiteTreeUnits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectionChangesReachTree();

private:
    // What MainWindow::connectedUnit / disconnectedUnit do with the tree.
    void connectedUnit(const QString &uuid, const QByteArray &sid);
    void disconnectedUnit(const QString &uuid, int rc);

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    KYSiteManager m_sites;
    QTreeWidget m_tree;
    std::vector<std::unique_ptr<KYUnitController>> m_controllers;
    int m_saves = 0;
    int m_online = 0;
    int m_offline = 0;
    int m_reads = 0;
};

void TstSiteTreeUnits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QJsonObject good{{"names", QJsonArray{"Door A", "Caf\u00e9", kLongName}}, {"active", QJsonArray{1, 0}}};
    const QJsonObject refusing{{"password", "not-admin"}};
    const QString error = startWebUnits(m_emulator, m_dir.path(), {good, refusing});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QCOMPARE(units.size(), 2);

    const QByteArray elements = siteUnitXml("good", "good", 512, unitPort(units, 0), 4)
        + siteUnitXml("refusing", "refusing", 512, unitPort(units, 1), 4)
        + siteUnitXml("down", "down", 512, closedPort(), 4);
    const QString list = writeSiteList(m_dir.path(), {{"Site", elements}});
    QVERIFY(!list.isEmpty());
    m_sites.setSitePath(list);
    QVERIFY(KYSiteTree::rebuild(&m_tree, &m_sites, QString()));
}

void TstSiteTreeUnits::cleanupTestCase()
{
    for (auto &controller : m_controllers)
        controller->stopUnit();
    m_controllers.clear();
    m_emulator.stop();
}

void TstSiteTreeUnits::connectedUnit(const QString &uuid, const QByteArray &sid)
{
    siteInfo *site = m_sites.findSite(uuid);
    if (!site)
        return;
    m_online += KYUnitConnection::connected(*site, sid).networkOnline;
    auto *read = new ZarimConfig(&m_sites, uuid, nullptr, ZarimConfigTiming{50, 100});
    connect(read, &ZarimConfig::setConfig, this,
            [this](const QString &changed) {
                // Looked up on delivery: the record may have been replaced.
                if (m_sites.findSite(changed) && m_sites.saveXML())
                    ++m_saves;
            },
            Qt::QueuedConnection);
    connect(read, &QThread::finished, this, [this] { ++m_reads; });
    read->start();
}

void TstSiteTreeUnits::disconnectedUnit(const QString &uuid, int rc)
{
    if (siteInfo *site = m_sites.findSite(uuid))
        m_offline += KYUnitConnection::disconnected(*site, rc).networkOffline;
}

void TstSiteTreeUnits::connectionChangesReachTree()
{
    for (siteInfo *site : m_sites.sites()) {
        auto controller = std::make_unique<KYUnitController>(site, shortUnitTiming(1000, 200));
        connect(controller.get(), &KYUnitController::unitConnected, this, &TstSiteTreeUnits::connectedUnit,
                Qt::QueuedConnection);
        connect(controller.get(), &KYUnitController::unitDisconnected, this,
                [this](const QString &uuid, const QString &, ushort, int rc) { disconnectedUnit(uuid, rc); },
                Qt::QueuedConnection);
        m_controllers.push_back(std::move(controller));
    }
    for (auto &controller : m_controllers)
        controller->startUnit();

    siteInfo *good = m_sites.findSite("good");
    siteInfo *refusing = m_sites.findSite("refusing");
    siteInfo *down = m_sites.findSite("down");
    QTRY_COMPARE_WITH_TIMEOUT(good->status, KY_SITE_STATUS_CONNECTED_MASK, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(refusing->status, KY_SITE_STATUS_REACHED, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(down->status, KY_SITE_STATUS_DISCONNECTED, 15000);

    QCOMPARE(KYSiteIcons::itemIconPath(good->treeItem), QStringLiteral(":/img/dvr_cam/nvrConnected.png"));
    QCOMPARE(KYSiteIcons::itemIconPath(refusing->treeItem), QStringLiteral(":/img/dvr_cam/nvrLoginFailed.png"));
    QCOMPARE(KYSiteIcons::itemIconPath(down->treeItem), QStringLiteral(":/img/dvr_cam/nvrDisconnected.png"));
    QCOMPARE(good->treeItem->childCount(), 4);
    QCOMPARE(refusing->treeItem->childCount(), 0);
    QCOMPARE(down->treeItem->childCount(), 0);
    QVERIFY(!siteSessionId(*good).isEmpty());

    // The read the login started: names in the record and the tree, the
    // inactive camera's icon, one save.
    QTRY_COMPARE_WITH_TIMEOUT(m_reads, 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_saves, 1, 5000);
    QCOMPARE(good->channelItems[0]->text(0), QStringLiteral("Door A"));
    QCOMPARE(good->channelItems[1]->text(0), QStringLiteral("Caf\u00e9"));
    QCOMPARE(good->channelItems[2]->text(0), kLongName); // the record keeps 63 bytes, the tree the whole name
    QCOMPARE(siteCameraNameBytes(*good, 2), kLongName.toUtf8().left(63));
    QCOMPARE(KYSiteIcons::itemIconPath(good->channelItems[1]), KYSiteIcons::cameraDisconnectedPath());
    QCOMPARE(KYSiteIcons::itemIconPath(good->channelItems[0]), KYSiteIcons::cameraConnectedPath());

    // The down unit keeps retrying: one "Network Offline", however many failures.
    QTest::qWait(1000);
    QCOMPARE(m_offline, 1);
    QCOMPARE(m_online, 1);
    QCOMPARE(m_saves, 1);
}

QTEST_MAIN(TstSiteTreeUnits)
#include "tst_sitetreeunits.moc"
