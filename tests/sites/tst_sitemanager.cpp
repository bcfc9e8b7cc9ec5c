#include "common/sites/kyitemroles.h"
#include "common/sites/kysitelistfile.h"
#include "common/sites/kysitemanager.h"
#include "common/wire/wirebytes.h"
#include "filesizelimit.h"
#include "testfiles.h"
#include "tests/support/sitelistfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QTest>

#include <cstring>

using namespace testfiles;

namespace {

const QString kUuidA = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString kUuidB = QStringLiteral("{22222222-2222-2222-2222-222222222222}");
const QString kUuidC = QStringLiteral("{33333333-3333-3333-3333-333333333333}");

// A registry reading a site list in a private folder.
struct Registry
{
    QTemporaryDir dir;
    KYSiteManager manager;
    Registry() { manager.setSitePath(path()); }
    QString path() const { return dir.path() + "/remotesite.xml"; }
    bool load(const QByteArray &content)
    {
        return writeAll(path(), content) && manager.loadXML();
    }
    bool loadFixture(const QString &name) { return load(readAll(fixture(name))); }
};

QByteArray unitXml(const QString &uuid, const QString &name, int type = KY_UNIT_TYPE_DVR, int cameras = 0)
{
    QByteArray xml = QStringLiteral("<unit uuid=\"%1\" name=\"%2\" type=\"%3\" camera=\"%4\">")
                         .arg(uuid, name)
                         .arg(type)
                         .arg(cameras)
                         .toUtf8();
    for (int n = 0; n < cameras; ++n)
        xml += "<device name=\"cam " + QByteArray::number(n) + "\"/>";
    return xml + "</unit>";
}

// Two records are the same when every field but the name block's address is.
void compareRecords(const siteInfo &a, const siteInfo &b)
{
    siteInfo x = siteCopyWithoutNames(a);
    siteInfo y = siteCopyWithoutNames(b);
    QCOMPARE(std::memcmp(&x, &y, sizeof x), 0);
    for (int n = 0; n < a.camera; ++n)
        QCOMPARE(siteCameraNameBytes(a, n), siteCameraNameBytes(b, n));
}

// A discovery reply image of 504 bytes for a unit added in the set-up dialog.
QByteArray discoveryReply(int cameras)
{
    QByteArray reply(504, '\0');
    auto *p = reinterpret_cast<uint8_t *>(reply.data());
    std::memcpy(p, "ZARIM", 5);
    wire::writeU16BE(p + 56, KY_UNIT_TYPE_NVR);
    wire::writeU16BE(p + 58, uint16_t(cameras));
    std::memcpy(p + 60, "NX-8", 4);
    const uint8_t mac[6] = {0x00, 0x1b, 0xc5, 0x0a, 0xff, 0x07};
    std::memcpy(p + 92, mac, 6);
    std::memcpy(p + 168, "10.0.0.7", 8);
    wire::writeU32BE(p + 328, 5);
    p[340] = 2;
    wire::writeU32BE(p + 424, 9000);
    for (int n = 0; n < 64; ++n)
        p[428 + n] = uint8_t(n % 3);
    wire::writeU16BE(p + 492, 2);
    wire::writeU16BE(p + 494, 8);
    wire::writeU16BE(p + 496, 4);
    wire::writeU16BE(p + 498, 1);
    wire::writeU16BE(p + 500, 3);
    return reply;
}

} // namespace

class TestSiteManager : public QObject
{
    Q_OBJECT

private slots:
    void loadsEveryField()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        const QList<siteInfo *> &sites = r.manager.sites();
        QCOMPARE(sites.size(), 4); // the unit outside any folder is not read

