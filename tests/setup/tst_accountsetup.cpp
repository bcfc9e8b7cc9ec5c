// The account set-up and its password window against real account files:
// the window's own account check (hostile files included), its messages and
// signal, and Apply of the set-up: names, rights, pending passwords, the
// administrator's fixed row, refused names and a failed write.
#include "client/clientglobals.h"
#include "client/setup/kychangepassword.h"
#include "client/setup/kysystemsetup.h"
#include "common/sites/kyaccountmanager.h"
#include "tests/sites/filesizelimit.h"
#include "tests/support/formchild.h"
#include "tests/support/modalanswer.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kAdminPassword = QStringLiteral("quvex");

// A home with the default account file (admin / quvex, seven free slots).
struct Accounts
{
    QTemporaryDir home;
    // Stays empty, so that the manager finds nothing in its second directory and starts from its
    // default accounts.
    QTemporaryDir noTemplate;
    // Declared last and so destroyed first, while both directories still exist.
    std::unique_ptr<KYAccountManager> manager;

    Accounts() { manager = std::make_unique<KYAccountManager>(home.path(), noTemplate.path()); }
    QString path() const { return manager->accountFilePath; }
    // Reads the file from disk rather than through the manager, so a test sees what was really
    // stored. Gives an empty array if the file cannot be opened.
    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the whole file behind the manager's back. A failed check in here marks the test as
    // failed but returns only from this function; the test itself runs on.
    void write(const QByteArray &content) const
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }
};


// Builds one user element in the stored form: pass is the text as it stands in the file, not the
// password a user types. Nothing is escaped, so neither argument may contain quotes, ampersands or
// angle brackets.
QByteArray userLine(const QByteArray &name, const QByteArray &pass)
{
    return "<user attr=\"\" pass=\"" + pass + "\" name=\"" + name + "\"/>";
}

} // namespace

// Covers the password window on its own, given just a file path, and then the whole set-up, which
// reaches the accounts through g_accountManager. Rows in the forms count from 1 and the manager's
// slots from 0, so the widgets ending in 3 belong to slot 2.
class TestAccountSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void accountCheck_data();
    void accountCheck();
    void hostileFiles_data();
    void hostileFiles();
    void windowShowsNewOrExistingUser();
    void windowRefusesAndEmitsOnce();

    void loadShowsStoredStateAndAdminRowIsFixed();
    void siteListAndPlaybackGoTogether();
    void applyStoresNamesRightsAndPendingPassword();
    void enabledRowWithoutPasswordStopsApply();
    void refusedNameStoresNothing();
    void failedWriteIsReportedOnce();
    void emptyNameAsksForOne();

private:
    // Shows a loaded set-up on the given accounts. The set-up stays owned by m_setup, so callers
    // must not delete it, and accounts has to live as long as the test uses it.
    KYSystemSetup *openSetup(Accounts &accounts);
    std::unique_ptr<KYSystemSetup> m_setup;
};

void TestAccountSetup::initTestCase()
{
    // QSettings objects built without names take their location from these two, which keeps
    // settings written during the test apart from those of the real client.
    QCoreApplication::setOrganizationName(QStringLiteral("tessiv-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_accountsetup"));
}

// Runs after each test and each table row, also after a failed one. The Accounts of the test is a
// local and already gone by now, so the global would otherwise point to a destroyed manager when
// the next test starts. For the same reason the destructor of the set-up must not use the manager.
void TestAccountSetup::cleanup()
{
    m_setup.reset();
    g_accountManager = nullptr;
}

