// Export, site configuration copy and import on a temporary home: the
// marker byte for byte, every refusal and failure with its message, imports
// of a real export (whole and one account), failures forced as root, hostile
// markers, and the restart asked for by every way of closing the import dialog.
#include "privatemounts.h"

#include "client/options/kyexportconf.h"
#include "client/options/kyexportsiteconf.h"
#include "client/options/kyimportconf.h"
#include "client/options/kyimportpw.h"
#include "common/options/kyexportmarker.h"
#include "common/sites/kyaccountmanager.h"
#include "platform/foldertree.h"
#include "tests/sites/filesizelimit.h"
#include "tests/support/filemode.h"
#include "tests/support/modalanswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Makes the missing parent folders first, so a path such as admin/options.xml needs no folder made
// beforehand, and an existing file is replaced. QVERIFY and QCOMPARE return only from this helper:
// a failed write marks the test as failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A missing or unreadable file gives the same empty result as an empty one, so where a file's
// presence matters the tests ask QFileInfo::exists as well.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// Every entry below root with its content: "path" for folders, "path=content" for files.
QStringList snapshot(const QString &root)
{
    // Two trees are equal exactly when their lists compare equal, so one QCOMPARE finds an added,
    // lost or changed entry. Hidden entries are listed too. A root that does not exist gives an
    // empty list.
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // Files are opened and read here, so a tree holding a named pipe must not be passed in:
        // opening a pipe for reading waits until something writes to it.
        out << (it.fileInfo().isDir() ? relative : relative + QLatin1Char('=') + QString::fromUtf8(readFile(path)));
    }
    // The iterator promises no order, so without sorting two equal trees could compare as
    // different.
    out.sort();
    return out;
}

