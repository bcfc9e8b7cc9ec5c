// The main window's behaviour after login, in process: rights, the CPU-load
// watch's wiring, the key table, exit, the dock arrangements and the About
// box.
#include "mainwindowstart.h"
#include "tests/support/testpart.h"

// Drives real MainWindow objects through their slots, synthetic events and private state, then
// checks the widgets and files that result. The tests share the account manager, which
// initTestCase() opens and cleanupTestCase() closes, and init() logs the administrator in before
// each test and each data row. Tests that need another account call logIn() themselves. Most tests
// build their own window on the stack, and those that need a finished start show it and wait for
// initMainDone. Modal boxes block their caller, so an answer or a probe timer is set up before the
// call that opens one.
class TestMainBehaviour : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void rights_data();
    void rights();
    void administratorKeepsAll();
    void cpuWatchWiring();
    void keys();
    void altWindowEnds();
    void exitAsksFirst();
    void exitStopsUnitConnections();
    void restartAsksNothing();
    void autoShutdownMinute();
    void dockArrangements();
    void aboutBox();
    void aboutMakerSentence_data();
    void aboutMakerSentence();

private:
    // Index 0 is the administrator and index 1 the guard account whose rights the tests change.
    // The login outlives the test function, and init() puts the administrator back.
    void logIn(int index, const QString &name);
    // Null until initTestCase() has run. The same manager serves logIn() and the setRight() calls,
    // so rights stored through it stay in force for later rows and tests.
    KYAccountManager *accounts = nullptr;
};

void TestMainBehaviour::initTestCase()
{
    accounts = openTestAccounts();
    // A failure here makes Qt Test skip the test functions, so they can use the pointer without
    // checking it again.
    QVERIFY(accounts);
}

void TestMainBehaviour::cleanupTestCase()
{
    closeTestAccounts(accounts);
}

void TestMainBehaviour::init()
{
    logIn(0, QStringLiteral("admin"));
}

void TestMainBehaviour::logIn(int index, const QString &name)
{
    logInAs(accounts, index, name);
}

