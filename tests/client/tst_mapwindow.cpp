// The main window's side of the maps, in process: the start's map steps,
// the tabs and their link targets, the reload when a stand-in map editor
// saves by rename or a writer rewrites the file in place, the editor's start,
// the map tree and the tabs kept in step, camera names, the site list, the
// configuration import's watch, and removing a favourite group.
#include "accountfixture.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapfile.h"
#include "common/maps/kymapitem.h"
#include "common/maps/kymapmanager.h"
#include "common/maps/kymovetabitem.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "common/unit/zarimevents.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/messagecapture.h"
#include "tests/support/modalboxes.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/modalexpectation.h"
#include "tests/support/testpart.h"

#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

const QString kGround = QStringLiteral("{a0000000-0000-4000-8000-000000000001}");
const QString kRoof = QStringLiteral("{a0000000-0000-4000-8000-000000000002}");
const QString kGroup = QStringLiteral("{00000000-0000-4000-8000-0000000000c1}");

QString accountFolder(const QString &account = QStringLiteral("admin"))
{
    return QDir::homePath() + QStringLiteral("/tessiv/") + account;
}

QString mapPath()
{
    return accountFolder() + QStringLiteral("/orvamap.xml");
}

// Ground: a camera, a sensor and a relay of site A, a camera of site B, a
// link to Roof. Roof: a camera of A, a link to a tab that is not named so,
// a link with an empty name at -1.
QList<MapSpec> twoMaps(const QString &roofName = QStringLiteral("Roof"))
{
    return {MapSpec{QStringLiteral("Ground"),
                    kGround,
                    QStringLiteral("ground.png"),
                    0,
                    {{kSiteA, 0, 200, 200, KY_MAP_ITEM_CAMERA},
                     {kSiteA, 0, 400, 200, KY_MAP_ITEM_SENSOR},
                     {kSiteA, 1, 600, 200, KY_MAP_ITEM_RELAY},
                     {kSiteB, 2, 200, 600, KY_MAP_ITEM_CAMERA}},
                    {{roofName, kRoof}},
                    {{800, 800, roofName, 1}}},
            MapSpec{roofName,
                    kRoof,
                    QStringLiteral("C:\\Maps\\roof.png"),
                    0,
                    {{kSiteA, 1, 500, 500, KY_MAP_ITEM_CAMERA}},
                    {},
                    {{100, 100, QStringLiteral("Cellar"), 0}, {100, 300, QString(), -1}}}};
}

QStringList tabNames(const MainWindow &window)
{
    QStringList names;
    for (int i = 0; window.mapTabs && i < window.mapTabs->count(); ++i)
        names << window.mapTabs->tabText(i);
    return names;
}

// Saves like an editor does: a new file beside the map file renamed over it.
bool saveByRename(const QByteArray &content)
{
    const QString temporary = mapPath() + QStringLiteral(".new");
    return testfiles::writeAll(temporary, content) && ::rename(QFile::encodeName(temporary).constData(),
                                                      QFile::encodeName(mapPath()).constData()) == 0;
}

int reloads()
{
    return capturedMessages().filter(QStringLiteral("is modified!")).size();
}

} // namespace

class TestMapWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startShowsMaps();
    void startMakesTheMapFile_data();
    void startMakesTheMapFile();
    void editorSaveRebuildsOnce();
    void editorThatCannotStart_data();
    void editorThatCannotStart();
    void writerInPlaceEndsOnFinalContent();
    void fileMissingForAWhile();
    void pictureSelectionSelectsTreeEntry();
    void treeEntryShowsItsMap();
    void tabChangeMovesTheTree();
    void cameraNamesRenewLabels();
    void unitEventsReachTheItems();
    void siteListChangeRebuildsItems();
    void importStopsWatching();
    void removeFavorite();

private:
    // A window started as after the login, with the program folder given.
    void start(const QString &programFolder);

    KYAccountManager *m_accounts = nullptr;
    QTemporaryDir m_program;
    std::unique_ptr<MainWindow> m_window;
};

