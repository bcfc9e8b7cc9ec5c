// The main window's side of the set-up dialogs, logged in to emulated units:
// the launchers, the site list set-up's OK (saved first, then the views
// closed, the tree rebuilt and every unit connected again; a failed write
// changes nothing), the site information and site edit hooks with their
// reconnections, the folder rename, and a unit without a login.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kylogin.h"
#include "client/playback/kytextlist.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/kysitesetup.h"
#include "client/setup/kysystemsetup.h"
#include "client/videowindow.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/discoverysettings.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/sites/filesizelimit.h"
#include "tests/discovery/responderprocess.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/emulatorprocess.h"
#include "tests/sites/testfiles.h"
#include "tests/support/formchild.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>

namespace {

const QString kGate = QStringLiteral("{mw-gate-0000000001}");
const QString kGarage = QStringLiteral("{mw-garage-00000002}");
const QString kYard = QStringLiteral("{mw-yard-0000000003}");
const QString kSameName = QStringLiteral("The same name already exists.\nPlease use another name.");
constexpr int kConnectMs = 30000;



// Fills a site dialog's fields that are given and presses OK.
std::function<void(QDialog *)> fillSite(const QMap<QString, QString> &fields)
{
    return [fields](QDialog *dialog) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            child<QLineEdit>(dialog, qPrintable(it.key()))->setText(it.value());
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    };
}

std::function<void(QDialog *)> reject(const QString &title)
{
    return [title](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), title);
        dialog->reject();
    };
}

} // namespace

class TestMainWindowSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void launchers();
    void siteListOkSavesThenReconnects();
    void siteListOkWithFailedWriteChangesNothing();
    void siteWithoutLoginAsksForOne();
    void siteEditRenamesAndReconnects();
    void folderRename();
    void remoteSiteEditNeedsASite();

private:
    bool writeTestSites(const QString &folder) const;
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }
    QTreeWidget *tree() const { return m_window->ui->treeRSite; }
    QString sitePath() const { return m_window->siteManager->sitePath(); }

    EmulatorProcess m_emulator;
    QJsonArray m_units;
    KYAccountManager *m_accounts = nullptr;
    MainWindow *m_window = nullptr;
    std::unique_ptr<ModalAnswer> m_answers;
};

// Gate and Garage under "Harbour" (Garage without a login of its own), Yard
// unreachable under "Remote". The units' MACs are those the emulator reports:
// a unit whose MAC differs from its site's announces itself as a changed site
// whenever it connects, with a message box of its own.
bool TestMainWindowSetup::writeTestSites(const QString &folder) const
{
    const auto unit = [this](const QString &uuid, const char *name, int index) {
        QByteArray xml = siteUnitXml(uuid, QString::fromLatin1(name), 256, unitPort(m_units, index), 4);
        const QByteArray mac = m_units.at(index).toObject().value(QStringLiteral("mac")).toString().toLatin1();
        return xml.replace("<unit ", "<unit mac=\"" + mac + "\" ");
    };
    QByteArray garage = unit(kGarage, "Garage", 1);
    garage.replace("id=\"YWRtaW4=\" pw=\"YWRtaW4=\"", "id=\"undefined\" pw=\"undefined\"");
    return garage.contains("undefined") && garage.contains("mac=\"")
           && !writeSiteList(folder, {{"Harbour", unit(kGate, "Gate", 0) + garage},
                                      {"Remote", siteUnitXml(kYard, "Yard", 256, closedPort(), 2)}})
                   .isEmpty();
}

void TestMainWindowSetup::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("tessiv-test"));
    // Every unit also takes the login "undefined", so a site without one connects.
    QVERIFY2(m_emulator.start({"--units", "2", "--cameras", "4", "--fps", "1", "--also-accept",
                               "undefined:undefined"}),
             qPrintable(m_emulator.errorString()));
    m_units = m_emulator.ready().value("units").toArray();

    // The LAN search of the site set-up asks nobody.
    storeDiscoverySettings(loopbackSettings(quint16(9), quint16(0)));

    m_accounts = loggedInAdministrator(QDir::homePath());
    QVERIFY(m_accounts);
    const QString folder = KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeTestSites(folder));

    // A map with a camera of Gate and one of Garage.
    MapSpec map;
    map.name = QStringLiteral("Harbour map");
    map.uuid = QStringLiteral("{ma000000-0000-4000-8000-000000000001}");
    map.items = {MapItemSpec{kGate, 0, 10, 10}, MapItemSpec{kGarage, 0, 50, 50}};
    QFile mapFile(folder + QStringLiteral("/orvamap.xml"));
    QVERIFY(mapFile.open(QIODevice::WriteOnly));
    mapFile.write(mapFileXml({map}));
    mapFile.close();

    m_window = new MainWindow;
    m_window->startCpuWatch(new CpuLoadWatch(QDir::homePath() + QStringLiteral("/no-such-stat")));
    m_window->siteManager->setControllerTiming(shortUnitTiming(30000, 500));
    m_window->initLiveSubWindow();
    m_window->resize(1280, 960);
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(site(kGate) && siteIsConnected(*site(kGate)), kConnectMs);
    QTRY_VERIFY_WITH_TIMEOUT(site(kGarage) && siteIsConnected(*site(kGarage)), kConnectMs);
}

