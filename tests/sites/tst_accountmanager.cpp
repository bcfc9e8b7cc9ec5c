/*
 * Tests KYAccountManager through the account file it reads and rewrites. A test usually builds a
 * Home, a temporary folder that may hold a copy of a fixture, opens a manager on it and compares
 * both the answers and the bytes or permissions left on disk. The manager's second argument is a
 * template folder; when that is empty, a missing account file is made from built-in defaults.
 * Rights are stored as a bit mask shifted left by the account's index, written in hexadecimal and
 * then in base64, which many expected values depend on. The setting for the default administrator
 * password lives outside the Home, so it has to be removed again after use.
 */
#include "common/sites/kyaccountmanager.h"
#include "filesizelimit.h"
#include "testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace testfiles;

namespace {

constexpr QFileDevice::Permissions kFileMode = kPrivateFile;
constexpr QFileDevice::Permissions kFolderMode = kPrivateFolder;

// A home folder whose account file is a copy of a fixture.
struct Home
{
    QTemporaryDir dir;
    // Stays empty, so that the manager finds no template to copy.
    QTemporaryDir noTemplate;
    explicit Home(const QString &fixtureName = QString())
    {
        // Without a fixture not even the "tessiv" folder exists, and the manager has to make both
        // folder and file.
        if (!fixtureName.isEmpty()) {
            QDir().mkpath(dir.path() + "/tessiv");
            QFile::copy(fixture(fixtureName), accountPath());
            // QFile::copy() passes on the fixture's permissions, so they are set here to a known
            // starting value.
            QFile::setPermissions(accountPath(), kFileMode);
        }
    }
    QString accountPath() const { return dir.path() + "/tessiv/orvaacc.xml"; }
};

} // namespace

class TestAccountManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The two names decide where QSettings() stores its values, so they must be set before its
        // first use. They keep the test away from the settings of the real program.
        QCoreApplication::setOrganizationName("tessiv-test");
        QCoreApplication::setApplicationName("tst_accountmanager");
        // A value left behind by an interrupted run would change the password in the default file
        // and break the tests that expect the built-in one.
        QSettings().remove(KY_SETTING_DEFAULT_ADMIN_PASSWORD);
    }

    void defaultFileWhenNothingThere()
    {
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        QCOMPARE(accounts.accountFilePath, home.accountPath());
        QCOMPARE(readAll(home.accountPath()), readAll(fixture("orvaacc-default.xml")));
        QCOMPARE(unixMode(home.accountPath()), kFileMode);
        QCOMPARE(unixMode(home.dir.path() + "/tessiv"), kFolderMode);

        QCOMPARE(accounts.lastUserName, QStringLiteral("admin"));
        QCOMPARE(accounts.lastRName, QStringLiteral("1"));
        QCOMPARE(accounts.lastRPass, QStringLiteral("1"));
        QCOMPARE(accounts.lastAutoLogin, QStringLiteral("1"));
        QCOMPARE(accounts.getLastPassword(), QStringLiteral("quvex"));

        // The first start logs in automatically as the administrator.
        QCOMPARE(accounts.accountCheck(accounts.lastUserName, accounts.getLastPassword()), KY_LOGIN_ACCEPTED);
        QCOMPARE(accounts.currentUser, 0);
        QCOMPARE(accounts.currentUserName, QStringLiteral("admin"));
        // Index 0 has every right, although "ZmY=" lacks bits 8 to 10.
        QCOMPARE(accounts.getValue(0, "attr"), QStringLiteral("ZmY="));
        QVERIFY(accounts.isEventViewEnabled(0) && accounts.isSetupMenuEnabled(0) && accounts.isSystemViewEnabled(0));
        for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
            QVERIFY(accounts.hasRight(0, 1 << bit));
        // Free slots have no rights and can never log in.
        QVERIFY(!accounts.isUserEnabled(1));
        // A free slot has an empty name and would match an empty login if names were simply
        // compared.
        QCOMPARE(accounts.accountCheck(QString(), QString()), KY_LOGIN_INVALID);
    }

    void defaultPasswordFromSetting()
    {
        QSettings().setValue(KY_SETTING_DEFAULT_ADMIN_PASSWORD, "N3w-S3cret");
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        // Removed straight after the constructor and before the first check, because a failing
        // check leaves the function at once and the value would reach the tests that follow. The
        // checks below also show that the password was taken over while the manager was built.
        QSettings().remove(KY_SETTING_DEFAULT_ADMIN_PASSWORD);
        QCOMPARE(accounts.accountCheck("admin", "quvex"), KY_LOGIN_INVALID);
        QCOMPARE(accounts.accountCheck("admin", "N3w-S3cret"), KY_LOGIN_ACCEPTED);
        QCOMPARE(accounts.getLastPassword(), QStringLiteral("N3w-S3cret"));
    }

    void templateCopiedUnchanged()
    {
        Home home;
        QTemporaryDir templateDir;
        QVERIFY(QFile::copy(fixture("orvaacc-users.xml"), templateDir.path() + "/orvaacc.xml"));
        KYAccountManager accounts(home.dir.path(), templateDir.path());
        // The template arrives byte for byte, while the permissions are set to the private mode
        // whatever the template had.
        QCOMPARE(readAll(home.accountPath()), readAll(fixture("orvaacc-users.xml")));
        QCOMPARE(unixMode(home.accountPath()), kFileMode);
        QCOMPARE(accounts.lastUserName, QStringLiteral("guard"));
        QCOMPARE(accounts.lastAutoLogin, QStringLiteral("0"));
    }

    void malformedFileNeverReplaced()
    {
        Home home("orvaacc-malformed.xml");
        // The file cannot be parsed. Getters then answer with empty text, setters and the login
        // update return false, and the bytes must be the same at the end, so that a damaged file
        // can still be repaired by hand.
        const QByteArray before = readAll(home.accountPath());
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        QVERIFY(accounts.lastUserName.isEmpty());
        QVERIFY(accounts.getUserName(0).isEmpty());
        QVERIFY(!accounts.setValue(0, "name", "x"));
        QVERIFY(!accounts.setUserName(1, "x"));
        QVERIFY(!accounts.setPlaybackEnabled(1, true));
        QVERIFY(!accounts.isPlaybackEnabled(1));
        // Index 0 has its rights by position and not by what is stored, so the answer is true even
        // without a readable file. Index 1 above gets false.
        QVERIFY(accounts.isPlaybackEnabled(0));
        QVERIFY(!accounts.lastAccountUpdate("admin", "quvex", true, true, true));
        QCOMPARE(accounts.accountCheck("admin", "quvex"), KY_LOGIN_INVALID);
        QCOMPARE(readAll(home.accountPath()), before);
    }

    void accountCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("index"); // -1: the logged-in account stays as it was

        QTest::newRow("administrator") << "admin" << "quvex" << KY_LOGIN_ACCEPTED << 0;
        QTest::newRow("wrong password") << "admin" << "Quvex" << KY_LOGIN_INVALID << -1;
        QTest::newRow("name is case-sensitive") << "Admin" << "quvex" << KY_LOGIN_INVALID << -1;
        QTest::newRow("unknown name") << "nobody" << "quvex" << KY_LOGIN_INVALID << -1;
        QTest::newRow("empty name") << "" << "" << KY_LOGIN_INVALID << -1;
        QTest::newRow("enabled user") << "guard" << "guard" << KY_LOGIN_ACCEPTED << 1;
        QTest::newRow("twin, first password") << "twin" << "one" << KY_LOGIN_ACCEPTED << 2;
        // Two accounts share this name. The search goes on past the first one, whose password
        // differs, and finds index 3, which lacks the right to log in. A denied login still sets
        // the current account, unlike an invalid one.
        QTest::newRow("twin, second password, not enabled") << "twin" << "two" << KY_LOGIN_DENIED << 3;
        QTest::newRow("unmarked password met first") << "nomarker" << "x" << KY_LOGIN_INVALID << -1;
        QTest::newRow("non-ASCII name and password") << QStringLiteral("Jürgen") << QStringLiteral("pässwort")
                                                     << KY_LOGIN_ACCEPTED << 6;
        QTest::newRow("name that cannot name a folder") << "../evil" << "x" << KY_LOGIN_INVALID << -1;
    }

    void accountCheck()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(int, index);
        Home home("orvaacc-users.xml");
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        // Marks to show whether accountCheck() wrote to these fields. No row expects index 5, so a
        // 5 afterwards means that the field was left alone.
        accounts.currentUserName = "before";
        accounts.currentUser = 5;
        QCOMPARE(accounts.accountCheck(name, password), result);
        QCOMPARE(accounts.currentUser, index < 0 ? 5 : index);
        QCOMPARE(accounts.currentUserName, index < 0 ? QStringLiteral("before") : name);
    }

    // The text is the mask shifted left by the index, in hexadecimal without a prefix, then in
    // base64. For 0x441 at index 2 this is 0x441 << 2 = 0x1104, so "1104" is encoded and gives
    // "MTEwNA==".
    void rightsEncoding_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("attr");
        QTest::newRow("0xff, 0") << 0 << 0x0FF << "ZmY=";
        QTest::newRow("0x7ff, 0") << 0 << 0x7FF << "N2Zm";
        QTest::newRow("0x041, 1") << 1 << 0x041 << "ODI=";
        QTest::newRow("0x441, 2") << 2 << 0x441 << "MTEwNA==";
        // No rights at all are stored as the encoded digit "0", not as an empty attribute.
        QTest::newRow("0x000, 3") << 3 << 0x000 << "MA==";
        QTest::newRow("playback only, 3") << 3 << int(KY_PERM_PLAYBACK) << "MTA=";
        QTest::newRow("0x7ff, 7") << 7 << 0x7FF << "M2ZmODA=";
    }

    // The eleven setters build the stored text; the eleven tests read it back.
    void rightsEncoding()
    {
        QFETCH(int, index);
        QFETCH(int, mask);
        QFETCH(QString, attr);
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        using Setter = bool (KYAccountManager::*)(int, bool);
        using Test = bool (KYAccountManager::*)(int);
        // The position in the array is the bit number, so the order must follow the bits of the
        // mask. setPlaybackEnabled stands at 1 and handles 0x002, setUserEnabled at 6 handles
        // 0x040. The array of tests below needs the same order.
        const Setter setters[KY_PERM_COUNT] = {
            &KYAccountManager::setSiteListEnabled,   &KYAccountManager::setPlaybackEnabled,
            &KYAccountManager::setFavoriteGroupEnabled, &KYAccountManager::setStatusViewEnabled,
            &KYAccountManager::setControlEnabled,    &KYAccountManager::setMapListEnabled,
            &KYAccountManager::setUserEnabled,       &KYAccountManager::setOptionEnabled,
            &KYAccountManager::setEventViewEnabled,  &KYAccountManager::setSetupMenuEnabled,
            &KYAccountManager::setSystemViewEnabled};
        const Test tests[KY_PERM_COUNT] = {
            &KYAccountManager::isSiteListEnabled,   &KYAccountManager::isPlaybackEnabled,
            &KYAccountManager::isFavoriteGroupEnabled, &KYAccountManager::isStatusViewEnabled,
            &KYAccountManager::isControlEnabled,    &KYAccountManager::isMapListEnabled,
            &KYAccountManager::isUserEnabled,       &KYAccountManager::isOptionEnabled,
            &KYAccountManager::isEventViewEnabled,  &KYAccountManager::isSetupMenuEnabled,
            &KYAccountManager::isSystemViewEnabled};
        // In a new file the accounts after the first have no rights text yet, so the first setter
        // must cope with an empty value and start from zero.
        if (index != 0)
            QVERIFY(accounts.getValue(index, "attr").isEmpty());
        // The setters are called for cleared bits too. Index 0 starts with rights from the default
        // file, and just setting the wanted bits would not remove others. The file is rewritten by
        // each call, so the mask also has to survive eleven rounds of decoding and encoding.
        for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
            QVERIFY((accounts.*setters[bit])(index, (mask >> bit) & 1));
        QCOMPARE(accounts.getValue(index, "attr"), attr);
        // For index 0 the tests answer true whatever the mask says; elsewhere they must return the
        // bit that was set.
        for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
            QCOMPARE((accounts.*tests[bit])(index), index == 0 || ((mask >> bit) & 1));
    }

    void setterKeepsOnlyBitsFromOwnIndex()
    {
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        QVERIFY(accounts.setValue(3, "attr", KYAccountManager::encodeBase64("ff")));
        QVERIFY(accounts.isSiteListEnabled(3)); // 0xff >> 3 = 0x1f
        // The map list is bit 5, the first one above 0x1f. Setting it below turns 0x1f into 0x3f,
        // which is shifted back by 3 before it is stored.
        QVERIFY(!accounts.isMapListEnabled(3));
        QVERIFY(accounts.setMapListEnabled(3, true));
        // 0x3f << 3: the stored bits 0 to 2 are gone.
        QCOMPARE(accounts.getValue(3, "attr"), KYAccountManager::encodeBase64("1f8"));
    }

    void parseHex_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("lower") << QByteArray("1f") << 0x1F;
        QTest::newRow("upper") << QByteArray("7FF") << 0x7FF;
        QTest::newRow("prefix") << QByteArray("0x1f") << 0x1F;
        // The leading 0 is read as a digit and parsing stops at the X, so the result is 0 and not
        // 0x1f.
        QTest::newRow("upper X is no prefix") << QByteArray("0X1f") << 0;
        QTest::newRow("stops at a non-digit") << QByteArray("12zz") << 0x12;
        // The text has 33 significant bits. The low 32 remain, all of them ones, which is -1 as an
        // int.
        QTest::newRow("wraps at 32 bits") << QByteArray("1ffffffff") << -1;
    }

    void parseHex()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(KYAccountManager::parseHex(text), value);
    }

    void commentShiftsIndexes()
    {
        Home home("orvaacc-comment.xml");
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        // An index counts the child nodes of the file, comments included. The comment takes index
        // 0, and the administrator moves to 1 and loses the special treatment of index 0.
        QVERIFY(accounts.getUserName(0).isEmpty());
        QCOMPARE(accounts.getUserName(1), QStringLiteral("admin"));
        // The node at this index is a comment and cannot carry attributes, so the write is
        // refused.
        QVERIFY(!accounts.setValue(0, "name", "x"));
        QCOMPARE(accounts.accountCheck("admin", "quvex"), KY_LOGIN_ACCEPTED);
        QCOMPARE(accounts.currentUser, 1);
        QVERIFY(accounts.isPlaybackEnabled(1)); // stored "ff" >> 1
        // 0xff >> 1 = 0x7f covers bits 0 to 6, and the setup menu is bit 9.
        QVERIFY(!accounts.isSetupMenuEnabled(1));
        QCOMPARE(accounts.getUserName(4), QString()); // "lastuser" is no account
    }

    // The password is kept when either the password option or automatic login is on, since an
    // automatic login cannot work without it.
    void rememberedLogin_data()
    {
        QTest::addColumn<bool>("rememberName");
        QTest::addColumn<bool>("rememberPassword");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<bool>("passwordKept");
        QTest::newRow("nothing remembered") << false << false << false << false;
        QTest::newRow("name only") << true << false << false << false;
        QTest::newRow("password") << true << true << false << true;
        QTest::newRow("automatic login") << false << false << true << true;
    }

    void rememberedLogin()
    {
        QFETCH(bool, rememberName);
        QFETCH(bool, rememberPassword);
        QFETCH(bool, autoLogin);
        QFETCH(bool, passwordKept);
        Home home("orvaacc-users.xml");
        const QString name = QStringLiteral("Jürgen");
        const QString password = QStringLiteral("pässwort");
        {
            KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
            // The manager ends with this scope, so what the second one reports below can come from
            // the file alone.
            QVERIFY(accounts.lastAccountUpdate(name, password, rememberName, rememberPassword, autoLogin));
        }
        const QByteArray file = readAll(home.accountPath());
        // Looks for the remembered form of the password, its plain base64 text, anywhere in the
        // file. The account's own entry must not contain that text, or the rows that keep no
        // password would fail.
        QCOMPARE(file.contains(KYAccountManager::encodeBase64(password).toLatin1()), passwordKept);
        QVERIFY(file.contains("\n    <user ")); // rewritten with 4 spaces
        KYAccountManager again(home.dir.path(), home.noTemplate.path());
        // The name is written even when it is not to be remembered; the flag checked below tells
        // the two cases apart.
        QCOMPARE(again.lastUserName, name);
        QCOMPARE(again.getLastPassword(), passwordKept ? password : QString());
        QCOMPARE(again.lastRName, QString(rememberName ? "1" : "0"));
        QCOMPARE(again.lastRPass, QString(rememberPassword ? "1" : "0"));
        QCOMPARE(again.lastAutoLogin, QString(autoLogin ? "1" : "0"));
        QCOMPARE(unixMode(home.accountPath()), kFileMode);
    }

    void namesAndPasswords()
    {
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        QVERIFY(accounts.setUserName(2, QStringLiteral("Ærøskøbing")));
        QVERIFY(accounts.setPassword(2, QStringLiteral("sé")));
        QVERIFY(accounts.setUserEnabled(2, true));
        const QByteArray rewritten = readAll(home.accountPath());
        QVERIFY(rewritten.startsWith("<?xml ")); // the declaration is kept
        QVERIFY(rewritten.left(rewritten.indexOf('\n')).contains("UTF-8"));
        QVERIFY(rewritten.contains("\n <user ")); // single attribute rewrite: 1 space
        // Non-ASCII letters stand in the file as UTF-8 bytes and not as character references.
        QVERIFY(rewritten.contains("name=\"Ærøskøbing\""));
        // An account's password is stored as the five letters checked below and 24 more
        // characters, so even this two-letter one gives 29.
        QCOMPARE(accounts.getValue(2, "pass").size(), 29);
        QVERIFY(accounts.getValue(2, "pass").startsWith("ZARIM"));
        QCOMPARE(accounts.accountCheck(QStringLiteral("Ærøskøbing"), QStringLiteral("sé")), KY_LOGIN_ACCEPTED);
        QCOMPARE(accounts.currentUser, 2);
        QVERIFY(accounts.setUserEnabled(2, false));
        // Name and password are still right, but the account is switched off, which gives a
        // different result from a wrong password.
        QCOMPARE(accounts.accountCheck(QStringLiteral("Ærøskøbing"), QStringLiteral("sé")), KY_LOGIN_DENIED);
        // Writing past the last account fails and does not add a new one.
        QVERIFY(!accounts.setValue(10, "name", "x")); // index beyond the accounts
        QVERIFY(accounts.getValue(10, "name").isEmpty());
    }

    void unsafeNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("parent") << "..";
        QTest::newRow("dots inside") << "a..b";
        QTest::newRow("dot") << ".";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("newline") << "a\nb";
        // Built from a QChar because a "\0" literal would end at once and give an empty name. This
        // string has a length of one.
        QTest::newRow("nul") << QString(QChar(0));
    }

    void unsafeNamesRefused()
    {
        QFETCH(QString, name);
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        const QByteArray before = readAll(home.accountPath());
        QVERIFY(!KYAccountManager::isSafeFolderName(name));
        QVERIFY(!accounts.setUserName(1, name));
        // The refusal comes before any rewrite, so the file is unchanged to the byte.
        QCOMPARE(readAll(home.accountPath()), before);
        // Set directly, since setUserName() has just refused the name. The folder functions must
        // check it themselves, because the name becomes part of a path.
        accounts.currentUserName = name;
        QVERIFY(accounts.userDataPath().isEmpty());
        QVERIFY(!accounts.ensureUserDataFolder());
    }

    void userDataFolder()
    {
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        // Nobody has logged in yet, so there is no name to build a folder from.
        QVERIFY(accounts.userDataPath().isEmpty());
        QCOMPARE(accounts.accountCheck("admin", "quvex"), KY_LOGIN_ACCEPTED);
        QCOMPARE(accounts.userDataPath(), home.dir.path() + "/tessiv/admin");
        QVERIFY(accounts.ensureUserDataFolder());
        QCOMPARE(unixMode(accounts.userDataPath()), kFolderMode);
    }

    // A rewrite that fails for real (file size limit) reports failure and
    // leaves the old file whole.
    void failedRewriteKeepsOldFile()
    {
        Home home;
        KYAccountManager accounts(home.dir.path(), home.noTemplate.path());
        // The manager is built before the limit applies, because its constructor has to write the
        // default file first.
        const QByteArray before = readAll(home.accountPath());
        {
            // The limit holds for the whole process, including a test log that goes to a file, so
            // the scope covers just the three calls that have to fail.
            FileSizeLimit limit(64);
            QVERIFY(limit.active());
            QVERIFY(!accounts.setUserName(1, "guard"));
            QVERIFY(!accounts.setPlaybackEnabled(1, true));
            QVERIFY(!accounts.lastAccountUpdate("admin", "quvex", true, true, false));
        }
        QCOMPARE(readAll(home.accountPath()), before);
        // The refused name must not be visible in the manager either, otherwise memory and file
        // would differ.
        QVERIFY(accounts.getUserName(1).isEmpty());
        // Hidden files are listed too, so a temporary file left by a failed rewrite would show up
        // here.
        const QStringList leftovers = QDir(home.dir.path() + "/tessiv").entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{"orvaacc.xml"});
    }

    // The account folder cannot be made: the constructor gives up after its
    // tries and every query fails without a crash.
    void noAccountFilePossible()
    {
        QTemporaryDir home;
        QTemporaryDir noTemplate;
        // A regular file where the folder should be stops the folder from being made for root as
        // well, which taking away write permission would not.
        QVERIFY(writeAll(home.path() + "/tessiv", "a regular file"));
        KYAccountManager accounts(home.path(), noTemplate.path());
        QVERIFY(accounts.lastUserName.isEmpty() && accounts.lastAutoLogin.isEmpty());
        // The default login fails too, because the built-in defaults count only once they are in a
        // file.
        QCOMPARE(accounts.accountCheck("admin", "quvex"), KY_LOGIN_INVALID);
        QVERIFY(accounts.getUserName(0).isEmpty());
        QVERIFY(!accounts.lastAccountUpdate("admin", "quvex", true, true, true));
        QCOMPARE(readAll(home.path() + "/tessiv"), QByteArray("a regular file"));
    }

    void defaultFileUnwritable()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The parent in this path is a regular file, so the new file cannot be opened, and the
        // function has to report that by returning false.
        QVERIFY(!KYAccountManager::createDefaultFile(dir.path() + "/file/orvaacc.xml"));
    }
};

QTEST_GUILESS_MAIN(TestAccountManager)
#include "tst_accountmanager.moc"
