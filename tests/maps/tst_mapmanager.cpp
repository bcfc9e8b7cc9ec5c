// The map manager: lookups, where pictures lie, the map tree with its
// shared site entries and labels, and the renaming of camera entries.
#include "mapfixture.h"

#include "common/maps/kymapmanager.h"
#include "common/sites/kyitemroles.h"

#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

namespace {

const QString kGround = QStringLiteral("{a0000000-0000-4000-8000-000000000001}");
const QString kRoof = QStringLiteral("{a0000000-0000-4000-8000-000000000002}");
const QString kCellar = QStringLiteral("{a0000000-0000-4000-8000-000000000003}");

// The key lies in column 0 under a role of its own, apart from the visible text, so entries with
// equal labels can still be told apart.
QString key(const QTreeWidgetItem *entry)
{
    return entry->data(0, KY_ITEM_ROLE_UUID).toString();
}

// "text [key]" of every entry under the parent, depth first.
QStringList entries(const QTreeWidgetItem *parent, const QString &indent = QString())
{
    // Children follow their parent directly and are indented by two more blanks per level.
    // Comparing this one list therefore checks order, depth, labels and keys together.
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem *child = parent->child(i);
        out << indent + child->text(0) + QStringLiteral(" [") + key(child) + QLatin1Char(']');
        out += entries(child, indent + QStringLiteral("  "));
    }
    return out;
}

} // namespace

class TestMapManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // This test has to stay ahead of those that set the site list on the shared manager, because
    // it first checks the lookup without one.
    void lookups();
    void picturePath_data();
    void picturePath();
    void treeOfMaps();
    void treeWithoutMaps();
    void refreshCameraNames();

private:
    QTemporaryDir m_dir;
    // The test owns these records and frees them at the end. The manager is only given a pointer
    // to the list.
    QList<siteInfo *> m_sites;
    KYMapManager m_manager{false};
};

void TestMapManager::initTestCase()
{
    // Site A has four cameras, of which the first two are named. An index of 4 or more on a map
    // therefore points at a camera the site does not have.
    m_sites = {mapTestSite(kSiteA, QStringLiteral("Site A"), KY_UNIT_TYPE_DVR, 4, 4, {"Gate", "Hall"}),
               mapTestSite(kSiteB, QStringLiteral("Site B"), KY_UNIT_TYPE_NVR, 2),
               // A site of no known type, on no map.
               mapTestSite(QStringLiteral("{5d000000-0000-4000-8000-00000000000d}"), QStringLiteral("Site D"), 0, 1)};
    // The same camera is put on two maps, so a site entry must appear under each of them and a
    // renaming has to reach both.
    const MapItemSpec cameraA{kSiteA, 0, 100, 100, KY_MAP_ITEM_CAMERA};
    const QByteArray content = mapFileXml(
        {MapSpec{QStringLiteral("Ground"),
                 kGround,
                 QStringLiteral("ground.png"),
                 0,
                 {cameraA,
                  {kSiteB, 0, 0, 0, KY_MAP_ITEM_SENSOR},
                  {kSiteA, 3, 0, 0, KY_MAP_ITEM_RELAY},
                  {QString(), 0, 0, 0, KY_MAP_ITEM_CAMERA},
                  {kSiteA, 7, 0, 0, KY_MAP_ITEM_CAMERA}, // past the site's 4 cameras
                  {kSiteMissing, 1, 0, 0, KY_MAP_ITEM_CAMERA},
                  {kSiteA, 2, 0, 0, KY_MAP_ITEM_SERIAL},
                  {kSiteA, -1, 0, 0, KY_MAP_ITEM_CAMERA}},
                 {},
                 {}},
         // An empty uuid first, after a map whose items were listed.
         MapSpec{QStringLiteral("Roof"), kRoof, {}, 0, {{QString(), 1, 0, 0, KY_MAP_ITEM_CAMERA}, cameraA}, {}, {}},
         MapSpec{QStringLiteral("Cellar"), kCellar, {}, 0, {{kSiteMissing, 0, 0, 0, KY_MAP_ITEM_CAMERA}}, {}, {}}});
    const QString path = m_dir.filePath(QStringLiteral("orvamap.xml"));
    QVERIFY(testfiles::writeAll(path, content));
    m_manager.setFilePaths(path, m_dir.filePath(QStringLiteral("remotesite.xml")));
    QVERIFY(m_manager.loadMapFile());
    QCOMPARE(m_manager.mapCount(), 3);
}

