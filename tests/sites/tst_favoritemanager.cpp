#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "filesizelimit.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

using namespace testfiles;

namespace {

const QString kLobby = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString kYard = QStringLiteral("{22222222-2222-2222-2222-222222222222}");
const QString kGroup1 = QStringLiteral("{f0000000-0000-0000-0000-000000000001}");
const QString kGroup2 = QStringLiteral("{f0000000-0000-0000-0000-000000000002}");

// Sites "Lobby" (camera names Door, Hall) and "Yard" (3 cameras, no names).
struct Sites
{
    KYSiteManager manager;
    Sites()
    {
        siteInfo *lobby = siteNewRecord();
        siteInfo *yard = siteNewRecord();
        siteSetText(lobby->uuid, kLobby);
        siteSetText(lobby->name, QStringLiteral("Lobby"));
        lobby->camera = 2;
        siteAllocCameraNames(*lobby, 2);
        siteSetCameraName(*lobby, 0, "Door");
        siteSetCameraName(*lobby, 1, "Hall");
        siteSetText(yard->uuid, kYard);
        siteSetText(yard->name, QStringLiteral("Yard"));
        yard->camera = 3;
        records = {lobby, yard};
    }
    ~Sites()
    {
        for (siteInfo *site : std::as_const(records))
            siteDeleteRecord(site);
    }
    QList<siteInfo *> records;
};

struct Store
{
    QTemporaryDir dir;
    KYFavoriteManager store;
    Store() { store.setFilePath(path()); }
    QString path() const { return dir.path() + "/favoritesite.xml"; }
    bool loadFixture(const QString &name)
    {
        return writeAll(path(), readAll(fixture(name))) && store.loadXMLFile();
    }
};

} // namespace