// Each row removes the rights in "missing" from the guard account and lists what must disappear
// with them. "docksGone" is a complete list, since rights() checks each dock both ways.
// "actionsGone" is checked only for absence, so an action removed but not listed would go
// unnoticed.
void TestMainBehaviour::rights_data()
{
    QTest::addColumn<int>("missing");
    QTest::addColumn<QStringList>("docksGone");
    QTest::addColumn<QStringList>("actionsGone");   // "container/action"
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("mapPageEnabled");
    QTest::addColumn<bool>("siteMenu");
    QTest::addColumn<QString>("message");

    // A non-administrator gets a message even when no right is missing. With missing rights, their
    // names follow a colon. The trailing space belongs to the text, because rights() compares the
    // whole string.
    const QString none = QStringLiteral("No permission. ");
    QTest::newRow("every right") << 0 << QStringList() << QStringList() << 3 << true << true << none;
    QTest::newRow("site list") << KY_PERM_SITE_LIST << QStringList{"dockRSite"}
                               << QStringList{"menuSetup/actionSiteSetup", "tbMain/actionSiteSetup"} << 3 << true
                               << true << "No permission: Site List. ";
    QTest::newRow("favourite group") << KY_PERM_FAVORITE_GROUP << QStringList{"dockFSite"}
                                     << QStringList{"menuSetup/actionAddFavoriteGroup", "tbMain/actionAddFavoriteGroup"}
                                     << 3 << true << true << "No permission: Favorite Group. ";
    // The map page stays in the tab widget and is only disabled, so the tab count remains 3. The
    // playback page is taken out instead, which brings the count down to 2.
    QTest::newRow("map") << KY_PERM_MAP_LIST << QStringList{"dockMap"}
                         << QStringList{"menuSetup/actionTolvex", "tbMain/actionTolvex"} << 3 << false << true
                         << "No permission: Map. ";
    QTest::newRow("playback") << KY_PERM_PLAYBACK << QStringList{"dockPlayback", "dockPlaybackEventView"}
                              << QStringList{"tbPlayback/actionTbPlaybackRemote", "menuSiteContext/actionGoToPlayback"}
                              << 2 << true << true << "No permission: Playback. ";
    QTest::newRow("status view") << KY_PERM_STATUS_VIEW << QStringList{"dockStatusView"} << QStringList() << 3
                                 << true << true << "No permission: Status View. ";
    QTest::newRow("event view") << KY_PERM_EVENT_VIEW << QStringList{"dockEventView"} << QStringList() << 3 << true
                                << true << "No permission: Event View. ";
    QTest::newRow("system view") << KY_PERM_SYSTEM_VIEW << QStringList{"dockSystemView"} << QStringList() << 3
                                 << true << true << "No permission: System View. ";
    // One right can govern several docks, so all three must go when this single bit is missing.
    QTest::newRow("control") << KY_PERM_CONTROL << QStringList{"dockPTZ", "dockAlarmOutControl", "dockColorControl"}
                             << QStringList() << 3 << true << true << "No permission: Control. ";
    QTest::newRow("option") << KY_PERM_OPTION << QStringList()
                            << QStringList{"menuSetup/actionSoftwareOptions", "tbMain/actionSoftwareOptions"} << 3
                            << true << true << "No permission: Option. ";
    // This is the row where the whole Site menu goes, beside the single actions taken from the
    // playback toolbar and the site context menu.
    QTest::newRow("setup menu") << KY_PERM_SETUP_MENU << QStringList()
                                << QStringList{"tbPlayback/actionSiteConfig", "menuSiteContext/actionSiteConfig",
                                               "menuSiteContext/actionUpgrade"}
                                << 3 << true << false << "No permission: Setup Menu. ";
    // Two missing bits must add up: the docks of both rights go, the tab count drops to 2 and the
    // map page is disabled too. The message joins the names with a comma, map before playback.
    QTest::newRow("map and playback")
        << (KY_PERM_MAP_LIST | KY_PERM_PLAYBACK) << QStringList{"dockMap", "dockPlayback", "dockPlaybackEventView"}
        << QStringList{"menuSiteContext/actionGoToPlayback"} << 2 << false << true
        << "No permission: Map, Playback. ";
    QTest::newRow("event and system view")
        << (KY_PERM_EVENT_VIEW | KY_PERM_SYSTEM_VIEW) << QStringList{"dockEventView", "dockSystemView"}
        << QStringList() << 3 << true << true << "No permission: Event View, System View. ";
}

