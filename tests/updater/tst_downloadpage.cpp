// The download page after a download: the archive unpacked beside the
// program folder and swapped in, the read-me copied, the downloads cleaned;
// every failure leaves the old client as it was and nothing outside the
// program folder changes. The guard in front of every removal.
#include "common/sites/kyprivatefile.h"
#include "tests/support/messagecapture.h"
#include "tests/updater/updaterfixture.h"
#include "updater/downloadpage.h"
#include "updater/programfolder.h"
#include "updater/updaterfolder.h"

#include "platform/foldertree.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Drives a DownloadPage as if its download had just ended and checks what is then on disk. init()
// builds a fresh install root with an old program folder and an "outside" folder beside it.
// placeRelease() puts an archive of a chosen kind into the downloads folder, and install() calls
// the page's slot and waits for its last status text. The verify helpers then compare the install
// root with what init() made. The guard tests ask ProgramFolder directly, and the last two tests
// enter through initializePage(), where a refusal must come before any change.
const QString kVersion = QStringLiteral("1.04.020");
const char kOldProgram[] = "#!/bin/sh\necho old\n";
const char kReadme[] = "What is new in 1.04.020\n";
constexpr uid_t kNobody = 65534;
// An upper bound, not a delay: the wait in install() ends as soon as the expected text appears.
constexpr int kInstallMs = 60000;

// Finds the label by its object name, so renaming "statusLabel" in the page breaks the text checks
// in these tests.
QString statusOf(const DownloadPage &page)
{
    return page.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
}

// Everything in a folder, hidden entries too.
QStringList entriesOf(const QString &folder)
{
    // Qt leaves out dot files unless Hidden is given, and broken links unless System is given.
    // Without these flags a leftover of either sort would escape the exact comparisons made with
    // this list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Orders by character code, so upper case comes first: "Tessiv Pro" stands before "outside" in
    // the expected lists.
    names.sort();
    return names;
}

// Runs as the page's effective user nobody for one call.
template <typename Call>
void asNobody(Call call)
{
    // Changes the effective user and leaves the real one as root, which is what lets the second
    // seteuid() go back to 0. If this first switch fails, the macro returns and the call is not
    // run as root by mistake.
    QCOMPARE(::seteuid(kNobody), 0);
    call();
    QCOMPARE(::seteuid(0), 0);
}

} // namespace

// Qt Test runs init() before each test function and each data row, so a test may wreck the folders
// it gets. A check that fails inside a helper marks the test as failed but returns from the helper
// alone; the calling test runs on.
class TestDownloadPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void goodArchiveReplacesTheProgramFolder();
    void missingProgramFolderIsInstalled();
    void releaseWithoutReadme();
    void failedInstallKeepsTheOldClient_data();
    void failedInstallKeepsTheOldClient();
    void missingArchive();
    void guard_data();
    void guard();
    void notAProgramFolderTouchesNothing();
    void parentNotWritableTouchesNothing();

private:
    // Takes the file name from the page's own archiveName(), so the tests follow when the naming
    // changes.
    QString archivePath() const { return UpdaterFolder::downloads() + '/' + DownloadPage::archiveName(kVersion); }
    void placeRelease(const QString &kind, bool readme = true);
    // Runs the page from a successful download to its last word.
    void install(DownloadPage &page, const QString &finalText);
    void verifyOldClientIntact();
    void verifyOutsideUntouched();

    // Held by pointer so that init() can put a new folder in its place; destroying the old
    // QTemporaryDir removes the tree of the previous test.
    std::unique_ptr<QTemporaryDir> m_root; // the install root, holding the program folder
    QString m_program;
    // Lies beside the program folder. Both the old program folder and the archives are made with
    // its path, so that a removal or an unpacking which follows a link would show up here.
    QString m_outside;
    // Lies directly in the install root, so the exact listings of that folder would show it if it
    // were created.
    QString m_marker;
};

void TestDownloadPage::initTestCase()
{
    useUpdaterNames();
}

void TestDownloadPage::init()
{
    // The updater folder is not part of m_root and outlives a test, so whatever an earlier test
    // left in it has to go first.
    QVERIFY(FolderTree::removeTree(UpdaterFolder::path(), FolderTree::Listing::All));
    QVERIFY(KYPrivateFile::ensureFolder(UpdaterFolder::path()));
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_program = m_root->filePath("Tessiv Pro");
    m_outside = m_root->filePath("outside");
    m_marker = m_root->filePath("marker");
    QVERIFY(makeOldProgramFolder(m_program, m_outside));
    // The result is not checked because the file normally does not exist in a new folder, and
    // remove() then returns false.
    QFile::remove(m_marker);
    // Gives the old folder mode 0750: 0700 for the owner plus 0050 for the group. It differs from
    // the 0755 expected for a fresh install, so the tests can tell a mode that was carried over
    // from a default one.
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                 | QFile::ReadGroup | QFile::ExeGroup));
}

