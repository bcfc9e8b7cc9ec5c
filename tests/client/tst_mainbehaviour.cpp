// The main window's behaviour after login, in process: rights, the CPU-load
// watch's wiring, the key table, exit, the options applied, the screen-saver
// guard's wiring and the start after login.
#include "accountfixture.h"
#include "emulatedsites.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/forms/kysoftwareoptionsform.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "client/options/kyupdate.h"
#include "client/shell/kyabout.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyscreensaver.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitelistfile.h"
#include "common/sites/kysitemanager.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalexpectation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

namespace {

const QString kProduct = QStringLiteral("Dravik Lumoran Tessiv Pro");

// The main window started as main() does with nothing stored (the sub window
// closed), then its live sub window opened, unless the options opened it
// already; null when it is not shown.
VideoWindow *startWithSubWindow(MainWindow &window)
{
    window.initLiveSubWindow();
    window.show();
    if (!QTest::qWaitFor([&] { return window.initMainDone; }))
        return nullptr;
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (!sub->subWindowShown)
        window.ui->actionLiveSubWindow->trigger();
    return sub->isVisible() ? sub : nullptr;
}

QString fixture(const char *name)
{
    return QStringLiteral(TESSIV_SOURCE_DIR "/tests/fixtures/sites/") + QLatin1String(name);
}

// The sites fixture with every address on loopback and a closed port, so
// the connections the start makes go nowhere else.
bool writeLoopbackSites(const QString &path)
{
    QFile in(fixture("remotesite.xml"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = in.readAll();
    text.replace("ip=\"192.168.1.20\"", "ip=\"127.0.0.1\"").replace("ip=\"yard.example\"", "ip=\"127.0.0.1\"");
    text.replace("port=\"8016\"", "port=\"1\"").replace("port=\"70016\"", "port=\"1\"");
    QFile::remove(path);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

QString accountFolder(const QString &account = QStringLiteral("admin"))
{
    return QDir::homePath() + QStringLiteral("/tessiv/") + account;
}

// Answers the next modal message box with `button` and keeps its text.
struct BoxAnswer
{
    ModalExpectation expectation;
    QString text;
    bool seen = false;
    void arm(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] { answer(button, 0); });
    }
    void answer(QMessageBox::StandardButton button, int tries)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (tries < 200)
                QTimer::singleShot(20, [this, button, tries] { answer(button, tries + 1); });
            return;
        }
        seen = true;
        text = box->text();
        box->button(button)->click();
    }
};

// One processor line of /proc/stat: user nice system idle iowait irq softirq steal.
void writeStat(const QString &path, const QList<QList<qint64>> &cpus)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < cpus.size(); ++i) {
        text += "cpu" + QByteArray::number(i);
        for (qint64 v : cpus[i])
            text += ' ' + QByteArray::number(v);
        text += " 0 0\n";
    }
    text += "intr 1 2 3\n";
    file.write(text);
}

} // namespace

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

    void optionsApplied();
    void optionsAutoShutdownKeepsStart();
    void screenSaverGuardWired();

    void dockArrangements();
    void aboutBox();
    void aboutMakerSentence_data();
    void aboutMakerSentence();

    void subWindowOpensUnminimised_data();
    void subWindowOpensUnminimised();
    void subWindowKeepsTheOperatorsChoice_data();
    void subWindowKeepsTheOperatorsChoice();

    void initMainLoadsAccount();
    void initMainEmptySiteList();

private:
    void logIn(int index, const QString &name);
    KYAccountManager *accounts = nullptr;
};

void TestMainBehaviour::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")));
    accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
    g_accountManager = accounts;
    QVERIFY(accounts->setUserName(1, QStringLiteral("guard")));
    QVERIFY(accounts->setPassword(1, QStringLiteral("pw")));
}

void TestMainBehaviour::cleanupTestCase()
{
    g_accountManager = nullptr;
    delete accounts;
}

void TestMainBehaviour::init()
{
    logIn(0, QStringLiteral("admin"));
}

void TestMainBehaviour::logIn(int index, const QString &name)
{
    accounts->currentUser = index;
    accounts->currentUserName = name;
}

// ---- Rights

