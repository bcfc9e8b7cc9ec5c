#include "client/videowindow.h"

#include "client/clientglobals.h"
#include "client/shell/screenfit.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindowhost.h"
#include "platform/log/tracelog.h"
#include "platform/x11windowbackground.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QAction>
#include <cstring>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

VideoWindow *g_videoWindows[3] = {nullptr, nullptr, nullptr};
VideoWindow *g_currentVideoWindow = nullptr;
VideoWindowHost *g_videoWindowHost = nullptr;

namespace {
constexpr int kRepaintMs = 300;
// A dwell of 0 or less (options not applied yet, a group saved without a
// time) would give a timer that fires without pause: one second at least.
constexpr int kMinSequenceMs = 1000;
// The smallest cell a live window of its own gives a tile: its grid lines
// and a tile of a few pixels, drawn as at any small division.
constexpr QSize kSmallestCell(12, 12);

struct DivisionEntry
{
    int tiles;
    const char *name;
    const char *text;
    const char *shortcut;
    void (VideoWindow::*slot)(bool);
};

const DivisionEntry kDivisionEntries[] = {
    {DIV_1X1, "action1x1", "1x1", "Ctrl+1", &VideoWindow::setDiv1x1},
    {DIV_2X2, "action2x2", "2x2", "Ctrl+2", &VideoWindow::setDiv2x2},
    {DIV_1_7, "action1_7", "1+7", "Ctrl+3", &VideoWindow::setDiv1_7},
    {DIV_3X3, "action3x3", "3x3", "Ctrl+4", &VideoWindow::setDiv3x3},
    {DIV_2_8, "action2_8", "2+8", "Ctrl+5", &VideoWindow::setDiv2_8},
    {DIV_1_12, "action1_12", "1+12", "Ctrl+6", &VideoWindow::setDiv1_12},
    {DIV_4X4, "action4x4", "4x4", "Ctrl+7", &VideoWindow::setDiv4x4},
    {DIV_5X5, "action5x5", "5x5", "Ctrl+8", &VideoWindow::setDiv5x5},
    {DIV_6X5, "action6x5", "6x5", nullptr, &VideoWindow::setDiv6x5},
    {DIV_32, "action32", "32", nullptr, &VideoWindow::setDiv32},
    {DIV_6X6, "action6x6", "6x6", "Ctrl+9", &VideoWindow::setDiv6x6},
    {DIV_7X7, "action7x7", "7x7", "Ctrl+0", &VideoWindow::setDiv7x7},
    {DIV_8X8, "action8x8", "8x8", "Ctrl+-", &VideoWindow::setDiv8x8},
};

QIcon toolIcon(const char *file)
{
    return QIcon(QStringLiteral(":/img/menu_toolbar/") + QString::fromUtf8(file));
}

QString accountName()
{
    return g_accountManager ? g_accountManager->currentUserName : QString();
}

bool siteConnectedForSequence(const siteInfo *s)
{
    return s && (s->status & (KY_SITE_STATUS_REACHED | KY_SITE_STATUS_LOGGED_IN));
}
} // namespace

VideoWindow::VideoWindow(QAction *audioAction, QWidget *parent, int mode)
    : QMainWindow(parent)
{
    const bool alarm = mode == VIDEO_WINDOW_ALARM;
    division = divisionLimit = rememberedDivision = alarm ? DIV_1X1 : DIV_4X4;
    alarmWindow = alarm;
    buildForm();
    setWindowTitle(tr("Live Sub Window"));
    videoWidget->installEventFilter(this);
    for (int i = 0; i < KY_RING_SIZE; ++i) {
        auto *tile = new ZarimCanvas(audioAction, videoWidget, alarm);
        tile->videoWindow = this;
        tile->clearStatusText();
        tile->hide();
        tile->setIndex(i);
        m_tiles.append(tile);
    }
    m_extraTile = new ZarimCanvas(audioAction, videoWidget, false);
    m_extraTile->videoWindow = this;
    m_extraTile->clearStatusText();
    m_extraTile->hide();
    m_extraTile->setIndex(KY_EXTRA_TILE_INDEX);
    connectActions();
    if (!alarm)
        g_currentVideoWindow = this;
    setWindowFlags(Qt::WindowStaysOnTopHint);
    fullScreen = false;
}

VideoWindow::~VideoWindow()
{
    stopSequence();
    if (m_repaintTimer)
        killTimer(m_repaintTimer);
    m_repaintTimer = 0;
    for (ZarimCanvas *tile : std::as_const(m_tiles)) {
        tile->stopView();
        tile->close();
    }
    // Tiles wait for their view threads in their destructors.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    delete m_extraTile;
    m_extraTile = nullptr;
    if (g_currentVideoWindow == this)
        g_currentVideoWindow = nullptr;
    for (VideoWindow *&w : g_videoWindows)
        if (w == this)
            w = nullptr;
}

// ---- form ----------------------------------------------------------------------------