void TestMapWindow::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")));
    m_accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
    g_accountManager = m_accounts;
    // A second account with every right but the maps.
    QVERIFY(m_accounts->setUserName(1, QStringLiteral("guard")));
    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(m_accounts->setRight(1, 1 << bit, (1 << bit) != KY_PERM_MAP_LIST));
    captureMessages();
}

void TestMapWindow::cleanupTestCase()
{
    restoreMessages();
    g_accountManager = nullptr;
    delete m_accounts;
}

void TestMapWindow::init()
{
    m_accounts->currentUser = 0;
    m_accounts->currentUserName = QStringLiteral("admin");
    QDir(accountFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(accountFolder()));
    QVERIFY(!writeSiteList(accountFolder(),
                           {{QStringLiteral("Harbour"), siteUnitXml(kSiteA, QStringLiteral("Site A"), 256, closedPort(), 4) +
                                                            siteUnitXml(kSiteB, QStringLiteral("Site B"), 512, closedPort(), 4)}})
                 .isEmpty());
    QVERIFY(writePicture(accountFolder() + QStringLiteral("/ground.png"), QSize(640, 480), QColor(90, 160, 90)));
    QVERIFY(writePicture(accountFolder() + QStringLiteral("/roof.png"), QSize(300, 300), QColor(160, 90, 90)));
    QVERIFY(testfiles::writeAll(mapPath(), mapFileXml(twoMaps())));
}

void TestMapWindow::cleanup()
{
    m_window.reset();
    qunsetenv("TESSIV_TEST_MAP_SAVE");
    qunsetenv("TESSIV_TEST_MAP_DONE");
}

void TestMapWindow::start(const QString &programFolder)
{
    m_window = std::make_unique<MainWindow>();
    m_window->programFolder = programFolder;
    m_window->resize(1200, 900);
    m_window->show();
    QTRY_VERIFY(m_window->initMainDone);
}

void TestMapWindow::startShowsMaps()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    QCOMPARE(tabNames(w), QStringList({"Ground", "Roof"}));
    QCOMPARE(w.mapCount, 2);
    QCOMPARE(w.mapCanvases.size(), 2);
    QCOMPARE(w.mapPages.size(), 2);
    QCOMPARE(w.mapTabs->parentWidget(), w.ui->mapWidget);
    QCOMPARE(w.ui->mapWidget->layout(), w.mapTabsLayout);
    QCOMPARE(w.mapTabs->tabShape(), QTabWidget::Triangular);
    QCOMPARE(w.mapCanvases[0]->mapInfo, w.mapManager->mapAt(0));
    QCOMPARE(w.mapCanvases[0]->items.size(), 4);
    QCOMPARE(w.mapManager->siteList, &w.siteManager->sites());
    // The map tree: both maps, their sites and devices.
    QTreeWidget *tree = w.ui->treeMapView;
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("CAM1:Site A"));
    // The picture was written on another system: found by its base name.
    QCOMPARE(w.mapCanvases[1]->sourceImage.size(), QSize(300, 300));

    // Links: Ground's to Roof is bound and polls; Roof's to a tab of another
    // name, and the empty name at -1, stay without target and timer.
    KYMoveTabItem *toRoof = w.mapCanvases[0]->moveTabs[0];
    QCOMPARE(toRoof->targetCanvas.data(), w.mapCanvases[1]);
    QVERIFY(toRoof->timer && toRoof->timer->isActive());
    for (KYMoveTabItem *link : std::as_const(w.mapCanvases[1]->moveTabs)) {
        QVERIFY(!link->targetCanvas);
        QVERIFY(!link->timer);
    }
    // Roof's camera in alarm: Ground's link shows it within a tick.
    w.mapCanvases[1]->items[0]->alarm = true;
    QTRY_COMPARE(toRoof->state, int(KY_MOVE_TAB_ALARM));

    // Watched, and still on the Live tab.
    QVERIFY(w.fileWatcher->files().contains(mapPath()));
    QCOMPARE(w.currentTabIndex(), int(KY_PAGE_LIVE));
    QTest::qWait(50);
    QVERIFY(!w.mapTabIgnoreOnce); // the first automatic tab change was taken
    QCOMPARE(w.currentTabIndex(), int(KY_PAGE_LIVE));
}

