// The main window's video windows: the three normal windows of
// g_videoWindows, the two alarm windows, the digital-zoom navigator, and the
// main window's side of what the windows ask (camera assignment and release,
// trees, docks, one-site paging), and the stacking of the program's other
// windows above the live sub window.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/firstplace.h"
#include "client/shell/keptplace.h"
#include "client/shell/subwindowstacking.h"
#include "client/videowindow.h"
#include "client/videowindowhost.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/tiles/zarimzoom.h"

#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Offset of the zoom navigator from the top left corner of its group box.
constexpr int kZoomNavigatorX = 7;
constexpr int kZoomNavigatorY = 17;

// The video windows' view of the main window.
class MainWindowVideoHost : public VideoWindowHost
{
public:
    // The window is borrowed, not owned: the main window creates this host in createVideoWindows
    // and deletes it in deleteVideoWindows.
    explicit MainWindowVideoHost(MainWindow *window) : m_window(window) {}

    void assignCanvas(ZarimCanvas *canvas, siteInfo *site, int ch) override
    {
        m_window->assignCanvas(canvas, site, ch);
    }
    void releaseCanvas(ZarimCanvas *canvas, siteInfo *site) override { m_window->releaseCanvas(canvas, site); }
    int currentTabIndex() const override { return m_window->currentTabIndex(); }
    QString getSeqStartUuid(bool favorite) override { return m_window->getSeqStartUuid(favorite); }
    void favoriteEditEnable(bool on) override { m_window->favoriteEditEnable(on); }
    void raiseSiteDock(bool favorite) override { m_window->raiseSiteDock(favorite); }
    void showFavorite(favoriteInfo *group, bool selectItem) override { m_window->showFavorite(group, selectItem); }
    bool sitePaging() const override { return m_window->sitePaging; }
    void setSitePaging(bool on) override { m_window->sitePaging = on; }
    // Inverted on purpose: the main window keeps the flag for several sites, the video windows ask
    // for the opposite.
    bool singleSiteMode() const override { return !m_window->multiSites; }
    // Null while there is no site manager, so callers must test it. Otherwise it points at the
    // manager's own list, not a copy, and must not outlive the manager.
    const QList<siteInfo *> *siteList() const override
    {
        return m_window->siteManager ? &m_window->siteManager->sites() : nullptr;
    }
    siteInfo *findSite(const QString &uuid) const override
    {
        return m_window->siteManager ? m_window->siteManager->findSite(uuid) : nullptr;
    }
    // Follows the same rule as siteList: null without a manager, else the manager's own list.
    const QList<favoriteInfo *> *favoriteGroups() const override
    {
        return m_window->favoriteManager ? &m_window->favoriteManager->groups() : nullptr;
    }
    void closeAlarmPopup(int role, bool init) override { m_window->closeAlarmPopup(role, init); }

private:
    MainWindow *m_window;
};

} // namespace