void TestMainBehaviour::rights()
{
    QFETCH(int, missing);
    QFETCH(QStringList, docksGone);
    QFETCH(QStringList, actionsGone);
    QFETCH(int, tabs);
    QFETCH(bool, mapPageEnabled);
    QFETCH(bool, siteMenu);
    QFETCH(QString, message);

    // All bits are written, the granted ones included, because the account still carries what the
    // previous row stored. With only bit 2 missing, the mask is 4: the call for bit 2 passes false
    // and the others pass true.
    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(accounts->setRight(1, 1 << bit, !(missing & (1 << bit))));
    // The login has to come before applyRights(), which acts on the account logged in at that
    // moment. At this point that would still be the administrator from init().
    logIn(1, QStringLiteral("guard"));

    MainWindow window;
    window.applyRights();

    // Every non-administrator loses the account set-up and the site export.
    QVERIFY(!window.ui->menuSetup->actions().contains(window.ui->actionSystemSetup));
    QVERIFY(!window.ui->tbMain->actions().contains(window.ui->actionSystemSetup));
    QVERIFY(!window.ui->menuSetup->actions().contains(window.ui->actionExportSiteConfiguration));
    for (QAction *kept : {window.ui->actionExportConfiguration, window.ui->actionImportConfiguration,
                          window.ui->actionLogin})
        QVERIFY(window.ui->menuSetup->actions().contains(kept));

    // The docks are collected after applyRights(), and all 11 are still found. Losing a right
    // takes a dock out of the layout but does not delete it, so these pointers stay valid for the
    // second pass below.
    const QList<QDockWidget *> docks = window.findChildren<QDockWidget *>();
    QCOMPARE(docks.size(), 11);
    for (QDockWidget *dock : docks) {
        const bool gone = docksGone.contains(dock->objectName());
        // A removed dock has no area in the main window. Comparing this with "gone" fails both for
        // a dock that stayed by mistake and for one removed without cause.
        QCOMPARE(window.dockWidgetArea(dock) == Qt::NoDockWidgetArea, gone);
        // The toggle action must leave the layout menu along with its dock, or the user could
        // bring the dock back from there.
        QCOMPARE(window.ui->menuLayout->actions().contains(dock->toggleViewAction()), !gone);
    }
    for (const QString &entry : actionsGone) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        // Menus and toolbars are both widgets, so a single lookup by object name serves either
        // kind of container in the "container/action" entries.
        auto *container = window.findChild<QWidget *>(parts[0]);
        auto *action = window.findChild<QAction *>(parts[1]);
        QVERIFY2(container && action, qPrintable(entry));
        QVERIFY2(!container->actions().contains(action), qPrintable(entry));
        QVERIFY(action); // the action itself lives on
    }
    QCOMPARE(window.ui->tabWidget->count(), tabs);
    QCOMPARE(window.ui->tabMap->isEnabled(), mapPageEnabled);
    // Without the right the menu object is gone and the pointer in ui is null as well. The next
    // line looks among the window's children, so a cleared pointer with the menu still alive would
    // fail.
    QCOMPARE(window.ui->menuSite != nullptr, siteMenu);
    QCOMPARE(window.findChild<QMenu *>(QStringLiteral("menuSite")) != nullptr, siteMenu);
    QCOMPARE(window.statusBar()->currentMessage(), message);

    // These flags record the rights inside the window, so they have to agree with the same mask
    // that decided the docks and menus.
    QCOMPARE(window.siteListAllowed, !(missing & KY_PERM_SITE_LIST));
    QCOMPARE(window.playbackAllowed, !(missing & KY_PERM_PLAYBACK));
    QCOMPARE(window.controlAllowed, !(missing & KY_PERM_CONTROL));
    QCOMPARE(window.setupMenuAllowed, !(missing & KY_PERM_SETUP_MENU));

    // Re-translation after the Site menu went does not touch it.
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the change before it returns. In rows without the Site menu, the
    // handler has to cope with ui->menuSite being null.
    QCoreApplication::sendEvent(&window, &change);

    // The arrangements never bring a removed dock back.
    window.complexLayout();
    for (QDockWidget *dock : docks)
        QCOMPARE(window.dockWidgetArea(dock) == Qt::NoDockWidgetArea, docksGone.contains(dock->objectName()));
}

void TestMainBehaviour::administratorKeepsAll()
{
    MainWindow window;
    // The counts are taken from the same window before applyRights(), so the test needs no fixed
    // numbers and still holds when actions are added to the form.
    const int setupActions = window.ui->menuSetup->actions().size();
    const int mainTools = window.ui->tbMain->actions().size();
    window.applyRights();
    QCOMPARE(window.ui->menuSetup->actions().size(), setupActions);
    QCOMPARE(window.ui->tbMain->actions().size(), mainTools);
    QCOMPARE(window.ui->tabWidget->count(), 3);
    QVERIFY(window.ui->menuSite);
    for (QDockWidget *dock : window.findChildren<QDockWidget *>())
        QVERIFY(window.dockWidgetArea(dock) != Qt::NoDockWidgetArea);
    // An administrator gets no rights message at all, not even the bare "No permission. " that the
    // guard sees with every right granted.
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
}

// ---- CPU-load watch