void TestMainBehaviour::rights_data()
{
    QTest::addColumn<int>("missing");
    QTest::addColumn<QStringList>("docksGone");
    QTest::addColumn<QStringList>("actionsGone");   // "container/action"
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("mapPageEnabled");
    QTest::addColumn<bool>("siteMenu");
    QTest::addColumn<QString>("message");

    const QString none = QStringLiteral("No permission. ");
    QTest::newRow("every right") << 0 << QStringList() << QStringList() << 3 << true << true << none;
    QTest::newRow("site list") << KY_PERM_SITE_LIST << QStringList{"dockRSite"}
                               << QStringList{"menuSetup/actionSiteSetup", "tbMain/actionSiteSetup"} << 3 << true
                               << true << "No permission: Site List. ";
    QTest::newRow("favourite group") << KY_PERM_FAVORITE_GROUP << QStringList{"dockFSite"}
                                     << QStringList{"menuSetup/actionAddFavoriteGroup", "tbMain/actionAddFavoriteGroup"}
                                     << 3 << true << true << "No permission: Favorite Group. ";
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
    QTest::newRow("control") << KY_PERM_CONTROL << QStringList{"dockPTZ", "dockAlarmOutControl", "dockColorControl"}
                             << QStringList() << 3 << true << true << "No permission: Control. ";
    QTest::newRow("option") << KY_PERM_OPTION << QStringList()
                            << QStringList{"menuSetup/actionSoftwareOptions", "tbMain/actionSoftwareOptions"} << 3
                            << true << true << "No permission: Option. ";
    QTest::newRow("setup menu") << KY_PERM_SETUP_MENU << QStringList()
                                << QStringList{"tbPlayback/actionSiteConfig", "menuSiteContext/actionSiteConfig",
                                               "menuSiteContext/actionUpgrade"}
                                << 3 << true << false << "No permission: Setup Menu. ";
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

    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(accounts->setRight(1, 1 << bit, !(missing & (1 << bit))));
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

    const QList<QDockWidget *> docks = window.findChildren<QDockWidget *>();
    QCOMPARE(docks.size(), 11);
    for (QDockWidget *dock : docks) {
        const bool gone = docksGone.contains(dock->objectName());
        QCOMPARE(window.dockWidgetArea(dock) == Qt::NoDockWidgetArea, gone);
        QCOMPARE(window.ui->menuLayout->actions().contains(dock->toggleViewAction()), !gone);
    }
    for (const QString &entry : actionsGone) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        auto *container = window.findChild<QWidget *>(parts[0]);
        auto *action = window.findChild<QAction *>(parts[1]);
        QVERIFY2(container && action, qPrintable(entry));
        QVERIFY2(!container->actions().contains(action), qPrintable(entry));
        QVERIFY(action); // the action itself lives on
    }
    QCOMPARE(window.ui->tabWidget->count(), tabs);
    QCOMPARE(window.ui->tabMap->isEnabled(), mapPageEnabled);
    QCOMPARE(window.ui->menuSite != nullptr, siteMenu);
    QCOMPARE(window.findChild<QMenu *>(QStringLiteral("menuSite")) != nullptr, siteMenu);
    QCOMPARE(window.statusBar()->currentMessage(), message);

    QCOMPARE(window.siteListAllowed, !(missing & KY_PERM_SITE_LIST));
    QCOMPARE(window.playbackAllowed, !(missing & KY_PERM_PLAYBACK));
    QCOMPARE(window.controlAllowed, !(missing & KY_PERM_CONTROL));
    QCOMPARE(window.setupMenuAllowed, !(missing & KY_PERM_SETUP_MENU));

    // Re-translation after the Site menu went does not touch it.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &change);

    // The arrangements never bring a removed dock back.
    window.complexLayout();
    for (QDockWidget *dock : docks)
        QCOMPARE(window.dockWidgetArea(dock) == Qt::NoDockWidgetArea, docksGone.contains(dock->objectName()));
}

