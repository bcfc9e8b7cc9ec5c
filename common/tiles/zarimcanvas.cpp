#include "common/tiles/zarimcanvas.h"

#include "platform/log/tracelog.h"
#include "platform/x11windowbackground.h"
#include "common/media/zarimview.h"
#include "common/media/zarimviewregistry.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimprotocol.h"

#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kIdleWidth = 352;
constexpr int kIdleHeight = 240;
constexpr int kRateIntervalMs = 1000;
} // namespace

ZarimCanvas::ZarimCanvas(QAction *audioAction, QWidget *parent, bool alarmMode)
    : QWidget(parent)
    , m_audioAction(audioAction)
    , m_textFont(QStringLiteral("Tahoma"), 8)
    , m_alarmMode(alarmMode)
{
    std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_PaintOnScreen, true);
    setAcceptDrops(true);
    m_actionPrimary = new QAction(this);
    m_actionSecondary = new QAction(this);
    m_actionMjpeg = new QAction(QStringLiteral("MJPEG"), this);
    m_actionPtz = new QAction(QIcon(QStringLiteral(":/img/event/ptz.png")), QString(), this);
    m_actionDZoom = new QAction(QIcon(QStringLiteral(":/img/etc/DZoom.png")), QString(), this);
    for (QAction *a : {m_actionPrimary, m_actionSecondary, m_actionMjpeg})
        a->setCheckable(true);
    retranslate();
    connect(m_actionPrimary, &QAction::triggered, this, &ZarimCanvas::setPriStream);
    connect(m_actionSecondary, &QAction::triggered, this, &ZarimCanvas::setSecStream);
    connect(m_actionMjpeg, &QAction::triggered, this, &ZarimCanvas::setJpegStream);
    connect(m_actionPtz, &QAction::triggered, this, &ZarimCanvas::sigSetPtz);
    connect(m_actionDZoom, &QAction::triggered, this, &ZarimCanvas::sigSetDZoom);
    m_rateTimer = new QTimer(this);
    m_rateTimer->setInterval(kRateIntervalMs);
    connect(m_rateTimer, &QTimer::timeout, this, &ZarimCanvas::timeout_pps);
    m_rateTimer->start();
}

ZarimCanvas::~ZarimCanvas()
{
    for (int *t : {&m_holdTimer, &m_blinkTimer, &m_ptzTimer, &m_wheelTimer, &m_eventLogTimer}) {
        if (*t)
            killTimer(*t);
        *t = 0;
    }
    stopThreads();
    {
        QMutexLocker lock(&m_drawMutex);
        releaseFerrowLocked();
    }
    if (g_selectedCanvas == this)
        g_selectedCanvas = nullptr;
    if (g_playbackMasterCanvas == this)
        g_playbackMasterCanvas = nullptr;
    m_rateTimer->stop();
}

void ZarimCanvas::stopThreads()
{
    // The view thread draws into this tile through direct connections: take
    // the view away under the lock, then wait for its thread (and for any
    // earlier view still ending) before anything it may touch goes.
    ZarimView *view = nullptr;
    {
        QMutexLocker lock(&m_drawMutex);
        view = m_view;
        m_view = nullptr;
    }
    if (view) {
        view->stop(true);
        delete view;
    }
    for (const QPointer<ZarimView> &old : std::as_const(m_stoppingViews))
        if (old)
            old->wait();
    m_stoppingViews.clear();
    // A running control thread is stopped and waited for; a stopped one
    // still ending goes with the tile's children and waits there.
    if (ZarimPbCtrl *control = m_pbCtrl) {
        m_pbCtrl = nullptr;
        delete control;
    }
}

QPaintEngine *ZarimCanvas::paintEngine() const
{
    // Ferrow owns the native window; self-painting tiles use Qt's engine.
    return m_selfPainting ? QWidget::paintEngine() : nullptr;
}

void ZarimCanvas::retranslate()
{
    m_actionPrimary->setText(tr("Primary"));
    m_actionSecondary->setText(tr("Secondary"));
    m_actionPtz->setText(tr("PTZ"));
    m_actionDZoom->setText(tr("D-Zoom"));
}

int ZarimCanvas::channelIndex() const
{
    const int ch = m_site.curChannel;
    return (ch >= 0 && ch < KY_MAX_CHANNELS) ? ch : 0;
}

void ZarimCanvas::setIndex(int index)
{
    m_tileIndex = index;
}

