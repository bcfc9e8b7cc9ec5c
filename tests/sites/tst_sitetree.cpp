// The main site tree without the window: rebuild, filters, search, the
// connection state of units and what a click asks for.

#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/sites/kysitetreeclick.h"
#include "common/sites/kyunitconnection.h"
#include "common/sites/siteinfo.h"
#include "testfiles.h"
#include "tests/support/sitelistfixture.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

using namespace testfiles;

namespace {

QByteArray unitXml(const QString &uuid, const QString &name, int cameras = 4)
{
    QByteArray xml = QStringLiteral("<unit uuid=\"%1\" name=\"%2\" type=\"256\" camera=\"%3\">")
                         .arg(uuid, name)
                         .arg(cameras)
                         .toUtf8();
    for (int n = 0; n < cameras; ++n)
        xml += "<device name=\"" + name.toUtf8() + " cam" + QByteArray::number(n + 1) + "\"/>";
    return xml + "</unit>";
}

struct Registry
{
    Registry() { manager.setSitePath(dir.path() + "/remotesite.xml"); }
    bool rebuild(const QByteArray &content, const QString &fallback = QStringLiteral("Default"))
    {
        return writeAll(manager.sitePath(), content) && KYSiteTree::rebuild(&tree, &manager, fallback);
    }
    QStringList topLevelTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            texts << tree.topLevelItem(i)->text(0);
        return texts;
    }

    QTemporaryDir dir;
    KYSiteManager manager;
    QTreeWidget tree;
};

} // namespace

class TstSiteTree : public QObject
{
    Q_OBJECT

private slots:
    void rebuildWithFolders();
    void rebuildForgetsOldItems();
    void emptyListShowsFallbackFolder();
    void filtersFollowSites();
    void searchWalksMatches();
    void connectCreatesCameraItems();
    void secondConnectKeepsItemsAndReplacesSid();
    void disconnectStates_data();
    void disconnectStates();
    void offlineOncePerLoss();
    void clickTargets();
    void playbackSiteChoice();
};

void TstSiteTree::rebuildWithFolders()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"North", unitXml("{a}", "Gate") + unitXml("{b}", "Yard")},
                                {"South", unitXml("{c}", "Dock")}})));
    QCOMPARE(r.topLevelTexts(), (QStringList{"North", "South"}));
    QCOMPARE(r.tree.topLevelItem(0)->childCount(), 2);
    siteInfo *dock = r.manager.findSite("{c}");
    QVERIFY(dock && dock->treeItem);
    QCOMPARE(dock->treeItem->parent(), r.tree.topLevelItem(1));
    QCOMPARE(dock->treeItem->data(0, KY_ITEM_ROLE_UUID).toString(), QStringLiteral("{c}"));
    QCOMPARE(KYSiteIcons::itemIconPath(dock->treeItem), QStringLiteral(":/img/dvr_cam/dvrDisconnected.png"));
    QCOMPARE(dock->treeItem->childCount(), 0); // cameras appear with the login
}

void TstSiteTree::rebuildForgetsOldItems()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"North", unitXml("{a}", "Gate")}})));
    siteInfo *before = r.manager.findSite("{a}");
    KYUnitConnection::connected(*before, "sid");
    QCOMPARE(before->treeItem->childCount(), 4);
    QVERIFY(before->channelItems[3]);

    QVERIFY(r.rebuild(siteList({{"North", unitXml("{a}", "Gate")}})));
    // The earlier record stays valid (queued signals may still name it) but
    // points at no deleted item.
    QVERIFY(!before->treeItem);
    for (QTreeWidgetItem *item : before->channelItems)
        QVERIFY(!item);
    QVERIFY(r.manager.findSite("{a}")->treeItem);
}

void TstSiteTree::emptyListShowsFallbackFolder()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"North", unitXml("{a}", "Gate")}})));
    const QString first = KYSiteTree::firstFolderName(&r.tree);
    QCOMPARE(first, QStringLiteral("North"));
    r.rebuild("<?xml version=\"1.0\"?><siteinfo/>", first);
    QCOMPARE(r.topLevelTexts(), QStringList{"North"});
    QTreeWidgetItem *folder = r.tree.topLevelItem(0);
    QCOMPARE(folder->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(KYSiteIcons::itemIconPath(folder), QStringLiteral(":/img/dvr_cam/folderClose.png"));
}