// Entries of the home's top level (the root, its backups and staging copies).
QStringList topLevel(const QString &home)
{
    // Hidden entries are not listed here, unlike in snapshot().
    return QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// 106 bytes long. The "marker" row of exportFailures counts on it being longer than its limit of
// 100 bytes.
const char kMarkerNoPassword[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<config>\n"
                                 "    <export_import password=\"\" continuous=\"1\"/>\n"
                                 "</config>\n";

} // namespace

// Each data row starts from a fresh home: init() makes it, points HOME at it and fills it through
// makeConfiguration(), and cleanup() deletes it. Exports go to m_outside, which lives as long as
// the test object and is emptied by init(). Import tests get their input from exportNow(), so they
// run on what the export dialog really writes, then change the live root so that old and imported
// content can be told apart.
class TestConfigTransfer : public QObject
{
    Q_OBJECT

public:
    // Set by main before the tests run. The rows that need a bind mount skip themselves while it
    // is false, the others run either way.
    bool privateMounts = false;

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around every data row, not just once for each test
    // function, so rows cannot see each other's changes to the home.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row. QFETCH finds a column by its name, so the variable's name and
    // type must match the addColumn call.
    void markerBytes_data();
    void markerBytes();
    void exportCopiesTheRootWithItsMarker();
    void exportRefusals_data();
    void exportRefusals();
    void exportFailures_data();
    void exportFailures();

    void siteCopyOffers_data();
    void siteCopyOffers();
    void siteCopyReplacesAccountFolders();
    void siteCopyRefusals_data();
    void siteCopyRefusals();

    void importFolderCheck_data();
    void importFolderCheck();
    void hostileMarkers_data();
    void hostileMarkers();
    void importPassword_data();
    void importPassword();

    void importWholeExport();
    void importOneAccount();
    void oneTimeImport_data();
    void oneTimeImport();
    void importRefusals_data();
    void importRefusals();
    void importFailuresKeepTheConfiguration_data();
    void importFailuresKeepTheConfiguration();
    void anyCloseRestarts_data();
    void anyCloseRestarts();

private:
    // A configuration root with the admin's and bob's folders.
    void makeConfiguration();
    // An export of the current root made by the export dialog; its path.
    QString exportNow(const QString &password, bool oneTime);
    // Usable only between init() and cleanup(), as m_home is null outside them.
    QString root() const { return m_home->path() + QStringLiteral("/tessiv"); }
    QString home() const { return m_home->path(); }

    // Owned by this class and held by pointer so that each row can have a new one. Deleting it
    // also deletes the folder on disk.
    QTemporaryDir *m_home = nullptr;
    QTemporaryDir m_outside;
    QByteArray m_savedHome;
};

void TestConfigTransfer::initTestCase()
{
    // Must be read before the first init(), which overwrites HOME with the temporary folder.
    m_savedHome = qgetenv("HOME");
    QVERIFY(m_outside.isValid());
}

// Order matters: HOME has to point at the new home before anything looks it up, and
// makeConfiguration() needs both m_home and an m_outside without leftovers.
void TestConfigTransfer::init()
{
    m_home = new QTemporaryDir;
    QVERIFY(m_home->isValid());
    qputenv("HOME", m_home->path().toLocal8Bit());
    // m_outside outlives a row, so what the last row exported is removed here. QFile::remove is
    // tried only for an entry that removeTree reports as not removed.
    for (const QString &name : QDir(m_outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QVERIFY(FolderTree::removeTree(m_outside.path() + QLatin1Char('/') + name, FolderTree::Listing::All)
                || QFile::remove(m_outside.path() + QLatin1Char('/') + name));
    makeConfiguration();
}

void TestConfigTransfer::cleanup()
{
    // HOME is put back before its folder goes away, so it does not name a deleted folder between
    // rows.
    qputenv("HOME", m_savedHome);
    delete m_home;
    m_home = nullptr;
}

void TestConfigTransfer::makeConfiguration()
{
    // Constructed for its side effect: it creates the account file, as the next line checks.
    KYAccountManager accounts(home(), QString());
    QVERIFY(QFileInfo(root() + "/orvaacc.xml").isFile());
    writeFile(root() + "/admin/remotesite.xml", "admin sites");
    writeFile(root() + "/admin/options.xml", "admin options");
    // The export leaves this file out, so tests that compare a copy with its source take it off
    // the expected list first.
    writeFile(root() + "/admin/.hidden", "not exported");
    writeFile(root() + "/bob/remotesite.xml", "bob sites");
    // Admin's folder has no file of this name. If it is still there after admin's folder was
    // copied over bob's, the folders were merged instead of replaced.
    writeFile(root() + "/bob/only-bob", "bob's own");
}

// Drives the real dialog without showing it: the fields are filled in and exportExec() is called
// directly, while answers deals with the closing message. QCOMPARE cannot be used here, because it
// returns without a value and this function returns a path. A failed export therefore only logs a
// warning, and the path comes back regardless, so the caller's own checks have to catch it.
QString TestConfigTransfer::exportNow(const QString &password, bool oneTime)
{
    ModalAnswer answers;
    KYExportConf dialog;
    dialog.editSavedir->setText(m_outside.path());
    dialog.editPassword->setText(password);
    dialog.editRePassword->setText(password);
    // The ticked box means one-time use and is written to the marker as continuous="1"; unticked
    // gives "0".
    dialog.checkContinuousUsing->setChecked(oneTime);
    dialog.exportExec();
    const QString folder = m_outside.path() + QStringLiteral("/tessivexport");
    if (answers.texts() != QStringList{QStringLiteral("Export is completed.\n") + folder})
        qWarning() << "export answered" << answers.texts();
    return folder;
}

// ---- export --------------------------------------------------------------------------------------------------

void TestConfigTransfer::markerBytes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("oneTime");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no password, one-time") << QString() << true << QByteArray(kMarkerNoPassword);
    // Base64 of the UTF-8 bytes.
    QTest::newRow("password") << QStringLiteral("Pässword") << false
                              << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<config>\n"
                                            "    <export_import password=\"UMOkc3N3b3Jk\" continuous=\"0\"/>\n"
                                            "</config>\n");
}

// Checks the bytes twice, first from the builder alone and then from the file the dialog writes,
// so a difference shows which of the two is off. In the password row the ä is the two bytes C3 A4,
// so eight letters make nine bytes and twelve Base64 characters without padding.
void TestConfigTransfer::markerBytes()
{
    QFETCH(QString, password);
    QFETCH(bool, oneTime);
    QFETCH(QByteArray, expected);
    QCOMPARE(KYExportMarker::build(KYExportMarker::passwordText(password), oneTime), expected);
    const QString folder = exportNow(password, oneTime);
    QCOMPARE(readFile(folder + "/config.xml"), expected);
    // Base64 is readable by anyone who can open the file, so the marker must be accessible to its
    // owner only.
    QCOMPARE(modeOf(folder + "/config.xml"), 0600);
}

void TestConfigTransfer::exportCopiesTheRootWithItsMarker()
{
    // The same path exportNow() returns, needed here earlier so that an old export can be put
    // there first.
    const QString folder = m_outside.path() + QStringLiteral("/tessivexport");
    // An older export is replaced without a question.
    writeFile(folder + "/stale", "old export");
    exportNow(QStringLiteral("secret"), false);
    // The expected tree is the live root, less the hidden file, plus the marker. The file named
    // stale is in neither list, so the comparison fails if the old export was merged into instead
    // of replaced.
    QStringList expected = snapshot(root());
    expected.removeAll(QStringLiteral("admin/.hidden=not exported"));
    // The marker's content is taken from the export itself, since markerBytes() checks it; here
    // only its presence counts. Were it missing, the entry "config.xml=" would match nothing in
    // the snapshot.
    expected << QStringLiteral("config.xml=") + QString::fromUtf8(readFile(folder + "/config.xml"));
    expected.sort();
    QCOMPARE(snapshot(folder), expected);
    for (const QString &path : {folder, folder + "/admin", folder + "/bob"})
        QCOMPARE(modeOf(path), 0700);
    QCOMPARE(modeOf(folder + "/admin/remotesite.xml"), 0600);
    QCOMPARE(modeOf(folder + "/orvaacc.xml"), 0600);
}

void TestConfigTransfer::exportRefusals_data()
{
    // OUTSIDE and HOME stand for the temporary folders, whose paths are not known when the table
    // is written. With a home of /tmp/x, "HOME/tessiv/admin" becomes /tmp/x/tessiv/admin.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("folderAfter");
    QTest::addColumn<bool>("fieldsKept");
    QTest::newRow("passwords differ") << "OUTSIDE" << "one" << "two" << "Please re-enter the password." << "OUTSIDE"
                                      << true;
    // The only row that shows the password fields being cleared: the passwords agree, so the
    // folder check is reached, and both must be empty afterwards. A folder that does not exist is
    // replaced by the home in the field, while one that exists but is refused stays there.
    QTest::newRow("empty folder field") << "" << "same" << "same" << "Not Found Directory" << "HOME" << false;
    QTest::newRow("missing folder") << "OUTSIDE/none" << "" << "" << "Not Found Directory" << "HOME" << false;
    QTest::newRow("inside the configuration")
        << "HOME/tessiv/admin" << "" << "" << "Please select a folder outside the configuration folder."
        << "HOME/tessiv/admin" << false;
    QTest::newRow("the configuration root") << "HOME/tessiv" << "" << ""
                                            << "Please select a folder outside the configuration folder."
                                            << "HOME/tessiv" << false;
}

void TestConfigTransfer::exportRefusals()
{
    QFETCH(QString, folder);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(QString, folderAfter);
    QFETCH(bool, fieldsKept);
    for (QString *text : {&folder, &folderAfter}) {
        text->replace(QStringLiteral("OUTSIDE"), m_outside.path());
        text->replace(QStringLiteral("HOME"), home());
    }
    const QStringList before = snapshot(root());
    ModalAnswer answers;
    KYExportConf dialog;
    dialog.editSavedir->setText(folder);
    dialog.editPassword->setText(password);
    dialog.editRePassword->setText(confirmation);
    // Shown without blocking, so that isVisible() after the refusal tells a dialog left open from
    // one that closed itself.
    dialog.show();
    dialog.exportExec();
    QCOMPARE(answers.texts(), QStringList{message});
    QVERIFY(dialog.isVisible()); // stays open
    QCOMPARE(dialog.editSavedir->text(), folderAfter);
    QCOMPARE(dialog.editPassword->text(), fieldsKept ? password : QString());
    QCOMPARE(dialog.editRePassword->text(), fieldsKept ? confirmation : QString());
    QCOMPARE(snapshot(root()), before);
    // The refused export must have left no folder behind, neither outside nor, for the row that
    // picks admin's folder, within the configuration.
    QVERIFY(!QFileInfo::exists(m_outside.path() + "/tessivexport"));
    QVERIFY(!QFileInfo::exists(root() + "/admin/tessivexport"));
}

void TestConfigTransfer::exportFailures_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    QTest::newRow("an entry that cannot be copied") << "fifo" << "Export is NOT completed.";
    QTest::newRow("marker not written whole") << "marker" << "Export is NOT completed.";
    QTest::newRow("old export cannot be removed")
        << "stuck" << "Export folder already exists.\nRemove existing folder or select another folder.";
}