// Builds the windows without showing them; placeVideoWindows later gives them parents, sizes and
// settings. connectLiveSignals uses the windows without null tests, so it must run after this.
void MainWindow::createVideoWindows()
{
    // The host is published before the first window is made, so a window can reach it from its
    // constructor on.
    videoWindowHost = new MainWindowVideoHost(this);
    g_videoWindowHost = videoWindowHost;
    for (VideoWindow *&window : g_videoWindows)
        window = new VideoWindow(ui->actionAudio, nullptr, VIDEO_WINDOW_NORMAL);
    // The role doubles as the index into g_videoWindows, so the role values from main to playback
    // must stay consecutive and within the array.
    for (int role = VIDEO_WINDOW_MAIN; role <= VIDEO_WINDOW_PLAYBACK; ++role)
        g_videoWindows[role]->role = role;
    // Borrowed from the playback window, so it is valid only as long as that window exists.
    g_playbackMasterCanvas = g_videoWindows[VIDEO_WINDOW_PLAYBACK]->extraTile();
    for (VideoWindow *&window : alarmWindows)
        window = new VideoWindow(ui->actionAudio, nullptr, VIDEO_WINDOW_ALARM);
    // An alarm window takes the role of the live window it stands in for: the first the main
    // window, the second the sub window.
    alarmWindows[0]->role = VIDEO_WINDOW_MAIN;
    alarmWindows[1]->role = VIDEO_WINDOW_SUB;
    // "Alarm Ack" exchanges the sub window and its alarm window: each knows
    // both frames (the sub window, knowing none, became an alarm window of
    // empty flags, not staying above the live windows).
    alarmWindows[1]->setAlarmFrame(true, true);
    g_videoWindows[VIDEO_WINDOW_SUB]->setAlarmFrame(false, true);
    // The top-level video windows open clear of the menus when no place was
    // saved, and come back where they were after the program hid them.
    VideoWindow *const topLevel[] = {g_videoWindows[VIDEO_WINDOW_SUB], alarmWindows[1]};
    // The order matters: placeSubWindow uses entry 0 for the sub window, and placeVideoWindows
    // uses entry 1 for its alarm window.
    for (int i = 0; i < 2; ++i) {
        // The bars are measured when the lambda is called, not now, so tool bars moved or hidden
        // in between are taken as they are then.
        firstPlaces[i] = new FirstPlace(topLevel[i], this, [this] { return topBarsOnScreen(); });
        new KeptPlace(topLevel[i]);
    }
    // New windows have no place yet; this lets placeSubWindow do its work once for this set.
    subWindowPlaced = false;
    subWindowStacking = new SubWindowStacking({g_videoWindows[VIDEO_WINDOW_SUB], alarmWindows[1]}, this, this);
    zoomNavigator = new ZarimZoom(ui->groupBoxDigitalZoom);
    zoomNavigator->setGeometry(kZoomNavigatorX, kZoomNavigatorY, ZarimZoom::kGridWidth, ZarimZoom::kGridHeight);
}

// Returns the bounding rectangle of the menu bar and the tool bars docked at the top, in screen
// coordinates, or a null rectangle when none is visible. A menu bar of 1200x24 at (0,0) and a tool
// bar of 800x40 at (0,24) give 1200x64 at (0,0).
QRect MainWindow::topBarsOnScreen() const
{
    QRect bars;
    if (ui->menuBar->isVisible())
        bars = QRect(ui->menuBar->mapToGlobal(QPoint()), ui->menuBar->size());
    for (QToolBar *bar : {ui->tbPlayback, ui->tbScreen, ui->tbMain}) {
        // A floating bar, or one docked at another edge, would stretch the rectangle over space
        // the menus do not take.
        if (bar->isVisible() && !bar->isFloating() && toolBarArea(bar) == Qt::TopToolBarArea)
            bars |= QRect(bar->mapToGlobal(QPoint()), bar->size());
    }
    return bars;
}

// Undoes createVideoWindows, with the users of the windows going before the windows and the host
// after them.
void MainWindow::deleteVideoWindows()
{
    // It was given pointers to the sub window and its alarm window, so it goes before they do.
    delete subWindowStacking;
    subWindowStacking = nullptr;
    delete zoomNavigator;
    zoomNavigator = nullptr;
    // The selected tile may belong to one of the windows deleted next; cleared first, the pointer
    // is never left dangling.
    g_selectedCanvas = nullptr;
    // Looping by reference resets the array entries themselves, so the null tests elsewhere see
    // that the windows are gone.
    for (VideoWindow *&window : g_videoWindows) {
        delete window;
        window = nullptr;
    }
    for (VideoWindow *&window : alarmWindows) {
        delete window;
        window = nullptr;
    }
    // Went with their windows.
    firstPlaces[0] = firstPlaces[1] = nullptr;
    // The global is cleared only while it still names this window's host; one set by somebody else
    // stays.
    if (g_videoWindowHost == videoWindowHost)
        g_videoWindowHost = nullptr;
    // Deleted after the windows, which may still call their host while being destroyed.
    delete videoWindowHost;
    videoWindowHost = nullptr;
}