void TstSiteTree::filtersFollowSites()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate") + unitXml("{b}", "Yard") + unitXml("{c}", "Dock")}})));
    QComboBox events;
    QComboBox system;
    events.addItem("All");
    system.addItem("All");
    QCOMPARE(KYSiteTree::refillSiteFilter(&events, &r.manager, "Yard"), QStringLiteral("Yard"));
    QCOMPARE(KYSiteTree::refillSiteFilter(&system, &r.manager, "Dock"), QStringLiteral("Dock"));
    QCOMPARE(events.count(), 4);

    // Dock deleted in the set-up: its filter falls back to "All", Yard's stays.
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate") + unitXml("{b}", "Yard")}})));
    QCOMPARE(KYSiteTree::refillSiteFilter(&events, &r.manager, "Yard"), QStringLiteral("Yard"));
    QCOMPARE(events.currentText(), QStringLiteral("Yard"));
    QCOMPARE(KYSiteTree::refillSiteFilter(&system, &r.manager, "Dock"), QStringLiteral("All"));
    QCOMPARE(system.currentIndex(), 0);
    QCOMPARE(system.count(), 3);
    QCOMPARE(system.itemText(0), QStringLiteral("All"));
}

void TstSiteTree::searchWalksMatches()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"Garden", unitXml("{a}", "Gate") + unitXml("{b}", "Yard")},
                                {"South", unitXml("{c}", "Garage")}})));
    KYSiteTree::SearchState state;
    // "ga" matches Garden, Gate and Garage (case ignored, every level).
    QStringList shown;
    for (int click = 0; click < 4; ++click)
        shown << KYSiteTree::search(&r.tree, "GA", state)->text(0);
    QCOMPARE(shown, (QStringList{"Garden", "Gate", "Garage", "Garden"}));
    QCOMPARE(r.tree.selectedItems().size(), 1);
    QCOMPARE(r.tree.currentItem()->text(0), QStringLiteral("Garden"));

    KYSiteTree::search(&r.tree, "GA", state); // Gate
    QCOMPARE(KYSiteTree::search(&r.tree, "gar", state)->text(0), QStringLiteral("Garden")); // restarts
    QCOMPARE(KYSiteTree::search(&r.tree, "Yard", state)->text(0), QStringLiteral("Yard"));
    QCOMPARE(state.index, 0);
    QCOMPARE(KYSiteTree::search(&r.tree, "nothing", state), nullptr);
    QCOMPARE(r.tree.currentItem()->text(0), QStringLiteral("Yard"));
}

void TstSiteTree::connectCreatesCameraItems()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate", 3)}})));
    siteInfo *site = r.manager.findSite("{a}");
    const KYUnitConnection::Result result = KYUnitConnection::connected(*site, "0123456789");
    QVERIFY(result.networkOnline);
    QCOMPARE(site->status, KY_SITE_STATUS_CONNECTED_MASK);
    QCOMPARE(siteSessionId(*site), QByteArray("0123456789"));
    QCOMPARE(KYSiteIcons::itemIconPath(site->treeItem), QStringLiteral(":/img/dvr_cam/dvrConnected.png"));
    QCOMPARE(site->treeItem->childCount(), 3);
    for (int ch = 0; ch < 3; ++ch) {
        QTreeWidgetItem *item = site->treeItem->child(ch);
        QCOMPARE(site->channelItems[ch], item);
        QCOMPARE(item->text(0), QStringLiteral("Gate cam%1").arg(ch + 1));
        QCOMPARE(item->data(0, KY_ITEM_ROLE_UUID).toString(), QStringLiteral("{a}"));
        QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        QCOMPARE(KYSiteIcons::itemIconPath(item), KYSiteIcons::cameraConnectedPath());
    }
}

void TstSiteTree::secondConnectKeepsItemsAndReplacesSid()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate", 2)}})));
    siteInfo *site = r.manager.findSite("{a}");
    KYUnitConnection::connected(*site, "first");
    QTreeWidgetItem *kept = site->channelItems[1];
    // A 48-byte id: bounded to the 40-byte field, never written past it.
    const QByteArray longSid(48, 'S');
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("connectedUnit reset sid"));
    const KYUnitConnection::Result again = KYUnitConnection::connected(*site, longSid);
    QVERIFY(again.sessionReplaced);
    QVERIFY(!again.networkOnline);
    QCOMPARE(site->channelItems[1], kept);
    QCOMPARE(site->treeItem->childCount(), 2);
    QCOMPARE(siteSessionId(*site), longSid.left(KY_SID_SIZE));
    QCOMPARE(site->treeItem->childCount(), 2);
}