        const siteInfo &a = *sites[0];
        QCOMPARE(siteText(a.uuid), kUuidA);
        QCOMPARE(siteText(a.folder), QStringLiteral("Lobby"));
        QCOMPARE(siteText(a.name), QStringLiteral("Front door"));
        QCOMPARE(siteTextBytes(a.id), QByteArray("undefined"));
        QCOMPARE(siteTextBytes(a.pw), QByteArray("undefined"));
        QCOMPARE(siteText(a.model), QStringLiteral("KX-4"));
        QCOMPARE(siteText(a.mac), QStringLiteral("00:1a:2b:3c:4d:5e"));
        QCOMPARE(siteText(a.ip), QStringLiteral("192.168.1.20"));
        QCOMPARE(a.port, uint16_t(8016));
        QCOMPARE(a.camera, 4);
        QCOMPARE(a.sensor, 4);
        QCOMPARE(a.relay, 2);
        QCOMPARE(a.serial, 1);
        QCOMPARE(a.audio, 1);
        QCOMPARE(a.speakerEn, int8_t(1));
        QCOMPARE(a.micEn, int8_t(0));
        QCOMPARE(a.type, KY_UNIT_TYPE_DVR);
        QCOMPARE(a.report, uint8_t(1));
        QCOMPARE(a.protocoltype, 3u);
        QCOMPARE(a.ssl, KY_SSL_PROTOCOL_ONLY);
        QCOMPARE(a.extraDevices, KY_EXTRA_DEVICES);
        // Four cameras, two devices: the second's empty name becomes "CAM2".
        QCOMPARE(siteCameraName(a, 0), QStringLiteral("Entrance"));
        QCOMPARE(siteCameraName(a, 1), QStringLiteral("CAM2"));
        QVERIFY(siteCameraName(a, 2).isEmpty() && siteCameraName(a, 3).isEmpty());
        QCOMPARE(a.brightness[0], int16_t(5));
        QCOMPARE(a.contrast[0], int16_t(-3));
        QCOMPARE(a.hue[0], int16_t(7));
        QCOMPARE(a.saturation[0], int8_t(0));  // "0" stays 0
        QCOMPARE(a.saturation[1], int8_t(50)); // missing gives 50
        QCOMPARE(a.saturation[2], int8_t(0));  // no device: stays 0
        QCOMPARE(a.deinterlace[0], int8_t(0)); // image effects are not read back
        QCOMPARE(a.blur[0], int8_t(0));

        const siteInfo &b = *sites[1];
        QCOMPARE(siteTextBytes(b.id), QByteArray("operator"));
        QCOMPARE(siteTextBytes(b.pw), QByteArray("pa")); // stops at the decoded zero byte
        QCOMPARE(b.port, uint16_t(70016 & 0xFFFF));
        QCOMPARE(b.sensor, 12);   // leading number of " 12abc"
        QCOMPARE(b.relay, 4);     // 9 clamped to the four relay bytes
        QCOMPARE(b.serial, 0);    // "x"
        QCOMPARE(b.audio, -2);
        QCOMPARE(b.text, 3);
        QCOMPARE(b.protocoltype, 4294967295u);
        QCOMPARE(b.ssl, KY_SSL_WEB_ONLY);
        // The comment between the devices takes channel 1.
        QCOMPARE(siteCameraName(b, 0), QStringLiteral("Gate"));
        QVERIFY(siteCameraName(b, 1).isEmpty());
        QCOMPARE(siteCameraName(b, 2), QStringLiteral("Shed"));
        QCOMPARE(b.saturation[2], int8_t(61));

        const siteInfo &c = *sites[2];
        QCOMPARE(siteText(c.folder), QStringLiteral("Ærø Hall"));
        QCOMPARE(siteText(c.name), QStringLiteral("Café Kamera"));
        QCOMPARE(siteText(c.id), QStringLiteral("Jürgen"));
        QCOMPARE(siteText(c.pw), QStringLiteral("pässwort"));
        QCOMPARE(siteCameraName(c, 0), QStringLiteral("Tür"));
        QCOMPARE(c.type, KY_UNIT_TYPE_IPCAM);