class TestFavoriteManager : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        Store s;
        QVERIFY(s.loadFixture("favoritesite.xml"));
        QCOMPARE(s.store.groups().size(), 2);
        const favoriteInfo *first = s.store.groups()[0];
        QCOMPARE(QString::fromUtf8(first->name), QStringLiteral("Eingänge"));
        QCOMPARE(QString::fromUtf8(first->uuid), kGroup1);
        QCOMPARE(first->seq, uint8_t(1));
        QCOMPARE(first->div, 4);
        QCOMPARE(first->duration, 15);
        QCOMPARE(QString::fromUtf8(first->entries[1].uuid), kLobby);
        QCOMPARE(first->entries[1].channel, 1);
        QCOMPARE(first->entries[2].uuid[0], '\0');
        QCOMPARE(first->entries[3].channel, 2);

        // Saving what was loaded writes the same file back.
        QFile::remove(s.path());
        QVERIFY(s.store.saveXMLFile());
        QCOMPARE(readAll(s.path()), readAll(fixture("favoritesite.xml")));
        QCOMPARE(unixMode(s.path()), kPrivateFile);
    }

    void edgesOfTheFile()
    {
        Store s;
        QVERIFY(s.loadFixture("favoritesite-edges.xml"));
        const QList<favoriteInfo *> &groups = s.store.groups();
        QCOMPARE(groups.size(), 3);
        // div 2 with three "disp" children: two entries; other elements skipped.
        QCOMPARE(groups[0]->div, 2);
        QCOMPARE(QByteArray(groups[0]->entries[1].uuid), QByteArray("{b}"));
        QCOMPARE(groups[0]->seq, uint8_t(0)); // no "seq"
        QCOMPARE(groups[0]->duration, 0);     // no "duration"
        // Counts and channels are clamped to the arrays they index.
        QCOMPARE(groups[1]->div, KY_FAVORITE_MAX_ENTRIES);
        QCOMPARE(groups[1]->seq, uint8_t(1));
        QCOMPARE(groups[1]->duration, 0);
        QCOMPARE(groups[1]->entries[0].channel, 0);
        QCOMPARE(groups[1]->entries[1].channel, KY_MAX_CHANNELS - 1);
        QCOMPARE(groups[1]->entries[63].uuid[0], '\0');
        QCOMPARE(groups[2]->div, 0);
        QVERIFY(!groups[2]->entries);
        QVERIFY(s.store.saveXMLFile());
        QVERIFY(s.store.loadXMLFile());
        QCOMPARE(s.store.groups().size(), 3);
        QCOMPARE(s.store.groups()[1]->div, KY_FAVORITE_MAX_ENTRIES);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("malformed") << QByteArray("<favoriteList><favorite div=\"1\"></favoriteList>") << true;
        QTest::newRow("other root") << QByteArray("<siteinfo><favorite div=\"1\"/></siteinfo>") << true;
    }

    void loadFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        Store s;
        QVERIFY(s.loadFixture("favoritesite.xml"));
        favoriteInfo *earlier = s.store.groups()[0];
        QFile::remove(s.path());
        if (present)
            QVERIFY(writeAll(s.path(), content));
        QVERIFY(!s.store.loadXMLFile());
        QVERIFY(s.store.groups().isEmpty());
        QCOMPARE(QString::fromUtf8(earlier->uuid), kGroup1); // still valid for a running sequence
    }

    void emptyListStoredAsEmptyFile()
    {
        Store s;
        QVERIFY(s.loadFixture("favoritesite.xml"));
        s.store.removeGroup(kGroup1);
        s.store.removeGroup(kGroup2);
        QVERIFY(s.store.groups().isEmpty());
        QCOMPARE(readAll(s.path()), QByteArray());
        QVERIFY(QFileInfo::exists(s.path()));
        QVERIFY(!s.store.saveXMLFile());
        QVERIFY(!s.store.loadXMLFile());
    }

    void failedWrites()
    {
        Store s;
        QVERIFY(s.loadFixture("favoritesite.xml"));
        const QByteArray before = readAll(s.path());
        {
            FileSizeLimit limit(64);
            QVERIFY(limit.active());
            QVERIFY(!s.store.saveXMLFile());
        }
        QCOMPARE(readAll(s.path()), before);
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"favoritesite.xml"});

        QVERIFY(writeAll(s.dir.path() + "/plainfile", "x"));
        s.store.setFilePath(s.dir.path() + "/plainfile/favoritesite.xml");
        QVERIFY(!s.store.saveXMLFile());
    }

    void removeAndFind()
    {
        Store s;
        QVERIFY(s.loadFixture("favoritesite.xml"));
        QVERIFY(writeAll(s.path(), readAll(s.path()) + "<!-- marker -->"));
        s.store.removeGroup("{not-a-group}");
        QVERIFY(readAll(s.path()).endsWith("<!-- marker -->")); // not rewritten
        QCOMPARE(s.store.groups().size(), 2);

        QCOMPARE(s.store.findGroup(kGroup2), s.store.groups()[1]);
        QVERIFY(!s.store.findGroup("{none}"));
        QVERIFY(s.store.isChannelInGroup(kYard, 2));
        QVERIFY(s.store.isChannelInGroup(kLobby, 1));
        QVERIFY(!s.store.isChannelInGroup(kLobby, 2));
        QVERIFY(!s.store.isChannelInGroup("{unknown}", 0));

        s.store.removeGroup(kGroup1);
        QCOMPARE(s.store.groups().size(), 1);
        QVERIFY(!s.store.isChannelInGroup(kLobby, 1));
        QVERIFY(s.store.loadXMLFile());
        QCOMPARE(s.store.groups().size(), 1);
        QCOMPARE(QString::fromUtf8(s.store.groups()[0]->uuid), kGroup2);
    }

    void mainTree()
    {
        Sites sites;
        Store s;
        s.store.setSiteList(&sites.records);
        QVERIFY(s.loadFixture("favoritesite.xml"));
        QTreeWidget tree;
        tree.setColumnCount(2);
        QVERIFY(s.store.fillTree(&tree, false));
        QCOMPARE(tree.topLevelItemCount(), 2);
        QTreeWidgetItem *group = tree.topLevelItem(0);
        QCOMPARE(s.store.groups()[0]->item, group);
        QCOMPARE(group->checkState(0), Qt::Checked);
        QCOMPARE(tree.topLevelItem(1)->checkState(0), Qt::Unchecked);
        QCOMPARE(group->text(1), QStringLiteral("Eingänge"));
        QCOMPARE(group->data(0, KY_ITEM_ROLE_UUID).toString(), kGroup1);
        QCOMPARE(group->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QVERIFY(group->isExpanded());
        QCOMPARE(group->childCount(), 4);
        QCOMPARE(group->child(0)->text(1), QStringLiteral("1:Lobby[Door]"));
        QCOMPARE(group->child(1)->text(1), QStringLiteral("2:Lobby[Hall]"));
        QCOMPARE(group->child(2)->text(1), QStringLiteral("3"));           // empty cell
        QCOMPARE(group->child(3)->text(1), QStringLiteral("4:Yard[CAM3]")); // no camera names
        QVERIFY(group->child(0)->text(0).isEmpty());

        // Camera names changed: the entries showing that site are relabelled.
        siteSetCameraName(*sites.records[0], 0, "Front door");
        s.store.updateSiteEntries(tree.invisibleRootItem(), sites.records[0]);
        QCOMPARE(group->child(0)->text(1), QStringLiteral("1:Lobby[Front door]"));
        QCOMPARE(group->child(3)->text(1), QStringLiteral("4:Yard[CAM3]"));

        // Without a site list an entry shows its number alone.
        s.store.setSiteList(nullptr);
        QVERIFY(s.store.fillTree(&tree, false));
        QCOMPARE(tree.topLevelItem(0)->child(0)->text(1), QStringLiteral("1"));
    }

    // The main tree's box takes a group into the sequence or out of it, in
    // the tree and in the file; a write that fails says so.
    void sequenceToggle()
    {
        Store s;
        QVERIFY(s.loadFixture("favoritesite.xml"));
        QTreeWidget tree;
        tree.setColumnCount(2);
        QVERIFY(s.store.fillTree(&tree, false));
        QVERIFY(s.store.toggleSequence(s.store.groups()[0]));
        QCOMPARE(tree.topLevelItem(0)->checkState(KY_FAVORITE_SEQUENCE_COLUMN), Qt::Unchecked);
        QVERIFY(s.store.toggleSequence(s.store.groups()[1]));
        QCOMPARE(tree.topLevelItem(1)->checkState(KY_FAVORITE_SEQUENCE_COLUMN), Qt::Checked);
        const QByteArray stored = readAll(s.path());
        QVERIFY(s.store.loadXMLFile());
        QCOMPARE(s.store.groups()[0]->seq, uint8_t(0));
        QCOMPARE(s.store.groups()[1]->seq, uint8_t(1));

        QVERIFY(!s.store.toggleSequence(nullptr));
        QVERIFY(writeAll(s.dir.path() + "/plainfile", "x"));
        s.store.setFilePath(s.dir.path() + "/plainfile/favoritesite.xml");
        QVERIFY(!s.store.toggleSequence(s.store.groups()[0]));
        QCOMPARE(readAll(s.path()), stored);
    }

    void editorTree()
    {
        Sites sites;
        Store s;
        s.store.setSiteList(&sites.records);
        QVERIFY(s.loadFixture("favoritesite.xml"));
        QTreeWidget tree;
        QVERIFY(s.store.fillTree(&tree, true));
        QTreeWidgetItem *group = tree.topLevelItem(0);
        QCOMPARE(group->text(0), QStringLiteral("Eingänge"));
        QCOMPARE(group->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        QVERIFY(!group->data(0, Qt::CheckStateRole).isValid());
        QCOMPARE(group->child(1)->text(0), QStringLiteral("2:Lobby[Hall]"));
        QVERIFY(!s.store.groups()[0]->item); // only the main tree is remembered

        KYFavoriteManager empty;
        QVERIFY(!empty.fillTree(&tree, true));
        QCOMPARE(tree.topLevelItemCount(), 0);
    }

    void entryTexts_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("text");
        QTest::newRow("camera name") << kLobby << 0 << "3:Lobby[Door]";
        QTest::newRow("channel past the names") << kLobby << 5 << "3:Lobby[CAM6]";
        QTest::newRow("no names") << kYard << 0 << "3:Yard[CAM1]";
        QTest::newRow("unknown unit") << "{gone}" << 0 << "3";
        QTest::newRow("empty cell") << "" << 0 << "3";
    }

    void entryTexts()
    {
        QFETCH(QString, uuid);
        QFETCH(int, channel);
        QFETCH(QString, text);
        Sites sites;
        KYFavoriteManager store;
        store.setSiteList(&sites.records);
        favoriteDisp entry{};
        siteSetText(entry.uuid, sizeof entry.uuid, uuid.toUtf8());
        entry.channel = channel;
        QCOMPARE(store.entryText(3, entry), text);
    }

    void editorListTakenOver()
    {
        Sites sites;
        Store s;
        s.store.setSiteList(&sites.records);
        QVERIFY(s.loadFixture("favoritesite.xml"));
        favoriteInfo *group = favoriteNewGroup(4);
        siteSetText(group->uuid, sizeof group->uuid, QByteArray("{new-group}"));
        siteSetText(group->name, sizeof group->name, QByteArray(80, 'n'));
        group->seq = 1;
        group->duration = 30;
        for (int n = 0; n < 4; ++n) {
            siteSetText(group->entries[n].uuid, sizeof group->entries[n].uuid, kLobby.toUtf8());
            group->entries[n].channel = n;
        }
        QTreeWidget tree;
        tree.setColumnCount(2);
        s.store.setGroupList(&tree, {group});
        QCOMPARE(s.store.groups(), QList<favoriteInfo *>{group});
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(group->item, tree.topLevelItem(0));
        QCOMPARE(tree.topLevelItem(0)->child(3)->text(1), QStringLiteral("4:Lobby[CAM4]"));

        QVERIFY(s.store.loadXMLFile());
        QCOMPARE(s.store.groups().size(), 1);
        const favoriteInfo *loaded = s.store.groups()[0];
        QCOMPARE(QByteArray(loaded->name), QByteArray(63, 'n'));
        QCOMPARE(loaded->div, 4);
        QCOMPARE(loaded->duration, 30);
        QCOMPARE(loaded->seq, uint8_t(1));
        QCOMPARE(loaded->entries[3].channel, 3);
    }
};

QTEST_MAIN(TestFavoriteManager)
#include "tst_favoritemanager.moc"