void TestMainBehaviour::cpuWatchWiring()
{
    QTemporaryDir dir;
    const QString stat = dir.filePath(QStringLiteral("stat"));
    // Measured against zeros this first sample would read as 97 % busy.
    writeStat(stat, {{9000, 0, 0, 300, 0, 0, 0, 0}, {9000, 0, 0, 300, 0, 0, 0, 0}});

    MainWindow window;
    window.startCpuWatch(new CpuLoadWatch(stat, 2));
    // A nonzero id means a timer is running. The ticks below carry this id, so the window takes
    // them for its own.
    QVERIFY(window.cpuTimerId != 0);
    QCOMPARE(window.cpuWatch->processorCount(), 2);
    window.globalResAuto();

    // The first tick, through the window's own timer id: a baseline only.
    QTimerEvent tick(window.cpuTimerId);
    // Sending the event by hand runs one measurement at once, without waiting for the real
    // interval. This test never spins the event loop, so no real tick can take a sample in
    // between.
    QCoreApplication::sendEvent(&window, &tick);
    QVERIFY(!window.cpuWarningBox);
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_AUTO));

    // 79 % on average: nothing.
    writeStat(stat, {{9790, 0, 0, 510, 0, 0, 0, 0}, {9790, 0, 0, 510, 0, 0, 0, 0}});
    // Since the baseline each processor gained 790 busy and 210 idle units: 790 of 1000 is 79 %.
    // The figures in the file are running totals, so only the difference from the previous sample
    // counts.
    QCoreApplication::sendEvent(&window, &tick);
    QVERIFY(!window.cpuWarningBox);

    // Exactly 80 %: Auto goes to MJPEG, one warning.
    writeStat(stat, {{10590, 0, 0, 710, 0, 0, 0, 0}, {10590, 0, 0, 710, 0, 0, 0, 0}});
    // The gain is now 800 busy and 200 idle, which is 80 %. The limit itself already triggers the
    // change, although the warning says "over 80%".
    QCoreApplication::sendEvent(&window, &tick);
    QVERIFY(window.cpuWarningBox);
    QCOMPARE(window.cpuWarningBox->text(), QStringLiteral("THE CPU USAGE IS OVER 80%.\nTHE RESOLUTION IS CHANGED."));
    QCOMPARE(window.cpuWarningBox->windowTitle(), kProduct);
    // The warning must not be modal, so that it does not hold up the timer handler or block the
    // window while video is running.
    QVERIFY(!window.cpuWarningBox->isModal());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_LOW));
    QVERIFY(window.actionResMjpeg->isChecked());
    QVERIFY(!window.actionResAuto->isChecked());
    // A QPointer turns null when its box is deleted. That allows the later check that the box was
    // replaced, which a plain pointer could not show.
    QPointer<QMessageBox> first = window.cpuWarningBox;

    // Still high, no level chosen since: no further warning.
    writeStat(stat, {{11590, 0, 0, 710, 0, 0, 0, 0}, {11590, 0, 0, 710, 0, 0, 0, 0}});
    // The gain is 1000 busy and 0 idle, so the load is 100 %. The watch is silent because it has
    // already lowered the level, not because the load has dropped.
    QCoreApplication::sendEvent(&window, &tick);
    QCOMPARE(window.cpuWarningBox, first.data());

    // A level chosen in the menu arms the watch; the next overload lowers it
    // one step and replaces the box.
    window.actionResSecondary->trigger();
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));
    writeStat(stat, {{12590, 0, 0, 710, 0, 0, 0, 0}, {12590, 0, 0, 710, 0, 0, 0, 0}});
    QCoreApplication::sendEvent(&window, &tick);
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_LOW));
    // The old box has to be deleted within the tick itself. No event loop runs here that could
    // carry out a deferred deletion.
    QVERIFY(first.isNull());
    QVERIFY(window.cpuWarningBox);

    // A processor goes offline: it keeps its record and counts as idle, so
    // the other one's full load averages 50 %.
    writeStat(stat, {{13590, 0, 0, 710, 0, 0, 0, 0}});
    // Choosing the level in force changes nothing, so the watch stays quiet;
    // another level arms it again.
    window.actionResMjpeg->trigger();
    // The level was already MJPEG after the last overload, so the trigger is no real change and
    // the "lowered" state remains.
    QVERIFY(window.cpuWatch->levelLowered());
    window.actionResSecondary->trigger();
    QVERIFY(!window.cpuWatch->levelLowered());
    QCoreApplication::sendEvent(&window, &tick);
    // One processor gained 1000 busy units and the missing one counts as 0 %, so the average is 50
    // %. The watch is armed here, so an unchanged level shows that the load was judged too low.
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));
    QVERIFY(!window.cpuWatch->levelLowered());

    // No processors: no timer.
    window.startCpuWatch(new CpuLoadWatch(dir.filePath(QStringLiteral("missing")), 2));
    // The id was nonzero until now, so 0 also shows that starting a new watch does not leave the
    // earlier timer's id behind.
    QCOMPARE(window.cpuTimerId, 0);
}