// Sets up the state a finished download leaves behind. The kind selects what makeArchive() builds,
// from a good release to one that tries to leave its folder; with readme false the downloads hold
// the archive alone.
void TestDownloadPage::placeRelease(const QString &kind, bool readme)
{
    QVERIFY(QDir().mkpath(UpdaterFolder::downloads()));
    QVERIFY(makeArchive(archivePath(), kind, m_marker, m_outside));
    if (readme)
        QVERIFY(writeFile(UpdaterFolder::downloads() + "/Readme.txt", kReadme));
}

void TestDownloadPage::install(DownloadPage &page, const QString &finalText)
{
    // Calls the slot by name, as the end of a download would, and directly, so it has run when the
    // call returns. invokeMethod() returns false when the name or the argument type no longer fits
    // the page.
    QVERIFY(QMetaObject::invokeMethod(&page, "slotDone", Qt::DirectConnection, Q_ARG(bool, true)));
    // Keeps the event loop running while it polls, so the page can receive events and go on with
    // its work in the meantime.
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(page), finalText, kInstallMs);
    QTest::qWait(50); // a report that would follow the last one
    QCOMPARE(statusOf(page), finalText);
}

// Meant for a failed or refused installation. The exact listing of the install root also rules out
// a half-unpacked folder left beside the program folder, so a test that adds its own entries to
// the root cannot use this helper.
void TestDownloadPage::verifyOldClientIntact()
{
    QCOMPARE(readFile(m_program + "/TessivPro"), QByteArray(kOldProgram));
    QCOMPARE(readFile(m_program + "/libFerrow.so.1"), QByteArray("old library\n"));
    QVERIFY(QFileInfo::exists(m_program + "/.hidden"));
    QCOMPARE(entriesOf(m_root->path()), (QStringList{"Tessiv Pro", "outside"}));
}

void TestDownloadPage::verifyOutsideUntouched()
{
    // An exact list, so an added file fails the check just as a removed one does.
    QCOMPARE(entriesOf(m_outside), QStringList{"keep"});
    QCOMPARE(readFile(m_outside + "/keep"), QByteArray("keep\n"));
    // A member named "../x", unpacked in a folder directly inside the install root, would land
    // here.
    QVERIFY(!QFileInfo::exists(m_root->path() + "/x"));
}

void TestDownloadPage::goodArchiveReplacesTheProgramFolder()
{
    placeRelease("good");
    // Puts a different text in place first, so the comparison at the end proves that the read-me
    // was overwritten and not merely present.
    QVERIFY(writeFile(UpdaterFolder::readme(), "an older read-me\n"));
    DownloadPage page(kVersion, m_program);
    // The spies have to exist before install(), since the signals come while it runs.
    QSignalSpy completed(&page, &DownloadPage::sigCompleted);
    QSignalSpy cancel(&page, &DownloadPage::sigSetEnabledCancel);
    install(page, "Completed installation Tessiv Pro");

    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.first().first().toBool(), true);
    // Two reports in this order: cancelling is switched off for the installation and on again
    // after it.
    QCOMPARE(cancel.count(), 2);
    QCOMPARE(cancel.at(0).first().toBool(), false);
    QCOMPARE(cancel.at(1).first().toBool(), true);
    QVERIFY(page.isCommitPage());
    QVERIFY(page.findChild<QCheckBox *>()->isChecked());

    // The release is the program folder now, with the old folder's mode;
    // the old one is gone, hidden file and link included, the link's target
    // untouched, and nothing else in the install root.
    QVERIFY(readFile(m_program + "/TessivPro").contains("started"));
    QCOMPARE(readFile(m_program + "/libFerrow.so.1"), QByteArray("new library\n"));
    QVERIFY(QFileInfo::exists(m_program + "/translations/updater_ita.qm"));
    QVERIFY(!QFileInfo::exists(m_program + "/.hidden"));
    QVERIFY(!QFileInfo::exists(m_program + "/outside"));
    // The 0750 set in init() has to survive the swap, although the folder itself is a new one.
    QCOMPARE(modeOf(m_program), 0750);
    QCOMPARE(entriesOf(m_root->path()), (QStringList{"Tessiv Pro", "outside"}));
    verifyOutsideUntouched();

    QCOMPARE(readFile(UpdaterFolder::readme()), QByteArray(kReadme));
    QVERIFY(!QFileInfo::exists(UpdaterFolder::downloads()));
}