void MainWindow::placeSubWindow()
{
    // Placed before its map, the window is mapped there: whatever the window
    // manager does with it afterwards is its own (a user's drag), which the
    // first place then leaves alone. Read again on a shown window, its place
    // would undo a drag made while the program was busy.
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (!sub || subWindowPlaced)
        return;
    // Set before the settings are read; later calls return early and leave the window where the
    // operator has put it.
    subWindowPlaced = true;
    sub->role = VIDEO_WINDOW_SUB;
    // The stored settings are read first, so that the first place can tell whether there is
    // anything left to decide.
    sub->readSettings(false);
    firstPlaces[0]->placeUnlessPlaced();
}

// Puts the main and playback windows into their panels and shows them, and prepares the alarm
// windows but leaves them hidden. Windows that do not exist are skipped.
void MainWindow::placeVideoWindows()
{
    const QSize live = ui->videoWidget->size();
    if (VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN]) {
        // Giving a widget a new parent hides it and can move it, so the size, the position and the
        // show call come afterwards.
        main->setParent(ui->videoWidget);
        main->resize(live);
        main->move(0, 0);
        main->role = VIDEO_WINDOW_MAIN;
        main->show();
    }
    // Shown by the stored setting or the operator, not here.
    placeSubWindow();
    if (VideoWindow *playback = g_videoWindows[VIDEO_WINDOW_PLAYBACK]) {
        playback->setParent(ui->playbackWidget);
        playback->resize(ui->playbackWidget->size());
        playback->move(0, 0);
        ZarimCanvas *master = playback->extraTile();
        // The extra tile is marked as master before it enters playback mode, so the mode change
        // can already see the mark.
        master->playbackMaster = true;
        master->setPlaybackMode();
        // The ring is switched separately from the master, which is handled just above.
        for (ZarimCanvas *tile : playback->ring())
            tile->setPlaybackMode();
        playback->role = VIDEO_WINDOW_PLAYBACK;
        playback->show();
    }
    // Shares the panel and the size of the main live window and covers it when shown, so it has to
    // start hidden.
    if (VideoWindow *alarm = alarmWindows[0]) {
        alarm->setParent(ui->videoWidget);
        alarm->resize(live);
        alarm->move(0, 0);
        alarm->role = VIDEO_WINDOW_MAIN;
        alarm->setDivision(DIV_1X1, false, true);
        alarm->hide();
    }
    if (VideoWindow *alarm = alarmWindows[1]) {
        alarm->role = VIDEO_WINDOW_SUB;
        // This alarm window is top-level like the sub window: it gets stored settings and a first
        // place instead of a parent and a panel size.
        alarm->readSettings(false);
        firstPlaces[1]->placeUnlessPlaced();
        alarm->setDivision(DIV_1X1, false, true);
        alarm->hide();
    }
    // Comes after the windows are set up, so the main window is the active one when the selection
    // is made.
    activateWindow();
    if (VideoWindow *main = g_videoWindows[VIDEO_WINDOW_MAIN])
        main->canvasSelected(0);
}

// Connects the ring tiles only; a window's extra tile is not wired here. Qt does not merge
// repeated connections, so a second call for the same window would run each slot twice per signal.
void MainWindow::connectTileSignals(VideoWindow *window)
{
    for (ZarimCanvas *tile : window->ring()) {
        connect(tile, &ZarimCanvas::playMic, this, &MainWindow::playMic);
        connect(tile, &ZarimCanvas::sigStopView, this, &MainWindow::slotStopView);
        connect(tile, &ZarimCanvas::disableMicAll, this, &MainWindow::disableMicAll);
        connect(tile, &ZarimCanvas::assignSite, this, &MainWindow::assignSite);
        connect(tile, &ZarimCanvas::reqScreenMode, this, &MainWindow::reqScreenMode);
        connect(tile, &ZarimCanvas::sigSetPtz, this, &MainWindow::slotSetPtz);
        connect(tile, &ZarimCanvas::sigSetDZoom, this, &MainWindow::slotSetDZoom);
        // Queued, unlike the others: playAudio runs from the event loop, after the tile's code
        // that sent the signal has returned.
        connect(tile, &ZarimCanvas::playAudio, this, &MainWindow::playAudio, Qt::QueuedConnection);
    }
}