// ---- Keys

void TestMainBehaviour::keys()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const uint8_t overlay = g_infoOverlay.load();

    // Insert without Alt: nothing. Alt+Insert toggles; twice is back.
    QTest::keyClick(&window, Qt::Key_Insert);
    QCOMPARE(g_infoOverlay.load(), overlay);
    QTest::keyClick(&window, Qt::Key_Alt);
    // keyClick() sends a press and a release, yet the flag is still set afterwards. Alt opens a
    // short window for the next key and need not be held down.
    QVERIFY(window.altKeyDown);
    QTest::keyClick(&window, Qt::Key_Insert);
    QCOMPARE(g_infoOverlay.load(), uint8_t(overlay ? 0 : 1));
    // Insert uses the Alt window up, which is why Alt has to be pressed again before the second
    // toggle.
    QVERIFY(!window.altKeyDown);
    QTest::keyClick(&window, Qt::Key_Alt);
    QTest::keyClick(&window, Qt::Key_Insert);
    QCOMPARE(g_infoOverlay.load(), overlay);

    // A digit uses the Alt window up; "0" does not.
    QTest::keyClick(&window, Qt::Key_Alt);
    QTest::keyClick(&window, Qt::Key_0);
    QVERIFY(window.altKeyDown);
    QTest::keyClick(&window, Qt::Key_3);
    QVERIFY(!window.altKeyDown);

    // Escape and Enter outside full screen change nothing.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isFullScreen());

    // Enter without Alt in full screen: nothing; Alt+Enter leaves it.
    window.ui->actionFullScreen->setEnabled(false);
    window.showFullScreen();
    QTRY_VERIFY(window.isFullScreen());
    QTest::keyClick(&window, Qt::Key_Return);
    QVERIFY(window.isFullScreen());
    QTest::keyClick(&window, Qt::Key_Alt);
    QTest::keyClick(&window, Qt::Key_Enter);
    QTRY_VERIFY(!window.isFullScreen());
    QVERIFY(window.ui->actionFullScreen->isEnabled());
    QVERIFY(!window.altKeyDown);

    // Escape leaves full screen.
    window.ui->actionFullScreen->setEnabled(false);
    window.showFullScreen();
    QTRY_VERIFY(window.isFullScreen());
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY(!window.isFullScreen());
    QVERIFY(window.ui->actionFullScreen->isEnabled());
}

void TestMainBehaviour::altWindowEnds()
{
    MainWindow window;
    QTest::keyClick(&window, Qt::Key_Alt);
    QVERIFY(window.altKeyDown);
    // The wait keeps the event loop running, so the Alt window can expire by itself. The 5000 ms
    // are only an upper bound for the test, not the length of that window.
    QTRY_VERIFY_WITH_TIMEOUT(!window.altKeyDown, 5000);
    const uint8_t overlay = g_infoOverlay.load();
    QTest::keyClick(&window, Qt::Key_Insert);
    QCOMPARE(g_infoOverlay.load(), overlay);
}