void TestMainBehaviour::administratorKeepsAll()
{
    MainWindow window;
    const int setupActions = window.ui->menuSetup->actions().size();
    const int mainTools = window.ui->tbMain->actions().size();
    window.applyRights();
    QCOMPARE(window.ui->menuSetup->actions().size(), setupActions);
    QCOMPARE(window.ui->tbMain->actions().size(), mainTools);
    QCOMPARE(window.ui->tabWidget->count(), 3);
    QVERIFY(window.ui->menuSite);
    for (QDockWidget *dock : window.findChildren<QDockWidget *>())
        QVERIFY(window.dockWidgetArea(dock) != Qt::NoDockWidgetArea);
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
    QVERIFY(window.cpuTimerId != 0);
    QCOMPARE(window.cpuWatch->processorCount(), 2);
    window.globalResAuto();

    // The first tick, through the window's own timer id: a baseline only.
    QTimerEvent tick(window.cpuTimerId);
    QCoreApplication::sendEvent(&window, &tick);
    QVERIFY(!window.cpuWarningBox);
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_AUTO));

    // 79 % on average: nothing.
    writeStat(stat, {{9790, 0, 0, 510, 0, 0, 0, 0}, {9790, 0, 0, 510, 0, 0, 0, 0}});
    QCoreApplication::sendEvent(&window, &tick);
    QVERIFY(!window.cpuWarningBox);

    // Exactly 80 %: Auto goes to MJPEG, one warning.
    writeStat(stat, {{10590, 0, 0, 710, 0, 0, 0, 0}, {10590, 0, 0, 710, 0, 0, 0, 0}});
    QCoreApplication::sendEvent(&window, &tick);
    QVERIFY(window.cpuWarningBox);
    QCOMPARE(window.cpuWarningBox->text(), QStringLiteral("THE CPU USAGE IS OVER 80%.\nTHE RESOLUTION IS CHANGED."));
    QCOMPARE(window.cpuWarningBox->windowTitle(), kProduct);
    QVERIFY(!window.cpuWarningBox->isModal());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_LOW));
    QVERIFY(window.actionResMjpeg->isChecked());
    QVERIFY(!window.actionResAuto->isChecked());
    QPointer<QMessageBox> first = window.cpuWarningBox;

    // Still high, no level chosen since: no further warning.
    writeStat(stat, {{11590, 0, 0, 710, 0, 0, 0, 0}, {11590, 0, 0, 710, 0, 0, 0, 0}});
    QCoreApplication::sendEvent(&window, &tick);
    QCOMPARE(window.cpuWarningBox, first.data());

    // A level chosen in the menu arms the watch; the next overload lowers it
    // one step and replaces the box.
    window.actionResSecondary->trigger();
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));
    writeStat(stat, {{12590, 0, 0, 710, 0, 0, 0, 0}, {12590, 0, 0, 710, 0, 0, 0, 0}});
    QCoreApplication::sendEvent(&window, &tick);
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_LOW));
    QVERIFY(first.isNull());
    QVERIFY(window.cpuWarningBox);

    // A processor goes offline: it keeps its record and counts as idle, so
    // the other one's full load averages 50 %.
    writeStat(stat, {{13590, 0, 0, 710, 0, 0, 0, 0}});
    // Choosing the level in force changes nothing, so the watch stays quiet;
    // another level arms it again.
    window.actionResMjpeg->trigger();
    QVERIFY(window.cpuWatch->levelLowered());
    window.actionResSecondary->trigger();
    QVERIFY(!window.cpuWatch->levelLowered());
    QCoreApplication::sendEvent(&window, &tick);
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));
    QVERIFY(!window.cpuWatch->levelLowered());

    // No processors: no timer.
    window.startCpuWatch(new CpuLoadWatch(dir.filePath(QStringLiteral("missing")), 2));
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
    QVERIFY(window.altKeyDown);
    QTest::keyClick(&window, Qt::Key_Insert);
    QCOMPARE(g_infoOverlay.load(), uint8_t(overlay ? 0 : 1));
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
    QFile::remove(sites);

    BoxAnswer no;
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
    for (int i = 0; i < 2; ++i)
        QVERIFY(window.siteManager->controllerOf(QString::fromLatin1(emulatedUuid(i))));

    BoxAnswer yes;
    yes.arm(QMessageBox::Yes);
    QVERIFY(window.close());
    // Every control connection was stopped, waited for and deleted before
    // the site list was written.
    for (int i = 0; i < 2; ++i) {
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
    connect(&probe, &QTimer::timeout, [&asked] {
        if (QApplication::activeModalWidget()) {
            asked = true;
            QApplication::activeModalWidget()->close();
        }
    });
    probe.start(10);
    int code = -1;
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
    QVERIFY(!window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(10, 59, 30))));
    QVERIFY(!window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(11, 0, 30))));
    QVERIFY(window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(11, 0, 31))));
    QVERIFY(window.autoShutdownDue(QDateTime(QDate(2026, 3, 1), QTime(11, 1, 30))));
}

// ---- Options