void TestMainWindowSetup::cleanupTestCase()
{
    m_answers.reset();
    delete m_window;
    m_emulator.stop();
    g_accountManager = nullptr;
    delete m_accounts;
}

void TestMainWindowSetup::init()
{
    m_answers = std::make_unique<ModalAnswer>();
}

void TestMainWindowSetup::launchers()
{
    MainWindow *w = m_window;
    // "Login Information": the login dialog in its set-up mode.
    m_answers->onDialog([](QDialog *dialog) {
        auto *login = qobject_cast<KYLogin *>(dialog);
        QVERIFY(login && login->setupMode);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Login Setup"));
        login->Cancel();
    });
    w->ui->actionLogin->trigger();
    // "Site List", and the tree menus' "Add / Delete": the site set-up, modal,
    // with the wait cursor gone once it shows.
    for (QAction *action : {w->ui->actionSiteSetup, w->actionSiteAddDelete, w->actionFolderAddDelete}) {
        m_answers->onDialog([](QDialog *dialog) {
            QVERIFY(QApplication::overrideCursor() == nullptr);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Site List Setup"));
            child<QPushButton>(dialog, "btnCancel")->click();
        });
        action->trigger();
    }
    QCOMPARE(m_answers->pendingHandlers(), 0);
    // "Tessiv Pro Account": loaded and shown, not waited for.
    m_answers->ignore(w->systemSetup);
    QVERIFY(m_accounts->setUserName(3, QStringLiteral("olga")));
    w->ui->actionSystemSetup->trigger();
    QVERIFY(w->systemSetup->isVisible());
    QCOMPARE(child<QLineEdit>(w->systemSetup, "editUserName4")->text(), QStringLiteral("olga"));
    w->systemSetup->reject();
}

void TestMainWindowSetup::siteListOkSavesThenReconnects()
{
    MainWindow *w = m_window;
    KYSiteSetup *setup = w->siteSetup;
    siteInfo *gate = site(kGate);
    QTreeWidgetItem *oldGateItem = gate->treeItem;
    QTreeWidget *maps = w->ui->treeMapView;
    QCOMPARE(maps->topLevelItemCount(), 1);
    QCOMPARE(maps->topLevelItem(0)->childCount(), 2);
    // Gate live on a tile: OK closes the views.
    g_currentVideoWindow = g_videoWindows[VIDEO_WINDOW_MAIN];
    g_currentVideoWindow->canvasSelected(0);
    QVERIFY(w->assignSite(gate->channelItems[0], kGate, true, 0));
    QVERIFY(g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->hasSite());

    // Garage has a text-in window; its deletion takes the window along.
    w->unitTextIn(kGarage, 0, 0, 0, 5, "hello");
    QVERIFY(w->findTextList(kGarage));
    m_answers->ignore(w->findTextList(kGarage));
    m_answers->setButton(QMessageBox::Yes);
    m_answers->onDialog([setup](QDialog *dialog) {
        QCOMPARE(dialog, static_cast<QWidget *>(setup));
        QTreeWidget *sites = setup->siteTree();
        // Yard to the end of Harbour; Remote, emptied, deleted; Garage deleted.
        sites->setCurrentItem(sites->topLevelItem(1)->child(0));
        setup->moveUpSite();
        sites->setCurrentItem(sites->topLevelItem(1));
        setup->deleteSite();
        sites->setCurrentItem(sites->topLevelItem(0)->child(1));
        setup->deleteSite();
        QCOMPARE(setup->removedUuids, QStringList{kGarage});
        child<QPushButton>(setup, "btnApply")->click();
    });
    w->startSiteSetup();
    QCOMPARE(m_answers->texts().last(), QStringLiteral("Configuration is saved."));
    QVERIFY(!setup->isVisible());
    QVERIFY(setup->removedUuids.isEmpty() && setup->addedUnits.empty());
    QVERIFY(w->deletedUnits.isEmpty());
    QVERIFY(!w->findTextList(kGarage));
    // The map tree follows the new list: Garage is no longer on the map.
    QCOMPARE(maps->topLevelItem(0)->childCount(), 1);
    QCOMPARE(maps->topLevelItem(0)->child(0)->text(0), QStringLiteral("Gate"));
    QVERIFY(!g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->hasSite());

    // The file, the registry and the tree hold the new list.
    QVERIFY(testfiles::readAll(sitePath()).contains("Yard"));
    QVERIFY(!testfiles::readAll(sitePath()).contains("Garage"));
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Harbour"));
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 2);
    QVERIFY(!site(kGarage));
    QVERIFY(site(kGate)->treeItem != oldGateItem || site(kGate) != gate);
    QCOMPARE(w->ui->comboUnit->count(), 3); // "All", Gate, Yard
    // Every unit connected again.
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*site(kGate)), kConnectMs);
    QTRY_COMPARE_WITH_TIMEOUT(site(kGate)->treeItem->childCount(), 4, kConnectMs);

    // Back as it was for the other tests.
    QVERIFY(writeTestSites(QFileInfo(sitePath()).path()));
    w->siteManager->disconnectAll(true);
    KYSiteTree::rebuild(tree(), w->siteManager, QString());
    w->siteManager->connectAll();
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*site(kGate)) && siteIsConnected(*site(kGarage)), kConnectMs);
}