void TestMapWindow::startMakesTheMapFile_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("defaultCopy");
    QTest::addColumn<QByteArray>("expected"); // the file afterwards; empty: none
    const QByteArray oneMap = mapFileXml({MapSpec{QStringLiteral("Default"), kGround, {}, 0, {}, {}, {}}});
    QTest::newRow("the program's copy") << "admin" << true << oneMap;
    QTest::newRow("the empty file") << "admin" << false << KYMapFile::emptyContent();
    QTest::newRow("no maps right") << "guard" << true << QByteArray();
}

void TestMapWindow::startMakesTheMapFile()
{
    QFETCH(QString, account);
    QFETCH(bool, defaultCopy);
    QFETCH(QByteArray, expected);
    m_accounts->currentUser = account == QLatin1String("admin") ? 0 : 1;
    m_accounts->currentUserName = account;
    QDir(accountFolder(account)).removeRecursively();
    QTemporaryDir program;
    const QString defaultFile = program.filePath(QStringLiteral("orvamap.xml"));
    if (defaultCopy)
        QVERIFY(testfiles::writeAll(defaultFile, mapFileXml({MapSpec{QStringLiteral("Default"), kGround, {}, 0, {}, {}, {}}})));
    start(program.path());

    const QString path = accountFolder(account) + QStringLiteral("/orvamap.xml");
    QFile file(path);
    if (expected.isEmpty()) {
        // Without the right nothing of the maps happens.
        QVERIFY(!file.exists());
        QCOMPARE(m_window->mapManager->mapCount(), 0);
        QVERIFY(!m_window->mapManager->siteList);
        QVERIFY(!m_window->mapTabs);
        QVERIFY(m_window->fileWatcher->files().isEmpty() && m_window->fileWatcher->directories().isEmpty());
        return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    QCOMPARE(tabNames(*m_window), defaultCopy ? QStringList{"Default"} : QStringList());
    if (!defaultCopy) {
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
    }
    QVERIFY(m_window->fileWatcher->files().contains(path));
}

void TestMapWindow::editorSaveRebuildsOnce()
{
    // The stand-in editor saves the prepared file by rename, then stays open
    // until the test lets it go.
    const QString editor = m_program.filePath(QStringLiteral("Tolvex"));
    QVERIFY(testfiles::writeAll(editor, "#!/bin/sh\n"
                               "cp \"$TESSIV_TEST_MAP_SAVE\" \"$TESSIV_TEST_MAP_FILE.tmp\" &&\n"
                               "mv \"$TESSIV_TEST_MAP_FILE.tmp\" \"$TESSIV_TEST_MAP_FILE\" || exit 1\n"
                               "while [ ! -e \"$TESSIV_TEST_MAP_DONE\" ]; do sleep 0.05; done\n"));
    QVERIFY(QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString saved = m_program.filePath(QStringLiteral("saved.xml"));
    const QString done = m_program.filePath(QStringLiteral("done"));
    QFile::remove(done);
    QVERIFY(testfiles::writeAll(saved, mapFileXml(twoMaps(QStringLiteral("Attic")))));
    qputenv("TESSIV_TEST_MAP_SAVE", QFile::encodeName(saved));
    qputenv("TESSIV_TEST_MAP_FILE", QFile::encodeName(mapPath()));
    qputenv("TESSIV_TEST_MAP_DONE", QFile::encodeName(done));
    start(m_program.path());
    MainWindow &w = *m_window;
    const int before = reloads();
    const QTabWidget *oldTabs = w.mapTabs;

    w.ui->btnMapEdit->click();
    QTRY_COMPARE(tabNames(w), QStringList({"Ground", "Attic"}));
    QVERIFY(w.mapTabs != oldTabs);
    QCOMPARE(w.ui->treeMapView->topLevelItem(1)->text(0), QStringLiteral("Attic"));
    QVERIFY(w.mapCanvases[0]->moveTabs[0]->targetCanvas);
    // One save, one rebuild; the new file is watched.
    QTest::qWait(500);
    QCOMPARE(reloads() - before, 1);
    QVERIFY(w.fileWatcher->files().contains(mapPath()));
    QCOMPARE(w.currentTabIndex(), int(KY_PAGE_LIVE));

    // A second start while it runs is refused, also from the menu action.
    ModalBoxes boxes;
    w.ui->btnMapEdit->click();
    w.ui->actionTolvex->trigger();
    QCOMPARE(boxes.texts(), QStringList({"The Map Editor is already open.", "The Map Editor is already open."}));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Dravik Lumoran Tessiv Pro"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);

    // A second save: one more rebuild.
    QVERIFY(saveByRename(mapFileXml(twoMaps(QStringLiteral("Loft")))));
    QTRY_COMPARE(tabNames(w), QStringList({"Ground", "Loft"}));
    QTest::qWait(500);
    QCOMPARE(reloads() - before, 2);
    QVERIFY(w.fileWatcher->files().contains(mapPath()));

    // The editor ends: logged with its process id; it can be started again.
    const qint64 pid = w.editorPid;
    QVERIFY(pid > 0);
    QVERIFY(testfiles::writeAll(done, "done"));
    QTRY_COMPARE(w.editorProcess->state(), QProcess::NotRunning);
    QTRY_VERIFY(capturedMessages().filter(QStringLiteral("Finished Processor Map Editor. pid: %1").arg(pid)).size() == 1);
}

// The editor is no part of the installation: the operator is told which
// program was looked for and where, not the system's start failure.
void TestMapWindow::editorThatCannotStart_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("says");
    QTest::newRow("not there") << false << "is a separate program that does not come with Tessiv Pro";
    QTest::newRow("there, not a program") << true << "is not a program that can be started";
}

void TestMapWindow::editorThatCannotStart()
{
    QFETCH(bool, fileThere);
    QFETCH(QString, says);
    // The program folder's name has a blank in it.
    QTemporaryDir program(QDir::tempPath() + QStringLiteral("/map editor-XXXXXX"));
    const QString editor = program.path() + QStringLiteral("/Tolvex");
    if (fileThere)
        QVERIFY(testfiles::writeAll(editor, "#!/bin/sh\n"));
    start(program.path());
    m_window->editMap();
    QTRY_COMPARE(m_window->findChildren<QMessageBox *>().size(), 1);
    QMessageBox *box = m_window->findChildren<QMessageBox *>().first();
    QCOMPARE(box->windowTitle(), QStringLiteral("Dravik Lumoran Tessiv Pro"));
    const QStringList lines = box->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("The Map Editor could not be started."));
    QVERIFY2(lines[1].startsWith(QStringLiteral("The map editor Tolvex ")) && lines[1].contains(says),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], editor);
    QVERIFY(!capturedMessages().filter(QStringLiteral("map editor:")).isEmpty());
    box->close();
    QTRY_VERIFY(m_window->findChildren<QMessageBox *>().isEmpty());
    // Not running: a next start is tried again, not refused.
    QCOMPARE(m_window->editorProcess->state(), QProcess::NotRunning);
}