void TestMainBehaviour::optionsApplied()
{
    QDir(accountFolder()).removeRecursively();
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);

    // The first application: default file written, native aspect ratio
    // taken and checked, no shutdown, pop-ups off.
    QVERIFY(QFile::exists(accountFolder() + QStringLiteral("/options.xml")));
    QCOMPARE(window.aspectRatio, 1);
    QVERIFY(window.ui->actionNative->isChecked());
    QCOMPARE(window.btnAspectRatio->text(), QStringLiteral("Native"));
    QCOMPARE(window.autoShutdownTimerId, 0);
    QVERIFY(!window.ui->actionTbAlarmAck->isEnabled());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_AUTO));
    QVERIFY(window.actionResAuto->isVisible());

    KYSoftwareOptions *options = window.softwareOptions;
    // Aspect ratio 16:9: the old entry unticked, the new one ticked and saved.
    options->aspectRatio = 3;
    options->applyOptionVariables();
    QCOMPARE(window.aspectRatio, 3);
    QVERIFY(!window.ui->actionNative->isChecked());
    QVERIFY(window.ui->action16x9->isChecked());
    QCOMPARE(window.btnAspectRatio->text(), QStringLiteral("16:9"));
    {
        KYSoftwareOptions reread;
        reread.setUserDataFolder(accountFolder());
        QVERIFY(reread.loadOptions());
        QCOMPARE(reread.aspectRatio, 3);
    }

    // Painting by the tiles themselves: Auto and Primary go, the level
    // becomes Secondary; back to the rendering library: the entries return,
    // the level stays.
    options->form().videoGdi = true;
    options->form().videoDirectX = false;
    options->applyOptionVariables();
    QVERIFY(window.videoMode);
    QVERIFY(!window.actionResAuto->isVisible());
    QVERIFY(!window.actionResPrimary->isVisible());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));
    options->form().videoGdi = false;
    options->form().videoDirectX = true;
    options->applyOptionVariables();
    QVERIFY(window.actionResAuto->isVisible());
    QCOMPARE(window.globalResolution, int(KY_GLOBAL_RES_MID));

    // Alarm pop-ups on, then off while the acknowledge entry is checked.
    options->form().alarmPopupOn = true;
    options->form().alarmPopupOff = false;
    options->applyOptionVariables();
    QVERIFY(window.ui->actionTbAlarmAck->isEnabled());
    window.ui->actionTbAlarmAck->setCheckable(true);
    window.ui->actionTbAlarmAck->setChecked(true);
    options->form().alarmPopupOn = false;
    options->form().alarmPopupOff = true;
    options->applyOptionVariables();
    QVERIFY(!window.ui->actionTbAlarmAck->isEnabled());
    QVERIFY(!window.ui->actionTbAlarmAck->isChecked());

    // Copies the rest of the window reads.
    options->form().sysViewMaxCount.value = 2000;
    options->form().conModeSingle = false;
    options->form().conModeMulti = true;
    options->form().textPopup = !window.ui->actionTextPopup->isChecked();
    options->applyOptionVariables();
    QCOMPARE(window.logRowLimit, 2000);
    QVERIFY(window.multiSites);
    QCOMPARE(window.appliedMultiSites, 1);
    QVERIFY(window.ui->action4x4->isEnabled());
    QCOMPARE(window.ui->actionTextPopup->isChecked(), options->form().textPopup);

    // The status report's period runs while the report is on.
    options->form().reportUse = true;
    options->applyOptionVariables();
    QVERIFY(window.statusReportTimerId != 0);
    options->form().reportUse = false;
    options->applyOptionVariables();
    QCOMPARE(window.statusReportTimerId, 0);
}

void TestMainBehaviour::optionsAutoShutdownKeepsStart()
{
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    KYSoftwareOptions *options = window.softwareOptions;
    options->form().monitorShutdown = true;
    options->form().shutdownMinutes.value = 30;
    options->applyOptionVariables();
    QVERIFY(window.autoShutdownTimerId != 0);
    const QDateTime start = window.autoShutdownStart;
    const int timer = window.autoShutdownTimerId;
    QTest::qWait(1100);

    // Another minute count while armed: the count keeps its first start.
    options->form().shutdownMinutes.value = 45;
    options->applyOptionVariables();
    QCOMPARE(window.autoShutdownStart, start);
    QCOMPARE(window.autoShutdownTimerId, timer);
    QCOMPARE(window.optionCopy.autoShutdownMinutes, 45);

    // Off and on again: a new start.
    options->form().monitorShutdown = false;
    options->applyOptionVariables();
    QCOMPARE(window.autoShutdownTimerId, 0);
    QCOMPARE(window.autoShutdownStart.toSecsSinceEpoch(), 0);
    options->form().monitorShutdown = true;
    options->applyOptionVariables();
    QVERIFY(window.autoShutdownStart > start);
}