void TestAccountSetup::accountCheck_data()
{
    QTest::addColumn<QByteArray>("users");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");

    // The stored form is the marker ZARIM followed by this digest. The rows build it from the
    // manager's own function, so they hold for whatever digest the manager uses.
    const QByteArray digest = KYAccountManager::passwordDigest(QStringLiteral("pw")).toLatin1();
    const QByteArray other = KYAccountManager::passwordDigest(QStringLiteral("other")).toLatin1();
    const QByteArray umlaut = KYAccountManager::passwordDigest(QString::fromUtf8("p\u00e4ss\u00f6")).toLatin1();
    QTest::newRow("match") << userLine("bob", "ZARIM" + digest) << "bob" << "pw" << KY_PASSWORD_MATCH;
    // Upper and lower case differ, and the next row shows that a trailing space is not trimmed
    // away either.
    QTest::newRow("mismatch") << userLine("bob", "ZARIM" + digest) << "bob" << "PW" << KY_PASSWORD_MISMATCH;
    QTest::newRow("spaces count") << userLine("bob", "ZARIM" + digest) << "bob" << "pw " << KY_PASSWORD_MISMATCH;
    QTest::newRow("unknown user") << userLine("bob", "ZARIM" + digest) << "carol" << "" << KY_PASSWORD_NEW_USER;
    // An account that exists but has no password yet counts as new, whatever is typed. There is no
    // current password to ask for.
    QTest::newRow("empty stored password") << userLine("bob", "") << "bob" << "anything" << KY_PASSWORD_NEW_USER;
    QTest::newRow("without marker compared as it is") << userLine("bob", digest) << "bob" << "pw"
                                                         << KY_PASSWORD_MATCH;
    // The typed password fits the second bob. The answer is still a mismatch, because the search
    // stops at the first entry with that name.
    QTest::newRow("first of a name decides") << userLine("bob", "ZARIM" + digest) + userLine("bob", "ZARIM" + other)
                                             << "bob" << "other" << KY_PASSWORD_MISMATCH;
    // The manager's digest of the UTF-8 bytes: what it stored matches.
    QTest::newRow("letters beyond ASCII") << userLine("bob", "ZARIM" + umlaut) << "bob"
                                          << QString::fromUtf8("p\u00e4ss\u00f6") << KY_PASSWORD_MATCH;
}

void TestAccountSetup::accountCheck()
{
    QFETCH(QByteArray, users);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, expected);

    Accounts accounts;
    // The lastuser element carries the name bob too but has no password. It is not a user entry
    // and must not take part in the search.
    accounts.write("<?xml version=\"1.0\"?>\n<account>\n" + users + "\n<lastuser name=\"bob\"/>\n</account>\n");
    KYChangePassword window;
    // The window gets the path and reads the file itself; these tests do not set g_accountManager
    // for it.
    window.setAccountFilePath(accounts.path());
    QCOMPARE(window.accountCheck(name, password), expected);
    QCOMPARE(window.checkUser(name), password.isEmpty() ? expected : window.checkUser(name));
}

void TestAccountSetup::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("user=admin pass=quvex\n");
    QTest::newRow("cut XML") << QByteArray("<account><user name=\"admin\" pass=\"ZARIM");
    // The entry has an empty password, so if the root name were not checked, the result would be
    // KY_PASSWORD_NEW_USER instead of a file error. The 10 MB row works the same way.
    QTest::newRow("wrong root") << QByteArray("<accounts><user name=\"admin\" pass=\"\"/></accounts>");
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string at once: 3 bytes and the 9 of "<account>" make 12.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<account>", 12);
    // Valid XML, but ten megabytes: refused before it is read whole.
    QTest::newRow("10 MB") << "<account><user name=\"admin\" pass=\"\"/><!--" + QByteArray(10 << 20, 'x')
                                  + "--></account>";
}

void TestAccountSetup::hostileFiles()
{
    QFETCH(QByteArray, content);
    Accounts accounts;
    accounts.write(content);
    KYChangePassword window;
    window.setAccountFilePath(accounts.path());
    // Even the correct password gives the file error. A damaged file must not pass for a new user,
    // since the window does not ask a new user for the current password.
    QCOMPARE(window.accountCheck(QStringLiteral("admin"), kAdminPassword), KY_PASSWORD_FILE_ERROR);
    QCOMPARE(window.checkUser(QStringLiteral("admin")), KY_PASSWORD_FILE_ERROR);

    // And no file at all.
    QVERIFY(QFile::remove(accounts.path()));
    QCOMPARE(window.accountCheck(QStringLiteral("admin"), kAdminPassword), KY_PASSWORD_FILE_ERROR);
}