// Unlike the refusals, which leave the dialog open for another try, a failure during the export
// closes it with Rejected, after exactly one message.
void TestConfigTransfer::exportFailures()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    const QString folder = m_outside.path() + QStringLiteral("/tessivexport");
    if (cause == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(root() + "/bob/pipe").constData(), 0600), 0);
    if (cause == "stuck") {
        // Skipping has to come before the mount is made, since QSKIP leaves the function at once
        // and would pass over the unbind below.
        if (!privateMounts)
            QSKIP("needs root and a private mount namespace");
        writeFile(folder + "/locked/file", "old");
        // Permission bits do not stop root, but a read-only mount does, so the old file cannot be
        // deleted. The file must be written before the mount is made.
        QVERIFY(bindReadOnly(folder + "/locked"));
    }
    ModalAnswer answers;
    KYExportConf dialog;
    dialog.editSavedir->setText(m_outside.path());
    dialog.show();
    // Connected before the export runs, because the signal is sent while exportExec() is still at
    // work.
    QSignalSpy finished(&dialog, &QDialog::finished);
    {
        // The account files are a few hundred bytes; the marker is more than 100.
        FileSizeLimit limit(cause == "marker" ? 100 : RLIM_INFINITY);
        // The limit holds for every file written, so the account file is cut to the 8 bytes of
        // "accounts" and the other files are short already. That way all copies fit within 100
        // bytes and only the marker, with 106, goes over.
        if (cause == "marker")
            for (const QString &path : {root() + "/orvaacc.xml"})
                writeFile(path, "accounts");
        dialog.exportExec();
    }
    // Unmounted before the checks, because a failed QCOMPARE returns at once and the mount would
    // then stop init() from emptying m_outside for the next row.
    if (cause == "stuck")
        unbind(folder + "/locked");
    QCOMPARE(answers.texts(), QStringList{message});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    if (cause == "marker") {
        // No marker, not even one cut short; the copied tree stays.
        QVERIFY(!QFileInfo::exists(folder + "/config.xml"));
        QVERIFY(QFileInfo::exists(folder + "/admin/remotesite.xml"));
    }
}

