// The start after login: on the first show the window binds itself to the
// logged-in account (data folder, options, site list, favourites, trees,
// layout, rights), and the objects this needs are made with the window.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/screenfit.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyscreensaver.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kysitemanager.h"
#include "common/unit/kycertificatepins.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

namespace {

// Test hook: the length of one minute of the automatic shutdown in ms, so a
// subprocess test need not wait for real minutes.
const char kMinuteVariable[] = "TESSIV_TEST_MINUTE_MS";
// Test hook: the length of one minute of the status report interval in ms.
const char kReportMinuteVariable[] = "TESSIV_TEST_REPORT_MINUTE_MS";

constexpr int kScreenMargin = 100;
constexpr int kFitLeft = 10;
constexpr int kFitTop = 30;
// Room the main window's layout keeps around each tool bar of a row.
constexpr int kToolBarSpacing = 4;
// The version check runs this long after the start, when the window is up.
constexpr int kVersionCheckDelayMs = 8000;

} // namespace

void MainWindow::initBehaviour()
{
    softwareOptions = new KYSoftwareOptions(this);
    connect(softwareOptions, &KYSoftwareOptions::saveOptionVariable, this, &MainWindow::saveOptionVariable);
    connect(softwareOptions, &KYSoftwareOptions::optionWarning, this,
            [this](const QString &text) { KYSoftwareOptions::showWarningBox(this, text); });
    createConfigurationDialogs();

    // The guard remembers the desktop's state before anything is changed.
    screenSaverGuard = new KYScreenSaver();

    bool ok = false;
    const int minuteMs = qEnvironmentVariableIntValue(kMinuteVariable, &ok);
    if (ok && minuteMs > 0)
        autoShutdownMinuteMs = minuteMs;
    const int reportMinuteMs = qEnvironmentVariableIntValue(kReportMinuteVariable, &ok);
    if (ok && reportMinuteMs > 0)
        statusReportMinuteMs = reportMinuteMs;

    connect(this, &MainWindow::whenInit_simpleLayout, this, &MainWindow::simpleLayout);
    connect(this, &MainWindow::whenInit_complexLayout, this, &MainWindow::complexLayout);
    connect(ui->actionSimple, &QAction::triggered, this, &MainWindow::simpleLayout);
    connect(ui->actionComplex, &QAction::triggered, this, &MainWindow::complexLayout);
    connect(ui->menuForm, &QMenu::aboutToShow, this, &MainWindow::layoutArrange);
    connect(ui->actionSaveLayout, &QAction::triggered, this, &MainWindow::saveLayout);
    connect(ui->actionLoadLayout, &QAction::triggered, this, &MainWindow::loadLayout);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::helpAbout);
    connect(ui->dockStatusView, &QDockWidget::topLevelChanged, this, &MainWindow::dockStatusViewTopLevelChanged);
    connect(ui->dockEventView, &QDockWidget::topLevelChanged, this, &MainWindow::dockEventViewTopLevelChanged);
    connect(ui->dockSystemView, &QDockWidget::topLevelChanged, this, &MainWindow::dockSystemViewTopLevelChanged);
    connect(ui->dockPlaybackEventView, &QDockWidget::topLevelChanged, this,
            &MainWindow::dockPlaybackEventViewTopLevelChanged);
    connect(ui->dockPlayback, &QDockWidget::topLevelChanged, this, &MainWindow::dockPlaybackViewTopLevelChanged);
    // Remote Search coming into view (shown, or its tab chosen) makes room
    // for its calendar once the docks are laid out.
    connect(ui->dockPlayback, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            QMetaObject::invokeMethod(this, &MainWindow::ensurePlaybackPanelRoom, Qt::QueuedConnection);
    });

    connect(siteManager, &KYSiteManager::sigInitConnectionFinished, this, &MainWindow::slotInitConnectionFinished);
    connect(siteManager, &KYSiteManager::sigSetStatusBar, this, &MainWindow::slotSetStatusBar);
    // Connection changes reach the site tree; the registry reports them on this thread.
    connect(siteManager, &KYSiteManager::connectedUnit, this, &MainWindow::connectedUnit);
    connect(siteManager, qOverload<siteInfo *, int>(&KYSiteManager::disconnectedUnit), this,
            [this](siteInfo *site, int status) {
                if (site)
                    disconnectedUnit(siteText(site->uuid), status);
            });

    for (QObject *watched : {static_cast<QObject *>(ui->videoWidget), static_cast<QObject *>(ui->playbackWidget),
                             static_cast<QObject *>(ui->dockPlaybackContents),
                             static_cast<QObject *>(ui->treeRSite->viewport()),
                             static_cast<QObject *>(ui->treeFSite->viewport()),
                             static_cast<QObject *>(ui->tableSiteStatusWidget),
                             static_cast<QObject *>(ui->comboYear), static_cast<QObject *>(ui->comboMonth)})
        watched->installEventFilter(this);

    startCpuWatch(new CpuLoadWatch());
}

