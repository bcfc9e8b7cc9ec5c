// Construction and teardown of the main window, and the program-wide values
// it sets.
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/iconned_dock_style.h"
#include "client/shell/kysidedocktabs.h"
#include "platform/log/tracelog.h"
#include "common/options/kygetver.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/shell/displaylossguard.h"
#include "common/shell/teardownfence.h"
#include "common/sites/kysitemanager.h"

#include <QActionGroup>
#include <QApplication>

#include <algorithm>
#include <iterator>
#include <QLocale>
#include <QStyleFactory>
#include <QTimeZone>

KYAccountManager *g_accountManager = nullptr;
MainWindow *g_mainWindow = nullptr;
QString g_dateFormat;
QString g_timeFormat;
QString g_dateTimeFormat;
int g_utcOffset = 0;
QString g_lastCaptureFile;

void initClientResources()
{
    Q_INIT_RESOURCE(img);
}

int utcOffsetSeconds(const QDateTime &moment)
{
    return -moment.offsetFromUtc();
}

bool isValidDivision(int tiles)
{
    static const int divisions[] = {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64};
    return std::find(std::begin(divisions), std::end(divisions), tiles) != std::end(divisions);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
    , teardownFence(new TeardownFence(this))
    , ui(new Ui_MainWindow)
{
    initClientResources();
    // The member dialogs come first, before the form and before anybody
    // logs in: set-up, then the firmware upgrade.
    createSetupDialogs();
    createMaintenanceDialogs();
    ui->setupUi(this);
    new KYSideDockTabs(this);

    const QString black = QStringLiteral("background-color: rgb(0, 0, 0);");
    ui->videoWidget->setStyleSheet(black);
    ui->playbackWidget->setStyleSheet(black);

    const QLocale system = QLocale::system();
    g_dateFormat = system.dateFormat(QLocale::ShortFormat);
    g_timeFormat = system.timeFormat(QLocale::ShortFormat);
    g_dateTimeFormat = system.dateTimeFormat(QLocale::ShortFormat);

    ui->dockPlaybackEventView->setMinimumSize(0, 0);
    ui->dockPlayback->setMinimumHeight(66);
    letDocksShrink();
    KY_LOG << "Format DateTime:" << g_dateTimeFormat << "Date:" << g_dateFormat << "Time:" << g_timeFormat;

    setWindowTitle(QLatin1String(KY_PRODUCT_NAME));
    ui->actionTextSearch->setEnabled(false);
    ui->actionPreviewSearch->setEnabled(false);
    ui->actionSmartSearch->setEnabled(false);

    buildSiteMenus();
    buildScreenButtons();

    groupForm = new QActionGroup(this);
    groupForm->addAction(ui->actionSimple);
    groupForm->addAction(ui->actionComplex);
    groupForm->setExclusive(true);

    favoriteManager = new KYFavoriteManager(this);
    createMapObjects();
    siteManager = new KYSiteManager();
    createVideoWindows();
    createEventViews();

    for (int i = 0; i < 16; ++i)
        channelLabels[i] = ui->labelCh[i];
    createPlaybackWidgets();

    connectSignals();
    initBehaviour();

    ui->tabWidget->setCurrentIndex(0);
    previousTab = 0;
    ui->actionAudio->setEnabled(false);
    ui->comboMonth->clear();
    ui->comboYear->clear();

    for (QLabel *label : {ui->labelPlaybackCurrent, ui->labelPlaybackStart, ui->labelPlaybackEnd})
        label->clear();
    ui->labelPlaybackStart->hide();
    ui->labelPlaybackEnd->hide();
    alarmOutStatusLabels[0] = ui->labelAlarmOutStatus1;
    alarmOutStatusLabels[1] = ui->labelAlarmOutStatus2;
    alarmOutStatusLabels[2] = ui->labelAlarmOutStatus3;
    alarmOutStatusLabels[3] = ui->labelAlarmOutStatus4;
    ui->butLogPrev->setEnabled(false);
    ui->butLogNext->setEnabled(false);

    // Exact offset: the whole-hour reading of the two clocks is wrong by half
    // an hour in zones such as India or Newfoundland.
    g_utcOffset = utcOffsetSeconds(QDateTime::currentDateTime());
    KY_LOG << "UTC offset:" << g_utcOffset;

    buildLayoutToggles();
    emit whenInit_complexLayout();

    ui->dockPlaybackContents->setEnabled(false);
    ui->btnPrintEvent->hide();
    ui->btnPrintSystem->hide();
    ui->btnPrintPlaybackEvent->hide();
    g_lastCaptureFile.clear();
    ui->groupBoxDigitalZoom->adjustSize();

    ui->btnPlayChannel->hide();
    ui->checkDst->hide();
    ui->logDst->hide();

    // The base is a style of its own: a proxy owns its base style.
    const QString alarmOutIcon = QStringLiteral(":/img/alarm out/16X16_alarm out.png");
    auto *titleStyle = new iconned_dock_style(QIcon(alarmOutIcon), QStyleFactory::create(QApplication::style()->name()));
    titleStyle->setParent(ui->dockAlarmOutControl);
    ui->dockAlarmOutControl->setStyle(titleStyle);
    // While the dock's style sheet styles the title, the style sheet draws the
    // whole title and never asks the proxy: the icon then comes from the rule.
    ui->dockAlarmOutControl->setStyleSheet(
        ui->dockAlarmOutControl->styleSheet() +
        QStringLiteral("\nQDockWidget::title {\n\tbackground-image: url(\"%1\");\n\tbackground-repeat: no-repeat;\n"
                       "\tbackground-position: left center;\n\tbackground-origin: border;\n"
                       "\tpadding-left: 26px;\n}")
            .arg(alarmOutIcon));

    removeSmartSearch();
    displayLossGuard = std::make_unique<DisplayLossGuard>([this] { stopForLostDisplay(); });
}

QObject *MainWindow::delayedCalls() const
{
    return teardownFence->delayedCalls();
}

MainWindow::~MainWindow()
{
    displayLossGuard.reset();
    teardownFence->close();
    // Menus without the window as parent go first; the form's widgets and the
    // remaining children go with the window. What runs the event loop while
    // it closes (the sound devices) or calls back while it goes (the map
    // editor's process reporting its end) is released here, while the window
    // is whole, never left to the window's base.
    delete menuSiteContext;
    delete menuFolder;
    delete menuFavorite;
    releaseTalk();
    // The listening connection and the player have no parent.
    releaseAudioIn();
    releaseAudioPlay();
    deleteVideoWindows();
    releaseBell();
    deleteEventViews();
    releaseBehaviour();
    stopStatusReports();
    // A version check still waiting on the server is woken and waited for.
    dropUpdateDialog();
    KYGetVer::stopAll();
    releaseConfigurationDialogs();
    deleteMaintenanceDialogs();
    deleteSetupDialogs();
    delete siteManager;
    siteManager = nullptr;
    releaseEditorProcess();
    delete ui;
}