void TstSiteTree::disconnectStates_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<uint>("siteStatus");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("userCount");
    QTest::newRow("no reason") << 0 << 0u << ":/img/dvr_cam/dvrConnected.png" << false << false;
    QTest::newRow("refused") << 1 << uint(KY_SITE_STATUS_REACHED) << ":/img/dvr_cam/dvrLoginFailed.png" << false
                             << false;
    QTest::newRow("user count") << 3 << uint(KY_SITE_STATUS_DISCONNECTED) << ":/img/dvr_cam/dvrDisconnected.png"
                                << true << true;
    QTest::newRow("lost") << -1 << uint(KY_SITE_STATUS_DISCONNECTED) << ":/img/dvr_cam/dvrDisconnected.png" << true
                          << false;
    QTest::newRow("other") << 7 << uint(KY_SITE_STATUS_DISCONNECTED) << ":/img/dvr_cam/dvrDisconnected.png" << true
                           << false;
}

void TstSiteTree::disconnectStates()
{
    QFETCH(int, status);
    QFETCH(uint, siteStatus);
    QFETCH(QString, icon);
    QFETCH(bool, offline);
    QFETCH(bool, userCount);
    Registry r;
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate", 4)}})));
    siteInfo *site = r.manager.findSite("{a}");
    KYUnitConnection::connected(*site, "sid");
    const KYUnitConnection::Result result = KYUnitConnection::disconnected(*site, status);
    QCOMPARE(site->status, siteStatus);
    QCOMPARE(KYSiteIcons::itemIconPath(site->treeItem), icon);
    QCOMPARE(result.networkOffline, offline);
    QCOMPARE(result.userCountMessage, userCount);
    QCOMPARE(site->treeItem->childCount(), 0);
    for (QTreeWidgetItem *item : site->channelItems)
        QVERIFY(!item);
    QVERIFY(siteSessionId(*site).isEmpty());
}

void TstSiteTree::offlineOncePerLoss()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate", 1)}})));
    siteInfo *site = r.manager.findSite("{a}");
    int online = 0;
    int offline = 0;
    auto up = [&] { online += KYUnitConnection::connected(*site, "sid").networkOnline; };
    auto down = [&] { offline += KYUnitConnection::disconnected(*site, KYUnitConnection::kLost).networkOffline; };
    up();
    down();
    down(); // failed retries
    down();
    up();
    QCOMPARE(online, 2);
    QCOMPARE(offline, 1);
    // A refused login is no network loss.
    KYUnitConnection::disconnected(*site, KYUnitConnection::kLoginRefused);
    QCOMPARE(site->status, KY_SITE_STATUS_REACHED);
    QVERIFY(!KYUnitConnection::disconnected(*site, KYUnitConnection::kLoginRefused).networkOffline);
}

void TstSiteTree::clickTargets()
{
    Registry r;
    QVERIFY(r.rebuild(siteList({{"F", unitXml("{a}", "Gate", 4) + unitXml("{b}", "Yard", 2)}})));
    siteInfo *gate = r.manager.findSite("{a}");
    siteInfo *yard = r.manager.findSite("{b}");
    KYUnitConnection::connected(*gate, "sid");

    QVERIFY(!KYSiteTreeClick::target(r.tree.topLevelItem(0)).valid); // folder
    QVERIFY(!KYSiteTreeClick::target(yard->treeItem).valid);         // not connected
    QVERIFY(!KYSiteTreeClick::target(nullptr).valid);

    const KYSiteTreeClick::Target unit = KYSiteTreeClick::target(gate->treeItem);
    QVERIFY(unit.valid);
    QVERIFY(!unit.camera);
    QCOMPARE(unit.channel, 0);
    QCOMPARE(unit.uuid, QStringLiteral("{a}"));

    const KYSiteTreeClick::Target camera = KYSiteTreeClick::target(gate->channelItems[3]);
    QVERIFY(camera.valid);
    QVERIFY(camera.camera);
    QCOMPARE(camera.channel, 3);
    QCOMPARE(camera.uuid, QStringLiteral("{a}"));
}

void TstSiteTree::playbackSiteChoice()
{
    QString playback;
    QString pending = "stale";
    KYSiteTreeClick::choosePlaybackSite("{a}", false, playback, pending);
    QCOMPARE(playback, QStringLiteral("{a}"));
    QVERIFY(pending.isEmpty());
    // {a} plays back: another site waits as pending.
    KYSiteTreeClick::choosePlaybackSite("{b}", true, playback, pending);
    QCOMPARE(playback, QStringLiteral("{a}"));
    QCOMPARE(pending, QStringLiteral("{b}"));
    // A click on the playing site clears the pending one.
    KYSiteTreeClick::choosePlaybackSite("{a}", true, playback, pending);
    QCOMPARE(playback, QStringLiteral("{a}"));
    QVERIFY(pending.isEmpty());
    // Not running: the clicked site takes over.
    KYSiteTreeClick::choosePlaybackSite("{b}", false, playback, pending);
    QCOMPARE(playback, QStringLiteral("{b}"));
}

QTEST_MAIN(TstSiteTree)
#include "tst_sitetree.moc"
