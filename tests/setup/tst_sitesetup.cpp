// The site list set-up against a real registry and site list file, the
// units' discovery responder and the unit emulator's direct find on
// loopback: opening, a LAN search that cannot run, adding found units (also
// twice, also by address),
// deleting, moving, new folders, OK and its failed write, Cancel, and the
// direct find's replies, time-outs and refusals.
#include "client/setup/kysiteadd.h"
#include "client/setup/kysitesetup.h"
#include "common/sites/discoverysettings.h"
#include "common/sites/kydiscovery.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "tests/discovery/responderprocess.h"
#include "tests/sites/filesizelimit.h"
#include "tests/support/emulatorprocess.h"
#include "tests/sites/testfiles.h"
#include "tests/support/formchild.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>
#include <QUdpSocket>

#include <cerrno>
#include <memory>

namespace {

// init() writes these units to the list file: A and B in the folder Lobby, C in Yard.
const QString kUnitA = QStringLiteral("{a0000000-0000-4000-8000-00000000000a}");
const QString kUnitB = QStringLiteral("{b0000000-0000-4000-8000-00000000000b}");
const QString kUnitC = QStringLiteral("{c0000000-0000-4000-8000-00000000000c}");
const QString kSaved = QStringLiteral("Configuration is saved.");
const QString kSameName = QStringLiteral("The same name already exists.\nPlease use another name.");
const QString kNotFound = QStringLiteral("Not found!");
// Longer than a prompt unit needs on loopback, but shorter than the 2500 ms of the delayed unit,
// whose reply must come after "Not found!" has been shown.
constexpr int kShortFindMs = 1200;


// Reads the first column of the direct children only. Given the invisible root item it lists the
// folders, given a folder its units.
QStringList texts(const QTreeWidgetItem *parent)
{
    QStringList list;
    for (int i = 0; i < parent->childCount(); ++i)
        list << parent->child(i)->text(0);
    return list;
}


// Names the added unit and logs in to it, as the operator fills the dialog.
std::function<void(QDialog *)> fillSiteAdd(const QString &name, const QString &user = QStringLiteral("admin"),
                                   const QString &password = QStringLiteral("admin"))
{
    // Everything is captured by value, because the function runs later, when the dialog opens, and
    // the arguments are gone by then.
    return [=](QDialog *window) {
        auto *dialog = qobject_cast<KYSiteAdd *>(window);
        // A failed check here leaves only the handler, but the failure still counts for the
        // running test.
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "editSiteName")->setText(name);
        child<QLineEdit>(dialog, "editUserId")->setText(user);
        child<QLineEdit>(dialog, "editUserPw")->setText(password);
        child<QPushButton>(dialog, "butOk")->click();
    };
}

} // namespace

// Two copies of the site list are at work: m_registry holds what was loaded from the file, and
// m_setup edits its own tree. They meet when OK emits refreshTree, which the handler in init()
// answers by saving the tree and reloading the registry. m_answers fills or closes the modal
// windows that open on the way and records their texts. Responder and emulator run for the whole
// class, so their logs grow from test to test.
class TestSiteSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingFillsBothTrees();
    void searchFailureToldOncePerOpening();
    void addFoundUnitsAndSave();
    void deleteThenCancelKeepsTheRegistry();
    void deleteRules();
    void movesAcrossFolders();
    void newFolderRefusesTakenNames();
    void failedSaveKeepsTheEdits();
    void directFindAndAdd();
    void directFindReplies_data();
    void directFindReplies();
    void directFindRefusals();
    void directFindOnPort80();

private:
    void open();
    QTreeWidget *sites() const { return m_setup->siteTree(); }
    // Finds the folder by its present position, so after a move or a deletion the same number can
    // mean another folder.
    QTreeWidgetItem *folder(int i) const { return sites()->topLevelItem(i); }
    void clickOk() const { child<QPushButton>(m_setup.get(), "btnApply")->click(); }

    QTemporaryDir m_dir;
    ResponderProcess m_responder;
    EmulatorProcess m_emulator;
    QJsonArray m_webUnits;
    QString m_sitePath;
    quint16 m_listenPort = 0;
    // The dialog is given a bare pointer to the registry, so the registry is declared first and
    // destroyed after it.
    std::unique_ptr<KYSiteManager> m_registry;
    std::unique_ptr<KYSiteSetup> m_setup;
    std::unique_ptr<ModalAnswer> m_answers;
};