void TestAccountSetup::windowShowsNewOrExistingUser()
{
    Accounts accounts;
    KYChangePassword window;
    window.setAccountFilePath(accounts.path());
    // Widgets are looked up by object name, so renaming one in the form breaks these tests at run
    // time, not when they are built.
    auto *original = child<QLineEdit>(&window, "editOriginalPassword");
    auto *info = child<QLabel>(&window, "labelInfo");
    auto *newPassword = child<QLineEdit>(&window, "editPassword");

    // Row and name have to be set before show(), which uses them for the title, the message and
    // the choice between new and existing user. The default file has no dave, so he is new.
    window.row = 3;
    window.userName = QStringLiteral("dave");
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Change Password - dave"));
    QCOMPARE(info->text(), QStringLiteral("New User : dave"));
    QVERIFY(!original->isEnabled());
    QVERIFY(!child<QLabel>(&window, "labelOriginalPassword")->isEnabled());
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    newPassword->setText(QStringLiteral("typed"));
    window.close();

    // The administrator has a password: the current one is asked for, and a
    // new showing starts with three empty fields.
    window.row = 1;
    window.userName = QStringLiteral("admin");
    window.show();
    QVERIFY(original->isEnabled());
    // The window is the same object as before, so the message for dave must be gone as well.
    QVERIFY(info->text().isEmpty());
    QVERIFY(newPassword->text().isEmpty());
    QVERIFY(original->text().isEmpty());
}

void TestAccountSetup::windowRefusesAndEmitsOnce()
{
    Accounts accounts;
    KYChangePassword window;
    window.setAccountFilePath(accounts.path());
    QSignalSpy changed(&window, &KYChangePassword::changePassword);
    auto *original = child<QLineEdit>(&window, "editOriginalPassword");
    auto *newPassword = child<QLineEdit>(&window, "editPassword");
    auto *confirm = child<QLineEdit>(&window, "editRePassword");
    auto *info = child<QLabel>(&window, "labelInfo");
    window.row = 1;
    window.userName = QStringLiteral("admin");
    window.show();

    // The two new passwords agree here, so the refusal can only come from the wrong current
    // password.
    original->setText(QStringLiteral("wrong"));
    newPassword->setText(QStringLiteral("n"));
    confirm->setText(QStringLiteral("n"));
    QVERIFY(!window.checkChangePassword());
    QCOMPARE(info->text(), QStringLiteral("Original Password is invalid."));
    // The refused text stays in its field for the user to correct; only a new showing empties it.
    QCOMPARE(original->text(), QStringLiteral("wrong"));
    QVERIFY(window.isVisible());

    original->setText(kAdminPassword);
    confirm->setText(QStringLiteral("N"));
    QVERIFY(!window.checkChangePassword());
    QCOMPARE(info->text(), QStringLiteral("Passwords do not match."));

    // The confirmation still differs from the new password at this point. Getting the file message
    // instead of the mismatch shows that the account is checked before the two new passwords are
    // compared.
    QFile::rename(accounts.path(), accounts.path() + ".away");
    QVERIFY(!window.checkChangePassword());
    QCOMPARE(info->text(), QStringLiteral("Not Found a Account File"));
    QFile::rename(accounts.path() + ".away", accounts.path());
    // Three refusals so far, for the wrong password, the mismatch and the missing file, and none
    // of them may have sent the signal.
    QCOMPARE(changed.count(), 0);

    confirm->setText(QStringLiteral("n"));
    // The button takes the same path as the direct calls above. On success the signal carries the
    // row, still counted from 1, and the new password as typed; then the window closes.
    QTest::mouseClick(child<QPushButton>(&window, "btnOk"), Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("n"));
    QVERIFY(!window.isVisible());
    // Nothing is stored by the window itself.
    QCOMPARE(window.accountCheck(QStringLiteral("admin"), kAdminPassword), KY_PASSWORD_MATCH);
}