// ---- site configuration copy ---------------------------------------------------------------------------------

void TestConfigTransfer::siteCopyOffers_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("button");
    // The position in the list decides the account: entry i becomes account i + 1. With "bob", "",
    // "carol", account 2 has no name and is not offered. "All Users" comes first, but only when
    // there are at least two accounts to choose from.
    QTest::newRow("nobody besides the administrator") << QStringList{} << QStringList{"NONE"} << "OK";
    QTest::newRow("one account") << QStringList{"bob"} << QStringList{"bob"} << "Apply";
    QTest::newRow("two accounts") << QStringList{"bob", "", "carol"} << QStringList{"All Users", "bob", "carol"}
                                  << "Apply";
}

void TestConfigTransfer::siteCopyOffers()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, items);
    QFETCH(QString, button);
    KYAccountManager accounts(home(), QString());
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(accounts.setUserName(i + 1, names.at(i)));
    const QStringList before = snapshot(root());
    ModalAnswer answers;
    QWidget parent;
    KYExportSiteConf dialog(&parent, &accounts);
    QStringList shown;
    for (int i = 0; i < dialog.combo->count(); ++i)
        shown << dialog.combo->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(dialog.button->text(), button);
    // With nobody to copy to, the button only closes the dialog: no message, no change on disk.
    // The other rows check what is offered and do not press Apply.
    if (names.isEmpty()) {
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        dialog.button->click();
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(answers.texts().isEmpty());
        QCOMPARE(snapshot(root()), before);
    }
}