        const siteInfo &d = *sites[3];
        QVERIFY(siteText(d.uuid).isEmpty() && siteText(d.name).isEmpty());
        QCOMPARE(d.camera, 0);
        QCOMPARE(d.type, 0);
        QCOMPARE(d.extraDevices, KY_EXTRA_DEVICES);
        QVERIFY(!d.camName);
    }

    void countsClamped()
    {
        Registry r;
        QVERIFY(r.load(siteList({{"f", "<unit uuid=\"{big}\" camera=\"300\" relay=\"-5\"/>"
                                        "<unit uuid=\"{neg}\" camera=\"-1\"/>"
                                        "<unit uuid=\"{wrap}\" camera=\"4294967300\"/>"}})));
        QCOMPARE(r.manager.sites()[0]->camera, KY_MAX_CHANNELS);
        QCOMPARE(r.manager.sites()[0]->relay, 0);
        QCOMPARE(siteCameraName(*r.manager.sites()[0], 63), QString()); // a slot exists, empty
        QCOMPARE(r.manager.sites()[1]->camera, 0);
        QCOMPARE(r.manager.sites()[2]->camera, KY_MAX_CHANNELS);
        QVERIFY(r.manager.saveXML());
        QCOMPARE(readAll(r.path()).count("<device "), 2 * KY_MAX_CHANNELS);
    }

    void roundTrip()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        r.manager.sites()[0]->deinterlace[0] = 1; // written, never read back
        r.manager.sites()[0]->blur[1] = 2;
        QVERIFY(r.manager.saveXML());
        const QByteArray saved = readAll(r.path());
        QCOMPARE(saved, readAll(fixture("remotesite-saved.xml")));
        QCOMPARE(unixMode(r.path()), kPrivateFile);
        QVERIFY(saved.contains("name=\"Café Kamera\"")); // UTF-8 in the file, as declared

        Registry again;
        QVERIFY(again.load(saved));
        QCOMPARE(again.manager.sites().size(), r.manager.sites().size());
        r.manager.sites()[0]->deinterlace[0] = 0;
        r.manager.sites()[0]->blur[1] = 0;
        // Empty camera names come back named "CAM%d".
        for (siteInfo *site : r.manager.sites()) {
            for (int n = 0; n < site->camera; ++n) {
                if (siteCameraNameBytes(*site, n).isEmpty())
                    siteSetCameraName(*site, n, siteDefaultCameraName(n));
            }
        }
        for (int i = 0; i < r.manager.sites().size(); ++i)
            compareRecords(*again.manager.sites()[i], *r.manager.sites()[i]);
        // From then on a load and a save change nothing.
        QVERIFY(again.manager.saveXML());
        const QByteArray second = readAll(again.path());
        QVERIFY(again.manager.loadXML());
        QVERIFY(again.manager.saveXML());
        QCOMPARE(readAll(again.path()), second);
    }

    void textsXmlCannotHold()
    {
        Registry r;
        QVERIFY(r.load(siteList({{"f", unitXml("{a-unit-uuid}", "plain", KY_UNIT_TYPE_DVR, 1)}})));
        siteSetText(r.manager.sites()[0]->name, QByteArray("bad\x01name"));
        siteSetCameraName(*r.manager.sites()[0], 0, "cam\x1b[0m");
        QVERIFY(r.manager.saveXML());
        QVERIFY(r.manager.loadXML());
        QCOMPARE(siteText(r.manager.sites()[0]->name), QStringLiteral("badname"));
        QCOMPARE(siteCameraName(*r.manager.sites()[0], 0), QStringLiteral("cam[0m"));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("missing") << QString();
        QTest::newRow("malformed") << "remotesite-malformed.xml";
        QTest::newRow("other root") << "remotesite-wrongroot.xml";
    }

    void loadFailures()
    {
        QFETCH(QString, fixtureName);
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        siteInfo *earlier = r.manager.sites()[0];
        QFile::remove(r.path());
        if (!fixtureName.isEmpty())
            QVERIFY(writeAll(r.path(), readAll(fixture(fixtureName))));
        QVERIFY(!r.manager.loadXML());
        QVERIFY(r.manager.sites().isEmpty());
        // Records of the earlier list stay readable for late queued signals.
        QCOMPARE(siteText(earlier->uuid), kUuidA);
        QCOMPARE(siteCameraName(*earlier, 0), QStringLiteral("Entrance"));
    }

    void emptyListNeverWritten()
    {
        Registry r;
        QVERIFY(writeAll(r.path(), "keep me"));
        QVERIFY(!r.manager.saveXML());
        QCOMPARE(readAll(r.path()), QByteArray("keep me"));
    }

    void failedWrites()
    {
        // The file's folder is a regular file: nothing can be created there.
        Registry blocked;
        QVERIFY(blocked.loadFixture("remotesite.xml"));
        QVERIFY(writeAll(blocked.dir.path() + "/plainfile", "x"));
        blocked.manager.setSitePath(blocked.dir.path() + "/plainfile/remotesite.xml");
        QVERIFY(!blocked.manager.saveXML());
        QTreeWidget tree;
        QVERIFY(!blocked.manager.saveSiteSetupResult(&tree, {}));

        // A write that fails half-way keeps the old file whole.
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        const QByteArray before = readAll(r.path());
        siteSetText(r.manager.sites()[0]->name, QByteArray("Renamed"));
        {
            FileSizeLimit limit(16);
            QVERIFY(limit.active());
            QVERIFY(!r.manager.saveXML());
            QVERIFY(!r.manager.saveSiteSetupResult(&tree, {}));
        }
        QCOMPARE(readAll(r.path()), before);
        QCOMPARE(QDir(r.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"remotesite.xml"});
    }

    void lookups()
    {
        Registry r;
        QVERIFY(r.load(siteList({{"A", unitXml(kUuidA, "Lobby") + unitXml(kUuidB, "Yard")},
                                 {"B", unitXml(kUuidA, "Duplicate") + unitXml(kUuidC, "Ærøskøbing port")}})));
        const QList<siteInfo *> &sites = r.manager.sites();
        QCOMPARE(r.manager.findSite(kUuidA), sites[0]); // the first of two
        QCOMPARE(r.manager.findSite(kUuidC), sites[3]);
        QVERIFY(!r.manager.findSite("{unknown}"));
        QVERIFY(!r.manager.findSite(QString()));

        QVERIFY(!r.manager.isSiteNameUsed(kUuidB, "Yard")); // its own name
        QVERIFY(r.manager.isSiteNameUsed(kUuidC, "Yard"));
        QVERIFY(!r.manager.isSiteNameUsed(kUuidC, "yard")); // case-sensitive
        QCOMPARE(r.manager.maxSiteNameLength(), 15);         // characters, not bytes

        r.manager.renameFolder(QStringLiteral("A"), QStringLiteral("Halle Süd"));
        QCOMPARE(siteText(sites[0]->folder), QStringLiteral("Halle Süd"));
        QCOMPARE(siteText(sites[1]->folder), QStringLiteral("Halle Süd"));
        QCOMPARE(siteText(sites[2]->folder), QStringLiteral("B"));
        r.manager.renameFolder(QByteArray("B"), QByteArray(80, 'x'));
        QCOMPARE(siteTextBytes(sites[2]->folder), QByteArray(63, 'x'));

        KYSiteManager empty;
        QCOMPARE(empty.maxSiteNameLength(), 0);
    }

    void colourControl()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        siteInfo *site = r.manager.sites()[0];
        siteInfo copy = siteCopyWithoutNames(*site);
        copy.curChannel = 1;
        copy.brightness[1] = 11;
        copy.contrast[1] = 12;
        copy.hue[1] = 13;
        copy.saturation[1] = 14;
        copy.brightness[0] = 99; // another channel: not taken over
        r.manager.saveColorControl(&copy);
        QCOMPARE(site->brightness[1], int16_t(11));
        QCOMPARE(site->contrast[1], int16_t(12));
        QCOMPARE(site->hue[1], int16_t(13));
        QCOMPARE(site->saturation[1], int8_t(14));
        QCOMPARE(site->brightness[0], int16_t(5));
        QCOMPARE(copy.brightnessSaved[1], int16_t(11));
        QCOMPARE(copy.saturationSaved[1], int8_t(14));
        QCOMPARE(site->brightnessSaved[1], int16_t(0)); // the registry's saved values stay

        copy.curChannel = 64; // out of range: nothing happens
        copy.brightness[0] = 1;
        r.manager.saveColorControl(&copy);
        siteSetText(copy.uuid, QByteArray("{other}"));
        copy.curChannel = 0;
        r.manager.saveColorControl(&copy);
        QCOMPARE(site->brightness[0], int16_t(5));
    }

    void unitIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("status");
        QTest::addColumn<QString>("icon");
        const uint connected = KY_SITE_STATUS_REACHED | KY_SITE_STATUS_LOGGED_IN;
        QTest::newRow("dvr connected") << KY_UNIT_TYPE_DVR << connected << ":/img/dvr_cam/dvrConnected.png";
        QTest::newRow("dvr live") << KY_UNIT_TYPE_DVR << (connected | KY_SITE_STATUS_LIVE)
                                  << ":/img/dvr_cam/dvrConnected.png";
        QTest::newRow("dvr refused") << KY_UNIT_TYPE_DVR << uint(KY_SITE_STATUS_REACHED)
                                     << ":/img/dvr_cam/dvrLoginFailed.png";
        QTest::newRow("dvr new") << KY_UNIT_TYPE_DVR << 0u << ":/img/dvr_cam/dvrDisconnected.png";
        QTest::newRow("nvr refused") << KY_UNIT_TYPE_NVR << uint(KY_SITE_STATUS_REACHED)
                                     << ":/img/dvr_cam/nvrLoginFailed.png";
        QTest::newRow("nvr lost") << KY_UNIT_TYPE_NVR << uint(KY_SITE_STATUS_DISCONNECTED)
                                  << ":/img/dvr_cam/nvrDisconnected.png";
        QTest::newRow("ipcam refused") << KY_UNIT_TYPE_IPCAM << uint(KY_SITE_STATUS_REACHED)
                                       << ":/img/dvr_cam/ipcamConnected.png";
        QTest::newRow("ipcam new") << KY_UNIT_TYPE_IPCAM << 0u << ":/img/dvr_cam/ipcamDisconnected.png";
        QTest::newRow("unknown type") << 0 << connected << QString();
    }

    void unitIcons()
    {
        QFETCH(int, type);
        QFETCH(uint, status);
        QFETCH(QString, icon);
        siteInfo site{};
        site.type = type;
        site.status = status;
        QCOMPARE(KYSiteManager::unitIconPath(site), icon);
    }

    void fillTreeModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("main") << KY_FILL_TREE_MAIN;
        QTest::newRow("setup") << KY_FILL_TREE_SETUP;
        QTest::newRow("cameras") << KY_FILL_TREE_CAMERAS;
        QTest::newRow("report") << KY_FILL_TREE_REPORT;
    }

    void fillTreeModes()
    {
        QFETCH(int, mode);
        Registry r;
        // Folders "A", "B", "A": two folder items, "A" holding two units.
        QVERIFY(r.load(siteList({{"A", unitXml(kUuidA, "one", KY_UNIT_TYPE_DVR, 2)},
                                 {"B", unitXml(kUuidB, "two", KY_UNIT_TYPE_NVR, 3)},
                                 {"A", unitXml(kUuidC, "three", KY_UNIT_TYPE_IPCAM, 1)}})));
        const QList<siteInfo *> &sites = r.manager.sites();
        sites[0]->status = KY_SITE_STATUS_REACHED | KY_SITE_STATUS_LOGGED_IN;
        sites[0]->report = 1;
        sites[1]->status = 0;
        sites[2]->status = KY_SITE_STATUS_REACHED;

        QTreeWidget tree;
        new QTreeWidgetItem(&tree, QStringList{"stale"});
        QVERIFY(r.manager.fillTree(&tree, mode));
        QCOMPARE(tree.topLevelItemCount(), 2);
        QTreeWidgetItem *a = tree.topLevelItem(0);
        QTreeWidgetItem *b = tree.topLevelItem(1);
        QCOMPARE(a->text(0), QStringLiteral("A"));
        QCOMPARE(b->text(0), QStringLiteral("B"));
        QCOMPARE(a->childCount(), 2);
        QCOMPARE(b->childCount(), 1);
        QVERIFY(a->isExpanded());
        QTreeWidgetItem *one = a->child(0);
        QTreeWidgetItem *three = a->child(1);
        QTreeWidgetItem *two = b->child(0);
        QCOMPARE(one->text(0), QStringLiteral("one"));
        QCOMPARE(three->text(0), QStringLiteral("three"));
        QCOMPARE(one->data(0, KY_ITEM_ROLE_UUID).toString(), kUuidA);
        QCOMPARE(two->data(0, KY_ITEM_ROLE_UUID).toString(), kUuidB);

        const Qt::ItemFlags dragUnit = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
        const Qt::ItemFlags checkable = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        if (mode == KY_FILL_TREE_REPORT) {
            QCOMPARE(one->flags(), checkable);
            QCOMPARE(a->flags(), checkable);
            QCOMPARE(one->checkState(0), Qt::Checked);
            QCOMPARE(two->checkState(0), Qt::Unchecked);
        } else {
            QCOMPARE(one->flags(), dragUnit);
            QCOMPARE(a->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            QVERIFY(!one->data(0, Qt::CheckStateRole).isValid());
        }

        QCOMPARE(sites[0]->treeItem, mode == KY_FILL_TREE_MAIN ? one : nullptr);
        QCOMPARE(sites[2]->treeItem, mode == KY_FILL_TREE_MAIN ? three : nullptr);

        if (mode == KY_FILL_TREE_CAMERAS) {
            // Cameras under units that answered; none under the unit with status 0.
            QCOMPARE(one->childCount(), 2);
            QCOMPARE(one->child(1)->text(0), QStringLiteral("cam 1"));
            QCOMPARE(one->child(1)->data(0, KY_ITEM_ROLE_CHANNEL).toInt(), 1);
            QCOMPARE(one->child(1)->flags(), dragUnit);
            QCOMPARE(three->childCount(), 1);
            QCOMPARE(two->childCount(), 0);
        } else {
            QCOMPARE(one->childCount() + two->childCount() + three->childCount(), 0);
        }
    }

    void fillTreeForgetsDestroyedItems()
    {
        Registry r;
        QVERIFY(r.load(siteList({{"A", unitXml(kUuidA, "one")}})));
        QTreeWidget tree;
        QVERIFY(r.manager.fillTree(&tree, KY_FILL_TREE_MAIN));
        siteInfo *site = r.manager.sites()[0];
        site->channelItems[0] = new QTreeWidgetItem(site->treeItem); // a camera the main window added
        QVERIFY(r.manager.fillTree(&tree, KY_FILL_TREE_MAIN));
        QVERIFY(!site->channelItems[0]);
        QCOMPARE(site->treeItem, tree.topLevelItem(0)->child(0));

        KYSiteManager empty;
        QVERIFY(!empty.fillTree(&tree, KY_FILL_TREE_MAIN));
        QCOMPARE(tree.topLevelItemCount(), 0);
    }

    void setupResultWithoutUnits()
    {
        Registry r;
        QTreeWidget tree;
        QVERIFY(r.manager.saveSiteSetupResult(&tree, {}));
        QCOMPARE(readAll(r.path()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<siteinfo/>\n"));
        new QTreeWidgetItem(&tree, QStringList{"Empty folder"});
        QVERIFY(r.manager.saveSiteSetupResult(&tree, {}));
        QCOMPARE(readAll(r.path()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<siteinfo>\n"
                                               "    <folder name=\"Empty folder\"/>\n</siteinfo>\n"));
        QVERIFY(r.manager.loadXML());
        QVERIFY(r.manager.sites().isEmpty());
    }

    void setupResult()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        const siteInfo before = siteCopyWithoutNames(*r.manager.sites()[0]);

        QTreeWidget tree;
        auto *moved = new QTreeWidgetItem(&tree, QStringList{"Moved"});
        auto *existing = new QTreeWidgetItem(moved, QStringList{"Front door, renamed"});
        existing->setData(0, KY_ITEM_ROLE_UUID, kUuidA);
        auto *added = new QTreeWidgetItem(moved, QStringList{"New NVR"});
        added->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("n{aaaaaaaa-0000-0000-0000-000000000001}"));
        auto *anonymous = new QTreeWidgetItem(moved, QStringList{"No login"});
        anonymous->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("n{aaaaaaaa-0000-0000-0000-000000000002}"));
        auto *unknownAdded = new QTreeWidgetItem(moved, QStringList{"Gone"});
        unknownAdded->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("n{aaaaaaaa-0000-0000-0000-00000000dead}"));
        auto *shortUuid = new QTreeWidgetItem(moved, QStringList{"Short"});
        shortUuid->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("{1234567}"));
        auto *notText = new QTreeWidgetItem(moved, QStringList{"Number"});
        notText->setData(0, KY_ITEM_ROLE_UUID, 123456789012345LL);
        auto *unknown = new QTreeWidgetItem(moved, QStringList{"Deleted meanwhile"});
        unknown->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("{00000000-dead-0000-0000-000000000000}"));
        auto *cafe = new QTreeWidgetItem(&tree, QStringList{"Ærø Hall"});
        (new QTreeWidgetItem(cafe, QStringList{"Café Kamera"}))->setData(0, KY_ITEM_ROLE_UUID, kUuidC);

        QStringList asked;
        const KYAddedUnitLookup lookup = [&asked](const QString &uuid, KYAddedUnit *unit) {
            asked << uuid;
            if (uuid.endsWith("dead}"))
                return false;
            unit->reply = discoveryReply(4);
            if (uuid.endsWith("1}")) {
                unit->id = "Jürgen";
                unit->pw = "";
            } else {
                unit->id = "";
                unit->pw = "typed but unused";
            }
            return true;
        };
        QVERIFY(r.manager.saveSiteSetupResult(&tree, lookup));
        QCOMPARE(asked, (QStringList{"{aaaaaaaa-0000-0000-0000-000000000001}",
                                     "{aaaaaaaa-0000-0000-0000-000000000002}",
                                     "{aaaaaaaa-0000-0000-0000-00000000dead}"}));
        // The registry's records are not changed by the write.
        const siteInfo after = siteCopyWithoutNames(*r.manager.sites()[0]);
        QCOMPARE(std::memcmp(&after, &before, sizeof before), 0);
        QCOMPARE(unixMode(r.path()), kPrivateFile);

        const QByteArray file = readAll(r.path());
        QVERIFY(file.contains("<device type=\"1\" name=\"CAM2\" brightness=\"0\" contrast=\"0\" hue=\"0\" "
                              "saturation=\"0\" deinterlace=\"0\" blur=\"0\" sharpness=\"0\"/>"));
        QVERIFY(file.contains("<unit name=\"New NVR\" uuid=\"{"));
        QVERIFY(file.contains("mac=\"00:1b:c5:0a:ff:07\" ip=\"10.0.0.7\" port=\"9000\" camera=\"4\" sensor=\"8\" "
                              "relay=\"4\" serial=\"1\" audio=\"2\" text=\"3\" speakerEn=\"1\" micEn=\"1\" "
                              "type=\"512\" report=\"1\" protocoltype=\"5\" ssl=\"2\">"));

        QVERIFY(r.manager.loadXML());
        const QList<siteInfo *> &sites = r.manager.sites();
        QCOMPARE(sites.size(), 4);
        QCOMPARE(siteText(sites[0]->uuid), kUuidA);
        QCOMPARE(siteText(sites[0]->folder), QStringLiteral("Moved"));
        QCOMPARE(siteText(sites[0]->name), QStringLiteral("Front door, renamed"));
        QCOMPARE(siteCameraName(*sites[0], 0), QStringLiteral("Entrance"));
        QCOMPARE(sites[0]->brightness[0], int16_t(5));

        const siteInfo &nvr = *sites[1];
        QCOMPARE(siteText(nvr.name), QStringLiteral("New NVR"));
        QVERIFY(!QUuid::fromString(siteText(nvr.uuid)).isNull());
        QVERIFY(siteText(nvr.uuid) != QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"));
        QCOMPARE(siteText(nvr.id), QStringLiteral("Jürgen"));
        QCOMPARE(siteTextBytes(nvr.pw), QByteArray()); // empty password: empty value
        QCOMPARE(siteText(nvr.model), QStringLiteral("NX-8"));
        QCOMPARE(nvr.camera, 4);
        QCOMPARE(siteCameraName(nvr, 3), QStringLiteral("CAM4"));
        QCOMPARE(nvr.saturation[0], int8_t(0));
        QCOMPARE(nvr.type, KY_UNIT_TYPE_NVR);
        QCOMPARE(nvr.report, uint8_t(1));

        const siteInfo &anon = *sites[2];
        QCOMPARE(siteTextBytes(anon.id), QByteArray("undefined"));
        QCOMPARE(siteTextBytes(anon.pw), QByteArray("undefined"));
        QVERIFY(siteText(anon.uuid) != siteText(nvr.uuid));

        QCOMPARE(siteText(sites[3]->folder), QStringLiteral("Ærø Hall"));
        QCOMPARE(siteText(sites[3]->name), QStringLiteral("Café Kamera"));
    }

    void setupResultShortReplySkipped()
    {
        Registry r;
        QTreeWidget tree;
        auto *folder = new QTreeWidgetItem(&tree, QStringList{"F"});
        (new QTreeWidgetItem(folder, QStringList{"Short"}))->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("n{short-reply}"));
        QVERIFY(r.manager.saveSiteSetupResult(&tree, [](const QString &, KYAddedUnit *unit) {
            unit->reply = QByteArray(100, 'x');
            return true;
        }));
        QVERIFY(!readAll(r.path()).contains("<unit"));
    }

    void unitInfoChange()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        siteInfo *site = r.manager.sites()[0];
        site->hddCount = 3;
        site->hddStatus[63] = 7;
        site->relayOn[3] = 1;
        site->curChannel = 2;
        site->recFlags = 2;
        QVERIFY(!r.manager.applyUnitInfoChange("{nobody}", "m", "m", 1, 1, 1, 1));
        QCOMPARE(r.manager.applyUnitInfoChange(kUuidA, "00:00:00:00:00:01", QByteArray(40, 'M'), 16, 2, 3, 4),
                 site);
        QCOMPARE(siteText(site->mac), QStringLiteral("00:00:00:00:00:01"));
        QCOMPARE(siteTextBytes(site->model), QByteArray(31, 'M'));
        QCOMPARE(site->camera, 16);
        QCOMPARE(site->audio, 2);
        QCOMPARE(site->sensor, 3);
        QCOMPARE(site->relay, 4);
        for (int n = 0; n < 16; ++n) {
            QCOMPARE(siteCameraName(*site, n), QStringLiteral("CAM%1").arg(n + 1));
            QCOMPARE(site->saturation[n], int8_t(0)); // 0, not the file's default 50
            QCOMPARE(site->brightness[n], int16_t(0));
        }
        QVERIFY(siteCameraName(*site, 16).isEmpty());
        QCOMPARE(site->hddCount, uint8_t(0));
        QCOMPARE(site->hddStatus[63], uint16_t(0));
        QCOMPARE(site->relayOn[3], uint8_t(0));
        QCOMPARE(site->curChannel, 0);
        QCOMPARE(site->recFlags, 0u);

        // Counts beyond the arrays are clamped.
        r.manager.applyUnitInfoChange(kUuidA, "m", "m", 100, 0, 0, 10);
        QCOMPARE(site->camera, KY_MAX_CHANNELS);
        QCOMPARE(site->relay, KY_MAX_RELAYS);
        QCOMPARE(siteCameraName(*site, 63), QStringLiteral("CAM64"));
    }

    void deviceAndDvrInfo()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        siteInfo *site = r.manager.sites()[0]; // 4 cameras: Entrance, CAM2, "", ""
        QCOMPARE(r.manager.applyDeviceInfo(kUuidA, 0x010203, 7, QStringLiteral("KX-4 Pro")), site);
        QCOMPARE(site->swVer, 0x010203);
        QCOMPARE(site->hwVer, 7);
        QCOMPARE(siteText(site->model), QStringLiteral("KX-4 Pro"));

        QCOMPARE(r.manager.applyDvrInfo(kUuidA, 6, 1, 2, 3, 22, 15), site);
        QCOMPARE(site->camera, 6);
        QCOMPARE(siteCameraName(*site, 0), QStringLiteral("Entrance")); // kept
        QCOMPARE(siteCameraName(*site, 5), QStringLiteral("CAM6"));     // new slot named
        QCOMPARE(site->motionW, uint8_t(22));
        QCOMPARE(site->motionH, uint8_t(15));
        QCOMPARE(r.manager.applyDvrInfo(kUuidA, 2, 1, 2, 3, 22, 15), site);
        QCOMPARE(site->camera, 2);
        QCOMPARE(siteCameraName(*site, 1), QStringLiteral("CAM2"));
        QVERIFY(siteCameraName(*site, 2).isEmpty());
        QVERIFY(!r.manager.applyDvrInfo("{nobody}", 1, 1, 1, 1, 1, 1));
        QVERIFY(r.manager.saveXML());
        QCOMPARE(readAll(r.path()).count("<device "), 2 + 3 + 1);
    }

    // A control connection's thread hands its copies over; the record changes
    // on the registry's own thread.
    void reportsFromAnotherThread()
    {
        Registry r;
        QVERIFY(r.loadFixture("remotesite.xml"));
        QThread *writerThread = nullptr;
        QThread *worker = QThread::create([&r, &writerThread] {
            writerThread = QThread::currentThread();
            QString mac("00:11:22:33:44:55");
            QByteArray model("NX-32");
            QMetaObject::invokeMethod(&r.manager, "applyUnitInfoChange", Qt::QueuedConnection,
                                      Q_ARG(QString, kUuidB), Q_ARG(QString, mac), Q_ARG(QByteArray, model),
                                      Q_ARG(int, 32), Q_ARG(int, 1), Q_ARG(int, 2), Q_ARG(int, 3));
            mac.fill(QLatin1Char('x')); // the connection reuses its buffer at once
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QVERIFY(writerThread);
        QTRY_COMPARE(r.manager.sites()[1]->camera, 32);
        QCOMPARE(siteText(r.manager.sites()[1]->mac), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(siteCameraName(*r.manager.sites()[1], 31), QStringLiteral("CAM32"));
    }
};

QTEST_MAIN(TestSiteManager)
#include "tst_sitemanager.moc"
