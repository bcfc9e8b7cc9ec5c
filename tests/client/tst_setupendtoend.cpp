// The set-up dialogs end to end under the test's own X server, with the main
// window built and logged in as the program does it: a unit without a login
// asks for one when its camera is clicked and then shows it live; the site
// list set-up adds a unit found on the LAN, which connects and shows live;
// a new account set up by the administrator logs in with its own rights.
#include "accountfixture.h"
#include "tilepictures.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kylogin.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/kychangepassword.h"
#include "client/setup/kysiteadd.h"
#include "client/setup/kysitesetup.h"
#include "client/setup/kysystemsetup.h"
#include "client/videowindow.h"
#include "common/sites/discoverysettings.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/discovery/responderprocess.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/formchild.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace {

// Written into the prepared site list and used as the key for site(), so the unit can be looked up
// again after the set-up window has changed the list.
const QString kPorch = QStringLiteral("{e2e00000-0000-4000-8000-000000000001}");
// These are upper limits, not delays: the QTRY macros poll and go on as soon as their condition
// holds.
constexpr int kConnectMs = 60000;
constexpr int kPictureMs = 60000;


// Types into a field as the operator does.
void type(QWidget *parent, const char *name, const QString &text)
{
    auto *field = child<QLineEdit>(parent, name);
    // A failed check here returns from this helper alone. The failure is recorded under the
    // field's name, but the calling test carries on.
    QVERIFY2(field, name);
    field->setFocus();
    // With the old text selected the first key replaces it; otherwise the new text would be added
    // to what the field already holds.
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// The tests share one home folder and emulator and depend on their order. The first gives the
// porch unit its login, the second expects that login to survive a change of the site list, and
// the third destroys the window and account manager and builds them anew on the same files.
class TestSetupEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void siteWithoutLoginAsksThenShowsLive();
    void siteListSetupAddsAFoundUnit();
    void newAccountLogsInWithItsRights();

private:
    void startProgram();
    void clickTreeItem(QTreeWidgetItem *item);
    void clickAction(QAction *action);
    // The camera's live picture on the tile that shows it.
    void checkLive(const QString &uuid, int channel, const QString &shot);
    // Needs m_window. The lookup is made at each call, so it also follows a window that
    // startProgram() has replaced.
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }
    siteInfo *siteNamed(const QString &name) const;

    // Declared first and so destroyed last: the folder outlives the window and the account manager
    // that work in it.
    QTemporaryDir m_home;
    // Stays null when HOME was not set, and cleanupTestCase() then writes nothing back.
    QByteArray m_savedHome;
    EmulatorProcess m_emulator;
    QJsonArray m_units;
    // Handlers given to onDialog() wait for a dialog that has yet to open, so they are queued
    // before the click that opens it. A test then checks pendingHandlers() for 0 to prove that the
    // dialog really came.
    std::unique_ptr<ModalAnswer> m_answers;
    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<MainWindow> m_window;
};