void TestConfigTransfer::siteCopyReplacesAccountFolders()
{
    KYAccountManager accounts(home(), QString());
    QVERIFY(accounts.setUserName(1, QStringLiteral("bob")));
    QVERIFY(accounts.setUserName(2, QStringLiteral("Jürgen")));
    writeFile(root() + "/Jürgen/own", "his");
    // What a replaced folder must look like: admin's files without the hidden one. As bob's own
    // file is not in the list, any remainder of the old folder fails the comparison.
    QStringList admin = snapshot(root() + "/admin");
    admin.removeAll(QStringLiteral(".hidden=not exported"));
    // Bob has to come first: the second pass overwrites Jürgen's folder too, so only the first can
    // show that choosing one account leaves the others alone.
    for (int choice : {1, 0}) { // bob alone, then "All Users"
        ModalAnswer answers;
        QWidget parent;
        KYExportSiteConf dialog(&parent, &accounts);
        dialog.combo->setCurrentIndex(choice);
        dialog.button->click();
        QCOMPARE(answers.texts(), QStringList{"Export success."});
        QCOMPARE(snapshot(root() + "/bob"), admin);
        if (choice == 1)
            QCOMPARE(snapshot(root() + "/Jürgen"), QStringList{"own=his"});
    }
    QCOMPARE(snapshot(root() + "/Jürgen"), admin);
    QCOMPARE(modeOf(root() + "/bob"), 0700);
}

void TestConfigTransfer::siteCopyRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removeAdmin");
    QTest::newRow("no administrator folder") << "bob" << true;
    QTest::newRow("the administrator itself") << "admin" << false;
    QTest::newRow("not a folder name") << "../outside" << false;
}

void TestConfigTransfer::siteCopyRefusals()
{
    QFETCH(QString, name);
    QFETCH(bool, removeAdmin);
    KYAccountManager accounts(home(), QString());
    // Written as a hand-edited account file would hold it.
    QVERIFY(accounts.setValue(1, QStringLiteral("name"), name));
    if (removeAdmin)
        QVERIFY(QDir(root() + "/admin").removeRecursively());
    // The whole home is compared and not just the root, because "../outside" taken from the root
    // leads to a folder beside it.
    const QStringList before = snapshot(home());
    ModalAnswer answers;
    QWidget parent;
    KYExportSiteConf dialog(&parent, &accounts);
    dialog.button->click();
    QCOMPARE(answers.texts(), QStringList{"Export failed."});
    QCOMPARE(snapshot(home()), before);
}

// ---- import password -----------------------------------------------------------------------------------------

void TestConfigTransfer::importFolderCheck_data()
{
    QTest::addColumn<QString>("pick");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("marker");
    QTest::newRow("export folder") << "EXPORT" << true << "" << "EXPORT/config.xml";
    // The marker is also looked for one level up, so a single account's folder can be picked. The
    // path is kept as it was put together, with the "..", and is compared in that form.
    QTest::newRow("an account's folder in it") << "EXPORT/bob" << true << "" << "EXPORT/bob/../config.xml";
    QTest::newRow("no marker") << "OUTSIDE" << false << "This Format is not a Import Folder.\nPlease, select tessivexport."
                               << "";
    // The root and a link to it are refused although a marker is found in them, which is why
    // configPath is filled in on these rows too.
    QTest::newRow("the configuration root") << "ROOT" << false << "This is not Import Folder." << "ROOT/config.xml";
    QTest::newRow("the root through a link") << "OUTSIDE/alias" << false << "This is not Import Folder."
                                             << "OUTSIDE/alias/config.xml";
}

