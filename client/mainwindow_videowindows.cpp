// The main window's video windows: the three normal windows of
// g_videoWindows, the two alarm windows, the digital-zoom navigator, and the
// main window's side of what the windows ask (camera assignment and release,
// trees, docks, one-site paging).
#include "client/forms/mainwindowform.h"
#include "client/mainwindow.h"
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
#include <QTreeWidget>

namespace {

constexpr int kZoomNavigatorX = 7;
constexpr int kZoomNavigatorY = 17;

// Answers the video windows' requests with the main window's trees, docks and managers. It keeps
// only a pointer to the MainWindow and looks the managers up on each call, testing for null, so a
// call made while a manager is absent gives an empty answer.
class MainWindowVideoHost : public VideoWindowHost
{
public:
    explicit MainWindowVideoHost(MainWindow *window) : m_window(window) {}

    // Binds one camera to a tile and marks it live on its unit. The checks come first because ch
    // indexes channelItems and is used as a shift count; a channel without a tree item is refused
    // with nothing changed.
    void assignCanvas(ZarimCanvas *canvas, siteInfo *site, int ch) override
    {
        if (!canvas || !site || ch < 0 || ch >= KY_MAX_CHANNELS || !site->channelItems[ch])
            return;
        canvas->cameraItem = site->channelItems[ch];
        site->status |= KY_SITE_STATUS_LIVE;
        // One bit per channel: channel 3 sets 0x8. The cast to 64 bits is needed, since shifting a
        // plain int by 32 or more is undefined.
        site->liveMask |= uint64_t(1) << ch;
        site->curChannel = ch;
        canvas->setSite(site, ch);
        // A hidden tile only gets its camera; no view is started for it here. Without a current
        // window the view starts as for a division of 16.
        if (canvas->isVisible())
            canvas->startLiveView(g_currentVideoWindow ? g_currentVideoWindow->division : 16);
    }

    // Undoes assignCanvas. The tile's view is stopped and the channel's live bit cleared while the
    // tile still knows its site and channel; clearSite must therefore stay last. A tile without a
    // camera is just cleared.
    void releaseCanvas(ZarimCanvas *canvas, siteInfo *site) override
    {
        if (!canvas)
            return;
        if (canvas->hasSite() && canvas->channel() >= 0) {
            canvas->stopView();
            // A caller may pass no site. The unit is then looked up by the tile's uuid, and if the
            // manager no longer has it only the tile is reset.
            if (!site && m_window->siteManager)
                site = m_window->siteManager->findSite(siteText(canvas->site()->uuid));
            const int ch = canvas->channel();
            if (site && ch < KY_MAX_CHANNELS && site->channelItems[ch]) {
                site->liveMask &= ~(uint64_t(1) << ch);
                site->status &= ~KY_SITE_STATUS_LIVE;
            }
        }
        canvas->cameraItem = nullptr;
        canvas->clearSite();
    }

    int currentTabIndex() const override { return m_window->ui->tabWidget->currentIndex(); }

    // Finds where a sequence starts from the tree's current item; the result is empty when nothing
    // is selected. In the favorite tree any item leads up to its top-level group.
    QString getSeqStartUuid(bool favorite) override
    {
        QTreeWidget *tree = favorite ? m_window->ui->treeFSite : m_window->ui->treeRSite;
        QTreeWidgetItem *item = tree->currentItem();
        if (!item)
            return {};
        if (favorite) {
            while (item->parent())
                item = item->parent();
            return item->data(0, KY_ITEM_ROLE_UUID).toString();
        }
        // The depth decides: an item with a grandparent is a camera and gives its parent, one with
        // only a parent is a unit and stays, and a top-level folder gives its first child, or
        // nothing when it is empty.
        if (item->parent() && item->parent()->parent())
            item = item->parent(); // a camera: its unit
        else if (!item->parent())
            item = item->childCount() ? item->child(0) : nullptr; // a folder: its first unit
        return item ? item->data(0, KY_ITEM_ROLE_UUID).toString() : QString();
    }

    void favoriteEditEnable(bool on) override
    {
        m_window->ui->btnFSiteAddNew->setEnabled(on);
        m_window->ui->btnFSiteEdit->setEnabled(on);
        m_window->ui->btnFSiteRemove->setEnabled(on);
    }