void VideoWindow::buildForm()
{
    setObjectName(QStringLiteral("VideoWindow"));
    resize(809, 544);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QHBoxLayout(central);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
    videoWidget = new QWidget(central);
    videoWidget->setObjectName(QStringLiteral("videoWidget"));
    videoWidget->setAcceptDrops(true);
    videoWidget->setAutoFillBackground(false);
    layout->addWidget(videoWidget);
    setCentralWidget(central);
    setStatusBar(new QStatusBar(this));
    statusBar()->setObjectName(QStringLiteral("statusbar"));

    toolBarScreen = new QToolBar(this);
    toolBarScreen->setObjectName(QStringLiteral("toolBarScreen"));
    toolBarScreen->setIconSize(QSize(31, 28));
    toolBarScreen->setStyleSheet(QStringLiteral(
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #a8c2e2, stop:1 #AAD9FF);"
        " border: 1px solid lightgray; padding: 1px; }"));
    addToolBar(Qt::TopToolBarArea, toolBarScreen);

    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setGeometry(0, 0, 808, 20);
    setMenuBar(bar);
    setStyleSheet(QStringLiteral(
        "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 lightgray); }"
        "QMenuBar::item { spacing: 3px; padding: 4px 4px; background: transparent; border-radius: 1px; }"
        "QMenuBar::item:selected { background: #a8a8a8; }"
        "QMenuBar::item:pressed { background: #888888; }"));
    QMenu *menuScreen = bar->addMenu(QString());
    menuScreen->setObjectName(QStringLiteral("menu_Screen"));
    QMenu *menuFormat = new QMenu(menuScreen);
    menuFormat->setObjectName(QStringLiteral("menuChange_Format"));
    menuFormat->setIcon(toolIcon("menu_change fomat.png"));

    for (const DivisionEntry &e : kDivisionEntries) {
        auto *a = new QAction(toolIcon((QByteArray("menu_") + e.text + ".png").constData()),
                              QString::fromLatin1(e.text), this);
        a->setObjectName(QLatin1String(e.name));
        if (e.shortcut)
            a->setShortcut(QKeySequence(QLatin1String(e.shortcut)));
        divisionActions.append(a);
        toolBarScreen->addAction(a);
    }
    // The display menu lists 6x6 before 6x5 and 32.
    for (int tiles : {1, 4, 8, 9, 10, 13, 16, 25, 36, 30, 32, 49, 64})
        menuFormat->addAction(divisionAction(tiles));

    actionPrevGroup = new QAction(toolIcon("menu_p page.png"), QString(), this);
    actionPrevGroup->setShortcut(QKeySequence(QStringLiteral("Ctrl+Left")));
    actionNextGroup = new QAction(toolIcon("menu_n page.png"), QString(), this);
    actionNextGroup->setShortcut(QKeySequence(QStringLiteral("Ctrl+Right")));
    actionFullScreen = new QAction(toolIcon("menu_full screen.png"), QString(), this);
    actionFullScreen->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    actionAllClose = new QAction(toolIcon("close-all.png"), QString(), this);
    actionSaveScreen = new QAction(toolIcon("menu_save screen.png"), QString(), this);
    actionPrintScreen = new QAction(toolIcon("print screen image.png"), QString(), this);
    actionCaptureScreen = new QAction(toolIcon("capture screen.png"), QString(), this);
    toolBarScreen->addAction(actionPrevGroup);
    toolBarScreen->addAction(actionNextGroup);
    toolBarScreen->addAction(actionFullScreen);
    toolBarScreen->addAction(actionAllClose);

    sequenceMenu = new QMenu(this);
    actionSeqSite = sequenceMenu->addAction(QString());
    actionSeqFavorite = sequenceMenu->addAction(QString());
    sequenceButton = new QToolButton(this);
    sequenceButton->setIcon(toolIcon("menu_sequence.png"));
    sequenceButton->setIconSize(QSize(31, 28));
    sequenceButton->setCheckable(true);
    sequenceButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sequenceButton->setMenu(sequenceMenu);
    sequenceButton->setPopupMode(QToolButton::MenuButtonPopup);
    toolBarScreen->addWidget(sequenceButton);
    toolBarScreen->addAction(actionSaveScreen);
    toolBarScreen->addAction(actionPrintScreen);
    toolBarScreen->addAction(actionCaptureScreen);

    menuScreen->addMenu(menuFormat);
    menuScreen->addSeparator();
    menuScreen->addAction(actionPrevGroup);
    menuScreen->addSeparator();
    menuScreen->addAction(actionNextGroup);
    menuScreen->addSeparator();
    menuScreen->addAction(actionFullScreen);
    menuScreen->addSeparator();
    menuScreen->addSeparator();
    menuScreen->addAction(actionSaveScreen);
    menuScreen->addAction(actionPrintScreen);
    menuScreen->addAction(actionCaptureScreen);
    retranslate();
}

void VideoWindow::retranslate()
{
    if (QMenu *m = menuBar()->findChild<QMenu *>(QStringLiteral("menu_Screen")))
        m->setTitle(tr("&Screen"));
    if (QMenu *m = menuBar()->findChild<QMenu *>(QStringLiteral("menuChange_Format")))
        m->setTitle(tr("Display Mode"));
    actionPrevGroup->setText(tr("Prev Group"));
    actionNextGroup->setText(tr("Next Group"));
    actionFullScreen->setText(tr("Full Screen"));
    actionAllClose->setText(tr("All Close"));
    actionAllClose->setToolTip(tr("Close All Connections"));
    actionSaveScreen->setText(tr("Save Screen"));
    actionPrintScreen->setText(tr("Print Screen"));
    actionCaptureScreen->setText(tr("Capture Screen"));
    actionSeqSite->setText(tr("Site"));
    actionSeqFavorite->setText(tr("Favorite"));
    sequenceButton->setText(sequenceSource == SEQUENCE_FAVORITE ? tr("Favorite") : tr("Site"));
    sequenceButton->setToolTip(tr("Sequence"));
}

void VideoWindow::connectActions()
{
    for (int i = 0; i < divisionActions.size(); ++i)
        connect(divisionActions[i], &QAction::triggered, this, kDivisionEntries[i].slot);
    connect(actionPrevGroup, &QAction::triggered, this, &VideoWindow::setDivPrev);
    connect(actionNextGroup, &QAction::triggered, this, &VideoWindow::setDivNext);
    connect(actionFullScreen, &QAction::triggered, this, &VideoWindow::setDivFull);
    connect(actionAllClose, &QAction::triggered, this, &VideoWindow::subAllClose);
    connect(actionSaveScreen, &QAction::triggered, this, &VideoWindow::saveScreen);
    connect(actionPrintScreen, &QAction::triggered, this, &VideoWindow::printScreen);
    connect(actionCaptureScreen, &QAction::triggered, this, &VideoWindow::captureScreen);
    connect(sequenceButton, &QToolButton::clicked, this, &VideoWindow::sequence);
    connect(actionSeqSite, &QAction::triggered, this, &VideoWindow::seqSite);
    connect(actionSeqFavorite, &QAction::triggered, this, &VideoWindow::seqFavorite);
    for (ZarimCanvas *tile : std::as_const(m_tiles)) {
        connect(tile, &ZarimCanvas::selected, this, &VideoWindow::canvasSelected, Qt::DirectConnection);
        connect(tile, &ZarimCanvas::doubleClick, this, &VideoWindow::canvasDoubleClick, Qt::DirectConnection);
        connect(tile, &ZarimCanvas::switchCanvas, this, &VideoWindow::switchCanvas, Qt::DirectConnection);
        connect(tile, &ZarimCanvas::closeAlarm, this, &VideoWindow::closeAlarm, Qt::DirectConnection);
        connect(tile, &ZarimCanvas::resizeCanvas, this, &VideoWindow::resizeCanvas, Qt::QueuedConnection);
        connect(this, &VideoWindow::sigUpdateBounds, tile, &ZarimCanvas::updateBounds, Qt::QueuedConnection);
    }
}