bool ZarimCanvas::hasView() const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view != nullptr;
}

int ZarimCanvas::stoppingViewCount()
{
    m_stoppingViews.removeAll(QPointer<ZarimView>());
    int n = 0;
    for (const QPointer<ZarimView> &v : std::as_const(m_stoppingViews))
        if (v && v->isRunning())
            ++n;
    return n;
}

bool ZarimCanvas::hasFerrowHandle()
{
    QMutexLocker lock(&m_drawMutex);
    return m_ferrow != nullptr;
}

// ---- Ferrow handle ------------------------------------------------------------------

void ZarimCanvas::createFerrowLocked(const char *where)
{
    if (m_ferrow)
        return;
    // The native window before the handle: making it announces a new window
    // id (see event()).
    const WId window = winId();
    m_ferrow = CreateFerrow(m_tileIndex);
    m_surfaceKind = FERROW_DRAW_FAILED;
    if (m_ferrow) {
        int w = kIdleWidth, h = kIdleHeight;
        if (m_view) {
            w = m_view->decoder().width();
            h = m_view->decoder().height();
            if (w < 1)
                w = kIdleWidth;
            if (h < 1)
                h = kIdleHeight;
        }
        m_surfaceWidth = w;
        m_surfaceHeight = h;
        m_surfaceKind = CreateDraw(m_ferrow, static_cast<FerrowWindow>(window), w, h);
        if (m_surfaceKind >= 0) {
            m_ferrowWindow = window;
            Present(m_ferrow);
            return;
        }
    }
    KY_WARN << where << "error createVideoSurface!";
    releaseFerrowLocked();
}

void ZarimCanvas::releaseFerrowLocked()
{
    if (m_ferrow)
        ReleaseFerrow(m_ferrow);
    m_ferrow = nullptr;
    m_ferrowWindow = 0;
    m_surfaceWidth = m_surfaceHeight = 0;
}

bool ZarimCanvas::event(QEvent *event)
{
    // Qt ends the tile's native window with its top-level window (a closed
    // live sub window) and makes a new one when the tile is shown again. The
    // handle presents into the window it was made for, so it goes before that
    // window does; the next show binds a new handle to the new window.
    if (event->type() == QEvent::WinIdChange) {
        bool released = false;
        {
            QMutexLocker lock(&m_drawMutex);
            if (m_ferrow && m_ferrowWindow != internalWinId()) {
                releaseFerrowLocked();
                released = true;
            }
        }
        // A shown tile whose window was made anew (its top-level window's
        // flags changed while shown) may see no further show: it binds a
        // new handle itself, or its pictures would go nowhere.
        if (released && !m_selfPainting)
            QMetaObject::invokeMethod(this, &ZarimCanvas::bindShownWindow, Qt::QueuedConnection);
        // What a tile gains when it grows is black until its picture is
        // drawn there, not what the screen showed at that place before.
        if (internalWinId())
            x11SetBlackBackground(internalWinId());
    }
    return QWidget::event(event);
}

void ZarimCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_selfPainting)
        return;
    {
        QMutexLocker lock(&m_drawMutex);
        createFerrowLocked("showEvent");
    }
    // The toolkit gives the native window the size the tile took while
    // hidden only after this event (and syncs with the X server then): the
    // handle reads the size once the window has it.
    QMetaObject::invokeMethod(this, &ZarimCanvas::takeShownBounds, Qt::QueuedConnection);
}

void ZarimCanvas::bindShownWindow()
{
    if (m_selfPainting || !isVisible() || !internalWinId())
        return;
    {
        QMutexLocker lock(&m_drawMutex);
        if (m_ferrow)
            return;
        createFerrowLocked("winIdChange");
    }
    takeShownBounds();
}

void ZarimCanvas::takeShownBounds()
{
    if (m_selfPainting || !isVisible())
        return;
    QMutexLocker lock(&m_drawMutex);
    if (m_ferrow)
        redrawBoundsLocked();
}

void ZarimCanvas::closeEvent(QCloseEvent *event)
{
    {
        QMutexLocker lock(&m_drawMutex);
        releaseFerrowLocked();
    }
    QWidget::closeEvent(event);
}

void ZarimCanvas::setVideoMode(bool selfPaint)
{
    m_selfPainting = selfPaint;
    if (selfPaint) {
        setAttribute(Qt::WA_PaintOnScreen, false);
        QMutexLocker lock(&m_drawMutex);
        releaseFerrowLocked();
        m_surfaceKind = FERROW_DRAW_PACKED;
    } else {
        setAttribute(Qt::WA_PaintOnScreen, true);
        QMutexLocker lock(&m_drawMutex);
        createFerrowLocked("setVideoMode");
    }
}