void TestConfigTransfer::importFolderCheck()
{
    QFETCH(QString, pick);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    QFETCH(QString, marker);
    // A password and one-time use, so that both values read back below differ from an empty
    // password and false.
    const QString exported = exportNow(QStringLiteral("pw"), true);
    // A root that once received an import holds the export's marker.
    QVERIFY(QFile::copy(exported + "/config.xml", root() + "/config.xml"));
    QVERIFY(QFile::link(root(), m_outside.path() + "/alias"));
    for (QString *text : {&pick, &marker}) {
        text->replace(QStringLiteral("EXPORT"), exported);
        text->replace(QStringLiteral("OUTSIDE"), m_outside.path());
        text->replace(QStringLiteral("ROOT"), root());
    }
    ModalAnswer answers;
    KYImportPW dialog;
    QCOMPARE(dialog.checkImportFolder(pick), shown);
    QCOMPARE(answers.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(dialog.configPath, marker);
    if (shown) {
        QCOMPARE(dialog.storedPassword, KYExportMarker::passwordText(QStringLiteral("pw")));
        QVERIFY(dialog.oneTime);
    }
    // Cleanup deletes the home, which leaves this link pointing nowhere. The listing in init()
    // passes over broken links, so the name would stay taken and QFile::link would fail on the
    // next row.
    QFile::remove(m_outside.path() + "/alias");
}

void TestConfigTransfer::hostileMarkers_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("oneTime");
    QTest::newRow("empty file") << QByteArray() << "Open Error" << false << false;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("not XML") << QByteArray("\x00\xff\xfe<<<config", 11) << "Open Error" << false << false;
    // 60 bytes take in the XML declaration (39), the opening config tag (9) and 12 bytes of the
    // next line, so the file ends in the middle of the element's name.
    QTest::newRow("cut short") << QByteArray(kMarkerNoPassword).left(60) << "Open Error" << false << false;
    QTest::newRow("another root") << QByteArray("<option><export_import password=\"\"/></option>") << "Unknown File\n"
                                  << false << false;
    QTest::newRow("no export element: no import without a password")
        << QByteArray("<config><other/><export_import password=\"\"/></config>") << "Unknown File\n" << false << false;
    // Well-formed XML padded with 70000 blanks, so only its size can be the reason for the
    // refusal, which also has its own message.
    QTest::newRow("too large to be a marker")
        << QByteArray("<config><export_import password=\"\" continuous=\"0\"/>") + QByteArray(70000, ' ')
               + QByteArray("</config>")
        << "File Open Error" << false << false;
    // About 15000 bytes of tags that are opened and not closed. That is far below the row above,
    // so the refusal comes from the parser and not from the size check.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    QTest::newRow("deep nesting") << QByteArray("<config>") + deep << "Open Error" << false << false;
    // The number is too big for 64 bits and ends in a letter, yet it must still count as one-time.
    // In the next row a value without digits counts as not one-time, and the missing password
    // attribute reads as an empty password.
    QTest::newRow("huge continuous number")
        << QByteArray("<config><export_import password=\"\" continuous=\"99999999999999999999x\"/></config>") << ""
        << true << true;
    QTest::newRow("continuous without digits")
        << QByteArray("<config><export_import continuous=\"yes\"/></config>") << "" << true << false;
}

void TestConfigTransfer::hostileMarkers()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, message);
    QFETCH(bool, shown);
    QFETCH(bool, oneTime);
    const QString folder = m_outside.path() + QStringLiteral("/hostile");
    writeFile(folder + "/config.xml", marker);
    ModalAnswer answers;
    KYImportPW dialog;
    QCOMPARE(dialog.checkImportFolder(folder), shown);
    QCOMPARE(answers.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(dialog.oneTime, oneTime);
    // Holds for every row: a refused marker must leave no password behind, and the accepted ones
    // have none.
    QVERIFY(dialog.storedPassword.isEmpty());
    QDir(folder).removeRecursively();
}

void TestConfigTransfer::importPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << "secret" << "secret" << true;
    QTest::newRow("wrong") << "secret" << "Secret" << false;
    QTest::newRow("none stored, none typed") << "" << "" << true;
    // An export without a password is not open to any input: the field must be left empty, so a
    // typed "x" is refused.
    QTest::newRow("none stored, something typed") << "" << "x" << false;
}

void TestConfigTransfer::importPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QString exported = exportNow(stored, false);
    ModalAnswer answers;
    KYImportPW dialog;
    QVERIFY(dialog.checkImportFolder(exported));
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test itself can type the password and press
    // the button.
    dialog.open();
    dialog.editPassword->setText(typed);
    dialog.btnOk->click();
    QCOMPARE(dialog.passwordAccepted, accepted);
    QCOMPARE(answers.texts(), accepted ? QStringList{} : QStringList{"Passwords do not match."});
    QCOMPARE(finished.size(), 1); // one attempt either way
}

// ---- import --------------------------------------------------------------------------------------------------