void TestSetupEndToEnd::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (the test's XVFB option)");
    QVERIFY(m_home.isValid());
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", m_home.path().toLocal8Bit());
    // Where it is set, this variable takes precedence over HOME/.config in Qt's settings paths and
    // would lead out of the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication::setOrganizationName(QStringLiteral("tessiv-e2e"));

    // Two units answering the LAN search on loopback; both also take the
    // login "undefined", so a site without a login connects.
    const quint16 listenPort = freeUdpPort();
    // The units' logins report the MAC the LAN search gives the second unit,
    // so the site added from the search is the unit that logs in.
    QVERIFY2(m_emulator.start({"--units", "2", "--cameras", "4", "--fps", "12", "--also-accept",
                               "undefined:undefined", "--discovery-port", "0", "--discovery-reply-port",
                               QString::number(listenPort), "--unit-mac", "00:1a:2b:3c:4d:52"}),
             qPrintable(m_emulator.errorString()));
    // Index 0 is the unit written into the site list below; index 1 is left out of it, to be found
    // by the LAN search. The search port was requested as 0, so the real one is read from the same
    // ready message.
    m_units = m_emulator.ready().value(QStringLiteral("units")).toArray();
    storeDiscoverySettings(loopbackSettings(quint16(m_emulator.ready().value(QStringLiteral("discovery_port")).toInt()), quint16(listenPort)));

    QVERIFY(writeAccountFile(m_home.path(), QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                             QStringLiteral("1")));
    QVERIFY(writeOptionsWithoutSubWindow(m_home.path(), QStringLiteral("admin")));
    // The MAC the unit reports: it does not announce itself as a changed
    // site, with a box that the checks below would count.
    QByteArray porch = siteUnitXml(kPorch, QStringLiteral("Porch"), 256, unitPort(m_units, 0), 4);
    // replace() changes nothing, and reports nothing, when the text does not match exactly. If
    // siteUnitXml() wrote its attributes differently the site would keep its login, and the
    // siteHasUndefinedLogin() check in the first test would fail.
    porch.replace("id=\"YWRtaW4=\" pw=\"YWRtaW4=\"", "id=\"undefined\" pw=\"undefined\"");
    porch.replace("<unit ", "<unit mac=\"" + m_units.at(0).toObject().value(QStringLiteral("mac")).toString().toLatin1() + "\" ");
    QVERIFY(!writeSiteList(m_home.path() + QStringLiteral("/tessiv/admin"), {{QStringLiteral("Emulated"), porch}})
                 .isEmpty());

    // Made before the program starts, so that a message box raised during start-up is answered too
    // and does not block the test.
    m_answers = std::make_unique<ModalAnswer>();
    startProgram();
    // Takes the place of the login dialog: the name and password the account manager already holds
    // go through the normal check, before the window reads its settings.
    QVERIFY(m_accounts->accountCheck(m_accounts->lastUserName, m_accounts->getLastPassword()) == KY_LOGIN_ACCEPTED);
    m_window->readSettings(false);
    m_window->initLiveSubWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, 20000);
    // treeItem is tested before it is used because it may still be null. The 4 is the emulator's
    // --cameras value, so the wait ends when the unit's whole camera list is in the tree.
    QTRY_VERIFY_WITH_TIMEOUT(site(kPorch)->treeItem && site(kPorch)->treeItem->childCount() == 4,
                             kConnectMs);
}

// The globals are plain pointers to objects owned by the two unique_ptr members. Before a second
// call the old window, both globals and the old account manager have to be cleared, in that order.
void TestSetupEndToEnd::startProgram()
{
    // As main() builds them: the account manager, the main window, then both published.
    m_accounts = std::make_unique<KYAccountManager>();
    m_window = std::make_unique<MainWindow>();
    g_accountManager = m_accounts.get();
    g_mainWindow = m_window.get();
}

// The window goes while g_accountManager still points to a live object, and the emulator stops
// last, when no window is left to be connected to it. Resetting an empty pointer does nothing, so
// this also works after a start that failed halfway.
void TestSetupEndToEnd::cleanupTestCase()
{
    m_answers.reset();
    m_window.reset();
    g_mainWindow = nullptr;
    g_accountManager = nullptr;
    m_accounts.reset();
    m_emulator.stop();
    if (!m_savedHome.isNull())
        qputenv("HOME", m_savedHome);
}

// Finds a site whose uuid the test does not know beforehand, by the name typed for it. Returns the
// first match, or null if there is none.
siteInfo *TestSetupEndToEnd::siteNamed(const QString &name) const
{
    for (siteInfo *s : m_window->siteManager->sites()) {
        if (siteText(s->name) == name)
            return s;
    }
    return nullptr;
}