// ---- site and view --------------------------------------------------------------------

void ZarimCanvas::setSite(const siteInfo *record, int channel)
{
    if (!record)
        return;
    // A view of another camera ends here, shown or hidden: kept, it would
    // stream that camera under this one's name.
    if (hasView() && !viewStreams(siteTextBytes(record->uuid), channel))
        stopView();
    m_site = siteCopyWithoutNames(*record);
    m_tileChannel = channel;
    m_chNumText = QString::number(m_site.curChannel + 1);
    m_siteNameText = siteText(m_site.name);
    m_cameraNameText = siteCameraName(*record, channel);
}

void ZarimCanvas::setColor(Color which, int value)
{
    {
        QMutexLocker lock(&m_drawMutex);
        const int ch = channelIndex();
        const auto wide = int16_t(std::clamp(value, INT16_MIN, INT16_MAX));
        switch (which) {
        case Color::Brightness:
            m_site.brightness[ch] = wide;
            break;
        case Color::Contrast:
            m_site.contrast[ch] = wide;
            break;
        case Color::Hue:
            m_site.hue[ch] = wide;
            break;
        case Color::Saturation:
            m_site.saturation[ch] = int8_t(std::clamp(value, int(INT8_MIN), int(INT8_MAX)));
            break;
        }
    }
    // A self-painting tile applies the colour when it paints.
    if (m_selfPainting)
        update();
}

void ZarimCanvas::setDeinterlace(int value)
{
    QMutexLocker lock(&m_drawMutex);
    const auto setting = int8_t(std::clamp(value, int(INT8_MIN), int(INT8_MAX)));
    m_site.deinterlace[channelIndex()] = setting;
    if (m_view)
        m_view->setFieldDropSetting(setting);
}

bool ZarimCanvas::fieldDropped() const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view && m_view->decoder().fieldDropped();
}

void ZarimCanvas::startView()
{
    stopView();
    QMutexLocker lock(&m_drawMutex);
    auto *view = new ZarimView(&m_site);
    ZarimView::Settings s;
    s.host = siteText(m_site.ip);
    s.port = m_site.port;
    s.user = siteText(m_site.id);
    s.password = siteText(m_site.pw);
    s.channel = m_tileChannel < 0 ? 0 : m_tileChannel;
    s.streamType = m_streamType;
    s.surfaceKind = m_surfaceKind;
    s.selfPainting = m_selfPainting;
    if (m_playMode) {
        s.live = false;
        s.playbackMaster = playbackMaster;
    }
    view->configure(s);
    view->setTileHeight(height());
    m_view = view;
    m_viewUuid = siteTextBytes(m_site.uuid);
    m_viewChannel = m_tileChannel;
    if (m_playMode && !playbackMaster) {
        ZarimView *master = nullptr;
        if (g_playbackMasterCanvas && g_playbackMasterCanvas != this) {
            QMutexLocker masterLock(&g_playbackMasterCanvas->m_drawMutex);
            master = g_playbackMasterCanvas->m_view;
        }
        ZarimViewRegistry::enter(view, s.channel, master);
    } else if (m_playMode) {
        ZarimViewRegistry::clear();
        // The control thread of the calendars and searches, before the view.
        m_pbCtrl = new ZarimPbCtrl(&m_site, this);
        m_pbCtrl->setTimings(playbackControlTimings);
        m_pbCtrl->startCtrl();
    }
    view->start(this);
}

void ZarimCanvas::startLiveView(int tileCount)
{
    startView();
    applyStreamLevel(g_tileOptions.streamLevel.load(), tileCount);
}

bool ZarimCanvas::viewStreamsOwnCamera() const
{
    return viewStreams(siteTextBytes(m_site.uuid), m_tileChannel);
}

bool ZarimCanvas::viewStreams(const QByteArray &uuid, int channel) const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view && m_viewChannel == channel && m_viewUuid == uuid;
}

void ZarimCanvas::showLiveView(int tileCount)
{
    if (m_playMode || !viewStreamsOwnCamera()) {
        startLiveView(tileCount);
        return;
    }
    // The unit hears of the stream only when it changes.
    const int type = liveStreamType(g_tileOptions.streamLevel.load(), tileCount);
    if (type != m_streamType)
        chooseLiveStream(type);
}