// ---- Exit

void TestMainBehaviour::exitAsksFirst()
{
    QVERIFY(QDir().mkpath(accountFolder()));
    const QString sites = accountFolder() + QStringLiteral("/remotesite.xml");
    QVERIFY(writeLoopbackSites(sites));

    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    // The start has read the file by now. Removing it makes its mere existence a sign that the
    // exit saved the sites.
    QFile::remove(sites);

    BoxAnswer no;
    // The answer has to be armed before close(), which does not return until the question has been
    // answered. The "seen" check then shows that the refusal came from the box.
    no.arm(QMessageBox::No);
    QVERIFY(!window.close());
    QVERIFY(no.seen);
    QCOMPARE(no.text, QStringLiteral("Do you want to exit Dravik Lumoran Tessiv Pro?"));
    QVERIFY(window.isVisible());
    QVERIFY(!QFile::exists(sites)); // nothing saved

    BoxAnswer yes;
    yes.arm(QMessageBox::Yes);
    QVERIFY(window.close());
    QVERIFY(yes.seen);
    QVERIFY(!window.isVisible());
    // The preparation saved the site list and the window settings.
    QVERIFY(QFile::exists(sites));
    QList<siteInfo *> reread;
    QFile file(sites);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(KYSiteListFile::parse(file.readAll(), &reread));
    // Closing only hides the window, so its site manager is still there to compare with the file.
    // The parsed records belong to the test, which therefore deletes them itself.
    QCOMPARE(reread.size(), window.siteManager->sites().size());
    for (siteInfo *site : reread)
        siteDeleteRecord(site);
    QSettings store(QStringLiteral("Dravik, Inc."), settingsApplicationName(QStringLiteral("admin")));
    QVERIFY(!store.value(QStringLiteral("Main Window/geometry")).toByteArray().isEmpty());
}

void TestMainBehaviour::exitStopsUnitConnections()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--unit-cameras"),
                             QStringLiteral("4,16")}),
             qPrintable(emulator.errorString()));
    // An account folder left by an earlier test could bring in other sites or settings. Starting
    // from an empty one leaves just the two emulated units in the tree.
    QDir(accountFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(accountFolder()));
    const QString sites = accountFolder() + QStringLiteral("/remotesite.xml");
    QFile file(sites);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(emulatedSiteList(emulator.ready().value(QStringLiteral("units")).toArray()));
    file.close();

    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    QCOMPARE(window.ui->treeRSite->topLevelItem(0)->childCount(), 2);
    // Connect-all: both units answer, the pages lose their black background.
    QTRY_VERIFY_WITH_TIMEOUT(window.ui->videoWidget->styleSheet().isEmpty(), 20000);
    QVERIFY(window.ui->playbackWidget->styleSheet().isEmpty());
    QVERIFY(window.statusBar()->currentMessage().isEmpty() ||
            window.statusBar()->currentMessage() != QStringLiteral("Waiting for a response from unit..."));
    // Both controllers must exist before the exit. Otherwise the checks after close() would pass
    // without any connection having been stopped.
    for (int i = 0; i < 2; ++i)
        QVERIFY(window.siteManager->controllerOf(QString::fromLatin1(emulatedUuid(i))));

    BoxAnswer yes;
    yes.arm(QMessageBox::Yes);
    QVERIFY(window.close());
    // Every control connection was stopped, waited for and deleted before
    // the site list was written.
    for (int i = 0; i < 2; ++i) {
        // The connection must be gone in both places: the lookup by unit id finds nothing, and the
        // site record's own pointer is null, so nothing still refers to a deleted controller.
        QVERIFY(!window.siteManager->controllerOf(QString::fromLatin1(emulatedUuid(i))));
        QVERIFY(!window.siteManager->sites()[i]->controller);
    }
    QVERIFY(QFile::exists(sites));
    QDir(accountFolder()).removeRecursively();
}

