// The login dialog against a real account file.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/shell/kyinfodialog.h"
#include "client/shell/kylogin.h"
#include "tests/support/modalexpectation.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Used both to write the account file and to check the password field, so the two cannot drift
// apart.
QString defaultPassword()
{
    return KYAccountManager::defaultAdminPassword();
}

// Closes the message box the dialog shows, once it is up, and keeps its text.
class MessageCatcher : public QObject
{
public:
    ModalExpectation expectation;
    QString text;
    // Call it before the click that raises the box: the click does not return until the box is
    // closed, so nothing after it could close the box.
    void arm()
    {
        QTimer::singleShot(50, this, [this] { poll(); });
    }

private:
    // Looks again every 50 ms until a message box is the active modal window, then stops, so one
    // arm() answers one box. The timers have this object as their context, and a pending one is
    // dropped when the catcher is destroyed.
    void poll()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
            return;
        }
        QTimer::singleShot(50, this, [this] { poll(); });
    }
};

} // namespace

// Qt Test runs init() and cleanup() around every test function, so each one starts from a new home
// folder with a freshly written account file and shares no stored login with the others.
class TestKYLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prefillFromRememberedLogin_data();
    void prefillFromRememberedLogin();
    void editingNameClearsPassword();
    void autoLoginChecksTheOtherTwo();
    void refusedLoginKeepsDialogOpen();
    void acceptedLoginIsRemembered();
    void setupModeRemembersWithoutCheck();
    void cancelStoresNothing();
    void clickSelectsName();
    void logoDialog();

private:
    // The fixture owns the returned dialog; the next call or cleanup() deletes it.
    KYLogin *dialog(bool setupMode = false);
    void reloadAccounts();
    QTemporaryDir *home = nullptr;
    KYAccountManager *accounts = nullptr;
    KYLogin *current = nullptr;
};

void TestKYLogin::init()
{
    home = new QTemporaryDir;
    QVERIFY(writeAccountFile(home->path(), QStringLiteral("admin"), defaultPassword(), QStringLiteral("1")));
    reloadAccounts();
}

// Taken down in reverse: the dialog goes before the account manager, the global is cleared before
// the object it points to is deleted, and the folder holding the account file goes last.
void TestKYLogin::cleanup()
{
    delete current;
    current = nullptr;
    g_accountManager = nullptr;
    delete accounts;
    accounts = nullptr;
    delete home;
}

// Builds a new manager from the files in the home folder. Tests call it after rewriting the
// account file, and after a login to see what reached the disk instead of what the old manager
// held in memory.
void TestKYLogin::reloadAccounts()
{
    delete accounts;
    accounts = new KYAccountManager(home->path(), home->path());
    g_accountManager = accounts;
}

// Uses show(), which returns at once, so the test can drive the widgets itself. Pointers to
// widgets of an earlier dialog are invalid after this call.
KYLogin *TestKYLogin::dialog(bool setupMode)
{
    delete current;
    current = new KYLogin(setupMode);
    current->show();
    return current;
}

// Finds a widget by object name and type. It gives null when either does not fit, and the callers
// use the result unchecked, so the names passed must match those the dialog sets.
template <typename T>
static T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// The middle row keeps automatic login on without a stored password: the box must still show
// checked while the password field stays empty.
void TestKYLogin::prefillFromRememberedLogin_data()
{
    QTest::addColumn<QString>("rememberPassword");
    QTest::addColumn<QString>("autoLogin");
    QTest::newRow("all on") << "1" << "1";
    QTest::newRow("password not remembered") << "0" << "1";
    QTest::newRow("auto login off") << "1" << "0";
}