    void raiseSiteDock(bool favorite) override
    {
        QDockWidget *dock = favorite ? m_window->ui->dockFSite : m_window->ui->dockRSite;
        // Showing comes before raising, because a closed dock has to be visible before it can come
        // in front of the docks tabbed with it.
        dock->show();
        dock->raise();
        dock->activateWindow();
    }

    // Replaces what the current window shows by a favorite group. All tiles in the ring are
    // released before the division changes, so no camera of the old layout stays marked live on a
    // tile the new one does not refill.
    void showFavorite(favoriteInfo *group, bool) override
    {
        VideoWindow *window = g_currentVideoWindow;
        if (!group || !window)
            return;
        for (ZarimCanvas *tile : window->ring())
            releaseCanvas(tile, nullptr);
        window->setDivision(group->div > 0 ? group->div : 16, true, false);
        if (!m_window->siteManager || !group->entries)
            return;
        // Entry i goes to tile i, so a group with div 4 fills tiles 0 to 3. KY_RING_SIZE caps the
        // count, and an entry whose unit is not found leaves its tile empty.
        for (int i = 0; i < group->div && i < KY_RING_SIZE; ++i) {
            const favoriteDisp &entry = group->entries[i];
            // The uuid is a fixed-size array that may be filled to its last byte, so its length is
            // bounded by the array and not by a terminator.
            siteInfo *site = m_window->siteManager->findSite(
                QString::fromUtf8(entry.uuid, int(qstrnlen(entry.uuid, sizeof entry.uuid))));
            if (site)
                assignCanvas(window->canvasAt(i), site, entry.channel);
        }
    }

    bool sitePaging() const override { return m_window->sitePaging; }
    void setSitePaging(bool on) override { m_window->sitePaging = on; }
    bool singleSiteMode() const override { return !g_tileOptions.multiSites; }
    // Gives the address of the manager's own list, not a copy; callers must allow for null and not
    // keep the pointer beyond the manager.
    const QList<siteInfo *> *siteList() const override
    {
        return m_window->siteManager ? &m_window->siteManager->sites() : nullptr;
    }
    siteInfo *findSite(const QString &uuid) const override
    {
        return m_window->siteManager ? m_window->siteManager->findSite(uuid) : nullptr;
    }
    const QList<favoriteInfo *> *favoriteGroups() const override
    {
        return m_window->favoriteManager ? &m_window->favoriteManager->groups() : nullptr;
    }

private:
    MainWindow *m_window;
};

} // namespace

void MainWindow::createVideoWindows()
{
    // The host is published before the first window is made, so a window can reach it from the
    // start.
    videoWindowHost = new MainWindowVideoHost(this);
    g_videoWindowHost = videoWindowHost;
    for (VideoWindow *&window : g_videoWindows)
        window = new VideoWindow(ui->actionAudio, nullptr, VIDEO_WINDOW_NORMAL);
    // Each role doubles as the window's index in g_videoWindows, so the role constants must stay
    // consecutive and within the array.
    for (int role = VIDEO_WINDOW_MAIN; role <= VIDEO_WINDOW_PLAYBACK; ++role)
        g_videoWindows[role]->role = role;
    g_playbackMasterCanvas = g_videoWindows[VIDEO_WINDOW_PLAYBACK]->extraTile();
    for (VideoWindow *&window : alarmWindows)
        window = new VideoWindow(ui->actionAudio, nullptr, VIDEO_WINDOW_ALARM);
    alarmWindows[1]->setAlarmFrame(true, true);
    zoomNavigator = new ZarimZoom(ui->groupBoxDigitalZoom);
    zoomNavigator->setGeometry(kZoomNavigatorX, kZoomNavigatorY, ZarimZoom::kGridWidth, ZarimZoom::kGridHeight);
}

// Takes down what createVideoWindows made, in an order that matters: the selected-tile pointer
// goes before the windows, and the host goes after them, since they may still call it while
// closing.
void MainWindow::deleteVideoWindows()
{
    delete zoomNavigator;
    zoomNavigator = nullptr;
    g_selectedCanvas = nullptr;
    for (VideoWindow *&window : g_videoWindows) {
        delete window;
        window = nullptr;
    }
    for (VideoWindow *&window : alarmWindows) {
        delete window;
        window = nullptr;
    }
    // The global is cleared only while it still points to this window's host; one installed by
    // someone else is left alone.
    if (g_videoWindowHost == videoWindowHost)
        g_videoWindowHost = nullptr;
    delete videoWindowHost;
    videoWindowHost = nullptr;
}