void TestMapWindow::writerInPlaceEndsOnFinalContent()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    // Truncated first, then written in two pieces with a pause between.
    const QByteArray content = mapFileXml(twoMaps(QStringLiteral("Mezzanine")));
    QFile file(mapPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    QTest::qWait(100);
    QCOMPARE(file.write(content.left(content.size() / 2)), content.size() / 2);
    QTest::qWait(150);
    QCOMPARE(file.write(content.mid(content.size() / 2)), content.size() - content.size() / 2);
    file.close();
    QTRY_COMPARE(tabNames(w), QStringList({"Ground", "Mezzanine"}));
    QTest::qWait(300);
    QCOMPARE(tabNames(w), QStringList({"Ground", "Mezzanine"}));
    QCOMPARE(w.ui->treeMapView->topLevelItemCount(), 2);
    QVERIFY(w.fileWatcher->files().contains(mapPath()));
}

void TestMapWindow::fileMissingForAWhile()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    QVERIFY(QFile::remove(mapPath()));
    QTRY_VERIFY(tabNames(w).isEmpty());
    QCOMPARE(w.ui->treeMapView->topLevelItemCount(), 0);
    QVERIFY(w.fileWatcher->directories().contains(accountFolder()));
    // Back by rename: watched as a file again, the folder no longer.
    QVERIFY(saveByRename(mapFileXml(twoMaps(QStringLiteral("Back")))));
    QTRY_COMPARE(tabNames(w), QStringList({"Ground", "Back"}));
    QVERIFY(w.fileWatcher->files().contains(mapPath()));
    QVERIFY(!w.fileWatcher->directories().contains(accountFolder()));
}