QAction *VideoWindow::divisionAction(int tiles) const
{
    for (int i = 0; i < divisionActions.size(); ++i)
        if (kDivisionEntries[i].tiles == tiles)
            return divisionActions[i];
    return nullptr;
}

int VideoWindow::tileWindowMainTab() const
{
    return g_videoWindowHost ? g_videoWindowHost->currentTabIndex() : 0;
}

// ---- lookups -------------------------------------------------------------------------------

ZarimCanvas *VideoWindow::canvasAt(int position) const
{
    return (position >= 0 && position < m_tiles.size()) ? m_tiles[position] : nullptr;
}

int VideoWindow::indexOfCanvas(ZarimCanvas *tile) const
{
    return m_tiles.indexOf(tile);
}

ZarimCanvas *VideoWindow::findCanvas(const char *uuid, int channel) const
{
    for (ZarimCanvas *tile : m_tiles) {
        if (!uuid) {
            if (!tile->hasSite())
                return tile;
        } else if (tile->hasSite() && siteTextBytes(tile->site()->uuid) == QByteArray(uuid)
                   && tile->channel() == channel) {
            return tile;
        }
    }
    return nullptr;
}

ZarimCanvas *VideoWindow::findCanvasByItem(QTreeWidgetItem *item, const QString &uuid, int channel) const
{
    for (ZarimCanvas *tile : m_tiles) {
        if (item && tile->cameraItem == item)
            return tile;
        if (!uuid.isEmpty() && channel >= 0 && tile->hasSite() && siteText(tile->site()->uuid) == uuid
            && tile->channel() == channel)
            return tile;
    }
    return nullptr;
}

int VideoWindow::currentSiteChannelCount() const
{
    if (g_selectedCanvas && g_selectedCanvas->hasSite())
        return g_selectedCanvas->site()->camera;
    for (ZarimCanvas *tile : m_tiles)
        if (tile->hasSite())
            return tile->site()->camera;
    return 0;
}

// ---- layout ----------------------------------------------------------------------------------

void VideoWindow::placeCanvas(ZarimCanvas *tile, int x, int y, int w, int h)
{
    const QRect cell(x, y, w, h);
    tile->cellRect = QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1));
    const QRect fitted =
        screendivision::fitInCell(cell, tile->widthPerHeight, tile->heightPerWidth, !g_tileOptions.gdi);
    tile->setGeometry(fitted);
}

void VideoWindow::resizeCanvas(ZarimCanvas *ec)
{
    if (!ec)
        return;
    const QRect c = ec->cellRect;
    placeCanvas(ec, c.left(), c.top(), c.right() - c.left() + 1, c.bottom() - c.top() + 1);
    update();
}

void VideoWindow::layoutCanvases(int first, int ringSize)
{
    if (m_tiles.isEmpty())
        return;
    int size;
    if (division == DIV_8X8) {
        layoutFirst = 0;
        first = 0;
        size = std::max(ringSize, KY_RING_SIZE);
    } else {
        // An unknown division is the window's 4x4 from here on, not only in
        // this layout: the page and the stream level follow the same value.
        division = screendivision::layoutDivision(division);
        layoutFirst = first;
        size = std::max(ringSize, division);
    }
    const QSize area = layoutArea();
    const QVector<QRect> cells = screendivision::cells(division, area.width(), area.height());
    int position = size > 0 ? ((first % size) + size) % size : 0;
    for (const QRect &cell : cells) {
        if (ZarimCanvas *tile = canvasAt(position % KY_RING_SIZE))
            placeCanvas(tile, cell.x(), cell.y(), cell.width(), cell.height());
        position = (position + 1) % size;
    }
    update();
}

QSize VideoWindow::layoutArea() const
{
    QSize size = videoWidget->size();
    // Only what is shown can be cut off.
    if (!videoWidget->isVisible())
        return size;
    for (const QWidget *outer = videoWidget->parentWidget(); outer; outer = outer->parentWidget()) {
        const QPoint end = videoWidget->mapFrom(outer, QPoint(outer->width(), outer->height()));
        size = size.boundedTo(QSize(std::max(end.x(), 0), std::max(end.y(), 0)));
        if (outer->isWindow())
            break;
    }
    return size;
}

void VideoWindow::relayout(bool keepFirst)
{
    if (m_tiles.isEmpty())
        return;
    const int d = std::max(division, 1);
    layoutCanvases(keepFirst ? layoutFirst : d * (current / d), KY_RING_SIZE);
}

bool VideoWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The tiles are native windows over the video area's own. A tile made
    // narrower (another aspect), moved or hidden uncovers part of the area;
    // the X server paints that black at once instead of keeping the tile's
    // last picture, title and time there until the grid is painted again.
    // Qt makes the area's window anew with the top-level window (the live sub
    // window closed and opened), so each new window gets the background.
    if (watched == videoWidget && event->type() == QEvent::WinIdChange && videoWidget->internalWinId())
        x11SetBlackBackground(videoWidget->internalWinId());
    if (watched == videoWidget && event->type() == QEvent::Resize) {
        relayout(true);
        return true;
    }
    // The window this one is embedded in made smaller than its layout needs
    // leaves the video area as it was, past the window's edge.
    if (watched == window() && watched != this && event->type() == QEvent::Resize)
        relayout(true);
    return QMainWindow::eventFilter(watched, event);
}