void TestKYLogin::prefillFromRememberedLogin()
{
    QFETCH(QString, rememberPassword);
    QFETCH(QString, autoLogin);
    // Replaces the file init() wrote; the reload must follow, and both must come before the dialog
    // is built, as it is filled from the remembered login.
    QVERIFY(writeAccountFile(home->path(), QStringLiteral("admin"), defaultPassword(), autoLogin, rememberPassword));
    reloadAccounts();
    KYLogin *login = dialog();
    QCOMPARE(login->objectName(), QStringLiteral("KYLogin"));
    QCOMPARE(login->windowTitle(), QStringLiteral("Login"));
    QCOMPARE(login->minimumSize(), QSize(309, 195));
    QCOMPARE(child<QLineEdit>(login, "editUserName")->text(), QStringLiteral("admin"));
    // The whole name is selected on opening, so typing replaces it.
    QCOMPARE(child<QLineEdit>(login, "editUserName")->selectedText(), QStringLiteral("admin"));
    QCOMPARE(child<QLineEdit>(login, "editPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(login, "editPassword")->text(),
             rememberPassword == QLatin1String("1") ? defaultPassword() : QString());
    QCOMPARE(child<QCheckBox>(login, "checkSaveUserName")->isChecked(), true);
    QCOMPARE(child<QCheckBox>(login, "checkSavePassword")->isChecked(), rememberPassword == QLatin1String("1"));
    QCOMPARE(child<QCheckBox>(login, "checkAutoLogin")->isChecked(), autoLogin == QLatin1String("1"));
    QCOMPARE(child<QPushButton>(login, "btnLogin")->text(), QStringLiteral("Login"));
    // Opening the dialog with automatic login remembered does not log in by itself.
    QVERIFY(!login->loginAccepted);
}

void TestKYLogin::editingNameClearsPassword()
{
    KYLogin *login = dialog();
    auto *name = child<QLineEdit>(login, "editUserName");
    auto *password = child<QLineEdit>(login, "editPassword");
    // Without this the last check would also pass on a field that was empty from the start.
    QVERIFY(!password->text().isEmpty());
    name->setText(QStringLiteral("admin")); // even the same name
    name->setText(QStringLiteral("admin2"));
    QVERIFY(password->text().isEmpty());
}

void TestKYLogin::autoLoginChecksTheOtherTwo()
{
    // Automatic login and the remembered password start off, and the name's box is cleared below,
    // so all three are off before the click.
    QVERIFY(writeAccountFile(home->path(), QStringLiteral("admin"), defaultPassword(), QStringLiteral("0"),
                             QStringLiteral("0")));
    reloadAccounts();
    KYLogin *login = dialog();
    auto *saveName = child<QCheckBox>(login, "checkSaveUserName");
    auto *savePassword = child<QCheckBox>(login, "checkSavePassword");
    auto *autoLogin = child<QCheckBox>(login, "checkAutoLogin");
    saveName->setChecked(false);
    // click() acts as a user would and emits clicked as well as toggled, where setChecked() emits
    // toggled alone.
    autoLogin->click();
    QVERIFY(saveName->isChecked());
    QVERIFY(savePassword->isChecked());
    // The link works one way: switching automatic login off leaves the other two checked.
    autoLogin->click();
    QVERIFY(!autoLogin->isChecked());
    QVERIFY(saveName->isChecked());
    QVERIFY(savePassword->isChecked());
}

void TestKYLogin::refusedLoginKeepsDialogOpen()
{
    KYLogin *login = dialog();
    child<QLineEdit>(login, "editPassword")->setText(QStringLiteral("wrong"));
    MessageCatcher catcher;
    catcher.arm();
    // Returns only after the catcher has closed the message box, so its text can be compared right
    // away.
    QTest::mouseClick(child<QPushButton>(login, "btnLogin"), Qt::LeftButton);
    QCOMPARE(catcher.text,
             QStringLiteral("Invalid account information was entered.\nPlease try again with correct information"));
    QVERIFY(login->isVisible());
    QVERIFY(!login->loginAccepted);
    // A refusal leaves both entries as typed, so the user can correct just the wrong one.
    QCOMPARE(child<QLineEdit>(login, "editUserName")->text(), QStringLiteral("admin"));
    QCOMPARE(child<QLineEdit>(login, "editPassword")->text(), QStringLiteral("wrong"));

    // Correcting the password succeeds.
    child<QLineEdit>(login, "editPassword")->setText(defaultPassword());
    QTest::mouseClick(child<QPushButton>(login, "btnLogin"), Qt::LeftButton);
    QVERIFY(login->loginAccepted);
    QVERIFY(!login->isVisible());
    // The login was made on the manager that g_accountManager points to, which is this same
    // object.
    QCOMPARE(accounts->currentUserName, QStringLiteral("admin"));
}

void TestKYLogin::acceptedLoginIsRemembered()
{
    KYLogin *login = dialog();
    // Only this box changes; the other two stay checked from the prefill, hence "1", "1" and "0"
    // below.
    child<QCheckBox>(login, "checkAutoLogin")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(login, "btnLogin"), Qt::LeftButton);
    QVERIFY(login->loginAccepted);
    // The values are compared on a newly loaded manager, so they must have been written to the
    // file.
    reloadAccounts();
    QCOMPARE(accounts->lastUserName, QStringLiteral("admin"));
    QCOMPARE(accounts->lastRName, QStringLiteral("1"));
    QCOMPARE(accounts->lastRPass, QStringLiteral("1"));
    QCOMPARE(accounts->lastAutoLogin, QStringLiteral("0"));
    QCOMPARE(accounts->getLastPassword(), defaultPassword());
}

