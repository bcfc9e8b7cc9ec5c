// The configuration transfer's folder copy and removal: what is copied, what
// stops a copy, the modes of what it makes, and the trace lines each dialog
// class writes on the way.
#include "privatemounts.h"

#include "common/options/kyfoldercopy.h"
#include "platform/foldertree.h"
#include "tests/sites/filesizelimit.h"
#include "tests/support/filemode.h"
#include "tests/support/messagecapture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The checks in here return only from this helper: a failure marks the running test as failed, but
// the test function that called it carries on. Missing parent folders are made first, so a test
// can name a deep path straight away.
void makeFile(const QString &path, const QByteArray &bytes = "x", mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    // The mode is set by hand because the one given at creation is narrowed by the umask. With a
    // umask of 077 a 0644 file would start as 0600, and the mode checks on its copy would then
    // prove nothing.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The target is not looked at, so a link to a missing path can be made. The folder that is to hold
// the link has to exist already.
void makeLink(const QString &target, const QString &link)
{
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}


// Every file and folder below root, "f:" or "d:" and the relative path, sorted.
QStringList listing(const QString &root)
{
    QStringList out;
    // QDir::Hidden brings in dot files, and QDir::System brings in FIFOs and broken links, which
    // Qt otherwise leaves out. Without them an entry that was copied by mistake would not show up.
    // Links to folders are not entered, as FollowSymlinks is not given.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A link to a folder counts as "f:", so "d:sub/entry" in an expected list proves a real
        // folder and not a copied link.
        out << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? "d:" : "f:") + QDir(root).relativeFilePath(path);
    }
    // The iterator promises no order, so the lists are compared sorted. Expected lists must
    // therefore be written sorted too, with the "d:" entries before the "f:" ones.
    out.sort();
    return out;
}

// Messages kept before the current test function.
int g_seen = 0;

// The trace lines of the copy and removal since the test function began,
// without the line numbers.
QStringList traceLines()
{
    QStringList out;
    for (QString line : capturedMessages().mid(g_seen)) {
        if (!line.contains(QLatin1String("rmDir")) && !line.contains(QLatin1String("cpDir")))
            continue;
        // Takes out the number between the function name and the brace, so "cpDir 120 }" becomes
        // "cpDir }" and the expected lines survive edits that move the code.
        line.replace(QRegularExpression(QStringLiteral("(rmDir|cpDir) \\d+ \\}")), QStringLiteral("\\1 }"));
        out << line;
    }
    return out;
}

using Owner = KYFolderCopy::Owner;

} // namespace

Q_DECLARE_METATYPE(KYFolderCopy::Owner)

class TestFolderCopy : public QObject
{
    Q_OBJECT

public:
    // False unless set from outside, as nothing in the class changes it. The read-only mount test
    // skips itself while it is false.
    bool privateMounts = false;

private slots:
    void init();
    void cleanup();

    void copiesVisibleTreePrivately();
    void strictCopyEdges_data();
    void strictCopyEdges();
    void mergingCopy_data();
    void mergingCopy();
    void linksAndOddEntries_data();
    void linksAndOddEntries();
    void destinationInsideSourceIsRefused();
    void removal_data();
    void removal();
    void failedFileWriteLeavesNoPartialFile();
    void unremovableEntriesAreTraced_data();
    void unremovableEntriesAreTraced();

private:
    // Owned by the fixture: made in init() and deleted in cleanup(), so path() may be used only
    // between the two.
    QTemporaryDir *m_dir = nullptr;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
};

// Qt Test runs this before each data row as well as each plain test function, so rows never see
// each other's files or trace lines.
void TestFolderCopy::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    captureMessages();
    g_seen = capturedMessages().size();
}

void TestFolderCopy::cleanup()
{
    restoreMessages();
    // Deleting the QTemporaryDir removes the folder and what the test left in it, so mounts below
    // it must be gone by now.
    delete m_dir;
    m_dir = nullptr;
}