void TestMainWindowSetup::siteListOkWithFailedWriteChangesNothing()
{
    MainWindow *w = m_window;
    KYSiteSetup *setup = w->siteSetup;
    siteInfo *gate = site(kGate);
    KYUnitController *controller = gate->controller;
    QVERIFY(controller);
    QTreeWidgetItem *gateItem = gate->treeItem;
    const QByteArray before = testfiles::readAll(sitePath());
    m_answers->setButton(QMessageBox::Ok);
    m_answers->onDialog([setup, this](QDialog *) {
        QTreeWidget *sites = setup->siteTree();
        sites->setCurrentItem(sites->topLevelItem(1));
        setup->moveUpSite();
        {
            FileSizeLimit limit(64);
            QVERIFY(limit.active());
            child<QPushButton>(setup, "btnApply")->click();
        }
        QVERIFY(setup->isVisible());
        QCOMPARE(m_answers->texts().last(),
                 QStringLiteral("The site list could not be saved.\nThe changes are kept in this dialog."));
        // The dialog still holds the edit.
        QCOMPARE(sites->topLevelItem(0)->text(0), QStringLiteral("Remote"));
        child<QPushButton>(setup, "btnCancel")->click();
    });
    w->startSiteSetup();
    QCOMPARE(testfiles::readAll(sitePath()), before);
    QCOMPARE(site(kGate), gate);
    QCOMPARE(gate->controller, controller);
    QCOMPARE(gate->treeItem, gateItem);
    QVERIFY(siteIsConnected(*gate));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Harbour"));
}

void TestMainWindowSetup::siteWithoutLoginAsksForOne()
{
    MainWindow *w = m_window;
    siteInfo *garage = site(kGarage);
    QVERIFY(siteHasUndefinedLogin(*garage));
    const QByteArray before = testfiles::readAll(sitePath());
    g_currentVideoWindow = g_videoWindows[VIDEO_WINDOW_MAIN];
    g_currentVideoWindow->canvasSelected(1);
    // Cancelled: nothing changes, no tile.
    m_answers->onDialog(reject(QStringLiteral("Site Settings")));
    QVERIFY(!w->assignSite(garage->channelItems[0], kGarage, true, 0));
    QVERIFY(siteHasUndefinedLogin(*garage));
    // The login typed: stored in the record, the unit logs in with it; the
    // file is written only at exit.
    m_answers->onDialog([](QDialog *dialog) {
        QVERIFY(child<QLineEdit>(dialog, "editUserName")->text().isEmpty());
        fillSite({{"editUserName", "admin"}, {"editPassword", "admin"}})(dialog);
    });
    QVERIFY(!w->assignSite(garage->channelItems[0], kGarage, true, 0));
    QVERIFY(!g_currentVideoWindow->canvasAt(1)->hasSite());
    QCOMPARE(siteTextBytes(garage->id), QByteArray("admin"));
    QCOMPARE(testfiles::readAll(sitePath()), before);
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*garage) && garage->channelItems[0], kConnectMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("login user 'admin': status 0")), 5000);
    // Now the camera goes on the tile.
    QVERIFY(w->assignSite(garage->channelItems[0], kGarage, true, 0));
    QVERIFY(g_currentVideoWindow->canvasAt(1)->hasSite());
    QCOMPARE(m_answers->pendingHandlers(), 0);
    w->mainAllClose();
}