// With no old folder there is nothing to take a mode from, so the new one is expected to have
// 0755. The path is a sibling of the existing program folder and is not created beforehand.
void TestDownloadPage::missingProgramFolderIsInstalled()
{
    placeRelease("good");
    const QString fresh = m_root->filePath("fresh");
    DownloadPage page(kVersion, fresh);
    install(page, "Completed installation Tessiv Pro");
    QVERIFY(readFile(fresh + "/TessivPro").contains("started"));
    QCOMPARE(modeOf(fresh), 0755);
}

// A missing read-me does not fail the installation. The older one must go all the same, or the
// user would be shown the notes of another release; the failed copy is looked for in the log.
void TestDownloadPage::releaseWithoutReadme()
{
    placeRelease("good", false);
    QVERIFY(writeFile(UpdaterFolder::readme(), "an older read-me\n"));
    captureMessages();
    DownloadPage page(kVersion, m_program);
    install(page, "Completed installation Tessiv Pro");
    restoreMessages();
    QVERIFY(!QFileInfo::exists(UpdaterFolder::readme()));
    QVERIFY(capturedMessages().join('\n').contains("Fail to copy file"));
}

// These rows are built before init() runs for the test, so they hold kinds and keywords instead of
// paths that depend on the test's folders.
void TestDownloadPage::failedInstallKeepsTheOldClient_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tool"); // empty: tar
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("downloadsStay");

    const QString failed = QStringLiteral("Failed to install Tessiv Pro");
    QTest::newRow("corrupt archive") << "corrupt" << QString() << failed << false;
    QTest::newRow("no program in it") << "no-program" << QString() << failed << false;
    QTest::newRow("up and out") << "dotdot" << QString() << failed << false;
    QTest::newRow("link out, file through") << "link-out" << QString() << failed << false;
    // The archive is good here and in the next row, so the failure can come from the unpacking
    // tool alone.
    QTest::newRow("tool crashes") << "good" << "crash" << failed << false;
    // The text ends in a line break on purpose: the test takes that as the sign to append the
    // archive's path. The archive stays because the message asks the user to run it by hand.
    QTest::newRow("tool missing") << "good" << "/nonexistent/tar"
                                  << "Cannot open Tessiv Pro installer(0).\nPlease close the updater and run\n"
                                  << true;
}

void TestDownloadPage::failedInstallKeepsTheOldClient()
{
    QFETCH(QString, kind);
    QFETCH(QString, tool);
    QFETCH(QString, text);
    QFETCH(bool, downloadsStay);

    placeRelease(kind);
    // A temporary folder of its own, outside m_root, so that the script does not upset the exact
    // listing in verifyOldClientIntact().
    QTemporaryDir tools;
    if (tool == "crash") {
        tool = tools.filePath("crashing-tar");
        // The script sends itself SIGSEGV, so the page sees a process ended by a signal and not
        // one that returned an error code.
        QVERIFY(writeFile(tool, "#!/bin/sh\nkill -SEGV $$\n"));
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner));
    }
    if (text.endsWith('\n'))
        text += archivePath();

    DownloadPage page(kVersion, m_program);
    // An empty tool leaves the page with its own unpacking program.
    if (!tool.isEmpty())
        page.setUnpackProgram(tool);
    QSignalSpy completed(&page, &DownloadPage::sigCompleted);
    install(page, text);
    // A failure is told by the status text alone; sigCompleted must not be sent with either value.
    QCOMPARE(completed.count(), 0);
    QVERIFY(!page.findChild<QCheckBox *>()->isChecked());
    verifyOldClientIntact();
    verifyOutsideUntouched();
    QCOMPARE(QFileInfo::exists(archivePath()), downloadsStay);
}

// The downloads folder exists but holds just the read-me. The text is compared character by
// character, so a change of wording in the page has to be made here too. The cleanup is expected
// although there was nothing to unpack.
void TestDownloadPage::missingArchive()
{
    QVERIFY(writeFile(UpdaterFolder::downloads() + "/Readme.txt", kReadme));
    DownloadPage page(kVersion, m_program);
    install(page, QStringLiteral("Cannot find Tessiv Pro intaller.\nFailed to install Tessiv Pro. %1 %2")
                      .arg(archivePath(), DownloadPage::archiveName(kVersion)));
    verifyOldClientIntact();
    QVERIFY(!QFileInfo::exists(UpdaterFolder::downloads()));
}

// The rows name cases which guard() turns into paths, because the folders they need are created by
// init() after this function has run.
void TestDownloadPage::guard_data()
{
    QTest::addColumn<QString>("kind");
    // Matches no branch in guard(), so the path keeps its initial empty value.
    QTest::newRow("empty") << "empty";
    QTest::newRow("relative") << "relative";
    QTest::newRow("root") << "root";
    QTest::newRow("home") << "home";
    QTest::newRow("link to a program folder") << "link";
    QTest::newRow("no program in it") << "no-program";
}