void MainWindow::releaseBehaviour()
{
    if (cpuTimerId) {
        killTimer(cpuTimerId);
        cpuTimerId = 0;
    }
    delete cpuWarningBox;
    cpuWarningBox = nullptr;
    // Restores the screen saver when the client suppressed it.
    delete screenSaverGuard;
    screenSaverGuard = nullptr;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!firstShow)
        return;
    firstShow = false;
    // After the first paint, from the event loop.
    QMetaObject::invokeMethod(this, "initMain", Qt::QueuedConnection);
}

void MainWindow::fitToScreen(const QRect &screen, bool firstStart)
{
    // The window's minimum still holds the docks the arrangement just hid:
    // recompute it first, or the fit would be held to the old one.
    layout()->activate();
    int fittedWidth = width();
    const QSize fitted(screen.width() - kScreenMargin, screen.height() - kScreenMargin);
    // On a first start the window was given that size before its first show,
    // which its minimum then may have held it above.
    if (width() > screen.width() || height() > screen.height() || (firstStart && size() != fitted)) {
        // A shown window takes its new size when the window system confirms
        // it; the tool bars are wrapped for the size asked for.
        fittedWidth = screen.width() - kScreenMargin;
        setGeometry(kFitLeft, kFitTop, fittedWidth, screen.height() - kScreenMargin);
        KY_LOG << "window fitted to the screen" << screen;
    }
    wrapTopToolBars(fittedWidth);
}

void MainWindow::fitFirstShow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size the first start fits the window to once it runs, set before
    // the window is mapped: at its natural size it is several times the
    // screen, and the window manager would show it so until then. Its frame
    // is not known yet: room is left for one where the screen's free area is
    // smaller than the screen.
    const QRect whole = screen->geometry();
    const QSize size = QSize(whole.width() - kScreenMargin, whole.height() - kScreenMargin)
                           .boundedTo(screen->availableGeometry().size() - ScreenFit::kFrameRoom);
    wrapTopToolBars(size.width());
    setGeometry(QRect(QPoint(kFitLeft, kFitTop), size));
    KY_LOG << "window fitted to the screen before its first show" << whole << "at" << geometry();
}

void MainWindow::wrapTopToolBars(int width)
{
    // In their order, a tool bar that does not fit beside the ones before it
    // starts a new row, so no action hides behind a tool bar's extension.
    int used = 0;
    for (QToolBar *bar : {ui->tbPlayback, ui->tbScreen, ui->tbMain}) {
        if (toolBarArea(bar) != Qt::TopToolBarArea || bar->isHidden())
            continue;
        removeToolBarBreak(bar);
        const int needed = bar->sizeHint().width() + kToolBarSpacing;
        if (used > 0 && used + needed > width) {
            insertToolBarBreak(bar);
            used = 0;
        }
        used += needed;
    }
}

bool MainWindow::topToolBarsFit(int width) const
{
    int used = 0;
    for (QToolBar *bar : {ui->tbPlayback, ui->tbScreen, ui->tbMain}) {
        if (toolBarArea(bar) != Qt::TopToolBarArea || bar->isHidden())
            continue;
        if (toolBarBreak(bar))
            used = 0;
        used += bar->sizeHint().width() + kToolBarSpacing;
        if (used > width)
            return false;
    }
    return true;
}