void TestMainBehaviour::screenSaverGuardWired()
{
    MainWindow window;
    QVERIFY(window.screenSaverGuard);
    QVERIFY(window.screenSaverGuard->stateSaved);  // remembered when the window was built
    QVERIFY(window.screenSaverGuard->enabled);
    window.show();
    QTRY_VERIFY(window.initMainDone);
    // The default option (off) suppresses the screen saver at the first application.
    QVERIFY(!window.screenSaverGuard->enabled);
    window.softwareOptions->form().screensaverOn = true;
    window.softwareOptions->applyOptionVariables();
    QVERIFY(window.screenSaverGuard->enabled);
    window.softwareOptions->form().screensaverOn = false;
    window.softwareOptions->applyOptionVariables();
    QVERIFY(!window.screenSaverGuard->enabled);
}

// ---- Dock arrangements and the About box

// ---- The live sub window

// Each way of opening the closed sub window shows it in its normal state,
// also when the operator had minimised it before it was closed.
void TestMainBehaviour::subWindowOpensUnminimised_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("View > Live Sub Window") << QStringLiteral("action");
    QTest::newRow("the Map page") << QStringLiteral("map page");
    QTest::newRow("the option") << QStringLiteral("option");
    QTest::newRow("start-up with subVisible") << QStringLiteral("start-up");
}

void TestMainBehaviour::subWindowOpensUnminimised()
{
    QFETCH(QString, path);
    MainWindow window;
    VideoWindow *sub = startWithSubWindow(window);
    QVERIFY(sub);
    sub->setWindowState(sub->windowState() | Qt::WindowMinimized);
    window.ui->actionLiveSubWindow->trigger();
    QVERIFY(!sub->subWindowShown && !sub->isVisible());

    if (path == QLatin1String("action")) {
        window.ui->actionLiveSubWindow->trigger();
    } else if (path == QLatin1String("map page")) {
        window.ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
    } else if (path == QLatin1String("option")) {
        window.softwareOptions->viewSubWin = true;
        window.saveOptionVariable();
    } else {
        window.ui->actionLiveSubWindow->setChecked(true);
        window.initLiveSubWindow();
    }
    QVERIFY(sub->subWindowShown);
    QVERIFY(sub->isVisible());
    QVERIFY(!sub->isMinimized());
}

// After the operator closed the live sub window, the ways the program goes
// on: only the Map page opens it again, on purpose; whatever opens or keeps
// it, the action, the option and the options file say the same, so that a
// later Ok in the options dialog leaves the window as it is.
void TestMainBehaviour::subWindowKeepsTheOperatorsChoice_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saveFails");   // the options file cannot be written as the operator closes it
    QTest::addColumn<bool>("opened");
    QTest::newRow("Help > Update, the Map page, Save Screen") << QStringLiteral("update map save") << false << true;
    QTest::newRow("Save Screen") << QStringLiteral("save screen") << false << false;
    QTest::newRow("the About box") << QStringLiteral("about") << false << false;
    QTest::newRow("the exit question declined") << QStringLiteral("exit declined") << false << false;
    QTest::newRow("the text pop-up switched") << QStringLiteral("text popup") << false << false;
    QTest::newRow("save failed, then the options dialog's Ok") << QString() << true << false;
    QTest::newRow("save failed, options dialog cancelled, the text pop-up switched")
        << QStringLiteral("cancel then text popup") << true << false;
}