void TestFolderCopy::copiesVisibleTreePrivately()
{
    const QString src = path("tessiv");
    // The source modes are deliberately wider than those expected of the copies; otherwise the
    // narrowing below could not be seen.
    makeFile(src + "/orvaacc.xml", "accounts", 0644);
    makeFile(src + "/admin/remotesite.xml", "sites", 0640);
    makeFile(src + "/admin/.hidden", "secret");
    QVERIFY(QDir().mkpath(src + "/.cache/deep"));
    QVERIFY(QDir().mkpath(src + "/empty"));
    makeFile(src + "/tool", "#!/bin/sh", 0755);

    QVERIFY(KYFolderCopy(Owner::ExportConf).cpDir(src, path("copy")));
    // The hidden file in admin and the whole .cache folder are missing from the copy, while the
    // empty visible folder is kept.
    QCOMPARE(listing(path("copy")), (QStringList{"d:admin", "d:empty", "f:admin/remotesite.xml", "f:orvaacc.xml",
                                                  "f:tool"}));
    QFile copied(path("copy/admin/remotesite.xml"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("sites"));
    // Folders 0700, files keep only the owner's bits: the tree holds credentials.
    QCOMPARE(modeOf(path("copy")), 0700);
    QCOMPARE(modeOf(path("copy/admin")), 0700);
    // Source mode masked with 0700: 0644 gives 0600 here, and 0755 gives 0700 for the tool, which
    // stays executable for its owner.
    QCOMPARE(modeOf(path("copy/orvaacc.xml")), 0600);
    QCOMPARE(modeOf(path("copy/tool")), 0700);
    // The export writes no trace lines.
    QVERIFY(traceLines().isEmpty());
}

void TestFolderCopy::strictCopyEdges_data()
{
    QTest::addColumn<bool>("existingDestination");
    QTest::addColumn<bool>("emptySource");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("into an existing folder: nothing copied")
        << true << false << false
        << QStringList{"{ kyimportconf cpDir } Failed to make dirctory"};
    QTest::newRow("empty source: empty folder") << false << true << true << QStringList{};
}

void TestFolderCopy::strictCopyEdges()
{
    QFETCH(bool, existingDestination);
    QFETCH(bool, emptySource);
    QFETCH(bool, expected);
    QFETCH(QStringList, lines);
    QVERIFY(QDir().mkpath(path("src")));
    if (!emptySource)
        makeFile(path("src/file"));
    if (existingDestination)
        QVERIFY(QDir().mkpath(path("dst")));
    QCOMPARE(KYFolderCopy(Owner::ImportConf).cpDir(path("src"), path("dst")), expected);
    QVERIFY(QFileInfo(path("dst")).isDir());
    // Holds in both rows for different reasons: the refused copy must not have brought over
    // src/file, and the empty source has nothing to bring.
    QVERIFY(listing(path("dst")).isEmpty());
    QCOMPARE(traceLines(), lines);
}

void TestFolderCopy::mergingCopy_data()
{
    QTest::addColumn<bool>("clash");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("lines");
    // The line about the existing folder is expected on success too, because the test always
    // creates dst beforehand through dst/other.
    QTest::newRow("no file of the same name")
        << false << true << QStringList{"{ kyexportsiteconf cpDir } Already exist folder: \"dst\""};
    QTest::newRow("a file of the same name fails twice")
        << true << false
        << QStringList{"{ kyexportsiteconf cpDir } Already exist folder: \"dst\"",
                       "{ kyexportsiteconf cpDir } Can't copy but retry one more."};
}

void TestFolderCopy::mergingCopy()
{
    QFETCH(bool, clash);
    QFETCH(bool, expected);
    QFETCH(QStringList, lines);
    makeFile(path("src/new"), "new");
    makeFile(path("src/same"), "from the source");
    makeFile(path("dst/other"), "kept");
    if (clash)
        makeFile(path("dst/same"), "kept too");
    // In the clash row the copy as a whole fails, but whether dst/new arrived is left open; only
    // the files that were there before are checked.
    QCOMPARE(KYFolderCopy(Owner::ExportSiteConf).cpDir(path("src"), path("dst")), expected);
    QCOMPARE(traceLines(), lines);
    QVERIFY(QFileInfo::exists(path("dst/other")));
    if (clash) {
        // Nothing is ever overwritten.
        QFile same(path("dst/same"));
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), QByteArray("kept too"));
    } else {
        QCOMPARE(listing(path("dst")), (QStringList{"f:new", "f:other", "f:same"}));
    }
}