void VideoWindow::setDivision(int tiles, bool release, bool force)
{
    if (alarmWindow && !force)
        return;
    division = screendivision::layoutDivision(tiles);
    relayout(false);
    pageFirst = division * (current / division);
    pageLast = (pageFirst + division - 1) % KY_RING_SIZE;
    showRange(division, pageFirst, pageLast, release);
    emit sigChangeDivPrevNext(true, false, false);
}

void VideoWindow::showRange(int tiles, int first, int last, bool release)
{
    if (m_tiles.isEmpty())
        return;
    std::fill(std::begin(m_extraTile->playbackRequests), std::end(m_extraTile->playbackRequests), 0);
    for (int i = 0; i < m_tiles.size(); ++i) {
        ZarimCanvas *tile = m_tiles[i];
        if (!screendivision::onPage(i, first, last)) {
            m_extraTile->playbackRequests[i] = 0;
            tile->setSelected(false);
            tile->stopView();
            tile->close();
            if (release && g_tileOptions.afterDivisionDiscon && g_videoWindowHost)
                g_videoWindowHost->releaseCanvas(tile, nullptr);
            tile->hide();
        } else {
            if (tile->hasSite())
                tile->showLiveView(tiles);
            tile->show();
            m_extraTile->playbackRequests[i] =
                playbackRequest ? playbackRequest : (tiles <= 4 ? 1 : g_playbackStreamDefault.load());
        }
    }
    if (role == VIDEO_WINDOW_PLAYBACK)
        m_extraTile->requestPlaybackChannels(g_tileOptions.playbackDst);
    update();
    startRepaintTimer();
    if (!g_tileOptions.gdi)
        emit sigUpdateBounds(UPDATE_BOUNDS_MOVE);
}

void VideoWindow::startBoundViews()
{
    // An alarm window's tiles run their own views; playback tiles belong to
    // the playback connection.
    if (alarmWindow || (role != VIDEO_WINDOW_MAIN && role != VIDEO_WINDOW_SUB))
        return;
    for (int i = 0; i < m_tiles.size(); ++i) {
        ZarimCanvas *tile = m_tiles[i];
        if (screendivision::onPage(i, pageFirst, pageLast) && tile->hasSite() && !tile->isPlayMode() &&
            !tile->viewStreamsOwnCamera())
            tile->startLiveView(division);
    }
}

void VideoWindow::startRepaintTimer()
{
    if (m_repaintTimer)
        killTimer(m_repaintTimer);
    m_repaintTimer = startTimer(kRepaintMs);
}

int VideoWindow::paintTop() const
{
    if (role == VIDEO_WINDOW_SUB && !fullScreen)
        return menuBar()->height() + toolBarScreen->height();
    return 0;
}