void TestMainBehaviour::restartAsksNothing()
{
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    bool asked = false;
    ModalExpectation expectation;
    QTimer probe;
    // The probe looks for a modal box every 10 ms and closes any it finds. An unexpected question
    // then fails the test through "asked" instead of hanging it.
    connect(&probe, &QTimer::timeout, [&asked] {
        if (QApplication::activeModalWidget()) {
            asked = true;
            QApplication::activeModalWidget()->close();
        }
    });
    probe.start(10);
    int code = -1;
    // The restart is queued so that it runs inside exec(). A quit requested before the event loop
    // starts would have no effect, and exec() would not return because of it.
    QTimer::singleShot(0, &window, [&window] { window.slotRestart(); });
    code = QCoreApplication::exec();
    QCOMPARE(code, 0);
    QVERIFY(!asked);
    QVERIFY(window.exiting);
    QVERIFY(!window.isVisible());
}

void TestMainBehaviour::autoShutdownMinute()
{
    // 60 minutes armed at 10:00:30: 11:00:30 is the limit, not past it.
    MainWindow window;
    window.optionCopy.autoShutdownMinutes = 60;
    window.autoShutdownStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 30));
    // The current time is passed in, so the test does not depend on the clock. This first time
    // lies 59 minutes after the start, one short of the limit.
    QVERIFY(!window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(10, 59, 30))));
    QVERIFY(!window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(11, 0, 30))));
    QVERIFY(window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(11, 0, 31))));
    QVERIFY(window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(11, 1, 30))));
}

// ---- Options

void TestMainBehaviour::dockArrangements()
{
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    QMenu *form = window.ui->menuForm;

    window.complexLayout();
    QTest::qWait(20);
    // Docks that share a tab group count as visible too, even when another tab is in front.
    for (QDockWidget *dock : window.findChildren<QDockWidget *>())
        QVERIFY2(dock->isVisible(), qPrintable(dock->objectName()));
    // The list leaves out the dock asked about, so 2 means that three docks share one tab group.
    QCOMPARE(window.tabifiedDockWidgets(window.ui->dockRSite).size(), 2);
    QCOMPARE(window.dockWidgetArea(window.ui->dockPTZ), Qt::RightDockWidgetArea);
    QCOMPARE(window.dockWidgetArea(window.ui->dockEventView), Qt::BottomDockWidgetArea);
    // The ticks are worked out when the menu is about to open, so the signal has to be sent again
    // after each change before they are read.
    emit form->aboutToShow();
    QVERIFY(window.ui->actionComplex->isChecked());
    QVERIFY(!window.ui->actionSimple->isChecked());

    // All but the system view visible still reads as Full.
    window.ui->dockSystemView->hide();
    emit form->aboutToShow();
    QVERIFY(window.ui->actionComplex->isChecked());

    // Basic: only the three tree docks; a closed event view stays closed,
    // Full shows it again.
    window.simpleLayout();
    QTest::qWait(20);
    QVERIFY(window.ui->dockRSite->isVisible());
    for (QDockWidget *dock : {window.ui->dockStatusView, window.ui->dockEventView, window.ui->dockPTZ,
                              window.ui->dockPlayback})
        QVERIFY(!dock->isVisible());
    emit form->aboutToShow();
    QVERIFY(window.ui->actionSimple->isChecked());
    QVERIFY(!window.ui->actionComplex->isChecked());
    window.complexLayout();
    QTest::qWait(20);
    QVERIFY(window.ui->dockEventView->isVisible());

    // A floating PTZ dock: neither entry ticked.
    window.ui->dockPTZ->setFloating(true);
    emit form->aboutToShow();
    QVERIFY(!window.ui->actionSimple->isChecked());
    QVERIFY(!window.ui->actionComplex->isChecked());
    window.complexLayout();
    // Full also has to dock what the user tore off, not just show hidden docks.
    QVERIFY(!window.ui->dockPTZ->isFloating());

    // Any other account never sees a tick.
    logIn(1, QStringLiteral("guard"));
    emit form->aboutToShow();
    QVERIFY(!window.ui->actionSimple->isChecked());
    QVERIFY(!window.ui->actionComplex->isChecked());
    logIn(0, QStringLiteral("admin"));

    // A torn-off lower dock becomes an ordinary window, shown at once.
    window.ui->dockEventView->setFloating(true);
    QTRY_VERIFY(window.ui->dockEventView->isWindow());
    QVERIFY(window.ui->dockEventView->windowFlags().testFlag(Qt::Window));
    // Qt hides a widget when its window flags change, so the dock has to be shown again explicitly
    // to be visible here.
    QVERIFY(window.ui->dockEventView->isVisible());
}