int ZarimCanvas::liveStreamType(int level, int tileCount)
{
    switch (level) {
    case GLOBAL_RES_AUTO:
        return tileCount > kAutoPrimaryTiles ? ZARIM_STREAM_SECONDARY : ZARIM_STREAM_PRIMARY;
    case GLOBAL_RES_HIGH:
        return ZARIM_STREAM_PRIMARY;
    case GLOBAL_RES_MID:
        return ZARIM_STREAM_SECONDARY;
    default:
        return ZARIM_STREAM_JPEG;
    }
}

void ZarimCanvas::applyStreamLevel(int level, int tileCount)
{
    chooseLiveStream(liveStreamType(level, tileCount));
}

void ZarimCanvas::stopPlaybackControl()
{
    if (!m_pbCtrl)
        return;
    // It deletes itself once its thread ends; nothing it still sends about
    // calendars or the event log reaches the tile.
    m_pbCtrl->stopCtrl(false);
    m_pbCtrl = nullptr;
}

void ZarimCanvas::stopView()
{
    stopPlaybackControl();
    bool stopped = false;
    {
        QMutexLocker lock(&m_drawMutex);
        if (m_view) {
            if (m_playMode && !playbackMaster)
                ZarimViewRegistry::leave(m_view);
            if (m_wheelTimer) {
                m_view->ptzMoveStop();
                killTimer(m_wheelTimer);
                m_wheelTimer = 0;
                m_wheelSpeed = 0;
            }
            if (m_ptzTimer) {
                killTimer(m_ptzTimer);
                m_ptzTimer = 0;
            }
            m_ptzMode = m_ptzDragging = m_dragArmed = false;
            ZarimView *view = m_view;
            m_view = nullptr;
            m_viewUuid.clear();
            m_viewChannel = -1;
            m_stoppingViews.removeAll(QPointer<ZarimView>());
            m_stoppingViews.append(QPointer<ZarimView>(view));
            view->stop(false);
            m_connected = false;
            if (m_selfPainting) {
                update();
            } else if (m_ferrow) {
                UpdateBounds(m_ferrow, 1);
                Present(m_ferrow);
            }
            stopped = true;
        }
    }
    if (stopped)
        emit sigStopView(siteText(m_site.uuid), m_site.curChannel);
    if (widthPerHeight > 0 || heightPerWidth > 0) {
        widthPerHeight = heightPerWidth = 0;
        emit resizeCanvas(this);
    }
    if (m_alarmMode)
        clearAlarmMarks();
}

void ZarimCanvas::clearSite()
{
    std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
    stopView();
}

void ZarimCanvas::setStream(int type)
{
    m_streamType = static_cast<unsigned>(type) > 2 ? 1 : type;
}

// The playback master keeps its stream; a live tile passes the choice to its view.
void ZarimCanvas::chooseLiveStream(int type)
{
    if (playbackMaster)
        return;
    m_streamType = type;
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->setStreamType(type);
}

void ZarimCanvas::setPriStream()
{
    chooseLiveStream(ZARIM_STREAM_PRIMARY);
}

void ZarimCanvas::setSecStream()
{
    chooseLiveStream(ZARIM_STREAM_SECONDARY);
}

void ZarimCanvas::setJpegStream()
{
    chooseLiveStream(ZARIM_STREAM_JPEG);
}

void ZarimCanvas::setPlaybackMode()
{
    m_playMode = true;
    m_ptzMode = false;
}

int ZarimCanvas::audioSampleRate() const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view ? m_view->audioSampleRate() : 0;
}

int ZarimCanvas::audioSampleBits() const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view ? m_view->audioSampleBits() : 0;
}

bool ZarimCanvas::hasAudio() const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view && m_view->channelHasAudio();
}

bool ZarimCanvas::hasPtz() const
{
    QMutexLocker lock(&m_drawMutex);
    return m_view && !m_playMode && m_view->channelHasPtz();
}

bool ZarimCanvas::getLastImage(QImage *out)
{
    QMutexLocker lock(&m_drawMutex);
    return m_view && out && m_view->getLastImage(out);
}

QString ZarimCanvas::timeText()
{
    QMutexLocker lock(&m_drawMutex);
    return m_view ? m_view->message() : QString();
}

void ZarimCanvas::clearStatusText()
{
    QMutexLocker lock(&m_drawMutex);
    m_statusText.clear();
}