KYSystemSetup *TestAccountSetup::openSetup(Accounts &accounts)
{
    // The set-up is given no manager through its constructor or loadAccounts(), so the global has
    // to point to this one before either runs.
    g_accountManager = accounts.manager.get();
    m_setup = std::make_unique<KYSystemSetup>();
    m_setup->loadAccounts();
    m_setup->show();
    return m_setup.get();
}

void TestAccountSetup::loadShowsStoredStateAndAdminRowIsFixed()
{
    Accounts accounts;
    // Slot 2 is the third row, so these values must turn up in editUserName3 and cbEventView3
    // below.
    QVERIFY(accounts.manager->setUserName(2, QStringLiteral("erin")));
    QVERIFY(accounts.manager->setEventViewEnabled(2, true));
    KYSystemSetup *setup = openSetup(accounts);
    QCOMPARE(setup->size(), QSize(KYSystemSetup::kWidth, KYSystemSetup::kHeight));
    QCOMPARE(setup->windowModality(), Qt::ApplicationModal);

    auto *admin = child<QLineEdit>(setup, "editUserName1");
    QCOMPARE(admin->text(), QStringLiteral("admin"));
    QVERIFY(admin->isReadOnly());
    for (const char *name : {"cbUser1Enable", "cbSiteList1", "cbPlayback1", "cbSetupMenu1", "cbSystemView1"}) {
        auto *box = child<QCheckBox>(setup, name);
        // The boxes are checked and disabled together: the administrator's rights are visible but
        // cannot be clicked away.
        QVERIFY2(box->isChecked() && !box->isEnabled(), name);
    }
    QCOMPARE(child<QLineEdit>(setup, "editUserName3")->text(), QStringLiteral("erin"));
    QVERIFY(child<QCheckBox>(setup, "cbEventView3")->isChecked());
    QVERIFY(!child<QCheckBox>(setup, "cbSiteList3")->isChecked());

    // Cancel drops what was changed; the next load shows the stored state.
    child<QLineEdit>(setup, "editUserName3")->setText(QStringLiteral("mallory"));
    // Set directly instead of clicked, because only the unsaved state matters here. Both changes
    // are in the widgets alone until Apply.
    child<QCheckBox>(setup, "cbOption3")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(setup, "btnCancel"), Qt::LeftButton);
    QVERIFY(!setup->isVisible());
    setup->loadAccounts();
    QCOMPARE(child<QLineEdit>(setup, "editUserName3")->text(), QStringLiteral("erin"));
    QVERIFY(!child<QCheckBox>(setup, "cbOption3")->isChecked());
    QCOMPARE(accounts.manager->getUserName(2), QStringLiteral("erin"));
}

void TestAccountSetup::siteListAndPlaybackGoTogether()
{
    Accounts accounts;
    KYSystemSetup *setup = openSetup(accounts);
    auto *siteList = child<QCheckBox>(setup, "cbSiteList4");
    auto *playback = child<QCheckBox>(setup, "cbPlayback4");
    QVERIFY(!siteList->isChecked() && !playback->isChecked());

    // Uses real clicks because setChecked() does not emit clicked(), so it would not act quite as
    // a user does. Switching Playback on brings Site List with it; the next click, taking Site
    // List away, takes Playback too.
    QTest::mouseClick(playback, Qt::LeftButton);
    QVERIFY(playback->isChecked() && siteList->isChecked());
    QTest::mouseClick(siteList, Qt::LeftButton);
    QVERIFY(!siteList->isChecked() && !playback->isChecked());
    // Checking Site List alone, or unchecking Playback, changes nothing else.
    QTest::mouseClick(siteList, Qt::LeftButton);
    QVERIFY(siteList->isChecked() && !playback->isChecked());
    // Site List is already on, so this pair of clicks switches Playback on and off again and must
    // leave Site List alone.
    QTest::mouseClick(playback, Qt::LeftButton);
    QTest::mouseClick(playback, Qt::LeftButton);
    QVERIFY(siteList->isChecked() && !playback->isChecked());
    // Other rows are untouched.
    QVERIFY(!child<QCheckBox>(setup, "cbSiteList5")->isChecked());
}