// In setup mode the button stores the entries without testing them, and the dialog closes with
// loginAccepted still false. Cancel leaves that flag false too, so it does not tell the two
// endings apart.
void TestKYLogin::setupModeRemembersWithoutCheck()
{
    KYLogin *login = dialog(true);
    QCOMPARE(child<QPushButton>(login, "btnLogin")->text(), QStringLiteral("OK"));
    child<QLineEdit>(login, "editUserName")->setText(QStringLiteral("guard"));
    // Set after the name, because editing the name clears the password field.
    child<QLineEdit>(login, "editPassword")->setText(QStringLiteral("not checked"));
    QTest::mouseClick(child<QPushButton>(login, "btnLogin"), Qt::LeftButton);
    QVERIFY(!login->loginAccepted);
    QVERIFY(!login->isVisible());
    reloadAccounts();
    QCOMPARE(accounts->lastUserName, QStringLiteral("guard"));
    // Comes from the file init() wrote with automatic login on; the test does not touch that box.
    QCOMPARE(accounts->lastAutoLogin, QStringLiteral("1"));
    QVERIFY(accounts->currentUserName.isEmpty());
}

// Compares the account file byte for byte, so even rewriting it with equal values in another
// layout would fail.
void TestKYLogin::cancelStoresNothing()
{
    QFile file(home->path() + QStringLiteral("/tessiv/orvaacc.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    KYLogin *login = dialog();
    child<QLineEdit>(login, "editUserName")->setText(QStringLiteral("someone"));
    QTest::mouseClick(child<QPushButton>(login, "btnCancel"), Qt::LeftButton);
    QVERIFY(!login->loginAccepted);
    QVERIFY(!login->isVisible());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestKYLogin::clickSelectsName()
{
    KYLogin *login = dialog();
    auto *name = child<QLineEdit>(login, "editUserName");
    // The prefill has already selected the name; dropping that selection makes the click the one
    // that has to restore it.
    name->deselect();
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(name->selectedText(), QStringLiteral("admin"));
}

void TestKYLogin::logoDialog()
{
    KYInfoDialog logo;
    QCOMPARE(logo.objectName(), QStringLiteral("KYInfoDialog"));
    QCOMPARE(logo.size(), QSize(391, 147));
    QCOMPARE(logo.minimumSize(), QSize(391, 147));
    QVERIFY(logo.windowFlags().testFlag(Qt::SplashScreen));
    QVERIFY(logo.windowTitle().isEmpty());
    auto *widget = logo.findChild<QWidget *>(QStringLiteral("widget"));
    QVERIFY(widget);
    // Compared as exact text, including line breaks and the tab, so reformatting the style sheet
    // fails here.
    QCOMPARE(widget->styleSheet(),
             QStringLiteral("QWidget {\n\tbackground-image: url(:/img/logo/lumoran_logo.png);\n}"));
    // A style sheet does not fail when its picture is missing, so the resource is loaded on its
    // own.
    QVERIFY(!QPixmap(QStringLiteral(":/img/logo/lumoran_logo.png")).isNull());
}

QTEST_MAIN(TestKYLogin)
#include "tst_kylogin.moc"