void TestConfigTransfer::importWholeExport()
{
    const QString exported = exportNow(QString(), false);
    const QStringList exportedTree = snapshot(exported);
    // Both changes are made after the export and must be gone after the import: the edited file
    // gets its old content back and carol's folder disappears. Admin's hidden file goes as well,
    // since the export does not hold it and the root is replaced as a whole.
    writeFile(root() + "/admin/remotesite.xml", "changed after the export");
    writeFile(root() + "/carol/new", "made after the export");
    ModalAnswer answers;
    KYImportConf dialog;
    QVERIFY(dialog.loadImportFiles(exported, QStringLiteral("bob"), false));
    QVERIFY(answers.texts().isEmpty());
    // The root is the export, its marker included; nothing is left beside it.
    QCOMPARE(snapshot(root()), exportedTree);
    QCOMPARE(topLevel(home()), QStringList{"tessiv"});
    // Not a one-time import, so the export must still be there unchanged.
    QCOMPARE(snapshot(exported), exportedTree);
    QCOMPARE(modeOf(root()), 0700);
}

void TestConfigTransfer::importOneAccount()
{
    const QString exported = exportNow(QString(), false);
    writeFile(root() + "/bob/remotesite.xml", "bob changed");
    const QStringList adminBefore = snapshot(root() + "/admin");
    ModalAnswer answers;
    KYImportConf dialog;
    // The folder of another account replaces the logged-in account's.
    QVERIFY(dialog.loadImportFiles(exported + "/admin", QStringLiteral("bob"), false));
    QCOMPARE(snapshot(root() + "/bob"), snapshot(exported + "/admin"));
    QCOMPARE(snapshot(root() + "/admin"), adminBefore);
    // Only the two account folders may remain, so a staging or backup folder left in the root
    // would show up here.
    QCOMPARE(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), (QStringList{"admin", "bob"}));
}

void TestConfigTransfer::oneTimeImport_data()
{
    QTest::addColumn<QString>("pick");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("imported");
    QTest::newRow("No changes nothing") << "" << int(QMessageBox::No) << false;
    QTest::newRow("whole export removed") << "" << int(QMessageBox::Yes) << true;
    QTest::newRow("only the account's folder removed") << "/bob" << int(QMessageBox::Yes) << true;
}

void TestConfigTransfer::oneTimeImport()
{
    QFETCH(QString, pick);
    QFETCH(int, answer);
    QFETCH(bool, imported);
    const QString exported = exportNow(QString(), true);
    // Taken before the import, because a successful one-time import of the whole export deletes
    // the folder it would be compared with.
    const QStringList exportedTree = snapshot(exported);
    writeFile(root() + "/bob/remotesite.xml", "bob changed");
    const QStringList before = snapshot(root());
    // Gives the button to press when the dialog asks. The question must come with either answer,
    // and No makes loadImportFiles() return false with both trees untouched.
    ModalAnswer answers{QMessageBox::StandardButton(answer)};
    KYImportConf dialog;
    QCOMPARE(dialog.loadImportFiles(exported + pick, QStringLiteral("bob"), true), imported);
    QCOMPARE(answers.texts(), QStringList{"One-time import file will be removed.\nDo you want to continue?"});
    if (!imported) {
        QCOMPARE(snapshot(root()), before);
        QCOMPARE(snapshot(exported), exportedTree);
    } else if (pick.isEmpty()) {
        QVERIFY(!QFileInfo::exists(exported));
        QCOMPARE(snapshot(root()), exportedTree);
    } else {
        // Only the picked folder is used up. The marker and admin's folder stay, so the rest of
        // the export is still in place.
        QVERIFY(!QFileInfo::exists(exported + pick));
        QVERIFY(QFileInfo::exists(exported + "/config.xml"));
        QVERIFY(QFileInfo::exists(exported + "/admin/remotesite.xml"));
        // The content at the time of the export, not the "bob changed" written after it.
        QCOMPARE(readFile(root() + "/bob/remotesite.xml"), QByteArray("bob sites"));
    }
}

void TestConfigTransfer::importRefusals_data()
{
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("message");
    QTest::newRow("no account file near it")
        << "OUTSIDE" << "This Format is not a import Folder.\nPlease, select tessivexport.";
    QTest::newRow("the root itself") << "ROOT" << "This is not import Folder.";
    QTest::newRow("the account's own folder") << "ROOT/bob" << "This is not import Folder.";
    // Names the same folder with a different text, so comparing the paths as strings would let an
    // account be imported onto itself.
    QTest::newRow("the own folder through a dot") << "ROOT/./bob" << "This is not import Folder.";
}