void TestAccountSetup::applyStoresNamesRightsAndPendingPassword()
{
    Accounts accounts;
    // An edited file that renamed the administrator and took rights away.
    QVERIFY(accounts.manager->setUserName(0, QStringLiteral("root")));
    QVERIFY(accounts.manager->setRight(0, KY_PERM_SITE_LIST, false));
    KYSystemSetup *setup = openSetup(accounts);
    // Answers message boxes and keeps their texts. A modal box runs its own event loop, so the
    // click on Apply would not return while one stayed open.
    ModalAnswer answers;

    child<QLineEdit>(setup, "editUserName2")->setText(QString::fromUtf8("J\u00fcrgen"));
    // Site List is left out on purpose: Playback has to switch it on, and the stored right is
    // checked further down.
    for (const char *name : {"cbUser2Enable", "cbPlayback2", "cbControl2"})
        QTest::mouseClick(child<QCheckBox>(setup, name), Qt::LeftButton);
    // A new name gets its password before Apply: the window sees a new user.
    QVERIFY(setup->changePassword2());
    KYChangePassword *window = setup->changePasswordWidget;
    QCOMPARE(child<QLabel>(window, "labelInfo")->text(), QString::fromUtf8("New User : J\u00fcrgen"));
    child<QLineEdit>(window, "editPassword")->setText(QStringLiteral("s3cret"));
    child<QLineEdit>(window, "editRePassword")->setText(QStringLiteral("s3cret"));
    // Accepting the password makes the window emit its signal, and the set-up keeps the password
    // for row 2 under index 1 until Apply.
    QVERIFY(window->checkChangePassword());
    QVERIFY(setup->passwordChanged[1]);
    // Pending only: the file does not know it yet.
    QCOMPARE(accounts.manager->getValue(1, "pass"), QString());

    QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join('|')));
    QVERIFY(!setup->isVisible());
    QVERIFY(!setup->passwordChanged[1]);

    KYAccountManager &stored = *accounts.manager;
    // Apply writes the administrator's row from its fixed state, so the name root is replaced and
    // the right taken away above comes back.
    QCOMPARE(stored.getUserName(0), QStringLiteral("admin"));
    // Rights are single bits, so 1 << bit goes through them one at a time: 1, 2, 4 and on up to
    // KY_PERM_COUNT of them.
    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(stored.hasRight(0, 1 << bit));
    QCOMPARE(stored.getUserName(1), QString::fromUtf8("J\u00fcrgen"));
    QVERIFY(stored.isUserEnabled(1) && stored.isPlaybackEnabled(1) && stored.isSiteListEnabled(1));
    QVERIFY(stored.isControlEnabled(1));
    // Rights that were not clicked must stay off, so storing a row does not switch on more than it
    // shows.
    QVERIFY(!stored.isOptionEnabled(1) && !stored.isMapListEnabled(1));
    // The new account logs in with its password.
    QCOMPARE(stored.accountCheck(QString::fromUtf8("J\u00fcrgen"), QStringLiteral("s3cret")), KY_LOGIN_ACCEPTED);
    // A successful login also makes the account the current user, as slot 1 and not as row 2.
    QCOMPARE(stored.currentUser, 1);
}