void MainWindow::connectLiveSignals()
{
    // Every slot in the table takes the action's checked state, which lets one loop connect them
    // all. A new action with such a slot needs only a row here. The 7x7 and 8x8 actions are
    // members of the window, not of the form, and must exist by now.
    const struct { QAction *action; void (MainWindow::*slot)(bool); } divisions[] = {
        {ui->action1x1, &MainWindow::setDiv1x1},   {ui->action2x2, &MainWindow::setDiv2x2},
        {ui->action1_7, &MainWindow::setDiv1_7},   {ui->action3x3, &MainWindow::setDiv3x3},
        {ui->action2_8, &MainWindow::setDiv2_8},   {ui->action1_12, &MainWindow::setDiv1_12},
        {ui->action4x4, &MainWindow::setDiv4x4},   {ui->action5x5, &MainWindow::setDiv5x5},
        {ui->action6x5, &MainWindow::setDiv6x5},   {ui->action32, &MainWindow::setDiv32},
        {ui->action6x6, &MainWindow::setDiv6x6},   {action7x7, &MainWindow::setDiv7x7},
        {action8x8, &MainWindow::setDiv8x8},       {ui->actionPrevGroup, &MainWindow::setDivPrev},
        {ui->actionNextGroup, &MainWindow::setDivNext}, {ui->actionFullScreen, &MainWindow::setDivFull},
        {ui->actionLiveSubWindow, &MainWindow::viewLiveSubWindow}, {ui->actionAllClose, &MainWindow::mainAllClose},
    };
    for (const auto &entry : divisions)
        connect(entry.action, &QAction::triggered, this, entry.slot);
    connect(btnSequence, &QToolButton::clicked, this, &MainWindow::sequence);
    connect(actionSeqSite, &QAction::triggered, this, &MainWindow::seqSite);
    connect(actionSeqFavorite, &QAction::triggered, this, &MainWindow::seqFavorite);
    connect(ui->actionTbPlaybackRemote, &QAction::triggered, this, &MainWindow::slotSetView);
    connect(ui->actionStretch, &QAction::triggered, this, &MainWindow::aspectRatioStretch);
    connect(ui->actionNative, &QAction::triggered, this, &MainWindow::aspectRatioNative);
    connect(ui->action4x3, &QAction::triggered, this, &MainWindow::aspectRatio4x3);
    connect(ui->action16x9, &QAction::triggered, this, &MainWindow::aspectRatio16x9);
    connect(actionSiteDisconnect, &QAction::triggered, this, &MainWindow::allItemLivePbClose);
    connect(actionGoToLive, &QAction::triggered, this, &MainWindow::actionDisplayRemote);
    connect(actionResAuto, &QAction::triggered, this, &MainWindow::globalResAuto);
    connect(actionResPrimary, &QAction::triggered, this, &MainWindow::globalResHigh);
    connect(actionResSecondary, &QAction::triggered, this, &MainWindow::globalResMid);
    connect(actionResMjpeg, &QAction::triggered, this, &MainWindow::globalResLow);

    // The three normal windows report selection and paging; the alarm windows are not connected to
    // these slots.
    for (VideoWindow *window : g_videoWindows) {
        connect(window, &VideoWindow::selected, this, &MainWindow::canvasSelected);
        connect(window, &VideoWindow::sigChangeDivPrevNext, this, &MainWindow::slotChangeDivPrevNext);
    }
    // The sub window and its alarm window can each stand in the sub window's place, so a request
    // from either reaches the same slot.
    connect(g_videoWindows[VIDEO_WINDOW_SUB], &VideoWindow::viewLiveSubWindow, this, &MainWindow::viewLiveSubWindow);
    connect(alarmWindows[1], &VideoWindow::viewLiveSubWindow, this, &MainWindow::viewLiveSubWindow);
    // Tiles of the alarm windows are left out, so their signals do not reach the main window
    // through these connections.
    for (VideoWindow *window : g_videoWindows)
        connectTileSignals(window);
}