// LINK stands in for the path of the entry, which is known only once the temporary folder exists.
// Rows that fail still expect "d:sub": the folder is made before its entry is reached and is not
// taken back after the failure.
void TestFolderCopy::linksAndOddEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("owner");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("copied");
    QTest::newRow("link to a missing target, import")
        << "dangling" << int(Owner::ImportConf) << false
        << QStringList{"{ kyimportconf cpDir } Unknown Item", "{ kyimportconf cpDir } Failed to copy dirctory"}
        << QStringList{"d:sub"};
    QTest::newRow("link to a missing target, site copy")
        << "dangling" << int(Owner::ExportSiteConf) << false
        << QStringList{"{ kyexportsiteconf cpDir } Unknown Item", "{ kyexportsiteconf cpDir } @ Error: cpDir"}
        << QStringList{"d:sub"};
    QTest::newRow("FIFO") << "fifo" << int(Owner::ImportConf) << false
                          << QStringList{"{ kyimportconf cpDir } Unknown Item",
                                         "{ kyimportconf cpDir } Failed to copy dirctory"}
                          << QStringList{"d:sub"};
    QTest::newRow("link to a file outside: its content")
        << "filelink" << int(Owner::ImportConf) << true << QStringList{} << QStringList{"d:sub", "f:sub/entry"};
    QTest::newRow("link to a folder outside: its content")
        << "folderlink" << int(Owner::ImportConf) << true << QStringList{}
        << QStringList{"d:sub", "d:sub/entry", "f:sub/entry/inner"};
    // The entry src/sub/entry points to src, so following it would reach src/sub/entry again
    // without end.
    QTest::newRow("link back to the top of the tree") << "loop" << int(Owner::ImportConf) << false
                                                      << QStringList{"{ kyimportconf cpDir } Link back into the tree: \"LINK\"",
                                                                     "{ kyimportconf cpDir } Failed to copy dirctory"}
                                                      << QStringList{"d:sub"};
    // Here the link points to tree, the parent of src. It is not the copied folder itself, yet
    // following it would lead back into src, so comparing with the top of the copy alone would not
    // be enough.
    QTest::newRow("link to a folder holding the tree") << "ancestor" << int(Owner::ImportConf) << false
                                                       << QStringList{"{ kyimportconf cpDir } Link back into the tree: \"LINK\"",
                                                                      "{ kyimportconf cpDir } Failed to copy dirctory"}
                                                       << QStringList{"d:sub"};
}

void TestFolderCopy::linksAndOddEntries()
{
    QFETCH(QString, kind);
    QFETCH(int, owner);
    QFETCH(bool, expected);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, copied);
    const QString src = path("tree/src");
    QVERIFY(QDir().mkpath(src + "/sub"));
    makeFile(path("outside/file"), "outside");
    makeFile(path("outside/folder/inner"));
    const QString entry = src + "/sub/entry";
    if (kind == "dangling")
        makeLink(path("missing"), entry);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    else if (kind == "filelink")
        makeLink(path("outside/file"), entry);
    else if (kind == "folderlink")
        makeLink(path("outside/folder"), entry);
    else if (kind == "loop")
        makeLink(src, entry);
    else if (kind == "ancestor")
        makeLink(path("tree"), entry);

    QCOMPARE(KYFolderCopy(KYFolderCopy::Owner(owner)).cpDir(src, path("dst")), expected);
    // Must come before the comparison, since the trace names the link by its full path.
    lines.replaceInStrings(QStringLiteral("LINK"), entry);
    QCOMPARE(traceLines(), lines);
    QCOMPARE(listing(path("dst")), copied);
    // The copy has to be a file of its own, with the target's mode 0644 cut down to 0600.
    if (kind == "filelink") {
        QVERIFY(!QFileInfo(path("dst/sub/entry")).isSymLink());
        QCOMPARE(modeOf(path("dst/sub/entry")), 0600);
    }
}

void TestFolderCopy::destinationInsideSourceIsRefused()
{
    makeFile(path("src/file"));
    // Calls the tree copy directly, so only the result and the state of the source are checked,
    // not trace lines.
    QVERIFY(!FolderTree::copyTree(path("src"), path("src/inner/copy"), FolderTree::CopyMode::Strict));
    QVERIFY(!FolderTree::copyTree(path("src"), path("src"), FolderTree::CopyMode::Merging));
    // Through a link to the source as well.
    makeLink(path("src"), path("alias"));
    // The path alias/copy does not begin with the path of src, so a comparison of the plain
    // strings would miss that it lies inside the source.
    QVERIFY(!FolderTree::copyTree(path("src"), path("alias/copy"), FolderTree::CopyMode::Strict));
    // Also shows that the refusal comes before anything is created: no "inner" or "copy" folder is
    // left in the source.
    QCOMPARE(listing(path("src")), QStringList{"f:file"});
}