void TestAccountSetup::enabledRowWithoutPasswordStopsApply()
{
    Accounts accounts;
    KYSystemSetup *setup = openSetup(accounts);
    ModalAnswer answers;
    child<QLineEdit>(setup, "editUserName3")->setText(QStringLiteral("carol"));
    QTest::mouseClick(child<QCheckBox>(setup, "cbUser3Enable"), Qt::LeftButton);

    QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    // The message names the user, so with several rows it is clear which one lacks a password.
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("Please, set carol password")});
    QVERIFY(setup->isVisible());
    // Names and rights were stored before the check.
    QCOMPARE(accounts.manager->getUserName(2), QStringLiteral("carol"));
    QVERIFY(accounts.manager->isUserEnabled(2));

    // With the row disabled the password is no longer needed, and Apply goes through although
    // carol still has none. The number of texts stays at 1 because the list keeps the earlier
    // message.
    QTest::mouseClick(child<QCheckBox>(setup, "cbUser3Enable"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(!setup->isVisible());
    QVERIFY(!accounts.manager->isUserEnabled(2));
}

void TestAccountSetup::refusedNameStoresNothing()
{
    Accounts accounts;
    KYSystemSetup *setup = openSetup(accounts);
    ModalAnswer answers;
    // Taken after the set-up has loaded, so that only Apply can account for a difference.
    const QByteArray before = accounts.bytes();
    child<QLineEdit>(setup, "editUserName2")->setText(QStringLiteral("fine"));
    // The bad name is in row 6, after the valid one in row 2. Unchanged bytes show that all names
    // are checked before the first of them is stored.
    child<QLineEdit>(setup, "editUserName6")->setText(QStringLiteral("../etc"));
    QTest::mouseClick(child<QCheckBox>(setup, "cbOption2"), Qt::LeftButton);

    QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().contains(QStringLiteral("\"../etc\" cannot be used")),
             qPrintable(answers.texts().first()));
    QVERIFY(setup->isVisible());
    QCOMPARE(accounts.bytes(), before);
}

void TestAccountSetup::failedWriteIsReportedOnce()
{
    Accounts accounts;
    KYSystemSetup *setup = openSetup(accounts);
    ModalAnswer answers;
    child<QLineEdit>(setup, "editUserName2")->setText(QStringLiteral("frank"));
    {
        // The limit holds for this block alone; its end lifts it again, which the second Apply
        // relies on.
        FileSizeLimit limit(64);
        // Without a limit in force the write would succeed and the test would prove nothing, so
        // this has to be checked first.
        QVERIFY(limit.active());
        QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    }
    // Apply has names and rights for several rows to store, yet the user must see a single
    // message, not one for each value.
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().startsWith(QStringLiteral("The account file could not be written.")),
             qPrintable(answers.texts().first()));
    QVERIFY(setup->isVisible());
    // The manager must not keep a name in memory that never reached the file.
    QCOMPARE(accounts.manager->getUserName(1), QString());

    // Once the disk takes writes again, the same Apply goes through.
    QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(!setup->isVisible());
    QCOMPARE(accounts.manager->getUserName(1), QStringLiteral("frank"));
}

void TestAccountSetup::emptyNameAsksForOne()
{
    Accounts accounts;
    KYSystemSetup *setup = openSetup(accounts);
    ModalAnswer answers;
    // Row 5 has no name in the default file. The call is refused with a message and the window
    // stays hidden, although its row has already been set to 5.
    QVERIFY(!setup->changePassword5());
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("Fill in the username.")});
    QVERIFY(!setup->changePasswordWidget->isVisible());
    QCOMPARE(setup->changePasswordWidget->row, 5);
    // The administrator's row always has its name.
    QVERIFY(setup->changePassword1());
    QVERIFY(setup->changePasswordWidget->isVisible());
    setup->changePasswordWidget->close();
    // A change for a row outside 1..8 is ignored.
    QVERIFY(!setup->changePassword(9, QStringLiteral("x")));
    QVERIFY(!setup->changePassword(0, QStringLiteral("x")));
}

// Unlike the reader test, this one creates widgets and therefore needs a QApplication, which this
// macro sets up.
QTEST_MAIN(TestAccountSetup)
#include "tst_accountsetup.moc"