void TestSetupEndToEnd::clickTreeItem(QTreeWidgetItem *item)
{
    QTreeWidget *tree = m_window->ui->treeRSite;
    // Scrolling comes first: visualItemRect() gives viewport coordinates, and the rectangle of an
    // item scrolled out of view lies outside the area that can be clicked.
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    QVERIFY2(!rect.isEmpty() && tree->viewport()->rect().contains(rect.center()), qPrintable(item->text(0)));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// If the command opens a modal dialog this returns after that dialog has closed, so its handler
// must be queued beforehand.
void TestSetupEndToEnd::clickAction(QAction *action)
{
    // The tool bar's button when it is on the screen, else the menu's command.
    QWidget *button = m_window->ui->tbMain->widgetForAction(action);
    // widgetForAction() gives null for an action that is not on the tool bar.
    if (button && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        action->trigger();
}

// Works in two stages: it waits until the tile holds a decoded image, then measures the real
// screen pixels, so a picture that is received but never painted fails.
void TestSetupEndToEnd::checkLive(const QString &uuid, int channel, const QString &shot)
{
    VideoWindow *live = g_videoWindows[VIDEO_WINDOW_MAIN];
    ZarimCanvas *tile = nullptr;
    for (ZarimCanvas *candidate : live->ring()) {
        if (candidate->hasSite() && siteText(candidate->site()->uuid) == uuid && candidate->channel() == channel)
            tile = candidate;
    }
    QVERIFY2(tile && tile->hasView(), qPrintable(uuid));
    QImage last;
    QTRY_VERIFY_WITH_TIMEOUT(tile->getLastImage(&last) && !last.isNull(), kPictureMs);
    // A decoded image may not be painted yet; the pause gives the tile time to draw it before the
    // screen is taken.
    QTest::qWait(1000);
    const QImage screen = grabScreen();
    screen.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/") + shot);
    const QRect picture = pictureOnScreen(tile, screen);
    QVERIFY(picture.width() > 50 && picture.height() > 40);
    const Colours c = coloursOf(screen, picture);
    // Both conditions must hold: a dark share of 0.2 with 3 sectors passes, while 0.2 with 2
    // sectors, or 0.6 with 5, fails. A black tile therefore cannot pass as a picture.
    QVERIFY2(c.dark < 0.5 && c.sectors >= 3, qPrintable(QStringLiteral("%1: dark %2, %3 sectors")
                                                             .arg(shot)
                                                             .arg(c.dark)
                                                             .arg(c.sectors)));
}

void TestSetupEndToEnd::siteWithoutLoginAsksThenShowsLive()
{
    siteInfo *porch = site(kPorch);
    // Confirms the starting point, without which the click below would have no reason to ask for a
    // login.
    QVERIFY(siteHasUndefinedLogin(*porch));
    QImage dialogShot;
    // The handler runs inside clickTreeItem(), while this function's locals still exist, so
    // capturing by reference works. A failed check leaves the handler alone, which is why the
    // screenshot is checked again outside.
    m_answers->onDialog([&dialogShot](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Site Settings"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(child<QLabel>(dialog, "labelDeviceCamerasValue")->text(), QStringLiteral("4"));
        // The site does hold a login at this point, the undefined one, but the dialog must show an
        // empty field instead of it.
        QVERIFY(child<QLineEdit>(dialog, "editUserName")->text().isEmpty());
        type(dialog, "editUserName", QStringLiteral("admin"));
        type(dialog, "editPassword", QStringLiteral("admin"));
        QTest::qWait(200);
        // Cuts the dialog out of the screen picture by its top left corner in screen coordinates
        // and its own size, which leaves out a window frame.
        dialogShot = grabScreen().copy(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()));
        QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    g_videoWindows[VIDEO_WINDOW_MAIN]->canvasSelected(0);
    clickTreeItem(porch->channelItems[0]);
    QCOMPARE(m_answers->pendingHandlers(), 0);
    // The first click asks for the login and no more; the camera goes on the tile with the second
    // click below.
    QVERIFY(!g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->hasSite());
    QVERIFY(dialogShot.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/setupendtoend-sitesettings.png")));
    QVERIFY(!dialogShot.isNull() && coloursOf(dialogShot, dialogShot.rect()).dark < 0.5);
    QCOMPARE(siteTextBytes(porch->id), QByteArray("admin"));

    // The unit logs in again with the typed login; the camera then shows live.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("login user 'admin': status 0")), kConnectMs);
    // The channel item is read from the site again, not kept from the first click, because the new
    // login may have rebuilt the tree.
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*porch) && porch->channelItems[0], kConnectMs);
    clickTreeItem(porch->channelItems[0]);
    checkLive(kPorch, 0, QStringLiteral("setupendtoend-porch.png"));
}

// Two dialogs are nested here: the handler of the set-up window queues the handler of the add
// dialog, then presses the button that opens it.
void TestSetupEndToEnd::siteListSetupAddsAFoundUnit()
{
    MainWindow *w = m_window.get();
    const QString found = m_units.at(1).toObject().value(QStringLiteral("name")).toString();
    m_answers->onDialog([this, found](QDialog *window) {
        auto *setup = qobject_cast<KYSiteSetup *>(window);
        QVERIFY(setup);
        QVERIFY(QTest::qWaitForWindowExposed(setup));
        QTreeWidget *lan = setup->lanTree();
        QVERIFY(QTest::qWaitFor([lan] { return lan->topLevelItemCount() == 2; }, 15000));
        QTreeWidgetItem *item = nullptr;
        // The item is found by name, as the two units may answer the search in either order.
        for (int i = 0; i < lan->topLevelItemCount(); ++i) {
            if (lan->topLevelItem(i)->text(0) == found)
                item = lan->topLevelItem(i);
        }
        QVERIFY2(item, qPrintable(found));
        const QRect rect = lan->visualItemRect(item);
        QTest::mouseClick(lan->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        // Makes sure the click landed on the wanted row before the add button is pressed.
        QCOMPARE(lan->currentItem(), item);
        m_answers->onDialog([](QDialog *dialog) {
            QVERIFY(qobject_cast<KYSiteAdd *>(dialog));
            type(dialog, "editSiteName", QStringLiteral("Yard"));
            type(dialog, "editUserId", QStringLiteral("admin"));
            type(dialog, "editUserPw", QStringLiteral("admin"));
            QTest::mouseClick(child<QPushButton>(dialog, "butOk"), Qt::LeftButton);
        });
        // Returns once the add dialog has closed, so the next line can already count the folder's
        // two sites, the old one and the new one.
        QTest::mouseClick(child<QPushButton>(setup, "btnAddSite"), Qt::LeftButton);
        QCOMPARE(setup->siteTree()->topLevelItem(0)->childCount(), 2);
        QTest::qWait(200);
        const QImage shot = grabScreen().copy(QRect(setup->mapToGlobal(QPoint(0, 0)), setup->size()));
        QVERIFY(shot.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/setupendtoend-sitelist.png")));
        QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    });
    clickAction(w->ui->actionSiteSetup);
    QCOMPARE(m_answers->pendingHandlers(), 0);
    QVERIFY2(m_answers->texts().contains(QStringLiteral("Configuration is saved.")),
             qPrintable(m_answers->texts().join('|')));
    QVERIFY(!w->siteSetup->isVisible());

    // The new site is in the file and the tree, and it connects.
    siteInfo *yard = siteNamed(QStringLiteral("Yard"));
    QVERIFY(yard);
    // The port tells the two emulated units apart: it shows that the added site is the second one
    // and not the first under another name.
    QCOMPARE(int(yard->port), unitPort(m_units, 1));
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*yard) && yard->treeItem && yard->treeItem->childCount() == 4,
                             kConnectMs);
    // A separate manager loads the list from disk, so the count checks what was saved and not what
    // the running window has in memory.
    KYSiteManager reread;
    reread.setSitePath(w->siteManager->sitePath());
    QVERIFY(reread.loadXML());
    QCOMPARE(reread.sites().size(), 2);
    // The other site came back too, with the login typed before.
    siteInfo *porch = site(kPorch);
    QVERIFY(porch);
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*porch), kConnectMs);
    g_videoWindows[VIDEO_WINDOW_MAIN]->canvasSelected(0);
    // Channel 2 here, after channel 0 in the first test, would show up a tree item that opens the
    // wrong camera.
    clickTreeItem(yard->channelItems[2]);
    checkLive(siteText(yard->uuid), 2, QStringLiteral("setupendtoend-yard.png"));
}