void TestMapWindow::pictureSelectionSelectsTreeEntry()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    w.ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    KYMapCanvas *ground = w.mapCanvases[0];
    KYMapItem *relay = ground->findItem(kSiteA + QStringLiteral(":2:1"));
    QVERIFY(relay && relay->isVisible());
    QTreeWidget *tree = w.ui->treeMapView;
    tree->collapseAll();
    QTest::mousePress(relay, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(relay, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

    QTreeWidgetItem *entry = tree->currentItem();
    QVERIFY(entry);
    QCOMPARE(entry->data(0, KY_ITEM_ROLE_UUID).toString(), kSiteA + QStringLiteral(":2:1"));
    QCOMPARE(entry->text(0), QStringLiteral("Relay2:Site A"));
    QVERIFY(entry->parent()->isExpanded() && entry->parent()->parent()->isExpanded());
    QVERIFY(tree->hasFocus());
    QVERIFY(relay->selected);
    QCOMPARE(ground->selectedItem, relay);
    // The tab sync that follows keeps the device entry.
    QTest::qWait(50);
    QCOMPARE(tree->currentItem(), entry);
}

void TestMapWindow::treeEntryShowsItsMap()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    QCOMPARE(w.currentTabIndex(), int(KY_PAGE_LIVE));
    QTreeWidget *tree = w.ui->treeMapView;
    QTreeWidgetItem *roofCamera = tree->topLevelItem(1)->child(0)->child(0);
    tree->setCurrentItem(roofCamera);
    QCOMPARE(w.currentTabIndex(), int(KY_PAGE_MAP));
    QCOMPARE(w.mapTabs->currentIndex(), 1);
    QCOMPARE(w.mapCanvases[1]->selectedItem, w.mapCanvases[1]->items[0]);
    QTest::qWait(50);
    QCOMPARE(tree->currentItem(), roofCamera);

    // A site entry: the map, no item selection change.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    QCOMPARE(w.mapTabs->currentIndex(), 0);
    QVERIFY(!w.mapCanvases[0]->selectedItem);
    // A stale entry of a map no longer there changes nothing.
    auto *stale = new QTreeWidgetItem(tree, {QStringLiteral("Gone")});
    stale->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("{gone}"));
    w.ui->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    tree->setCurrentItem(stale);
    QCOMPARE(w.currentTabIndex(), int(KY_PAGE_LIVE));
    // A click on a camera entry of a unit that is not connected shows nothing.
    w.treeMapClicked(roofCamera, 0);
    QVERIFY(!g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->hasSite());
}