void TestFolderCopy::removal_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("gone");
    // A folder that does not exist counts as removed.
    QTest::newRow("nothing there") << "none" << true << true;
    QTest::newRow("a tree") << "tree" << true << true;
    // Removal passes over the hidden file, and the folder that still holds it cannot be deleted,
    // so the result is false and the root stays.
    QTest::newRow("only a hidden file: stays") << "hidden" << false << false;
    QTest::newRow("a link to a folder outside: the link goes") << "link" << true << true;
}

void TestFolderCopy::removal()
{
    QFETCH(QString, layout);
    QFETCH(bool, expected);
    QFETCH(bool, gone);
    const QString root = path("root");
    makeFile(path("outside/keep"));
    if (layout == "tree") {
        makeFile(root + "/a/b/file");
        makeFile(root + "/top");
    } else if (layout == "hidden") {
        makeFile(root + "/.hidden");
    } else if (layout == "link") {
        // The root is made explicitly because makeLink() does not create parent folders as
        // makeFile() does.
        QVERIFY(QDir().mkpath(root));
        makeLink(path("outside"), root + "/outside");
    }
    QCOMPARE(KYFolderCopy(Owner::ImportConf).rmDir(root), expected);
    QCOMPARE(!QFileInfo::exists(root), gone);
    // Matters most in the link row: had removal gone through the link, this file would have been
    // deleted.
    QVERIFY(QFileInfo::exists(path("outside/keep")));
    // No entry of the tree failed: the only failure is the folder itself.
    QVERIFY(traceLines().isEmpty());
}

void TestFolderCopy::failedFileWriteLeavesNoPartialFile()
{
    makeFile(path("src/small"), "s");
    // Both source files are written before the limit is set, or writing this one would run into it
    // as well. At 64 KiB it is four times the limit used below, while the one-byte file stays well
    // under it.
    makeFile(path("src/large"), QByteArray(64 * 1024, 'L'));
    {
        // Confined to its own block so that the limit object is gone before the checks that
        // follow.
        FileSizeLimit limit(16 * 1024);
        QVERIFY(limit.active());
        QVERIFY(!KYFolderCopy(Owner::ImportConf).cpDir(path("src"), path("dst")));
    }
    // Looks for this one line only, without fixing which other lines come with it.
    QVERIFY(traceLines().contains("{ kyimportconf cpDir } Failed to copy files"));
    // A file that could not be written whole is not left cut short.
    QVERIFY(!QFileInfo::exists(path("dst/large")));
    // QFile::copy() can write through a temporary file named qt_temp plus a suffix, so a leftover
    // of that kind is looked for as well.
    for (const QString &entry : listing(path("dst")))
        QVERIFY2(!entry.contains("qt_temp"), qPrintable(entry));
}

// The import names the file by its bare name and the folder by its full path, for which SUB stands
// in; the site copy names neither. No row expects a line for the root itself.
void TestFolderCopy::unremovableEntriesAreTraced_data()
{
    QTest::addColumn<int>("owner");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("import") << int(Owner::ImportConf)
                            << QStringList{"{ kyimportconf rmDir } Failed to remove file. \"file\"",
                                           "{ kyimportconf rmDir } Failed to remove dir.  \"SUB\""};
    QTest::newRow("site copy") << int(Owner::ExportSiteConf)
                               << QStringList{"{ kyexportsiteconf rmDir } @ Error: Can't remove",
                                              "{ kyexportsiteconf rmDir } @ Error: rmDir"};
}

void TestFolderCopy::unremovableEntriesAreTraced()
{
    QFETCH(int, owner);
    QFETCH(QStringList, lines);
    if (!privateMounts)
        QSKIP("needs root and a private mount namespace");
    const QString sub = path("root/sub");
    makeFile(sub + "/file");
    QVERIFY(bindReadOnly(sub));
    // The result is kept and checked only after unbind(). A failing QVERIFY returns at once, which
    // would leave the mount in place when cleanup() deletes the temporary folder.
    const bool removed = KYFolderCopy(KYFolderCopy::Owner(owner)).rmDir(path("root"));
    unbind(sub);
    QVERIFY(!removed);
    lines.replaceInStrings(QStringLiteral("SUB"), sub);
    QCOMPARE(traceLines(), lines);
    QVERIFY(QFileInfo::exists(sub + "/file"));
}

TESSIV_MAIN_WITH_PRIVATE_MOUNTS(TestFolderCopy)
#include "tst_foldercopy.moc"