void TestSetupEndToEnd::newAccountLogsInWithItsRights()
{
    MainWindow *w = m_window.get();
    // This window is driven directly from the test, not by a queued handler: clickAction() returns
    // with it still open, and ModalAnswer has to leave it alone.
    m_answers->ignore(w->systemSetup);
    clickAction(w->ui->actionSystemSetup);
    KYSystemSetup *setup = w->systemSetup;
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    type(setup, "editUserName2", QStringLiteral("guard"));
    // A click toggles, so each box is checked afterwards to be on. The rights not ticked here are
    // the ones expected to be refused after the login below.
    for (const char *box : {"cbUser2Enable", "cbSiteList2", "cbEventView2"}) {
        QTest::mouseClick(child<QCheckBox>(setup, box), Qt::LeftButton);
        QVERIFY2(child<QCheckBox>(setup, box)->isChecked(), box);
    }
    // Every column fits the window.
    auto *lastButton = child<QPushButton>(setup, "btnChangePassword8");
    QVERIFY(setup->rect().contains(QRect(lastButton->mapTo(setup, QPoint(0, 0)), lastButton->size())));
    QTest::mouseClick(child<QPushButton>(setup, "btnChangePassword2"), Qt::LeftButton);
    KYChangePassword *password = setup->changePasswordWidget;
    QVERIFY(QTest::qWaitForWindowExposed(password));
    QCOMPARE(child<QLabel>(password, "labelInfo")->text(), QStringLiteral("New User : guard"));
    type(password, "editPassword", QStringLiteral("n1ght-shift"));
    type(password, "editRePassword", QStringLiteral("n1ght-shift"));
    QTest::mouseClick(child<QPushButton>(password, "btnOk"), Qt::LeftButton);
    QVERIFY(!password->isVisible());
    QTest::qWait(200);
    const QImage shot = grabScreen().copy(QRect(setup->mapToGlobal(QPoint(0, 0)), setup->size()));
    QVERIFY(shot.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/setupendtoend-accounts.png")));
    // Remembers how many boxes have been answered so far; an equal count after Apply proves that
    // saving the accounts raised none.
    const int boxes = m_answers->texts().size();
    QTest::mouseClick(child<QPushButton>(setup, "btnApply"), Qt::LeftButton);
    QCOMPARE(m_answers->texts().size(), boxes);
    QVERIFY(!setup->isVisible());

    // The program starts again, and the new account logs in through the dialog.
    m_window.reset();
    g_mainWindow = nullptr;
    g_accountManager = nullptr;
    m_accounts.reset();
    startProgram();
    KYLogin login(false);
    m_answers->onDialog([](QDialog *dialog) {
        type(dialog, "editUserName", QStringLiteral("guard"));
        type(dialog, "editPassword", QStringLiteral("n1ght-shift"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
    });
    login.exec();
    QVERIFY(login.loginAccepted);
    QCOMPARE(m_accounts->currentUserName, QStringLiteral("guard"));
    // The index counts from 0 while the set-up fields count from 1, so the account typed into
    // editUserName2 is number 1.
    QCOMPARE(m_accounts->currentUser, 1);

    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, 20000);
    MainWindow *guard = m_window.get();
    QVERIFY(guard->siteListAllowed && guard->eventViewAllowed);
    QVERIFY(!guard->playbackAllowed && !guard->optionAllowed && !guard->controlAllowed);
    // The rights must show in the menu as well as in the flags: the account set-up is gone for
    // this user, while the site list set-up stays.
    QVERIFY(!guard->ui->menuSetup->actions().contains(guard->ui->actionSystemSetup));
    QVERIFY(guard->ui->menuSetup->actions().contains(guard->ui->actionSiteSetup));
    QVERIFY(guard->ui->dockRSite->isVisible());
    QVERIFY(!guard->ui->dockPlayback->isVisible());
    // Its own data folder; no site list of its own yet.
    QVERIFY(QFileInfo(m_home.path() + QStringLiteral("/tessiv/guard")).isDir());
    QCOMPARE(guard->siteManager->sites().size(), 0);
}

QTEST_MAIN(TestSetupEndToEnd)
#include "tst_setupendtoend.moc"