void MainWindow::initMain()
{
    const QString account = g_accountManager ? g_accountManager->currentUserName : QString();
    const int accountIndex = g_accountManager ? g_accountManager->currentUser : -1;
    const QString folder = KYUserDataFolder::path(QDir::homePath(), account);
    KY_LOG << "account" << account << "folder" << folder;

    // The account's files, all in its private folder (0700).
    QString sitePath, favoritePath;
    if (folder.isEmpty()) {
        KY_WARN << "no data folder for the account" << account;
    } else {
        KYUserDataFolder::create(folder);
        sitePath = folder + QStringLiteral("/remotesite.xml");
        favoritePath = folder + QStringLiteral("/favoritesite.xml");
    }

    // Without a data folder there is no options file: the defaults apply.
    softwareOptions->setUserDataFolder(folder);
    if (!folder.isEmpty())
        softwareOptions->loadOptions();
    softwareOptions->applyOptionVariables();

    siteManager->setSitePath(sitePath);
    if (!folder.isEmpty())
        siteManager->setCertificatePinsPath(KYCertificatePins::filePath(folder));
    // One store of accepted certificates for the binary login and the web pages.
    certificatePins = siteManager->certificatePins();
    if (!sitePath.isEmpty())
        siteManager->loadXML();
    siteManager->fillTree(ui->treeRSite, KY_FILL_TREE_MAIN);
    if (ui->treeRSite->topLevelItemCount() == 0) {
        auto *item = new QTreeWidgetItem(ui->treeRSite);
        item->setText(0, tr("My Site"));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setIcon(0, QIcon(QStringLiteral(":/img/dvr_cam/folderClose.png")));
    }
    if (QTreeWidgetItem *first = ui->treeRSite->topLevelItem(0))
        ui->treeRSite->setCurrentItem(first);

    siteManager->connectAll();
    ui->treeRSite->setDragEnabled(true);

    // "All" at start: the filters are empty already, nothing is refilled.
    refillSiteFilters();

    favoriteManager->setFilePath(favoritePath);
    favoriteManager->setSiteList(&siteManager->sites());
    if (!favoritePath.isEmpty())
        favoriteManager->loadXMLFile();
    favoriteManager->fillTree(ui->treeFSite, false);

    loadMaps();

    placeVideoWindows();

    // Rows grow with their pictures; the columns are laid out by the status
    // table's control when the registry starts connecting.
    ui->tableSiteStatusWidget->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    if (!settingsRestored) {
        emit whenInit_simpleLayout();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            fitToScreen(screen->geometry(), true);
        placeRemoteSearch();
    }

    applyRights();
    if (ui->dockRSite->isVisible())
        ui->dockRSite->raise();
    ui->tabWidget->setCurrentIndex(0);
    mapTabIgnoreOnce = true;
    videoMode ? globalResMid() : globalResAuto();
    QTimer::singleShot(kVersionCheckDelayMs, delayedCalls(), [this] {
        if (!versionCheckStarted)
            slotCheckVersion();
    });
    slotGetSchBackupInfo();
    for (QLabel *label : {ui->labelT1, ui->labelT2, ui->labelT3, ui->labelT4, ui->labelT5})
        label->hide();

    initMainDone = true;
    int units = 0;
    for (int i = 0; i < ui->treeRSite->topLevelItemCount(); ++i)
        units += ui->treeRSite->topLevelItem(i)->childCount();
    KY_LOG << "initMain done: account" << account << "index" << accountIndex << "folders"
           << ui->treeRSite->topLevelItemCount() << "units" << units;
}

void MainWindow::slotInitConnectionFinished()
{
    for (QWidget *page : {ui->videoWidget, ui->playbackWidget}) {
        if (!page->styleSheet().isEmpty())
            page->setStyleSheet(QString());
    }
}

void MainWindow::slotSetStatusBar(const QString &text, int timeout)
{
    statusBar()->clearMessage();
    statusBar()->showMessage(text, timeout);
}
