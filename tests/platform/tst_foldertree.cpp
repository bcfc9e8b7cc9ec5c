// Folder tree removal: what goes, what stays, and that nothing outside the
// tree is touched through a link.
#include "platform/foldertree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A failed check in here ends only this helper: the failure is recorded and the calling test runs
// on. The file is closed as f goes out of scope, before the caller removes anything.
void makeFile(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

void makeLink(const QString &target, const QString &link)
{
    // symlink() does not look whether the target exists, so the dangling link and the link back to
    // the tree's own root can be made the same way.
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

class TestFolderTree : public QObject
{
    Q_OBJECT

private slots:
    void missingFolderIsRemoved();
    void removesNestedTree();
    void linksAreRemovedNotFollowed();
    void pathThatIsALinkLeavesTarget();
    void hiddenEntries_data();
    void hiddenEntries();
};

void TestFolderTree::missingFolderIsRemoved()
{
    QTemporaryDir dir;
    int reports = 0;
    // A path with nothing at it counts as removed: true comes back and the callback is not called.
    QVERIFY(FolderTree::removeTree(dir.filePath("none"), FolderTree::Listing::Visible,
                                   [&](FolderTree::Failure, const QString &) { ++reports; }));
    QCOMPARE(reports, 0);
}

void TestFolderTree::removesNestedTree()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("tree");
    QVERIFY(QDir().mkpath(root + "/a/b/c"));
    makeFile(root + "/one");
    makeFile(root + "/a/two");
    makeFile(root + "/a/b/c/three");
    QVERIFY(FolderTree::removeTree(root, FolderTree::Listing::Visible));
    QVERIFY(!QFileInfo::exists(root));
    // Removal ends at the root it was given; the folder above it stays.
    QVERIFY(QFileInfo::exists(dir.path()));
}

void TestFolderTree::linksAreRemovedNotFollowed()
{
    QTemporaryDir dir;
    // Beside the tree, not inside it, so only following a link could reach these files.
    const QString outside = dir.filePath("outside");
    QVERIFY(QDir().mkpath(outside + "/deep"));
    makeFile(outside + "/keep");
    makeFile(outside + "/deep/keep");
    const QString root = dir.filePath("tree");
    QVERIFY(QDir().mkpath(root + "/sub"));
    makeLink(outside, root + "/folderlink");
    makeLink(outside + "/keep", root + "/sub/filelink");
    // QFileInfo::exists() follows links and says false for this one, so a removal that relied on
    // it would pass the entry over and could not remove the folder around it.
    makeLink(dir.filePath("missing"), root + "/dangling");
    // Points back to the folder being removed: going into it would lead round in a circle.
    makeLink(root, root + "/sub/loop");

    QVERIFY(FolderTree::removeTree(root, FolderTree::Listing::Visible));
    // A folder has to be empty to be removed, so the root's absence shows that all four links went
    // too.
    QVERIFY(!QFileInfo::exists(root));
    QVERIFY(QFileInfo::exists(outside + "/keep"));
    QVERIFY(QFileInfo::exists(outside + "/deep/keep"));
}

void TestFolderTree::pathThatIsALinkLeavesTarget()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    QVERIFY(QDir().mkpath(target));
    makeFile(target + "/keep");
    const QString link = dir.filePath("link");
    makeLink(target, link);
    QVERIFY(FolderTree::isLink(link));
    QVERIFY(!FolderTree::isLink(target));
    // Given a link as the root, only the link itself goes, even with Listing::All.
    QVERIFY(FolderTree::removeTree(link, FolderTree::Listing::All));
    QVERIFY(!FolderTree::isLink(link));
    QVERIFY(QFileInfo::exists(target + "/keep"));
}

void TestFolderTree::hiddenEntries_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("visible listing keeps hidden") << false;
    QTest::newRow("all listing removes hidden") << true;
}

void TestFolderTree::hiddenEntries()
{
    QFETCH(bool, all);
    QTemporaryDir dir;
    const QString root = dir.filePath("tree");
    QVERIFY(QDir().mkpath(root + "/sub/.hiddenfolder"));
    makeFile(root + "/sub/.hidden");
    makeFile(root + "/sub/plain");
    makeFile(root + "/top");

    QList<QPair<FolderTree::Failure, QString>> reports;
    const bool removed = FolderTree::removeTree(
        root, all ? FolderTree::Listing::All : FolderTree::Listing::Visible,
        [&](FolderTree::Failure failure, const QString &what) { reports.append({failure, what}); });
    QCOMPARE(removed, all);
    if (all) {
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(reports.isEmpty());
    } else {
        // The visible entries went; the folder holding hidden ones stays and
        // is reported as the subfolder that could not be removed.
        QVERIFY(QFileInfo::exists(root + "/sub/.hidden"));
        QVERIFY(!QFileInfo::exists(root + "/sub/plain"));
        // The root cannot go either, as it still holds sub, but it gets no report of its own: the
        // false return value alone tells that.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().first, FolderTree::Failure::FolderNotRemoved);
        QCOMPARE(reports.first().second, root + "/sub");
    }
}

QTEST_GUILESS_MAIN(TestFolderTree)
#include "tst_foldertree.moc"