void TestMapWindow::tabChangeMovesTheTree()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    QTreeWidget *tree = w.ui->treeMapView;
    w.mapTabs->setCurrentIndex(1);
    QTRY_COMPARE(tree->currentItem(), tree->topLevelItem(1));
    w.mapTabs->setCurrentIndex(0);
    QTRY_COMPARE(tree->currentItem(), tree->topLevelItem(0));
}

void TestMapWindow::cameraNamesRenewLabels()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    siteInfo *site = w.siteManager->findSite(kSiteA);
    QVERIFY(siteSetCameraName(*site, 0, "Quay"));
    w.setConfig(kSiteA);
    QCOMPARE(w.ui->treeMapView->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("Quay:Site A"));
    QCOMPARE(w.mapCanvases[0]->items[0]->label, QStringLiteral("Quay:Site A"));
    // The site list file took the name.
    QFile list(accountFolder() + QStringLiteral("/remotesite.xml"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().contains("Quay"));
}

void TestMapWindow::unitEventsReachTheItems()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    KYMapItem *camera = w.mapCanvases[0]->items[0];   // site A, camera 0
    KYMapItem *relay = w.mapCanvases[0]->items[2];    // site A, relay 1
    KYMapItem *roofCamera = w.mapCanvases[1]->items[0]; // site A, camera 1
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    // Several bits at once, each handled: motion and alarm on camera 0.
    w.unitEventReceived(kSiteA, 0, now, 0, ZARIM_EVENT_MOTION_ON | ZARIM_EVENT_ALARM_ON, QByteArray());
    QVERIFY(camera->motion && camera->alarm && !camera->disconnected);
    QVERIFY(!roofCamera->motion && !roofCamera->alarm);
    // Ground's link to Roof sees nothing; Roof's camera is not in alarm.
    w.unitEventReceived(kSiteA, 0, now, 0, ZARIM_EVENT_ALARM_OFF | ZARIM_EVENT_VIDEO_LOSS, QByteArray());
    QVERIFY(camera->motion && !camera->alarm && camera->disconnected);
    w.unitEventReceived(kSiteA, 1, now, 0, ZARIM_EVENT_PANIC_ON, QByteArray());
    QVERIFY(roofCamera->alarm);
    QTRY_COMPARE(w.mapCanvases[0]->moveTabs[0]->state, int(KY_MOVE_TAB_ALARM));

    // Relay states with the status table's update: only outputs the site has.
    siteInfo *site = w.siteManager->findSite(kSiteA);
    site->relay = 2;
    site->relayOn[1] = 1;
    w.updateSiteStatusTable(site);
    QVERIFY(relay->relayOn);
    site->relay = 1; // output 1 is past the count now: left as it is
    site->relayOn[1] = 0;
    w.updateSiteStatusTable(site);
    QVERIFY(relay->relayOn);
}

void TestMapWindow::siteListChangeRebuildsItems()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    QCOMPARE(w.mapCanvases[0]->items.size(), 4);
    w.siteManager->disconnectAll(true);
    QVERIFY(!writeSiteList(accountFolder(),
                           {{QStringLiteral("Harbour"), siteUnitXml(kSiteA, QStringLiteral("Site A"), 256, closedPort(), 4)}})
                 .isEmpty());
    w.siteManager->loadXML();
    w.refreshMapSites();
    QCOMPARE(w.mapCanvases[0]->items.size(), 3);
    QCOMPARE(w.ui->treeMapView->topLevelItem(0)->childCount(), 1);
    QCOMPARE(w.mapCanvases[0]->moveTabs.size(), 1);
}

void TestMapWindow::importStopsWatching()
{
    start(m_program.path());
    MainWindow &w = *m_window;
    w.importFolder = m_program.path();
    bool watchedDuringQuestion = true;
    bool asked = false;
    ModalExpectation expectation;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || asked)
            return;
        asked = true;
        watchedDuringQuestion = w.fileWatcher->files().contains(mapPath());
        box->button(QMessageBox::No)->click();
    });
    probe.start();
    // The one-time import asks first; No ends it before anything is copied.
    QVERIFY(w.importStart(true));
    QVERIFY(asked);
    QVERIFY(!watchedDuringQuestion);
    QVERIFY(w.fileWatcher->files().contains(mapPath()));
}