void TestMapManager::cleanupTestCase()
{
    // This runs after the last test. The list keeps the freed pointers, so no lookup may follow.
    for (siteInfo *site : std::as_const(m_sites))
        siteDeleteRecord(site);
}

void TestMapManager::lookups()
{
    QCOMPARE(m_manager.mapNameAt(1), QStringLiteral("Roof"));
    // The comparison is of pointers: the manager hands out the record it holds and not a copy.
    QCOMPARE(m_manager.mapAt(2), m_manager.maps[2].get());
    QVERIFY(!m_manager.mapAt(-1) && !m_manager.mapAt(3));
    QVERIFY(m_manager.mapNameAt(3).isEmpty() && m_manager.mapNameAt(-1).isEmpty());
    QCOMPARE(m_manager.mapIndexByUuid(kCellar), 2);
    // Ids are compared with their case, so the same id in capitals is unknown. An empty id is
    // never looked up successfully either.
    QCOMPARE(m_manager.mapIndexByUuid(kCellar.toUpper()), -1);
    QCOMPARE(m_manager.mapIndexByUuid(QString()), -1);

    // No site list yet: nothing is found.
    QVERIFY(!m_manager.findSite(kSiteA));
    m_manager.siteList = &m_sites;
    QCOMPARE(m_manager.findSite(kSiteB), m_sites[1]);
    QVERIFY(!m_manager.findSite(kSiteB.toUpper()));
    QVERIFY(!m_manager.findSite(QString()));
    QVERIFY(!m_manager.findSite(kSiteMissing));
}

void TestMapManager::picturePath_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected"); // "~" stands for the map file's folder
    QTest::newRow("relative") << "ground.png" << "~/ground.png";
    QTest::newRow("relative folder") << "pics/ground.png" << "~/pics/ground.png";
    QTest::newRow("absolute") << "/srv/maps/ground.png" << "/srv/maps/ground.png";
    // A path with a drive letter or backslashes cannot be followed here, so only the part after
    // the last separator is kept and looked for beside the map file. The folder Maps is dropped,
    // whereas the relative path with a forward slash above keeps its folder.
    QTest::newRow("drive and backslashes") << "C:\\Maps\\Floor 1.png" << "~/Floor 1.png";
    QTest::newRow("drive and slashes") << "D:/maps/roof.jpg" << "~/roof.jpg";
    QTest::newRow("drive only") << "C:roof.bmp" << "~/roof.bmp";
    QTest::newRow("backslashes") << "maps\\cellar.png" << "~/cellar.png";
    // An empty entry stays empty. Joined with the folder it would name the folder itself as a
    // picture.
    QTest::newRow("nothing") << "" << "";
}

void TestMapManager::picturePath()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    mapInfo map;
    siteSetText(map.file, stored);
    // The temporary folder is known only at run time, so the rows hold a mark for it that is
    // replaced here.
    expected.replace(QLatin1Char('~'), m_dir.path());
    QCOMPARE(m_manager.picturePath(map), expected);
}