void TestMainWindowSetup::siteEditRenamesAndReconnects()
{
    MainWindow *w = m_window;
    siteInfo *gate = site(kGate);
    KYUnitController *controller = gate->controller;
    tree()->setCurrentItem(gate->treeItem);
    w->unitTextIn(kGate, 0, 0, 0, 4, "line");
    KYTextList *textIn = w->findTextList(kGate);
    QVERIFY(textIn);
    m_answers->ignore(textIn);
    // A name another site has is refused and asked again; the new name only
    // keeps the connection and its text-in window, retitled.
    m_answers->onDialog(fillSite({{"editName", "Yard"}}));
    m_answers->onDialog(fillSite({{"editName", "Main Gate"}}));
    w->actionSiteEdit->trigger();
    QCOMPARE(m_answers->texts(), QStringList{kSameName});
    QCOMPARE(gate->treeItem->text(0), QStringLiteral("Main Gate"));
    QCOMPARE(gate->controller, controller);
    QCOMPARE(w->findTextList(kGate), textIn);
    QCOMPARE(textIn->windowTitle(), QStringLiteral("Main Gate Text-In List"));
    QVERIFY(testfiles::readAll(sitePath()).contains("Main Gate"));
    QVERIFY(w->ui->comboUnit->findText(QStringLiteral("Main Gate")) > 0);

    // Another password: the unit is asked again with it and refuses.
    tree()->setCurrentItem(gate->treeItem);
    m_answers->onDialog(fillSite({{"editPassword", "wrong"}}));
    w->remoteSiteEdit();
    QVERIFY(gate->controller != controller);
    // A reconnection ends the session and its text-in window.
    QVERIFY(!w->findTextList(kGate));
    QTRY_COMPARE_WITH_TIMEOUT(gate->status, KY_SITE_STATUS_REACHED, kConnectMs);
    QCOMPARE(KYSiteIcons::itemIconPath(gate->treeItem), QStringLiteral(":/img/dvr_cam/dvrLoginFailed.png"));
    QVERIFY(testfiles::readAll(sitePath()).contains(QByteArray("wrong").toBase64()));

    // Back to the right password; an address change reconnects as well.
    m_answers->onDialog(fillSite({{"editPassword", "admin"}, {"editName", "Gate"}}));
    w->remoteSiteEdit();
    QTRY_VERIFY_WITH_TIMEOUT(siteIsConnected(*gate), kConnectMs);
    QCOMPARE(gate->treeItem->text(0), QStringLiteral("Gate"));
}

void TestMainWindowSetup::folderRename()
{
    MainWindow *w = m_window;
    // A unit is no folder.
    tree()->setCurrentItem(site(kGate)->treeItem);
    w->folderEdit();
    QCOMPARE(m_answers->texts(), QStringList{QStringLiteral("Please select a folder to edit.")});

    QTreeWidgetItem *harbour = tree()->topLevelItem(0);
    tree()->setCurrentItem(harbour);
    // Its own name and another folder's are taken; an empty one is asked again.
    for (const char *name : {"Harbour", "Remote", "", "Quay"}) {
        m_answers->onDialog([name](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename folder"));
            child<QLineEdit>(dialog, "editName")->setText(QLatin1String(name));
            dialog->accept();
        });
    }
    w->actionFolderRename->trigger();
    QCOMPARE(m_answers->texts().mid(1), QStringList({kSameName, kSameName}));
    QCOMPARE(harbour->text(0), QStringLiteral("Quay"));
    QCOMPARE(siteText(site(kGate)->folder), QStringLiteral("Quay"));
    QCOMPARE(siteText(site(kGarage)->folder), QStringLiteral("Quay"));
    QCOMPARE(siteText(site(kYard)->folder), QStringLiteral("Remote"));
    KYSiteManager reread;
    reread.setSitePath(sitePath());
    QVERIFY(reread.loadXML());
    QCOMPARE(siteText(reread.findSite(kGate)->folder), QStringLiteral("Quay"));
    // Cancel renames nothing.
    m_answers->onDialog(reject(QStringLiteral("Rename folder")));
    w->folderEdit();
    QCOMPARE(harbour->text(0), QStringLiteral("Quay"));
}

void TestMainWindowSetup::remoteSiteEditNeedsASite()
{
    tree()->setCurrentItem(tree()->topLevelItem(0));
    m_window->remoteSiteEdit();
    QCOMPARE(m_answers->texts(), QStringList{QStringLiteral("Not Found Site Information.\nPlease Site Setup Again.")});
    QCOMPARE(m_answers->pendingHandlers(), 0);
}

QTEST_MAIN(TestMainWindowSetup)
#include "tst_mainwindowsetup.moc"