void TestMapWindow::removeFavorite()
{
    // A unit of its own, so the failing connections of the registry's units
    // release none of its tiles meanwhile.
    const QString unit = QStringLiteral("{5e000000-0000-4000-8000-00000000000e}");
    const QByteArray groups =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><favoriteList>"
        "<favorite div=\"4\" name=\"Quay\" uuid=\"" + kGroup.toLatin1() + "\" seq=\"0\" duration=\"4\">"
        "<disp uuid=\"" + unit.toLatin1() + "\" channel=\"2\"/><disp uuid=\"\" channel=\"0\"/>"
        "<disp uuid=\"" + unit.toLatin1() + "\" channel=\"3\"/><disp uuid=\"\" channel=\"0\"/></favorite>"
        "<favorite div=\"1\" name=\"Other\" uuid=\"{00000000-0000-4000-8000-0000000000c2}\" seq=\"0\" duration=\"4\">"
        "<disp uuid=\"\" channel=\"0\"/></favorite></favoriteList>";
    QVERIFY(testfiles::writeAll(accountFolder() + QStringLiteral("/favoritesite.xml"), groups));
    start(m_program.path());
    MainWindow &w = *m_window;
    QTreeWidget *tree = w.ui->treeFSite;
    QCOMPARE(tree->topLevelItemCount(), 2);
    // The group on the main live window, as showing it leaves the tiles.
    VideoWindow *live = g_videoWindows[VIDEO_WINDOW_MAIN];
    g_currentVideoWindow = live;
    live->setDivision(4, false, true);
    std::unique_ptr<siteInfo, void (*)(siteInfo *)> site(mapTestSite(unit, QStringLiteral("Quay unit"), 256, 4),
                                                        siteDeleteRecord);
    live->canvasAt(0)->setSite(site.get(), 2);
    live->canvasAt(2)->setSite(site.get(), 3);
    live->canvasAt(1)->setSite(site.get(), 1); // an empty entry matches any tile
    QVERIFY(w.findFavoriteWindow(tree->topLevelItem(0)));
    QCOMPARE(w.favoriteWindow, int(VIDEO_WINDOW_MAIN));
    QVERIFY(!w.findFavoriteWindow(tree->topLevelItem(0)->child(0))); // an entry line
    QVERIFY(!w.findFavoriteWindow(tree->topLevelItem(1)));           // other division

    // No: nothing changes.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    {
        ModalBoxes no(QMessageBox::No);
        w.ui->btnFSiteRemove->click();
        QCOMPARE(no.texts(), QStringList{"Do you want to remove a Favorite Group?"});
        QCOMPARE(no.seen[0].icon, QMessageBox::Question);
    }
    QCOMPARE(tree->topLevelItemCount(), 2);
    QVERIFY(live->canvasAt(0)->hasSite());

    // Yes, from an entry line: the shown group's tiles go first, then the group.
    {
        ModalBoxes yes(QMessageBox::Yes);
        w.ui->btnFSiteRemove->click();
        QCOMPARE(yes.seen.size(), 1);
    }
    for (int k = 0; k < 4; ++k)
        QVERIFY2(!live->canvasAt(k)->hasSite(), qPrintable(QString::number(k)));
    QCOMPARE(w.favoriteWindow, -1);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("Other"));
    QVERIFY(!w.favoriteManager->findGroup(kGroup));
    QFile file(accountFolder() + QStringLiteral("/favoritesite.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(!saved.contains("Quay") && saved.contains("Other"));

    // Nothing current: nothing asked.
    tree->setCurrentItem(nullptr);
    ModalBoxes none;
    w.removeFavorite();
    QTest::qWait(50);
    QVERIFY(none.seen.isEmpty());
}

TESSIV_TEST_MAIN(TestMapWindow)
#include "tst_mapwindow.moc"