// Asks the same question at three levels: the predicate, the check made before an installation,
// and the removal itself. A refusal in the first two would not help if removeOld() skipped the
// test.
void TestDownloadPage::guard()
{
    QFETCH(QString, kind);
    const QString home = QDir::homePath();
    QString path;
    QString mustStay; // a file the removal would have taken
    if (kind == "relative") {
        path = "Tessiv Pro";
    } else if (kind == "root") {
        path = "/";
    } else if (kind == "home") {
        // The trailing slash makes the path differ from the home string as text, so a plain
        // comparison of the two would miss it.
        path = home + "/";
        mustStay = home + "/TessivPro";
        // The program file makes the home folder look like a program folder, so the refusal has to
        // rest on its being the home folder.
        QVERIFY(writeFile(mustStay, kOldProgram));
    } else if (kind == "link") {
        path = m_root->filePath("link");
        // The target is a real program folder; what must be refused is the link itself.
        QVERIFY(QFile::link(m_program, path));
        mustStay = m_program + "/TessivPro";
    } else if (kind == "no-program") {
        path = m_root->filePath("other");
        mustStay = path + "/data";
        QVERIFY(writeFile(mustStay, "data"));
    }

    QVERIFY(!ProgramFolder::isRemovable(path, home));
    QCOMPARE(ProgramFolder(path, home).check(), ProgramFolder::Check::NotProgramFolder);
    // The root is never handed to the removal, even here.
    if (kind != "root")
        QVERIFY(!ProgramFolder::removeOld(path, home));
    if (!mustStay.isEmpty())
        QVERIFY(QFileInfo::exists(mustStay));
    // The home folder is not renewed by init(), so this file has to be taken away by hand.
    if (kind == "home")
        QFile::remove(mustStay);
    QCOMPARE(readFile(m_program + "/TessivPro"), QByteArray(kOldProgram));
}

void TestDownloadPage::notAProgramFolderTouchesNothing()
{
    const QString other = m_root->filePath("other");
    QVERIFY(writeFile(other + "/data", "data"));
    // Stands for files from an earlier download. It would disappear if the page cleaned the
    // downloads before looking at the program folder.
    QVERIFY(writeFile(UpdaterFolder::downloads() + "/left.txt", "from before"));
    DownloadPage page(kVersion, other);
    page.initializePage();
    QCOMPARE(statusOf(page),
             QStringLiteral("\"%1\" is not a Tessiv Pro program folder.\nNothing was changed.").arg(other));
    // Lets pending events run, so a download started in spite of the refusal would have time to
    // change the text.
    QTest::qWait(100);
    QCOMPARE(statusOf(page),
             QStringLiteral("\"%1\" is not a Tessiv Pro program folder.\nNothing was changed.").arg(other));
    QVERIFY(QFileInfo::exists(UpdaterFolder::downloads() + "/left.txt"));
    QVERIFY(QFileInfo::exists(other + "/data"));
}

// The install root gets mode 0755, so another user may enter and list it but not write.
// QTemporaryDir makes its folder for the owner alone, and without the change nobody could not even
// reach the program folder.
void TestDownloadPage::parentNotWritableTouchesNothing()
{
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    // A system-wide install: the folder holding the program folder belongs to root.
    QVERIFY(QFile::setPermissions(m_root->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                      | QFile::ExeOther));
    QVERIFY(writeFile(UpdaterFolder::downloads() + "/left.txt", "from before"));
    DownloadPage page(kVersion, m_program);
    // Starts with the value that would be wrong here, so the comparison fails if the call below
    // does not run.
    ProgramFolder::Check check = ProgramFolder::Check::Ready;
    // The check and the page's entry run as nobody; the page is built before and the files are
    // read afterwards as root, because the program folder's mode 0750 shuts nobody out.
    asNobody([&] {
        check = ProgramFolder(m_program, QDir::homePath()).check();
        page.initializePage();
    });
    QCOMPARE(check, ProgramFolder::Check::ParentNotWritable);
    // The text has to name the parent, since swapping folders needs write permission there and not
    // just in the program folder.
    QVERIFY(statusOf(page).startsWith(QStringLiteral("Cannot change \"%1\": this user may not write there.")
                                          .arg(m_root->path())));
    QVERIFY(statusOf(page).endsWith("Nothing was changed."));
    QVERIFY(QFileInfo::exists(UpdaterFolder::downloads() + "/left.txt"));
    verifyOldClientIntact();
}

// Creates a QApplication, which the page's widgets need.
QTEST_MAIN(TestDownloadPage)
#include "tst_downloadpage.moc"