void VideoWindow::drawGrid(QPainter *painter, int top)
{
    const QSize laidOut = layoutArea();
    const int W = laidOut.width(), H = laidOut.height();
    const QRect area(0, top, W, H);
    painter->fillRect(area, Qt::black);
    painter->setPen(QPen(QBrush(Qt::gray, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter->drawRect(area);
    for (const QLine &line : screendivision::lines(division, W, H))
        painter->drawLine(line.translated(0, top));
}

void VideoWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = paintTop();
    drawGrid(&p, top);
    for (ZarimCanvas *tile : std::as_const(m_tiles)) {
        if (tile->isHidden())
            continue;
        QRect cell;
        const QColor colour = tile->borderColor(&cell);
        if (colour != QColor(Qt::gray)) {
            p.setPen(QPen(QBrush(colour, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
            p.drawRect(cell.translated(0, top));
        }
    }
}

void VideoWindow::enableDivisions(int maxTiles)
{
    const bool all = maxTiles == 0;
    const bool none = maxTiles == 1;
    actionPrevGroup->setEnabled(!none);
    actionNextGroup->setEnabled(!none);
    for (int i = 0; i < divisionActions.size(); ++i) {
        const int tiles = kDivisionEntries[i].tiles;
        bool on;
        if (all)
            on = true;
        else if (none)
            on = false;
        else if (tiles == DIV_1X1)
            on = true;
        else if (tiles == DIV_8X8)
            on = maxTiles >= DIV_7X7;
        else
            on = tiles <= maxTiles;
        divisionActions[i]->setEnabled(on);
    }
}

bool VideoWindow::sitePagingActive() const
{
    return g_videoWindowHost && g_videoWindowHost->singleSiteMode() && g_videoWindowHost->sitePaging()
        && currentSiteChannelCount() != 0;
}

void VideoWindow::divisionSlot(int tiles)
{
    if (division == tiles) {
        if (sitePagingActive())
            nextSitePage(currentSiteChannelCount());
        else
            nextPage();
    } else if (sitePagingActive() && tiles != DIV_1X1) {
        setSiteDivision(tiles, currentSiteChannelCount(), true, false);
    } else {
        setDivision(tiles, true, false);
    }
    reqSubScreenMode();
}

void VideoWindow::setDiv1x1(bool) { divisionSlot(DIV_1X1); }
void VideoWindow::setDiv2x2(bool) { divisionSlot(DIV_2X2); }
void VideoWindow::setDiv1_7(bool) { divisionSlot(DIV_1_7); }
void VideoWindow::setDiv3x3(bool) { divisionSlot(DIV_3X3); }
void VideoWindow::setDiv2_8(bool) { divisionSlot(DIV_2_8); }
void VideoWindow::setDiv1_12(bool) { divisionSlot(DIV_1_12); }
void VideoWindow::setDiv4x4(bool) { divisionSlot(DIV_4X4); }
void VideoWindow::setDiv5x5(bool) { divisionSlot(DIV_5X5); }
void VideoWindow::setDiv6x5(bool) { divisionSlot(DIV_6X5); }
void VideoWindow::setDiv32(bool) { divisionSlot(DIV_32); }
void VideoWindow::setDiv6x6(bool) { divisionSlot(DIV_6X6); }
void VideoWindow::setDiv7x7(bool) { divisionSlot(DIV_7X7); }

void VideoWindow::setDiv8x8(bool)
{
    if (division != DIV_8X8)
        setDivision(DIV_8X8, true, false);
    reqSubScreenMode();
}

void VideoWindow::setDivNext(bool)
{
    if (sitePagingActive())
        nextSitePage(currentSiteChannelCount());
    else
        nextPage();
    reqSubScreenMode();
}

void VideoWindow::setDivPrev(bool)
{
    if (sitePagingActive())
        prevSitePage(currentSiteChannelCount());
    else
        prevPage();
    reqSubScreenMode();
}

void VideoWindow::reqSubScreenMode()
{
    const bool fixed = g_videoWindowHost && g_videoWindowHost->singleSiteMode() && g_videoWindowHost->sitePaging();
    if (!fixed) {
        actionPrevGroup->setEnabled(true);
        actionNextGroup->setEnabled(true);
    }
}

// ---- full screen ---------------------------------------------------------------------------------

void VideoWindow::setDivFull(bool)
{
    writeSettings();
    menuBar()->hide();
    toolBarScreen->hide();
    statusBar()->hide();
    showFullScreen();
    setFocus();
    fullScreen = true;
    update();
    actionFullScreen->setEnabled(false);
}

void VideoWindow::leaveFullScreen()
{
    showMaximized();
    restoreLayout();
    fullScreen = false;
    actionFullScreen->setEnabled(true);
}

void VideoWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && fullScreen) {
        leaveFullScreen();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void VideoWindow::restoreLayout()
{
    readSettings(true);
    update();
}

void VideoWindow::exitFullScreen()
{
    menuBar()->show();
    toolBarScreen->show();
    statusBar()->show();
    if (fullScreen)
        leaveFullScreen();
}

void VideoWindow::showUnminimized()
{
    // Closing destroyed the native window but the window handle still holds
    // the minimised state. Clear it there first: a native window made again
    // in that state would be mapped at once by the state change below,
    // before show() gives it its stays-on-top state, and the window manager
    // would then keep it in the ordinary layer.
    QWindow *handle = windowHandle();
    if (handle && !handle->handle())
        handle->setWindowStates(handle->windowStates() & ~Qt::WindowMinimized);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

// ---- selection and paging ---------------------------------------------------------------------------

void VideoWindow::canvasSelected(int id)
{
    if (alarmWindow || id < 0 || id >= m_tiles.size())
        return;
    if (g_selectedCanvas)
        g_selectedCanvas->setSelected(false);
    current = id;
    g_selectedCanvas = canvasAt(id);
    g_selectedCanvas->setSelected(true);
    update();
    if (g_currentVideoWindow && g_currentVideoWindow != this)
        g_currentVideoWindow->update();
    g_currentVideoWindow = this;
    emit selected();
}

void VideoWindow::selectNextFreeCanvas()
{
    const int d = std::max(division, 1);
    int position = current + 1;
    for (int step = 0; step < d; ++step) {
        // A page that wraps past 63 is searched in ring order as well.
        if (!screendivision::onPage(position % KY_RING_SIZE, pageFirst, pageLast))
            position = pageFirst;
        ZarimCanvas *tile = canvasAt(position % KY_RING_SIZE);
        if (tile && !tile->hasSite()) {
            canvasSelected(position % KY_RING_SIZE);
            return;
        }
        ++position;
    }
    canvasSelected(pageFirst);
}

void VideoWindow::nextPage()
{
    if (alarmWindow)
        return;
    const int old = current;
    current += division;
    if (current >= KY_RING_SIZE)
        current -= KY_RING_SIZE;
    setDivision(division, true, false);
    canvasSelected(screendivision::onPage(old, pageFirst, pageLast) ? old : pageFirst);
    emit sigChangeDivPrevNext(false, false, true);
}

void VideoWindow::prevPage()
{
    if (alarmWindow)
        return;
    const int old = current;
    current -= division;
    if (current < 0)
        current += KY_RING_SIZE;
    setDivision(division, true, false);
    canvasSelected(screendivision::onPage(old, pageFirst, pageLast) ? old : pageFirst);
    emit sigChangeDivPrevNext(false, true, false);
}

void VideoWindow::setSiteDivision(int tiles, int channelCount, bool release, bool force)
{
    if (alarmWindow && !force)
        return;
    division = screendivision::layoutDivision(tiles);
    const screendivision::SitePage page = screendivision::sitePage(division, current, channelCount);
    layoutCanvases(page.first, channelCount);
    pageFirst = page.first;
    pageLast = page.last;
    showRange(division, page.first, page.last, release);
    if (!screendivision::onPage(current, pageFirst, pageLast))
        canvasSelected(pageFirst);
    emit sigChangeDivPrevNext(true, false, false);
}

void VideoWindow::nextSitePage(int channelCount)
{
    if (alarmWindow || division == channelCount || (division == DIV_3X3 && channelCount == 8))
        return;
    const int remembered = current;
    canvasSelected(pageFirst);
    if (screendivision::onPage(channelCount - 1, pageFirst, pageLast))
        current = current % division;
    else
        current += division;
    setSiteDivision(division, channelCount, true, false);
    canvasSelected(screendivision::onPage(remembered, pageFirst, pageLast) ? remembered : pageFirst);
    emit sigChangeDivPrevNext(false, false, true);
}

void VideoWindow::prevSitePage(int channelCount)
{
    if (alarmWindow || division == channelCount || (division == DIV_3X3 && channelCount == 8))
        return;
    const int remembered = current;
    canvasSelected(pageLast);
    if (pageFirst != 0)
        current -= division;
    else
        current = channelCount + (current % division) - division;
    if (current < 0)
        current = 0;
    setSiteDivision(division, channelCount, true, false);
    canvasSelected(screendivision::onPage(remembered, pageFirst, pageLast) ? remembered : pageFirst);
    emit sigChangeDivPrevNext(false, true, false);
}

void VideoWindow::showSite(siteInfo *site)
{
    if (!site)
        return;
    subAllClose(true);
    current = 0;
    const int cameras = siteClampCameraCount(site->camera);
    division = divisionLimit = screendivision::squareDivisionFor(std::max(cameras, 1));
    setDivision(division, true, false);
    if (g_videoWindowHost)
        for (int i = 0; i < cameras && i < KY_RING_SIZE; ++i)
            g_videoWindowHost->assignCanvas(canvasAt(i), site, i);
}

void VideoWindow::switchCanvas(ZarimCanvas *from, ZarimCanvas *to)
{
    const int a = indexOfCanvas(from);
    const int b = indexOfCanvas(to);
    if (a < 0 || b < 0) {
        KY_WARN << "Critical Error : Canvas Index was broken.";
        return;
    }
    m_tiles.swapItemsAt(a, b);
    const QRect geometryFrom = from->geometry();
    const QRect cellFrom = from->cellRect;
    from->setGeometry(to->geometry());
    from->cellRect = to->cellRect;
    to->setGeometry(geometryFrom);
    to->cellRect = cellFrom;
    from->updateBounds(UPDATE_BOUNDS_ALL);
    to->updateBounds(UPDATE_BOUNDS_ALL);
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setSelected(false);
        m_tiles[i]->update();
        m_tiles[i]->setIndex(i);
    }
    canvasSelected(a);
    startRepaintTimer();
}

void VideoWindow::canvasDoubleClick(int id)
{
    if (division >= 2) {
        rememberedDivision = division;
        rememberedFirst = pageFirst;
        rememberedLast = pageLast;
        setDivision(DIV_1X1, false, false);
        return;
    }
    division = rememberedDivision;
    if (g_videoWindowHost && g_videoWindowHost->sitePaging()) {
        ZarimCanvas *tile = canvasAt(id);
        const int cameras = tile && tile->hasSite() ? tile->site()->camera : 0;
        if (cameras < 2) {
            division = DIV_1X1;
            return;
        }
        pageFirst = rememberedFirst;
        pageLast = rememberedLast;
        layoutCanvases(rememberedFirst, cameras);
        showRange(division, rememberedFirst, rememberedLast, false);
    } else {
        setDivision(rememberedDivision, false, false);
    }
}

void VideoWindow::subAllClose(bool)
{
    for (ZarimCanvas *tile : std::as_const(m_tiles)) {
        if (g_videoWindowHost)
            g_videoWindowHost->releaseCanvas(tile, nullptr);
        else
            tile->clearSite();
    }
    // On an alarm window the normal window of the role comes back.
    if (alarmWindow && g_videoWindowHost)
        g_videoWindowHost->closeAlarmPopup(role, true);
    if (sequenceRunning) {
        sequenceButton->setChecked(false);
        sequence(false);
    } else {
        enableDivisions(0);
    }
    if (g_videoWindowHost)
        g_videoWindowHost->setSitePaging(false);
}

// ---- sequences ------------------------------------------------------------------------------------------

void VideoWindow::seqSite()
{
    sequenceSource = SEQUENCE_SITE;
    sequenceButton->setText(tr("Site"));
}

void VideoWindow::seqFavorite()
{
    sequenceSource = SEQUENCE_FAVORITE;
    sequenceButton->setText(tr("Favorite"));
}

void VideoWindow::sequence(bool t)
{
    VideoWindowHost *host = g_videoWindowHost;
    if (t) {
        if (!startSequence(sequenceSource)) {
            sequenceButton->setChecked(false);
            return;
        }
        sequenceButton->setMenu(nullptr);
        sequenceButton->setPopupMode(QToolButton::DelayedPopup);
        if (host && sequenceSource == SEQUENCE_FAVORITE)
            host->favoriteEditEnable(false);
        enableDivisions(1);
        if (host) {
            host->setSitePaging(false);
            host->raiseSiteDock(sequenceSource == SEQUENCE_FAVORITE);
        }
        return;
    }
    sequenceButton->setMenu(sequenceMenu);
    sequenceButton->setPopupMode(QToolButton::MenuButtonPopup);
    if (host && sequenceSource == SEQUENCE_FAVORITE)
        host->favoriteEditEnable(true);
    stopSequence();
    if (!host || !host->singleSiteMode()) {
        enableDivisions(0);
    } else {
        enableDivisions(divisionLimit);
        host->setSitePaging(true);
    }
}

bool VideoWindow::startSequence(int source)
{
    VideoWindowHost *host = g_videoWindowHost;
    if (alarmWindow || !host)
        return false;
    sequenceSource = source;
    const QString start = host->getSeqStartUuid(source == SEQUENCE_FAVORITE);
    if (source == SEQUENCE_FAVORITE) {
        const QList<favoriteInfo *> *groups = host->favoriteGroups();
        if (!groups)
            return false;
        int flagged = 0;
        for (favoriteInfo *g : *groups)
            if (g && g->seq)
                ++flagged;
        if (flagged < 2)
            return false;
        m_groupCursor = 0;
        if (start.isEmpty()) {
            if (!groups->isEmpty()) {
                sequenceRunning = true;
                sequenceStep(nullptr);
            }
        } else {
            for (int i = 0; i < groups->size(); ++i) {
                if (QString::fromUtf8(groups->at(i)->uuid, int(qstrnlen(groups->at(i)->uuid, sizeof groups->at(i)->uuid))) == start) {
                    m_groupCursor = i;
                    sequenceRunning = true;
                    sequenceStep(nullptr);
                    break;
                }
            }
        }
        return sequenceRunning;
    }
    const QList<siteInfo *> *sites = host->siteList();
    siteInfo *first = nullptr;
    int connectedCount = 0;
    if (!host->singleSiteMode()) {
        if (!sites)
            return false;
        int startIndex = -1, firstIndex = -1, firstAfterStart = -1;
        for (int i = 0; i < sites->size(); ++i) {
            siteInfo *s = sites->at(i);
            if (startIndex < 0 && !start.isEmpty() && siteText(s->uuid) == start)
                startIndex = i;
            if (siteConnectedForSequence(s)) {
                ++connectedCount;
                if (firstIndex < 0)
                    firstIndex = i;
                if (startIndex >= 0 && firstAfterStart < 0)
                    firstAfterStart = i;
            }
        }
        const int chosen = firstAfterStart >= 0 ? firstAfterStart : firstIndex;
        if (chosen < 0)
            return false;
        m_siteCursor = chosen;
        first = sites->at(chosen);
    } else {
        if (start.isEmpty())
            return false;
        sequenceSiteFixed = host->findSite(start);
        if (!sequenceSiteFixed)
            return false;
        first = sequenceSiteFixed;
    }
    if (!(first->camera > division || connectedCount > 1)) {
        sequenceSiteFixed = nullptr;
        return false;
    }
    sequenceRunning = true;
    canvasSelected(0);
    setDivision(division, true, false);
    g_currentVideoWindow = this;
    sequenceStep(first);
    m_sequenceTimerMs = std::max(sequenceInterval * 1000, kMinSequenceMs);
    if (m_sequenceTimer)
        killTimer(m_sequenceTimer);
    m_sequenceTimer = startTimer(m_sequenceTimerMs);
    return true;
}

void VideoWindow::stopSequence()
{
    sequenceRunning = false;
    if (m_sequenceTimer)
        killTimer(m_sequenceTimer);
    m_sequenceTimer = 0;
    sequenceSiteFixed = nullptr;
    sequencePosition = 0;
}

void VideoWindow::setSequenceInterval(int seconds)
{
    sequenceInterval = seconds;
    if (sequenceRunning && sequenceSource == SEQUENCE_SITE && m_sequenceTimer) {
        killTimer(m_sequenceTimer);
        m_sequenceTimerMs = std::max(seconds * 1000, kMinSequenceMs);
        m_sequenceTimer = startTimer(m_sequenceTimerMs);
    }
}

void VideoWindow::sequenceStep(siteInfo *site)
{
    g_currentVideoWindow = this;
    if (sequenceSource == SEQUENCE_FAVORITE)
        sequenceFavorite();
    else
        sequenceSite(site);
}

void VideoWindow::sequenceFavorite()
{
    VideoWindowHost *host = g_videoWindowHost;
    if (m_sequenceTimer)
        killTimer(m_sequenceTimer);
    m_sequenceTimer = 0;
    const QList<favoriteInfo *> *groups = host ? host->favoriteGroups() : nullptr;
    if (!groups || groups->isEmpty())
        return;
    const int n = groups->size();
    int cursor = std::clamp(m_groupCursor, 0, n - 1);
    favoriteInfo *group = nullptr;
    for (int i = 0; i < n; ++i) {
        favoriteInfo *g = groups->at((cursor + i) % n);
        if (g && g->seq) {
            group = g;
            cursor = (cursor + i) % n;
            break;
        }
    }
    if (!group)
        return;
    host->showFavorite(group, true);
    m_sequenceTimerMs = std::max(group->duration * 1000, kMinSequenceMs);
    m_sequenceTimer = startTimer(m_sequenceTimerMs);
    m_groupCursor = (cursor + 1) % n;
}

void VideoWindow::sequenceSite(siteInfo *site)
{
    VideoWindowHost *host = g_videoWindowHost;
    if (!host)
        return;
    if (!site)
        site = sequenceSiteFixed;
    const QList<siteInfo *> *sites = host->siteList();
    if (!site && sites && !sites->isEmpty()) {
        const int n = sites->size();
        for (int i = 0; i < n; ++i) {
            siteInfo *s = sites->at((m_siteCursor + i) % n);
            if (siteConnectedForSequence(s)) {
                site = s;
                m_siteCursor = (m_siteCursor + i) % n;
                break;
            }
        }
    }
    if (!site)
        return;
    const int cameras = siteClampCameraCount(site->camera);
    int position = 0;
    for (; position < division && position < KY_RING_SIZE && sequencePosition < cameras; ++position) {
        ZarimCanvas *tile = canvasAt(position);
        host->releaseCanvas(tile, nullptr);
        host->assignCanvas(tile, site, sequencePosition);
        ++sequencePosition;
    }
    if (sequencePosition >= cameras) {
        if (!sequenceSiteFixed && sites && !sites->isEmpty())
            m_siteCursor = (m_siteCursor + 1) % sites->size();
        sequencePosition = 0;
        for (; position < division && position < KY_RING_SIZE; ++position)
            host->releaseCanvas(canvasAt(position), nullptr);
    }
    canvasSelected(0);
}

// ---- alarms ---------------------------------------------------------------------------------------------

void VideoWindow::showAlarm(siteInfo *site, int channel, int event, int holdSeconds, bool blink, ZarimCanvas *canvas)
{
    if (canvas) {
        canvas->alarmEvent(nullptr, event, holdSeconds, blink);
        return;
    }
    if (!site)
        return;
    if (ZarimCanvas *shown = findCanvas(siteTextBytes(site->uuid).constData(), channel)) {
        shown->alarmEvent(nullptr, event, holdSeconds, blink);
        return;
    }
    const int savedChannel = site->curChannel;
    site->curChannel = channel;
    if (ZarimCanvas *free = findCanvas(nullptr, 0)) {
        if (free->alarmEvent(site, event, holdSeconds, blink)) {
            if (!m_alarmCounted.contains(free))
                m_alarmCounted.append(free);
            alarmCount = m_alarmCounted.size();
            const int wanted = screendivision::squareDivisionFor(alarmCount);
            if (division < wanted) {
                division = wanted;
                current = 0;
                setDivision(division, false, true);
            }
        }
    } else {
        // Every tile is busy: the oldest is reused. It stays counted, so the
        // count keeps matching the tiles that show alarms.
        ZarimCanvas *reused = canvasAt(alarmCursor);
        alarmCursor = (alarmCursor + 1) % KY_RING_SIZE;
        reused->clearSite();
        m_alarmCounted.removeAll(reused);
        if (reused->alarmEvent(site, event, holdSeconds, blink))
            m_alarmCounted.append(reused);
        alarmCount = m_alarmCounted.size();
    }
    site->curChannel = savedChannel;
}

void VideoWindow::closeAlarm(ZarimCanvas *ec)
{
    // The main window's closeAlarm reaches both alarm windows: each takes
    // only its own tiles.
    if (!ec || !ec->hasView() || indexOfCanvas(ec) < 0)
        return;
    KY_LOG << "stopView ch" << ec->channel() << "alarmCount:" << alarmCount - 1;
    std::memset(static_cast<void *>(ec->site()), 0, sizeof(siteInfo));
    ec->stopView();
    m_alarmCounted.removeAll(ec);
    alarmCount = m_alarmCounted.size();
    if (alarmCount < 1) {
        alarmCursor = 0;
        emit closeAlarmPopup(role);
    }
}

void VideoWindow::setAlarmMode(bool alarm, bool clearTiles)
{
    if (!clearTiles)
        alarmWindow = alarm;
    alarmCursor = 0;
    alarmCount = 0;
    m_alarmCounted.clear();
    for (ZarimCanvas *tile : std::as_const(m_tiles)) {
        if (clearTiles)
            tile->clearSite();
        else
            tile->setAlarmMode(alarm);
    }
    current = 0;
    if (alarm && division != DIV_1X1)
        setDivision(DIV_1X1, false, true);
    if (role == VIDEO_WINDOW_SUB) {
        setAlarmFrame(alarm, false);
        if (!alarm && !clearTiles)
            show();
    }
}

void VideoWindow::setAlarmFrame(bool alarm, bool captureFlags)
{
    if (captureFlags) {
        m_normalWindowFlags = windowFlags();
        m_alarmWindowFlags = (m_normalWindowFlags | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint;
    }
    setWindowFlags(alarm ? m_alarmWindowFlags : m_normalWindowFlags);
    actionSaveScreen->setEnabled(!alarm);
    actionPrintScreen->setEnabled(!alarm);
}

// ---- frame events and settings -------------------------------------------------------------------------

void VideoWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!firstShow) {
        startBoundViews();
        return;
    }
    firstShow = false;
    if (parentWidget()) {
        menuBar()->hide();
        toolBarScreen->hide();
        statusBar()->hide();
    } else {
        // A window of its own keeps room for every tile of the largest
        // division; an embedded one follows its page, which the page's
        // window keeps whole.
        videoWidget->setMinimumSize(screendivision::grid(DIV_8X8).width() * kSmallestCell.width(),
                                    screendivision::grid(DIV_8X8).height() * kSmallestCell.height());
    }
    if (window() != this)
        window()->installEventFilter(this);
    setDivision(division, true, false);
    canvasSelected(current);
}

void VideoWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (!g_tileOptions.gdi)
        emit sigUpdateBounds(UPDATE_BOUNDS_MOVE);
}

void VideoWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A window of its own made smaller than its layout needs keeps its video
    // area's size past its edge: the tiles follow the window.
    if (isWindow())
        relayout(true);
}

void VideoWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void VideoWindow::closeEvent(QCloseEvent *event)
{
    if (isVisible()) {
        if (fullScreen)
            leaveFullScreen();
        writeSettings();
        if (role == VIDEO_WINDOW_SUB && subWindowShown)
            emit viewLiveSubWindow(false);
    }
    QMainWindow::closeEvent(event);
}

void VideoWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_repaintTimer && m_repaintTimer) {
        killTimer(m_repaintTimer);
        m_repaintTimer = 0;
        update();
    } else if (event->timerId() == m_sequenceTimer && m_sequenceTimer) {
        sequenceStep(nullptr);
    }
    QMainWindow::timerEvent(event);
}

