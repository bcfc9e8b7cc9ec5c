// The main window's site tree against three emulated units (one answering,
// one refusing every login, one down): connection changes reach the tree,
// the camera names arrive and are saved, clicks choose the playback site,
// the buttons search and the context actions follow the connection.

#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/sites/siteinfo.h"
#include "common/unit/kyunitcontroller.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include <memory>
#include <vector>

// One window, tree and set of controllers serve all tests, which run in declaration order and
// build on each other. The first test starts the controllers and leaves one unit connected with
// its camera items, one refused and one down; the click, menu and search tests then work on that
// state. Reports travel from the controllers through queued signals into the window, and the
// outcome is read back from the siteInfo records the window's site manager owns, from their tree
// items and from the saved list. A test that changes a shared flag or mask puts it back, except
// the last, which renames a site.
class TstMainWindowSiteTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectionChangesReachTree();
    void clickChoosesPlaybackSite();
    void contextActionsFollowConnection();
    void searchButtonWalksMatches();
    void filtersAfterRebuild();

private:
    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    std::unique_ptr<MainWindow> m_window;
    std::vector<std::unique_ptr<KYUnitController>> m_controllers;
};

void TstMainWindowSiteTree::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Two names for four cameras: the first two items are renamed, while the third must keep its
    // default CAM3. The 3600 at the end of dst is the value later expected in dstBias.
    const QJsonObject good{{"names", QJsonArray{"Door A", "Caf\u00e9"}}, {"dst", "1.3.2.2.0.11.1.2.0.3600"}};
    // This password differs from the one in the site list, so the unit answers but turns the login
    // down.
    const QJsonObject refusing{{"password", "not-admin"}};
    const QString error = startWebUnits(m_emulator, m_dir.path(), {good, refusing});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QCOMPARE(units.size(), 2);

    // Later tests depend on this order: Harbour is top-level item 0, and Gate comes before Garage
    // when the search walks the tree.
    const QString list = writeSiteList(
        m_dir.path(), {{"Harbour", siteUnitXml("{good}", "Gate", 256, unitPort(units, 0), 4)
                                       + siteUnitXml("{refusing}", "Garage", 256, unitPort(units, 1), 4)},
                       {"Remote", siteUnitXml("{down}", "Yard", 256, closedPort(), 4)}});
    QVERIFY(!list.isEmpty());

    m_window = std::make_unique<MainWindow>();
    // The path must be set before the rebuild, which fills the tree from the list the manager
    // points to. The tests start the units themselves afterwards.
    m_window->siteManager->setSitePath(list);
    QVERIFY(KYSiteTree::rebuild(m_window->ui->treeRSite, m_window->siteManager, QString()));
}

void TstMainWindowSiteTree::cleanupTestCase()
{
    // The controllers were built on siteInfo pointers that belong to the window's manager, so they
    // are stopped and destroyed before the window. After a failed set-up the vector is empty and
    // the loop does nothing.
    for (auto &controller : m_controllers)
        controller->stopUnit();
    m_controllers.clear();
    m_window.reset();
    m_emulator.stop();
}