// Help > About with the live sub window open: the sub window steps aside
// while the box is on the screen and comes back when it closes.
void TestMainBehaviour::aboutBox()
{
    QCOMPARE(KYAbout::versionText(KY_APP_VERSION), QStringLiteral("Version 1.04.014"));
    MainWindow window;
    VideoWindow *sub = startWithSubWindow(window);
    QVERIFY(sub);
    QString title;
    QString html;
    QString text;
    // Starts as true so that the check after the box fails if the probe never got to see it.
    bool subShownWithBox = true;
    ModalExpectation expectation;
    QTimer probe;
    // Triggering the action does not return until the box is closed. The box is therefore examined
    // from a timer running in its event loop, and the values are kept for checking afterwards.
    connect(&probe, &QTimer::timeout, [&] {
        auto *box = qobject_cast<KYAbout *>(QApplication::activeModalWidget());
        // The cast gives null while no modal box, or a different one, is open, and the probe
        // simply tries again on its next tick.
        if (!box)
            return;
        probe.stop();
        subShownWithBox = sub->isVisible();
        title = box->windowTitle();
        html = box->findChild<QTextBrowser *>(QStringLiteral("info"))->toHtml();
        text = box->findChild<QTextBrowser *>(QStringLiteral("info"))->toPlainText();
        QCOMPARE(box->sizeHint(), QSize(425, 165));
        box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    probe.start(20);
    window.ui->actionAbout->trigger();
    QCOMPARE(title, kProduct);
    QVERIFY(html.contains(QStringLiteral("Version 1.04.014")));
    QVERIFY(html.contains(kProduct));
    QVERIFY2(text.contains(QStringLiteral("Video surveillance client by Dravik, Inc.")) && !text.contains(QStringLiteral("..")),
             qPrintable(text));
    QVERIFY(!subShownWithBox);
    QVERIFY(sub->isVisible() && sub->subWindowShown);
    window.ui->actionLiveSubWindow->trigger();
}

// The maker's name closes the sentence about the maker with one full stop.
void TestMainBehaviour::aboutMakerSentence_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("sentence");
    // The first name already ends in a full stop and must not get a second one, while the second
    // name needs one added.
    QTest::newRow("a name ending in a full stop") << QStringLiteral("Dravik, Inc.")
                                                   << QStringLiteral("client by Dravik, Inc.");
    QTest::newRow("a name without one") << QStringLiteral("Acme Works") << QStringLiteral("client by Acme Works.");
}

void TestMainBehaviour::aboutMakerSentence()
{
    QFETCH(QString, maker);
    QFETCH(QString, sentence);
    // The box is built directly with the maker's name and never shown, so no event loop or probe
    // is needed to read its text.
    KYAbout about(kProduct, maker, nullptr);
    const QString text = about.findChild<QTextBrowser *>(QStringLiteral("info"))->toPlainText();
    QVERIFY2(text.contains(sentence) && !text.contains(QStringLiteral("..")), qPrintable(text));
}

// ---- Start after login

TESSIV_TEST_MAIN(TestMainBehaviour)
#include "tst_mainbehaviour.moc"