void TestSiteSetup::initTestCase()
{
    // A QSettings object made without arguments chooses its storage from these two names, so they
    // are set before the first settings are stored.
    QCoreApplication::setOrganizationName(QStringLiteral("tessiv-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_sitesetup"));
    // The same port goes to the responder as the place to answer and into the settings as the
    // place to listen; with two different ports no unit would be found. The responder's own port
    // is left to the system and read after the start.
    m_listenPort = freeUdpPort();
    QVERIFY2(m_responder.start({"--port", "0", "--units", "2", "--reply-port", QString::number(m_listenPort)}),
             qPrintable(m_responder.errorString()));
    storeDiscoverySettings(loopbackSettings(quint16(m_responder.port()), m_listenPort));

    // Units that answer the direct find in their own ways.
    const QJsonArray web = {
        QJsonObject{},
        QJsonObject{{"discover", QJsonObject{{"crlf", true}}}},
        QJsonObject{{"discover", QJsonObject{{"delay_ms", 2500}}}},
        QJsonObject{{"discover", QJsonObject{{"silent", true}}}},
        QJsonObject{{"discover", QJsonObject{{"long_values", true}, {"type", "nvr"}, {"magic_last", true},
                                             {"video_types", QJsonArray{0, 65}}}}},
    };
    // The position in the array is the unit number in directFindReplies_data(): 0 plain, 1 with CR
    // LF, 2 delayed, 3 silent, 4 with long values.
    const QString error = startWebUnits(m_emulator, m_dir.path(), web);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_webUnits = m_emulator.ready().value(QStringLiteral("units")).toArray();
}

void TestSiteSetup::init()
{
    // Written anew for each test, because several tests save their changes to it.
    m_sitePath = writeSiteList(m_dir.path(), {{QStringLiteral("Lobby"), siteUnitXml(kUnitA, "Door", 256, 9001, 4)
                                                                           + siteUnitXml(kUnitB, "Hall", 512, 9002, 8)},
                                              {QStringLiteral("Yard"), siteUnitXml(kUnitC, "Gate", 1024, 9003, 1)}});
    QVERIFY(!m_sitePath.isEmpty());
    m_registry = std::make_unique<KYSiteManager>();
    m_registry->setSitePath(m_sitePath);
    QVERIFY(m_registry->loadXML());
    m_setup = std::make_unique<KYSiteSetup>();
    m_setup->setSiteManager(m_registry.get());
    m_setup->setFindTimeoutMs(kShortFindMs);
    // As the main window does: saved at once, and answered.
    connect(m_setup.get(), &KYSiteSetup::refreshTree, this, [this](QTreeWidget *tree) {
        // The order matters: saving looks up the units added in the dialog, so their list may be
        // cleared only afterwards.
        const bool saved = m_registry->saveSiteSetupResult(tree, m_setup->addedUnitLookup());
        // The dialog learns the outcome while OK is still being handled; it then tells the
        // operator and either closes or stays open with the edits.
        m_setup->setSiteListSaved(saved);
        // After a failed save neither the registry nor the dialog's lists are touched, so that a
        // second OK can write the same changes.
        if (saved) {
            m_registry->loadXML();
            m_setup->clearSetupLists();
        }
    });
    m_answers = std::make_unique<ModalAnswer>();
    // The set-up window is itself a dialog, and the collector must leave it alone and answer only
    // the windows it opens.
    m_answers->ignore(m_setup.get());
}