void TstMainWindowSiteTree::connectionChangesReachTree()
{
    MainWindow *window = m_window.get();
    // The relay the site registry makes: the controllers' reports, queued.
    for (siteInfo *site : window->siteManager->sites()) {
        auto controller = std::make_unique<KYUnitController>(site, shortUnitTiming(1000, 200));
        // Queued, so the slot runs from the event loop and not inside the controller's emit.
        // Nothing reaches the window until a QTRY wait below spins the loop.
        connect(controller.get(), &KYUnitController::unitConnected, window, &MainWindow::connectedUnit,
                Qt::QueuedConnection);
        // The window's slot needs only the unit and the result code, so the lambda drops the two
        // arguments between. Passing the window as context ends the connection when the window is
        // destroyed.
        connect(controller.get(), &KYUnitController::unitDisconnected, window,
                [window](const QString &uuid, const QString &, ushort, int rc) { window->disconnectedUnit(uuid, rc); },
                Qt::QueuedConnection);
        m_controllers.push_back(std::move(controller));
    }
    // Read before any unit starts, so that a write caused by the login shows up as a difference
    // from these bytes.
    const QByteArray fileBefore = [&] {
        QFile f(window->siteManager->sitePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (auto &controller : m_controllers)
        controller->startUnit();

    siteInfo *good = window->siteManager->findSite("{good}");
    siteInfo *refusing = window->siteManager->findSite("{refusing}");
    siteInfo *down = window->siteManager->findSite("{down}");
    // The three outcomes are told apart by status: logged in, reached but refused, and not reached
    // at all. Each wait also delivers the queued reports that the icon checks below rely on.
    QTRY_COMPARE_WITH_TIMEOUT(good->status, KY_SITE_STATUS_CONNECTED_MASK, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(refusing->status, KY_SITE_STATUS_REACHED, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(down->status, KY_SITE_STATUS_DISCONNECTED, 15000);
    QCOMPARE(KYSiteIcons::itemIconPath(good->treeItem), QStringLiteral(":/img/dvr_cam/dvrConnected.png"));
    QCOMPARE(KYSiteIcons::itemIconPath(refusing->treeItem), QStringLiteral(":/img/dvr_cam/dvrLoginFailed.png"));
    QCOMPARE(KYSiteIcons::itemIconPath(down->treeItem), QStringLiteral(":/img/dvr_cam/dvrDisconnected.png"));
    QVERIFY(!good->treeItem->icon(0).isNull()); // the picture exists in the program's resources
    // Camera items exist only under a unit that has logged in; the other two stay without children
    // although their list entries also give 4 cameras.
    QCOMPARE(good->treeItem->childCount(), 4);
    QCOMPARE(refusing->treeItem->childCount(), 0);
    QCOMPARE(down->treeItem->childCount(), 0);

    // The login's camera-name read renames the items and writes the site list.
    QTRY_COMPARE_WITH_TIMEOUT(good->channelItems[0]->text(0), QStringLiteral("Door A"), 15000);
    QCOMPARE(good->channelItems[1]->text(0), QStringLiteral("Caf\u00e9"));
    QCOMPARE(good->channelItems[2]->text(0), QStringLiteral("CAM3"));
    QCOMPARE(good->dstBias, 3600);
    // The list may be written after the items are renamed, so the file is read again on every try
    // until its content differs.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile f(window->siteManager->sitePath());
            return f.open(QIODevice::ReadOnly) && f.readAll() != fileBefore;
        }(),
        5000);
    // A second manager loads the list from disk, which proves the name was saved and not just held
    // in the window's own record.
    KYSiteManager reread;
    reread.setSitePath(window->siteManager->sitePath());
    QVERIFY(reread.loadXML());
    QCOMPARE(siteCameraName(*reread.findSite("{good}"), 1), QStringLiteral("Caf\u00e9"));

    // Setting a camera live through the icon call marks camera and unit.
    good->liveMask = 1u << 2;
    // Bit 2 of the mask and channel 2 both mean the third camera, since channels count from 0.
    window->setSiteIcon(good, 2);
    QCOMPARE(KYSiteIcons::itemIconPath(good->channelItems[2]), QStringLiteral(":/img/dvr_cam/camViewed.png"));
    QCOMPARE(KYSiteIcons::itemIconPath(good->treeItem), QStringLiteral(":/img/dvr_cam/dvrViewed.png"));
    good->liveMask = 0;
    // Clearing the mask is followed by a second icon call so that the pictures are refreshed for
    // the tests that follow.
    window->setSiteIcon(good, 2);
}

void TstMainWindowSiteTree::clickChoosesPlaybackSite()
{
    MainWindow *window = m_window.get();
    siteInfo *good = window->siteManager->findSite("{good}");
    siteInfo *refusing = window->siteManager->findSite("{refusing}");
    // The item is there only because the earlier test logged the unit in.
    QVERIFY(good->channelItems[3]);

    // A right press before the click: nothing happens.
    window->siteTreeLeftPress = false;
    window->treeRSiteClicked(good->channelItems[3], 0);
    QVERIFY(window->playbackSite.isEmpty());

    // The flag is set by hand, as the slot is called directly and no mouse press comes before it.
    window->siteTreeLeftPress = true;
    window->treeRSiteClicked(refusing->treeItem, 0); // not connected: ignored
    QVERIFY(window->playbackSite.isEmpty());
    // A click on a camera chooses the unit it belongs to, so playbackSite gets the unit's id and
    // the dock title its name.
    window->treeRSiteClicked(good->channelItems[3], 0);
    QCOMPARE(window->playbackSite, QStringLiteral("{good}"));
    QCOMPARE(window->ui->dockPlayback->windowTitle(), QStringLiteral("Remote Search - Gate"));

    // While {good} plays back, another unit becomes pending; {good} clears it.
    window->playbackRunning = true;
    // No site has this id; it just has to be a non-empty value that the click must clear.
    window->pendingPlaybackSite = "{other}";
    window->treeRSiteClicked(good->treeItem, 0);
    QVERIFY(window->pendingPlaybackSite.isEmpty());
    QCOMPARE(window->playbackSite, QStringLiteral("{good}"));
    window->playbackRunning = false;
    window->siteTreeLeftPress = false;
}

void TstMainWindowSiteTree::contextActionsFollowConnection()
{
    MainWindow *window = m_window.get();
    const QList<QAction *> actions{window->ui->actionSiteConfig, window->actionGoToLive, window->actionGoToPlayback,
                                   window->ui->actionDownload, window->actionUpgrade};
    // The refused unit goes first, so the enabled state checked after the second call must come
    // from that call.
    window->canDownloading(window->siteManager->findSite("{refusing}")->treeItem);
    for (QAction *action : actions)
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    window->canDownloading(window->siteManager->findSite("{good}")->treeItem);
    for (QAction *action : actions)
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    window->ui->treeRSite->setCurrentItem(nullptr);
    window->menuSiteAboutToShow();
    QVERIFY(!window->ui->actionSiteConfig->isEnabled());
    // Item 0 is the Harbour folder: a folder as current item is enough to enable the action, while
    // no current item disables it.
    window->ui->treeRSite->setCurrentItem(window->ui->treeRSite->topLevelItem(0));
    window->menuSiteAboutToShow();
    QVERIFY(window->ui->actionSiteConfig->isEnabled());
}

void TstMainWindowSiteTree::searchButtonWalksMatches()
{
    MainWindow *window = m_window.get();
    // "ga" matches Gate and Garage (and no camera or folder).
    window->ui->editRemoteSiteSearch->setText("ga");
    QStringList shown;
    // Two matches and three clicks: the third must wrap round from Garage to Gate.
    for (int click = 0; click < 3; ++click) {
        window->ui->btnRSiteSearch->click();
        shown << window->ui->treeRSite->currentItem()->text(0);
    }
    QCOMPARE(shown, (QStringList{"Gate", "Garage", "Gate"}));
}

void TstMainWindowSiteTree::filtersAfterRebuild()
{
    MainWindow *window = m_window.get();
    // The filters are kept as site names, and the refill looks them up again in the new entries.
    // The count of 4 below is "All" plus the three sites.
    window->eventSiteFilter = "Yard";
    window->systemSiteFilter = "Gate";
    window->refillSiteFilters();
    QCOMPARE(window->ui->comboUnit->currentText(), QStringLiteral("Yard"));
    QCOMPARE(window->ui->comboSUnit->currentText(), QStringLiteral("Gate"));
    QCOMPARE(window->ui->comboUnit->count(), 4);

    // Yard is gone from the list: its filter falls back to "All".
    siteInfo *yard = window->siteManager->findSite("{down}");
    // Only the record in memory is renamed, which is enough to make the name "Yard" unknown to the
    // refill. The other filter names Gate, still listed, and must survive.
    siteSetText(yard->name, QByteArray("Shed"));
    window->refillSiteFilters();
    QCOMPARE(window->ui->comboUnit->currentIndex(), 0);
    QVERIFY(window->eventSiteFilter.isEmpty());
    QCOMPARE(window->systemSiteFilter, QStringLiteral("Gate"));
}

QTEST_MAIN(TstMainWindowSiteTree)
#include "tst_mainwindowsitetree.moc"