void TestMainBehaviour::subWindowKeepsTheOperatorsChoice()
{
    QFETCH(QString, path);
    QFETCH(bool, saveFails);
    QFETCH(bool, opened);
    const QString folder = accountFolder();
    QDir(folder).removeRecursively();
    MainWindow window;
    VideoWindow *sub = startWithSubWindow(window);
    QVERIFY(sub);
    QAction *subAction = window.ui->actionLiveSubWindow;
    KYSoftwareOptions *options = window.softwareOptions;

    // The operator closes it; the file may be out of reach just then.
    const QString away = folder + QStringLiteral(".away");
    if (saveFails) {
        QDir(away).removeRecursively();
        QVERIFY(QDir().rename(folder, away));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    BoxAnswer saveError;
    if (saveFails)
        saveError.arm(QMessageBox::Ok);
    subAction->trigger();
    if (saveFails) {
        QVERIFY(saveError.seen);
        QCOMPARE(saveError.text, QStringLiteral("Save Error"));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));
    }
    QVERIFY(!sub->subWindowShown && !sub->isVisible() && !subAction->isChecked());

    const auto optionsDialog = [&window](QDialogButtonBox::StandardButton button) {
        window.startSoftwareOptions();
        KYSoftwareOptionsDialog *dialog = window.softwareOptionsDialog;
        QVERIFY(dialog->isVisible());
        dialog->ui->buttonBox->button(button)->click();
        QVERIFY(!dialog->isVisible());
    };
    const auto saveScreen = [&window] {
        BoxAnswer box;
        box.arm(QMessageBox::Ok);
        window.ui->actionTbSaveScreen->trigger();
        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("Video not available"));
    };
    if (path == QLatin1String("update map save")) {
        // Nothing answers the version question.
        window.updateServer.host = QStringLiteral("127.0.0.1");
        window.updateServer.port = 1;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            auto *update = qobject_cast<KYUpdate *>(QApplication::activeModalWidget());
            QPushButton *ok = update ? update->buttonBox->button(QDialogButtonBox::Ok) : nullptr;
            if (ok && ok->isEnabled()) {
                probe.stop();
                ok->click();
            }
        });
        probe.start(20);
        window.ui->actionUpdate->trigger();
        QVERIFY(!probe.isActive());
        window.ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
        saveScreen();
        window.ui->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    } else if (path == QLatin1String("save screen")) {
        saveScreen();
    } else if (path == QLatin1String("about")) {
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<KYAbout *>(QApplication::activeModalWidget())) {
                probe.stop();
                box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            }
        });
        probe.start(20);
        window.ui->actionAbout->trigger();
        QVERIFY(!probe.isActive());
    } else if (path == QLatin1String("exit declined")) {
        BoxAnswer no;
        no.arm(QMessageBox::No);
        QVERIFY(!window.close());
        QVERIFY(no.seen);
    } else if (path == QLatin1String("text popup")) {
        window.ui->actionTextPopup->trigger();
    } else if (path == QLatin1String("cancel then text popup")) {
        optionsDialog(QDialogButtonBox::Cancel);
        window.ui->actionTextPopup->trigger();
    }
    if (QTest::currentTestFailed())
        return;

    const auto inStep = [&](bool shown, bool saved) {
        QCOMPARE(sub->isVisible(), shown);
        QCOMPARE(sub->subWindowShown, shown);
        QCOMPARE(subAction->isChecked(), shown);
        QCOMPARE(options->viewSubWin, shown);
        QCOMPARE(options->form().subWindow, shown);
        if (!saved)
            return;
        KYOptionsForm stored;
        int aspect = 0;
        QCOMPARE(KYOptionsFile::read(options->optionsPath(), stored, aspect), KYOptionsFile::Status::Ok);
        QCOMPARE(stored.subWindow, shown);
    };
    // Until the next save the file may still hold what the failed save could not change.
    inStep(opened, !saveFails || !path.isEmpty());
    if (QTest::currentTestFailed())
        return;
    // A later Ok in the options dialog, nothing changed there.
    optionsDialog(QDialogButtonBox::Ok);
    QCOMPARE(window.softwareOptionsDialog->ui->checkBoxSubWindow->isChecked(), opened);
    inStep(opened, true);
    if (sub->subWindowShown)
        subAction->trigger();
}

void TestMainBehaviour::dockArrangements()
{
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    QMenu *form = window.ui->menuForm;

    window.complexLayout();
    QTest::qWait(20);
    for (QDockWidget *dock : window.findChildren<QDockWidget *>())
        QVERIFY2(dock->isVisible(), qPrintable(dock->objectName()));
    QCOMPARE(window.tabifiedDockWidgets(window.ui->dockRSite).size(), 2);
    QCOMPARE(window.dockWidgetArea(window.ui->dockPTZ), Qt::RightDockWidgetArea);
    QCOMPARE(window.dockWidgetArea(window.ui->dockEventView), Qt::BottomDockWidgetArea);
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
    bool subShownWithBox = true;
    ModalExpectation expectation;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        auto *box = qobject_cast<KYAbout *>(QApplication::activeModalWidget());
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
    QTest::newRow("a name ending in a full stop") << QStringLiteral("Dravik, Inc.")
                                                   << QStringLiteral("client by Dravik, Inc.");
    QTest::newRow("a name without one") << QStringLiteral("Acme Works") << QStringLiteral("client by Acme Works.");
}