void TestMapManager::treeOfMaps()
{
    m_manager.siteList = &m_sites;
    QTreeWidget tree;
    // An entry from an earlier build must disappear; otherwise every rebuild would make the tree
    // longer.
    new QTreeWidgetItem(&tree, {QStringLiteral("stale")});
    QVERIFY(m_manager.buildMapTree(&tree));
    // A device key is the site's id, the item type and the index, so relay index 3 ends in :2:3
    // while its label counts from one and says Relay4. Cameras 7 and -1 stay in the tree with an
    // empty device part. In the tree a sensor's label starts with a colon, which it does not do on
    // the canvas.
    QCOMPARE(entries(tree.invisibleRootItem()),
             QStringList({
                 "Ground [" + kGround + "]",
                 // Both cameras, the relay and the serial port of site A under one site entry.
                 "  Site A [" + kSiteA + "]",
                 "    Gate:Site A [" + kSiteA + ":0:0]",
                 "    Relay4:Site A [" + kSiteA + ":2:3]",
                 "    :Site A [" + kSiteA + ":0:7]",
                 "    :Site A [" + kSiteA + ":5:2]",
                 "    :Site A [" + kSiteA + ":0:-1]",
                 "  Site B [" + kSiteB + "]",
                 "    :Sensor1:Site B [" + kSiteB + ":1:0]",
                 "Roof [" + kRoof + "]",
                 "  Site A [" + kSiteA + "]",
                 "    Gate:Site A [" + kSiteA + ":0:0]",
                 // Items of missing sites: a map entry without children.
                 "Cellar [" + kCellar + "]",
             }));
    const QTreeWidgetItem *ground = tree.topLevelItem(0);
    QVERIFY(!ground->icon(0).isNull());
    // A new tree entry can be dragged and dropped on by default. The exact comparison checks that
    // these flags were taken away.
    QCOMPARE(ground->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(!ground->child(0)->icon(0).isNull());                // a DVR
    QVERIFY(!ground->child(0)->child(1)->icon(0).isNull());      // a relay
    QVERIFY(ground->child(0)->child(3)->icon(0).isNull());       // a serial port has no picture
    QCOMPARE(ground->child(1)->child(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    // One site can stand under several maps, so an entry is found only by the map's id and the
    // site's id together.
    QCOMPARE(m_manager.findSiteItem(tree.invisibleRootItem(), kRoof, kSiteA), tree.topLevelItem(1)->child(0));
    QVERIFY(!m_manager.findSiteItem(tree.invisibleRootItem(), kRoof, kSiteB));
    QVERIFY(!m_manager.findSiteItem(tree.invisibleRootItem(), kRoof.toUpper(), kSiteA));
    QVERIFY(!m_manager.findSiteItem(nullptr, kRoof, kSiteA));
}

void TestMapManager::treeWithoutMaps()
{
    KYMapManager empty(false);
    empty.siteList = &m_sites;
    QTreeWidget tree;
    new QTreeWidgetItem(&tree, {QStringLiteral("stale")});
    // False reports that there is nothing to show, yet the tree has been emptied all the same.
    QVERIFY(!empty.buildMapTree(&tree));
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestMapManager::refreshCameraNames()
{
    m_manager.siteList = &m_sites;
    QTreeWidget tree;
    QVERIFY(m_manager.buildMapTree(&tree));
    QTreeWidgetItem *root = tree.invisibleRootItem();

    // A site on no map, and one with only a sensor on the maps.
    QVERIFY(!m_manager.refreshMapViewTree(root, m_sites[2]));
    // Site B is in the tree, but only camera entries are renamed, so there is nothing to do for
    // its sensor.
    QVERIFY(!m_manager.refreshMapViewTree(root, m_sites[1]));
    QVERIFY(!m_manager.refreshMapViewTree(root, nullptr));
    const QStringList before = entries(root);

    QVERIFY(siteSetCameraName(*m_sites[0], 0, "Front gate"));
    QVERIFY(m_manager.refreshMapViewTree(root, m_sites[0]));
    // The expectation is made from the earlier list by replacing the text wherever it occurs, in
    // both Ground and Roof. All other lines must stay as they were.
    QStringList expected = before;
    expected.replaceInStrings(QStringLiteral("Gate:Site A"), QStringLiteral("Front gate:Site A"));
    QCOMPARE(entries(root), expected);
    // The site records are shared between the tests, so the name is put back.
    QVERIFY(siteSetCameraName(*m_sites[0], 0, "Gate"));

    // A device key whose tail reads as nothing is left alone.
    root->child(0)->child(0)->child(0)->setData(0, KY_ITEM_ROLE_UUID, kSiteA + QStringLiteral(":x:0"));
    root->child(1)->child(0)->child(0)->setData(0, KY_ITEM_ROLE_UUID, kSiteA + QStringLiteral(":99999999999:0"));
    QVERIFY(!m_manager.refreshMapViewTree(root, m_sites[0]));
}

QTEST_MAIN(TestMapManager)
#include "tst_mapmanager.moc"