void TestSiteSetup::cleanup()
{
    m_answers.reset();
    // The dialog goes before the registry it points to.
    m_setup.reset();
    m_registry.reset();
    // An override cursor belongs to the whole application, so one left behind by a find would
    // reach the next tests.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestSiteSetup::open()
{
    // Fills the site tree from the registry again at each opening, so edits dropped by Cancel are
    // gone, and starts the LAN search if one is due.
    m_setup->loadForRemoteSite();
    m_setup->show();
}

void TestSiteSetup::openingFillsBothTrees()
{
    open();
    QCOMPARE(texts(sites()->invisibleRootItem()), QStringList({"Lobby", "Yard"}));
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall"}));
    QCOMPARE(folder(0)->child(1)->data(0, KY_ITEM_ROLE_UUID).toString(), kUnitB);
    // Nothing has been changed yet, so there is nothing to save; Find waits for an address and a
    // port.
    QVERIFY(!child<QPushButton>(m_setup.get(), "btnApply")->isEnabled());
    QVERIFY(!child<QPushButton>(m_setup.get(), "btnFindUnit")->isEnabled());
    QTreeWidget *lan = m_setup->lanTree();
    // Two, because the responder was started with two units.
    QTRY_COMPARE_WITH_TIMEOUT(lan->topLevelItemCount(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_responder.log().count(QStringLiteral("request {")) == 1, 5000);

    // Cancel stops the search; the next opening lists what was found without
    // searching again, and an empty registry gets the folder "My Site".
    child<QPushButton>(m_setup.get(), "btnCancel")->click();
    QCOMPARE(m_setup->discovery->broadcastState(), KYDiscovery::BroadcastState::Idle);
    QVERIFY(!m_setup->isVisible());
    // This registry lives only in this function, so the real one is set again at the end, before
    // cleanup() destroys the dialog.
    KYSiteManager empty;
    m_setup->setSiteManager(&empty);
    open();
    QCOMPARE(texts(sites()->invisibleRootItem()), QStringList{"My Site"});
    // A folder accepts dropped units but can be neither dragged nor renamed in place.
    QCOMPARE(folder(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
    QCOMPARE(lan->topLevelItemCount(), 2);
    // A second request would come a little later, so the count means something only after a wait.
    QTest::qWait(300);
    QCOMPARE(m_responder.log().count(QStringLiteral("request {")), 1);
    m_setup->setSiteManager(m_registry.get());
}

void TestSiteSetup::searchFailureToldOncePerOpening()
{
    // Another program holds the reply port: the opening tells why the LAN
    // search cannot run and what to do; Refresh searches again but does not
    // tell it again; the next opening's Refresh tells it once more.
    QUdpSocket holder;
    // Port 0 lets the system choose, and DontShareAddress keeps the port exclusive, so the
    // dialog's own bind fails with EADDRINUSE.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    storeDiscoverySettings(loopbackSettings(quint16(m_responder.port()), holder.localPort()));
    // The guard also runs when a check ends the test early. Otherwise later tests would listen on
    // the wrong port.
    const auto restore =
        qScopeGuard([this] { storeDiscoverySettings(loopbackSettings(quint16(m_responder.port()), m_listenPort)); });
    const QString told = KYDiscovery::bindFailureMessage(holder.localPort(), EADDRINUSE);
    // The expected text comes from the same function as the shown one, so this checks separately
    // that it names the setting to change.
    QVERIFY2(told.contains(QStringLiteral("Discovery/ListenPort")), qPrintable(told));
    auto *refresh = child<QPushButton>(m_setup.get(), "btnRefreshNetwork");

    open();
    QTRY_COMPARE_WITH_TIMEOUT(m_answers->texts(), QStringList{told}, 5000);
    // The log already holds requests of earlier tests, so only an increase would show that one
    // went out.
    const int requests = m_responder.log().count(QStringLiteral("request {"));
    refresh->click();
    refresh->click();
    QCOMPARE(m_setup->discovery->broadcastState(), KYDiscovery::BroadcastState::BindFailed);
    QCOMPARE(m_answers->texts(), QStringList{told});

    child<QPushButton>(m_setup.get(), "btnCancel")->click();
    open();
    refresh->click();
    refresh->click();
    // One message for each opening: the second entry comes from the first Refresh after reopening,
    // and the click after it adds none.
    QCOMPARE(m_answers->texts(), QStringList({told, told}));
    // No request went out without a port to hear the answers on.
    QCOMPARE(m_responder.log().count(QStringLiteral("request {")), requests);
}

void TestSiteSetup::addFoundUnitsAndSave()
{
    open();
    QTreeWidget *lan = m_setup->lanTree();
    QTRY_COMPARE_WITH_TIMEOUT(lan->topLevelItemCount(), 2, 10000);
    // Kept to show later that the added entry does not reuse the found unit's identifier.
    const QString foundUuid = lan->topLevelItem(0)->data(0, KY_ITEM_ROLE_UUID).toString();

    // A child line of the found unit stands for the unit; the current unit
    // of the site tree names the folder. A name taken in another folder is
    // refused and asked again.
    lan->setCurrentItem(lan->topLevelItem(0)->child(0));
    sites()->setCurrentItem(folder(1)->child(0));
    // Handlers are used in the order they are queued, and they must be queued before the click,
    // which returns only when the modal dialogs are done. The first name is refused, and the
    // dialog asked again gets the second.
    m_answers->onDialog(fillSiteAdd(QStringLiteral("Hall")));
    m_answers->onDialog(fillSiteAdd(QStringLiteral("New DVR")));
    child<QPushButton>(m_setup.get(), "btnAddSite")->click();
    QCOMPARE(m_answers->texts(), QStringList{kSameName});
    // Both handlers were used, so the dialog did come back after the refusal.
    QCOMPARE(m_answers->pendingHandlers(), 0);
    QCOMPARE(texts(folder(1)), QStringList({"Gate", "New DVR"}));
    // Adding stops the LAN search until Refresh.
    QCOMPARE(m_setup->discovery->broadcastState(), KYDiscovery::BroadcastState::Idle);
    QCOMPARE(m_setup->addedUnits.size(), size_t(1));
    // An added unit is not in the registry yet, so its tree entry carries an n followed by an
    // identifier made for this entry. findAddedUnit() wants the identifier without that letter.
    const QString marker = folder(1)->child(1)->data(0, KY_ITEM_ROLE_UUID).toString();
    QVERIFY(marker.startsWith('n'));
    QVERIFY2(marker.mid(1) != foundUuid, "each added entry has its own identifier");
    QVERIFY(m_setup->findAddedUnit(marker.mid(1)));
    QVERIFY(!m_setup->findAddedUnit(marker));
    QVERIFY(child<QPushButton>(m_setup.get(), "btnApply")->isEnabled());

    // The same found unit again, another name and login, into the first folder.
    sites()->setCurrentItem(folder(0));
    // The unit chosen in the LAN tree is still current, so only the target folder, the name and
    // the login change.
    m_answers->onDialog(fillSiteAdd(QStringLiteral("New DVR 2"), "second", "pw2"));
    m_setup->addSite();
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall", "New DVR 2"}));
    QCOMPARE(m_setup->addedUnits.size(), size_t(2));

    clickOk();
    QCOMPARE(m_answers->texts().last(), kSaved);
    QVERIFY(!m_setup->isVisible());
    // Emptied by the save handler; otherwise the next opening would still hold units that are
    // already in the file.
    QVERIFY(m_setup->addedUnits.empty());
    QVERIFY(!child<QPushButton>(m_setup.get(), "btnApply")->isEnabled());

    // The file in the tree's order; each added site with its own login.
    QCOMPARE(m_registry->sites().size(), 5);
    const QStringList order = {"Door", "Hall", "New DVR 2", "Gate", "New DVR"};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(siteText(m_registry->sites()[i]->name), order[i]);
    // The file follows the tree, not the order of adding: the unit added first stands last in Yard
    // at index 4, and the second one last in Lobby at index 2.
    const siteInfo *first = m_registry->sites()[4];
    const siteInfo *second = m_registry->sites()[2];
    QCOMPARE(siteText(first->folder), QStringLiteral("Yard"));
    QCOMPARE(siteTextBytes(first->id), QByteArray("admin"));
    QCOMPARE(siteTextBytes(second->id), QByteArray("second"));
    QCOMPARE(siteTextBytes(second->pw), QByteArray("pw2"));
    // Both entries describe the same device, so they can be told apart only if each has an
    // identifier of its own.
    QVERIFY(siteText(first->uuid) != siteText(second->uuid));
    const QJsonArray units = m_responder.ready().value(QStringLiteral("units")).toArray();
    const QJsonObject unit = units.at(0).toObject();
    // The expected values are the responder's own description of its first unit, so the address
    // and the MAC have passed unchanged through search, dialog and file.
    QCOMPARE(siteText(first->ip), unit.value("ip").toString());
    QCOMPARE(int(first->port), unit.value("port").toInt());
    QCOMPARE(siteText(first->mac), unit.value("mac").toString());
}

void TestSiteSetup::deleteThenCancelKeepsTheRegistry()
{
    open();
    sites()->setCurrentItem(folder(0)->child(0));
    // The answer stays in force for each later question until it is set again.
    m_answers->setButton(QMessageBox::Yes);
    m_setup->deleteSite();
    QCOMPARE(m_answers->texts(), QStringList{"Are you sure do you want to delete?"});
    QCOMPARE(texts(folder(0)), QStringList{"Hall"});
    // A deletion only edits the tree and notes the identifier here; the registry still has the
    // unit until OK.
    QCOMPARE(m_setup->removedUuids, QStringList{kUnitA});
    const QByteArray before = testfiles::readAll(m_sitePath);
    child<QPushButton>(m_setup.get(), "btnCancel")->click();
    QCOMPARE(testfiles::readAll(m_sitePath), before);
    QVERIFY(m_registry->findSite(kUnitA));
    open();
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall"}));
    // The list must be empty again, or a later OK would still hold a deletion that was cancelled.
    QVERIFY(m_setup->removedUuids.isEmpty());
}

void TestSiteSetup::deleteRules()
{
    open();
    m_answers->setButton(QMessageBox::Yes);
    // No current item.
    sites()->setCurrentItem(nullptr);
    m_setup->deleteSite();
    QCOMPARE(m_answers->texts(), QStringList{"Please select a site or folder to remove."});
    // A folder that holds units is not deleted, without a question.
    sites()->setCurrentItem(folder(1));
    m_setup->deleteSite();
    // Still the one message from before, so the refusal came without a question.
    QCOMPARE(m_answers->texts().size(), 1);
    QCOMPARE(sites()->topLevelItemCount(), 2);
    // No keeps the unit.
    m_answers->setButton(QMessageBox::No);
    sites()->setCurrentItem(folder(1)->child(0));
    m_setup->deleteSite();
    QCOMPARE(texts(folder(1)), QStringList{"Gate"});
    m_answers->setButton(QMessageBox::Yes);
    // After No the unit is still the current item, so it needs no new selection.
    m_setup->deleteSite();
    QCOMPARE(folder(1)->childCount(), 0);
    // An emptied folder stays until it is deleted itself.
    sites()->setCurrentItem(folder(1));
    m_setup->deleteSite();
    QCOMPARE(texts(sites()->invisibleRootItem()), QStringList{"Lobby"});
    // Index 0 both times: once Door is deleted, Hall moves up to its place.
    for (int i = 0; i < 2; ++i) {
        sites()->setCurrentItem(folder(0)->child(0));
        m_setup->deleteSite();
    }
    // The last folder, empty, stays.
    sites()->setCurrentItem(folder(0));
    const int asked = m_answers->texts().size();
    m_setup->deleteSite();
    // The same count as before means neither a question nor a warning.
    QCOMPARE(m_answers->texts().size(), asked);
    QCOMPARE(sites()->topLevelItemCount(), 1);
    // In the order of deletion. The deleted folder adds no entry, only units do.
    QCOMPARE(m_setup->removedUuids, QStringList({kUnitC, kUnitA, kUnitB}));
}

void TestSiteSetup::movesAcrossFolders()
{
    open();
    auto *apply = child<QPushButton>(m_setup.get(), "btnApply");
    // Up on the first folder and Down on the last change nothing.
    sites()->setCurrentItem(folder(0));
    m_setup->moveUpSite();
    sites()->setCurrentItem(folder(1));
    m_setup->moveDownSite();
    QVERIFY(!apply->isEnabled());
    QCOMPARE(texts(sites()->invisibleRootItem()), QStringList({"Lobby", "Yard"}));

    // The pointer stays valid because a move takes the item itself to its new place instead of
    // making another, as the check of the current item below shows.
    QTreeWidgetItem *gate = folder(1)->child(0);
    sites()->setCurrentItem(gate);
    // Up from the first place in a folder leads to the end of the folder above; a further Up then
    // moves the unit within it.
    m_setup->moveUpSite();
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall", "Gate"}));
    QCOMPARE(sites()->currentItem(), gate);
    QVERIFY(apply->isEnabled());
    m_setup->moveUpSite();
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Gate", "Hall"}));
    // The first Down passes Hall to the end of Lobby, the second crosses into Yard, which is empty
    // by then and must still take the unit.
    m_setup->moveDownSite();
    m_setup->moveDownSite();
    QCOMPARE(texts(folder(1)), QStringList{"Gate"});
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall"}));
    // A folder moves with its units.
    sites()->setCurrentItem(folder(1));
    m_setup->moveUpSite();
    QCOMPARE(texts(sites()->invisibleRootItem()), QStringList({"Yard", "Lobby"}));
    // An item taken out of a QTreeWidget loses its expanded state, so the move has to set it
    // again.
    QVERIFY(folder(0)->isExpanded());

    clickOk();
    // Yard now comes first, so its only unit is the first one in the saved list.
    QCOMPARE(siteText(m_registry->sites()[0]->name), QStringLiteral("Gate"));
    QCOMPARE(siteText(m_registry->sites()[0]->folder), QStringLiteral("Yard"));
}

void TestSiteSetup::newFolderRefusesTakenNames()
{
    // With an empty registry the opening itself creates "My Site", the name the dialog then
    // proposes for a new folder.
    KYSiteManager empty;
    m_setup->setSiteManager(&empty);
    open();
    // The proposed "My Site" exists: warned, asked again; too long: warned.
    m_answers->onDialog([](QDialog *dialog) { dialog->accept(); });
    m_answers->onDialog([](QDialog *dialog) {
        // Forty characters of two UTF-8 bytes each make 80 bytes.
        child<QLineEdit>(dialog, "editName")->setText(QString(40, QChar(0x00e9)));
        dialog->accept();
    });
    m_answers->onDialog([](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add new folder"));
        child<QLineEdit>(dialog, "editName")->setText(QStringLiteral("Parking"));
        dialog->accept();
    });
    child<QPushButton>(m_setup.get(), "btnNewFolder")->click();
    // One warning for the taken name and one for the long one; the third handler's name is
    // accepted without a message.
    QCOMPARE(m_answers->texts(),
             QStringList({kSameName, QStringLiteral("The folder name is too long.\nPlease use a shorter name.")}));
    QCOMPARE(texts(sites()->invisibleRootItem()), QStringList({"My Site", "Parking"}));
    QVERIFY(child<QPushButton>(m_setup.get(), "btnApply")->isEnabled());
    // Cancel of the name dialog adds nothing.
    m_answers->onDialog([](QDialog *dialog) { dialog->reject(); });
    m_setup->newFolder();
    QCOMPARE(sites()->topLevelItemCount(), 2);
    // The local registry ends with this function, so the dialog must not keep pointing to it.
    m_setup->setSiteManager(m_registry.get());
}

void TestSiteSetup::failedSaveKeepsTheEdits()
{
    open();
    sites()->setCurrentItem(folder(1)->child(0));
    m_setup->moveUpSite();
    const QByteArray before = testfiles::readAll(m_sitePath);
    {
        // The limit of 64 bytes is far below the size of the list, so the write fails part way. It
        // ends with the block, and the second OK can succeed.
        FileSizeLimit limit(64);
        QVERIFY(limit.active());
        clickOk();
    }
    QCOMPARE(m_answers->texts(),
             QStringList{QStringLiteral("The site list could not be saved.\nThe changes are kept in this dialog.")});
    QVERIFY(m_setup->isVisible());
    // The failed write must leave the old list whole, not cut off at the limit.
    QCOMPARE(testfiles::readAll(m_sitePath), before);
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall", "Gate"}));
    QCOMPARE(m_registry->sites().size(), 3);
    // The registry was not reloaded either: it still has Gate in Yard, while the tree already
    // shows it in Lobby.
    QCOMPARE(siteText(m_registry->sites()[2]->folder), QStringLiteral("Yard"));

    // No edit is repeated before this click, so the file gets the move that the dialog has kept.
    clickOk();
    QCOMPARE(m_answers->texts().last(), kSaved);
    // Gate keeps index 2, now as the third unit of Lobby after Door and Hall.
    QCOMPARE(siteText(m_registry->sites()[2]->folder), QStringLiteral("Lobby"));
}

void TestSiteSetup::directFindAndAdd()
{
    open();
    auto *address = child<QLineEdit>(m_setup.get(), "lineEditAddress");
    auto *port = child<QLineEdit>(m_setup.get(), "lineEditPort");
    auto *find = child<QPushButton>(m_setup.get(), "btnFindUnit");
    auto *add = child<QPushButton>(m_setup.get(), "btnFindAddSite");
    QTest::keyClicks(address, QStringLiteral("127.0.0.1"));
    QVERIFY(!find->isEnabled());
    // The local variable hides the helper of the same name, hence the leading colons.
    const quint16 unitPort = ::unitPort(m_webUnits, 0);
    QTest::keyClicks(port, QString::number(unitPort));
    QVERIFY(find->isEnabled());
    find->click();
    // The search has started when click() returns, and both buttons are off, so neither a second
    // search nor an early add can be clicked.
    QVERIFY(m_setup->isFinding());
    QVERIFY(!find->isEnabled() && !add->isEnabled());
    // Add becomes available only with a found unit, so it serves as the sign that the answer has
    // been taken in.
    QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 10000);
    QVERIFY(!m_setup->isFinding());
    QCOMPARE(child<QLabel>(m_setup.get(), "labelName")->text(), QStringLiteral("unit0"));
    QCOMPARE(child<QLabel>(m_setup.get(), "labelModel")->text(), QStringLiteral("KY-04CH"));
    QCOMPARE(child<QLabel>(m_setup.get(), "labelMac")->text(), QStringLiteral("00:1a:2b:3c:4d:51"));
    QCOMPARE(child<QLabel>(m_setup.get(), "labelCamera")->text(), QStringLiteral("4"));
    QCOMPARE(child<QLabel>(m_setup.get(), "labelVer")->text(), QStringLiteral("2.10.1"));

    // The field edited after the find: the unit is added where it answered.
    port->setText(QStringLiteral("1"));
    sites()->setCurrentItem(folder(0));
    m_answers->onDialog([unitPort](QDialog *window) {
        auto *dialog = qobject_cast<KYSiteAdd *>(window);
        QVERIFY(dialog);
        QCOMPARE(child<QLineEdit>(dialog, "editSiteName")->text(), QStringLiteral("unit0"));
        QCOMPARE(child<QLineEdit>(dialog, "editIp")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(child<QLineEdit>(dialog, "editPort")->text(), QString::number(unitPort));
        child<QLineEdit>(dialog, "editUserId")->setText(QStringLiteral("admin"));
        child<QLineEdit>(dialog, "editUserPw")->setText(QStringLiteral("admin"));
        child<QPushButton>(dialog, "butOk")->click();
    });
    add->click();
    QCOMPARE(texts(folder(0)), QStringList({"Door", "Hall", "unit0"}));
    // Adding uses up the found unit: the button, the labels and the record are cleared, so a
    // second click cannot add it again.
    QVERIFY(!add->isEnabled());
    QVERIFY(child<QLabel>(m_setup.get(), "labelName")->text().isEmpty());
    QVERIFY(m_setup->foundRecord().uuidText().isEmpty());
    clickOk();
    const siteInfo *added = m_registry->sites()[2];
    QCOMPARE(siteText(added->name), QStringLiteral("unit0"));
    QCOMPARE(siteText(added->ip), QStringLiteral("127.0.0.1"));
    QCOMPARE(int(added->port), int(unitPort));
    QCOMPARE(added->camera, 4);
    QCOMPARE(siteText(added->mac), QStringLiteral("00:1a:2b:3c:4d:51"));
}

void TestSiteSetup::directFindReplies_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("name");
    QTest::newRow("CR LF: ends at once, no unit") << 1 << false << QStringList() << QString();
    // The search ends at 1200 ms with the box, and the reply at 2500 ms still fills in the unit.
    QTest::newRow("late: not found, then the reply") << 2 << true << QStringList{kNotFound}
                                                    << QStringLiteral("unit2");
    QTest::newRow("silent: not found") << 3 << false << QStringList{kNotFound} << QString();
    // The label is expected to show all 155 characters, 5 of unit4 and 150 more, while the record
    // keeps a shorter name.
    QTest::newRow("hostile values") << 4 << true << QStringList() << QStringLiteral("unit4") + QString(150, QChar(0xc4));
    QTest::newRow("nobody there") << -1 << false << QStringList{kNotFound} << QString();
}

void TestSiteSetup::directFindReplies()
{
    QFETCH(int, unit);
    QFETCH(bool, found);
    QFETCH(QStringList, boxes);
    QFETCH(QString, name);
    open();
    // A row with unit -1 asks a port on which nothing listens.
    const quint16 port = unit < 0 ? closedPort() : unitPort(m_webUnits, unit);
    child<QLineEdit>(m_setup.get(), "lineEditAddress")->setText(QStringLiteral("127.0.0.1"));
    child<QLineEdit>(m_setup.get(), "lineEditPort")->setText(QString::number(port));
    m_setup->FindUnit();
    QTRY_VERIFY_WITH_TIMEOUT(!m_setup->isFinding(), 10000);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(child<QPushButton>(m_setup.get(), "btnFindUnit")->isEnabled());
    auto *label = child<QLabel>(m_setup.get(), "labelName");
    // A late reply comes after the search has ended, so the label is polled. Where no unit is
    // expected, the half second gives a wrong result time to appear.
    if (found)
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), name, 10000);
    else
        QTest::qWait(500);
    QCOMPARE(m_answers->texts(), boxes);
    // The name is compared in the rows without a unit too, where the label must have stayed empty.
    QCOMPARE(label->text(), name);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(m_setup->foundRecord().uuidText().isEmpty(), !found);
    if (unit == 4) {
        QCOMPARE(m_setup->foundRecord().unitType(), uint16_t(512));
        // The name stored in the record is cut to 31 bytes, although the label above shows it in
        // full.
        QCOMPARE(m_setup->foundRecord().name().size(), 31);
    }
    // Add after a search without a unit does nothing.
    if (!found) {
        child<QPushButton>(m_setup.get(), "btnFindAddSite")->click();
        QCOMPARE(m_answers->pendingHandlers(), 0);
        // Still only Door and Hall.
        QCOMPARE(folder(0)->childCount(), 2);
    }
}

void TestSiteSetup::directFindRefusals()
{
    open();
    auto *address = child<QLineEdit>(m_setup.get(), "lineEditAddress");
    auto *port = child<QLineEdit>(m_setup.get(), "lineEditPort");
    address->setText(QStringLiteral("127.0.0.1"));
    port->setText(QStringLiteral("70000"));
    // Both refusals come before a search starts: 70000 is no port, and the address of 128
    // characters is too long. Each shows one box.
    m_setup->FindUnit();
    address->setText(QString(128, 'a'));
    port->setText(QStringLiteral("80"));
    m_setup->FindUnit();
    QCOMPARE(m_answers->texts(), QStringList({QStringLiteral("The port must be a number from 1 to 65535."),
                                            QStringLiteral("The address is too long.")}));
    QVERIFY(!m_setup->isFinding());

    // A second find replaces the first: only its reply counts, and the wait
    // cursor of the first does not stay behind.
    address->setText(QStringLiteral("127.0.0.1"));
    // The delayed unit is asked first, so its reply is still to come when the second search
    // starts.
    port->setText(QString::number(unitPort(m_webUnits, 2)));
    m_setup->FindUnit();
    port->setText(QString::number(unitPort(m_webUnits, 0)));
    m_setup->FindUnit();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(m_setup.get(), "labelName")->text(), QStringLiteral("unit0"), 10000);
    // Longer than the first search's time-out of 1200 ms and its unit's delay of 2500 ms, so a
    // forgotten timer or a late reply would show in the label or as a third box.
    QTest::qWait(3000);
    QCOMPARE(child<QLabel>(m_setup.get(), "labelName")->text(), QStringLiteral("unit0"));
    QCOMPARE(m_answers->texts().size(), 2);
}