void TestMainBehaviour::aboutMakerSentence()
{
    QFETCH(QString, maker);
    QFETCH(QString, sentence);
    KYAbout about(kProduct, maker, nullptr);
    const QString text = about.findChild<QTextBrowser *>(QStringLiteral("info"))->toPlainText();
    QVERIFY2(text.contains(sentence) && !text.contains(QStringLiteral("..")), qPrintable(text));
}

// ---- Start after login

void TestMainBehaviour::initMainLoadsAccount()
{
    logIn(1, QStringLiteral("guard"));
    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(accounts->setRight(1, 1 << bit, true));
    QDir(accountFolder(QStringLiteral("guard"))).removeRecursively();
    QVERIFY(QDir().mkpath(accountFolder(QStringLiteral("guard"))));
    QVERIFY(writeLoopbackSites(accountFolder(QStringLiteral("guard")) + "/remotesite.xml"));
    chmod(QFile::encodeName(accountFolder(QStringLiteral("guard"))).constData(), 0755);

    MainWindow window;
    // The end of connect-all clears the status bar, however soon the units
    // answer: the rights message is told by its showing.
    QSignalSpy statusMessages(window.statusBar(), &QStatusBar::messageChanged);
    window.show();
    QVERIFY(!window.initMainDone); // queued, after the first show
    QTRY_VERIFY(window.initMainDone);

    // The data folder is private to the operating-system user.
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(accountFolder(QStringLiteral("guard"))).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);

    // The site tree holds the folders and units of the list.
    QTreeWidget *tree = window.ui->treeRSite;
    QVERIFY(tree->topLevelItemCount() >= 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Lobby"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QVERIFY(tree->dragEnabled());
    // The filters: "All" and one entry per site, in list order.
    QCOMPARE(window.ui->comboUnit->count(), 1 + window.siteManager->sites().size());
    QCOMPARE(window.ui->comboUnit->itemText(1), QStringLiteral("Front door"));
    QCOMPARE(window.ui->comboSUnit->count(), window.ui->comboUnit->count());
    QCOMPARE(window.ui->comboUnit->currentIndex(), 0);
    // Status table, rights applied, Live page, labels hidden.
    // The status table's columns are laid out when the registry starts connecting.
    QTRY_COMPARE(window.ui->tableSiteStatusWidget->columnWidth(2), 192);
    QCOMPARE(window.ui->tableSiteStatusWidget->horizontalHeaderItem(1)->text(), QStringLiteral("MAC Address"));
    QVERIFY(std::any_of(statusMessages.cbegin(), statusMessages.cend(), [](const QList<QVariant> &shown) {
        return shown.at(0).toString() == QStringLiteral("No permission. ");
    }));
    QCOMPARE(window.ui->tabWidget->currentIndex(), 0);
    QVERIFY(window.mapTabIgnoreOnce);
    QVERIFY(!window.ui->labelT1->isVisible());
    // No saved window settings: the Basic arrangement.
    QVERIFY(window.ui->dockRSite->isVisible());
    QVERIFY(!window.ui->dockStatusView->isVisible());
    QVERIFY(!window.ui->dockPTZ->isVisible());
}

void TestMainBehaviour::initMainEmptySiteList()
{
    QDir(accountFolder()).removeRecursively();
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    QTreeWidget *tree = window.ui->treeRSite;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("My Site"));
    QCOMPARE(tree->topLevelItem(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(window.ui->comboUnit->count(), 1);
    // The folder is not written to the site list.
    QVERIFY(!QFile::exists(accountFolder() + QStringLiteral("/remotesite.xml")));
    // Showing again loads nothing a second time.
    window.hide();
    window.show();
    QTest::qWait(50);
    QCOMPARE(tree->topLevelItemCount(), 1);
}

QTEST_MAIN(TestMainBehaviour)
#include "tst_mainbehaviour.moc"