void TestConfigTransfer::importRefusals()
{
    QFETCH(QString, pick);
    QFETCH(QString, message);
    pick.replace(QStringLiteral("OUTSIDE"), m_outside.path());
    pick.replace(QStringLiteral("ROOT"), root());
    const QStringList before = snapshot(home());
    ModalAnswer answers;
    KYImportConf dialog;
    QVERIFY(!dialog.loadImportFiles(pick, QStringLiteral("bob"), false));
    QCOMPARE(answers.texts(), QStringList{message});
    // Comparing the whole home also catches a staging copy left beside the root.
    QCOMPARE(snapshot(home()), before);
}

void TestConfigTransfer::importFailuresKeepTheConfiguration_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    QTest::newRow("an entry that cannot be copied")
        << "fifo" << "Cannot copy export files.\nPlease check the file and try again.";
    QTest::newRow("configuration root read-only")
        << "readonly" << "Cannot copy export files.\nPlease check the file and try again.";
    // Here the copy succeeds and the failure comes later, when the old folder has to be moved
    // away. That is why the message differs, and why the new copy has to be cleared up again.
    QTest::newRow("account folder cannot be renamed")
        << "busy" << "Import could not be compledted because some files are opened.\nPlease colse the file and try again.";
}

void TestConfigTransfer::importFailuresKeepTheConfiguration()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    const QString exported = exportNow(QString(), false);
    // The pipe goes into the export, outside the home, so the snapshots of the home below do not
    // try to read it.
    if (cause == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(exported + "/admin/pipe").constData(), 0600), 0);
    if (cause != "fifo" && !privateMounts)
        QSKIP("needs root and a private mount namespace");
    const QStringList before = snapshot(home());
    if (cause == "readonly")
        QVERIFY(bindReadOnly(root()));
    if (cause == "busy")
        QVERIFY(bindToItself(root() + "/bob"));
    ModalAnswer answers;
    KYImportConf dialog;
    // The result is kept in a variable so that the mounts can be undone before the first check. A
    // check that failed earlier would return and leave the home mounted, and cleanup could not
    // delete it.
    const bool imported = dialog.loadImportFiles(exported + "/admin", QStringLiteral("bob"), false);
    if (cause == "readonly")
        unbind(root());
    if (cause == "busy")
        unbind(root() + "/bob");
    QVERIFY(!imported);
    QCOMPARE(answers.texts(), QStringList{message});
    // The old configuration as it was, nothing left beside it.
    QCOMPARE(snapshot(home()), before);
}

void TestConfigTransfer::anyCloseRestarts_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Restart") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window closed") << "close";
}

void TestConfigTransfer::anyCloseRestarts()
{
    QFETCH(QString, how);
    // The program started again, under a folder with a blank. A stand-in
    // takes the replacement of the process, which would end this test.
    const QString program = m_outside.path() + QStringLiteral("/program folder/TessivPro");
    QStringList replacedBy;

    const QString exported = exportNow(QString(), false);
    KYImportConf dialog;
    dialog.restartProgram = program;
    // Records the program instead of starting it. The recorded list must hold one entry with the
    // whole path, so a path split at its blank would fail the comparison at the end.
    dialog.setImageReplacer([&replacedBy](const QString &with) {
        replacedBy << with;
        return QString();
    });
    QVERIFY(dialog.loadImportFiles(exported, QStringLiteral("bob"), false));
    QSignalSpy restarting(&dialog, &KYImportConf::restarting);
    // exec() blocks until the dialog closes, so the closing is queued beforehand and runs inside
    // the dialog's own event loop. Capturing by reference works because the local variables
    // outlive exec().
    QTimer::singleShot(100, &dialog, [&] {
        if (how == "button")
            dialog.PB_restart->click();
        else if (how == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    dialog.exec();
    clearApplicationExit();
    // Exactly one restart for each way of closing: none would leave the program running on the
    // replaced configuration, and two would mean that the button and the close each asked for one.
    QCOMPARE(restarting.size(), 1);
    QCOMPARE(replacedBy, QStringList{program});
}

// The macro sets privateMounts on the test object, so the class has to keep that member public.
// Without root the tests still run, apart from the rows that skip themselves.
TESSIV_MAIN_WITH_PRIVATE_MOUNTS(TestConfigTransfer)
#include "tst_configtransfer.moc"