void TestSiteSetup::directFindOnPort80()
{
    // An empty port field asks port 80; a listener there needs the right to bind it.
    QTcpServer server;
    // Ports below 1024 often need a special right, so the test is skipped where the bind fails.
    if (!server.listen(QHostAddress::LocalHost, 80))
        QSKIP("port 80 cannot be bound here");
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            // TCP may deliver the request in pieces, so the pieces are collected until the blank
            // line that ends the HTTP header.
            if (!request.contains("\r\n\r\n"))
                return;
            // Content-Length must match the body: 12 bytes for the MAGIC line and 18 for the name
            // line, line ends included, make 30.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 30\r\nConnection: close\r\n\r\n"
                          "MAGIC=ZARIM\nsystemname=Port80\n");
            // Closes only after the waiting bytes have been written, so the answer goes out whole.
            socket->disconnectFromHost();
        });
    });
    open();
    child<QLineEdit>(m_setup.get(), "lineEditAddress")->setText(QStringLiteral("127.0.0.1"));
    m_setup->FindUnit();
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(m_setup.get(), "labelName")->text(), QStringLiteral("Port80"), 10000);
    QVERIFY2(request.startsWith("GET /discover.cgi?ZARIM HTTP/1.1\r\n"), request.constData());
    // The direct find comes before any login, so the request must not carry one.
    QVERIFY(!request.contains("Authorization"));
    // The field is still empty, so the record must hold the port that was really asked.
    QCOMPARE(m_setup->foundRecord().port(), 80u);
}

QTEST_MAIN(TestSiteSetup)
#include "tst_sitesetup.moc"