void VideoWindow::writeSettings()
{
    QSettings settings(QLatin1String(KY_SETTINGS_ORGANIZATION), settingsApplicationName(accountName()));
    settings.beginGroup(QStringLiteral("Video Window %1").arg(role));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("state"), saveState(0));
    settings.setValue(QStringLiteral("menuBar"), true);
    settings.setValue(QStringLiteral("statusBar"), true);
    settings.setValue(QStringLiteral("Division"), division);
    settings.endGroup();
}

void VideoWindow::readSettings(bool keepDivision)
{
    QSettings settings(QLatin1String(KY_SETTINGS_ORGANIZATION), settingsApplicationName(accountName()));
    settings.beginGroup(QStringLiteral("Video Window %1").arg(role));
    if (settings.contains(QStringLiteral("geometry"))) {
        restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
        ScreenFit::fitRestoredWindow(this);
    }
    if (settings.contains(QStringLiteral("state")))
        restoreState(settings.value(QStringLiteral("state")).toByteArray(), 0);
    menuBar()->setVisible(settings.value(QStringLiteral("menuBar"), true).toBool());
    statusBar()->setVisible(settings.value(QStringLiteral("statusBar"), true).toBool());
    if (!keepDivision && !alarmWindow) {
        const int stored = settings.value(QStringLiteral("Division"), DIV_4X4).toInt();
        // A damaged value is laid out as 4x4 anyway; keep the store's value sane.
        division = screendivision::isDivision(stored) ? stored : DIV_4X4;
    }
    settings.endGroup();
}

QImage *VideoWindow::grabScreen(int *width, int *height)
{
    const int w = videoWidget->width(), h = videoWidget->height();
    if (width)
        *width = w;
    if (height)
        *height = h;
    auto *picture = new QImage(w, h, QImage::Format_RGB888);
    picture->fill(0);
    QPainter p(picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    drawGrid(&p, 0);
    int shown = 0;
    for (ZarimCanvas *tile : std::as_const(m_tiles)) {
        if (tile->isHidden())
            continue;
        tile->drawSnapshot(&p);
        if (++shown >= division)
            break;
    }
    return picture;
}

void VideoWindow::updateBounds(int how)
{
    emit sigUpdateBounds(how);
}
