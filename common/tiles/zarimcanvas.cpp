#include "common/tiles/zarimcanvas.h"

#include "common/log/tracelog.h"
#include "common/media/zarimview.h"
#include "common/media/zarimviewregistry.h"
#include "common/sites/kyitemroles.h"
#include "common/tiles/tilegeometry.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/tiles/zarimtilewindow.h"
#include "common/unit/zarimevents.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QDate>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr int kIdleWidth = 352;
constexpr int kIdleHeight = 240;
constexpr int kRateIntervalMs = 1000;
constexpr int kPtzRepeatMs = 100;
constexpr int kWheelStopMs = 1200;
constexpr int kBlinkMs = 300;
constexpr int kBlinkTicks = 7;
constexpr int kWideTile = 400;
constexpr int kIconTop = 28;

QColor osdColour(int colour)
{
    switch (colour) {
    case 1: return Qt::yellow;
    case 2: return Qt::red;
    case 3: return Qt::green;
    case 4: return Qt::blue;
    case 5: return Qt::black;
    default: return Qt::white;
    }
}

void drawIcon(QPainter &p, int x, const char *name)
{
    const QImage icon(QStringLiteral(":/img/event/") + QLatin1String(name));
    if (!icon.isNull())
        p.drawImage(x, kIconTop, icon);
}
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
        QMutexLocker lock(&m_drawMutex);
        if (m_ferrow && m_ferrowWindow != internalWinId())
            releaseFerrowLocked();
    }
    return QWidget::event(event);
}

void ZarimCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_selfPainting)
        return;
    QMutexLocker lock(&m_drawMutex);
    createFerrowLocked("showEvent");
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

void ZarimCanvas::applyStreamLevel(int level, int tileCount)
{
    switch (level) {
    case GLOBAL_RES_AUTO:
        tileCount > kAutoPrimaryTiles ? setSecStream() : setPriStream();
        break;
    case GLOBAL_RES_HIGH:
        setPriStream();
        break;
    case GLOBAL_RES_MID:
        setSecStream();
        break;
    default:
        setJpegStream();
    }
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
    chooseLiveStream(0);
}

void ZarimCanvas::setSecStream()
{
    chooseLiveStream(1);
}

void ZarimCanvas::setJpegStream()
{
    chooseLiveStream(2);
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

// ---- view slots ---------------------------------------------------------------------------

void ZarimCanvas::updateInfo()
{
    if (m_selected)
        emit selected(m_tileIndex);
}

void ZarimCanvas::updateConnectionStatus(bool on)
{
    m_connected = on;
}

void ZarimCanvas::updateSetPlayMode(bool on)
{
    m_playMode = on;
}

void ZarimCanvas::updateAudio(const QByteArray &pcm)
{
    if (hasView() && isVisible())
        emit playAudio(pcm);
}

bool ZarimCanvas::viewHasPicture() const
{
    return m_view && !m_view->pictureCleared() && m_view->decoder().pictureWidth() > 0;
}

void ZarimCanvas::updateVideo(bool ready)
{
    m_hasVideo = ready;
    if (!ready) {
        const int ch = channelIndex();
        m_site.motionOn[ch] = m_site.sensorOn[ch] = m_site.panicOn[ch] = 0;
        m_site.audioRecording = 0;
    }
    if (m_selfPainting) {
        // Self-painting views reach this slot queued, on the GUI thread.
        if (hasView() && isVisible())
            update();
        return;
    }
    QMutexLocker lock(&m_drawMutex);
    if (!m_view || !m_ferrow || isHidden())
        return;
    const ZarimVideoDecoder &decoder = m_view->decoder();
    const int w = decoder.pictureWidth();
    const int h = decoder.outputHeight();
    // A decoder closed for a jump keeps no picture size until its next
    // picture: a surface of height 0 would fail and take the tile's drawing
    // objects with it for good.
    if (w > 0 && h > 0 && (w != m_surfaceWidth || h != m_surfaceHeight)) {
        m_surfaceWidth = w;
        m_surfaceHeight = h;
        SetResolution(m_ferrow, w, h);
    }
    const int ch = channelIndex();
    SetColorTransform(m_ferrow, static_cast<int>(m_site.brightness[ch] * 1.28), static_cast<int>(m_site.contrast[ch] * 5.12),
                      static_cast<int>(m_site.saturation[ch] * 10.24), m_site.hue[ch]);
    const QByteArray picture = decoder.picture();
    const bool cleared = m_view->pictureCleared() || picture.isEmpty();
    const int expected = m_surfaceKind == FERROW_DRAW_PACKED ? m_surfaceWidth * m_surfaceHeight * 2
                                                            : m_surfaceWidth * m_surfaceHeight * 3 / 2;
    // A picture whose size does not match the surface is skipped.
    if (cleared || picture.size() >= expected)
        DrawImage(m_ferrow, cleared ? nullptr : reinterpret_cast<const unsigned char *>(picture.constData()),
                  m_ptzMode && m_connected, nullptr);
    if (!areaMode)
        drawOsdLocked();
    Present(m_ferrow);
}

QString ZarimCanvas::composeTitle() const
{
    QString title;
    if (g_tileOptions.chNum)
        title = m_chNumText;
    if (g_tileOptions.chName) {
        if (!title.isEmpty())
            title += QStringLiteral(" - ");
        title += m_cameraNameText;
    }
    if (g_tileOptions.unitName) {
        if (!title.isEmpty())
            title += QStringLiteral(" - ");
        title += m_siteNameText;
    }
    return title;
}

QString ZarimCanvas::composeInfo() const
{
    QMutexLocker lock(&m_drawMutex);
    if (!viewHasPicture() || !m_hasVideo || !g_tileOptions.ips)
        return {};
    const int w = m_view->decoder().width();
    const int h = m_view->decoder().height();
    if (w <= 0)
        return {};
    if (g_infoOverlay.load())
        return QString::asprintf(" %dbps %dpps %dx%d", m_byteRate.load(), m_framesPerSecond.load(), w, h);
    return QString::asprintf(" %dpps %dx%d", m_framesPerSecond.load(), w, h);
}

void ZarimCanvas::drawOsdLocked()
{
    int recordState = OSD_RECORD_NONE, videoState = OSD_VIDEO_NORMAL;
    bool sensor = false, ptz = false, audio = false, mic = false, audioRecord = false;
    const int ch = channelIndex();
    const bool picture = viewHasPicture();
    if (g_tileOptions.event && m_connected) {
        videoState = m_site.noVideo[ch] ? OSD_VIDEO_LOSS : OSD_VIDEO_NORMAL;
        recordState = m_site.recording < 0 ? OSD_RECORD_OFF : OSD_RECORD_NONE;
        if (picture) {
            if (!m_site.noVideo[ch] && m_site.motionOn[ch])
                videoState = OSD_VIDEO_MOTION;
            recordState = m_site.recording;
            sensor = m_site.sensorOn[ch];
            audioRecord = m_site.audioRecording;
            audio = m_playMode ? m_view->audioEnabled() : liveAudio;
            mic = m_view->micWanted();
            ptz = m_view->channelHasPtz();
        }
    }
    const QString title = composeTitle();
    m_statusText = (picture && g_tileOptions.time) ? m_view->message() : QString();
    const QString info = composeInfo();
    DrawOsd(m_ferrow, recordState, videoState, m_playMode, sensor, ptz, audio, mic, audioRecord,
            reinterpret_cast<const char16_t *>(title.utf16()), reinterpret_cast<const char16_t *>(m_statusText.utf16()),
            reinterpret_cast<const char16_t *>(info.utf16()), g_tileOptions.osdFontColor);
}

void ZarimCanvas::updateMessage()
{
    if (m_selfPainting) {
        if (hasView() && isVisible())
            update();
        return;
    }
    QMutexLocker lock(&m_drawMutex);
    if (!m_view || !m_ferrow || isHidden() || areaMode)
        return;
    const QString title = composeTitle();
    m_statusText = (viewHasPicture() && g_tileOptions.time) ? m_view->message() : QString();
    const QString info = composeInfo();
    DrawOsd(m_ferrow, 0, 0, m_playMode, 0, 0, 0, 0, 0, reinterpret_cast<const char16_t *>(title.utf16()),
            reinterpret_cast<const char16_t *>(m_statusText.utf16()), reinterpret_cast<const char16_t *>(info.utf16()),
            g_tileOptions.osdFontColor);
}

void ZarimCanvas::updateNoVideoEvent(bool on) { m_site.noVideo[channelIndex()] = on; }
void ZarimCanvas::updateMotionEvent(bool on) { m_site.motionOn[channelIndex()] = on; }
void ZarimCanvas::updateSensorEvent(bool on) { m_site.sensorOn[channelIndex()] = on; }
void ZarimCanvas::updatePanicEvent(bool on) { m_site.panicOn[channelIndex()] = on; }
void ZarimCanvas::updateRecordEvent(int state) { m_site.recording = state; }
void ZarimCanvas::updateAudioRecordEvent(bool on) { m_site.audioRecording = on; }

void ZarimCanvas::updateSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const tilegeometry::Aspect a = tilegeometry::aspectFor(w, h, g_tileOptions.aspectRatio);
    if (a.heightPerWidth != heightPerWidth || a.widthPerHeight != widthPerHeight) {
        heightPerWidth = a.heightPerWidth;
        widthPerHeight = a.widthPerHeight;
        emit resizeCanvas(this);
    }
}

void ZarimCanvas::timeout_pps()
{
    QMutexLocker lock(&m_drawMutex);
    if (!m_view)
        return;
    // The counters are the view's; they are read here and started again.
    auto &decoder = const_cast<ZarimVideoDecoder &>(m_view->decoder());
    m_framesPerSecond = tilegeometry::shownPictureRate(decoder.pictureCounter());
    m_byteRate = tilegeometry::shownByteRate(decoder.byteCounter());
    decoder.resetCounters();
}

void ZarimCanvas::clearPicture()
{
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->clearPicture();
    if (m_selfPainting) {
        update();
    } else if (m_ferrow) {
        UpdateBounds(m_ferrow, 1);
        Present(m_ferrow);
    }
}

// ---- painting and bounds ------------------------------------------------------------------

void ZarimCanvas::paintEvent(QPaintEvent *)
{
    if (playbackMaster)
        return;
    if (m_selfPainting) {
        if (areaMode)
            updateJustImage();
        else
            updateImage();
        QPainter p(this);
        p.drawImage(0, 0, m_image);
        return;
    }
    QMutexLocker lock(&m_drawMutex);
    if (!m_ferrow)
        return;
    if (!m_view)
        UpdateBounds(m_ferrow, 1);
    else if (!areaMode)
        drawOsdLocked();
    Present(m_ferrow);
}

void ZarimCanvas::updateBounds(int how)
{
    if (playbackMaster || isHidden())
        return;
    auto sizeStep = [this] {
        int w = 0, h = 0;
        {
            QMutexLocker lock(&m_drawMutex);
            if (!m_view)
                return;
            w = m_view->decoder().width();
            h = m_view->decoder().height();
        }
        updateSize(w, h);
    };
    switch (how) {
    case UPDATE_BOUNDS_MOVE:
        if (!m_selfPainting) {
            QMutexLocker lock(&m_drawMutex);
            UpdateBounds(m_ferrow, 0);
            Present(m_ferrow);
        }
        break;
    case UPDATE_BOUNDS_REPAINT:
        update();
        break;
    case UPDATE_BOUNDS_SIZE:
        sizeStep();
        break;
    case UPDATE_BOUNDS_ALL:
        if (!m_selfPainting) {
            QMutexLocker lock(&m_drawMutex);
            UpdateBounds(m_ferrow, 0);
            Present(m_ferrow);
        }
        sizeStep();
        break;
    default:
        break;
    }
}

void ZarimCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (playbackMaster)
        return;
    if (m_selfPainting) {
        const bool wide = width() > kWideTile;
        m_zoomReference = wide ? 4 : 2;
        m_referenceWidth = wide ? 704 : 352;
        m_referenceHeight = wide ? 480 : 240;
    } else {
        QMutexLocker lock(&m_drawMutex);
        if (m_ferrow) {
            UpdateBounds(m_ferrow, m_view ? 0 : 1);
            Present(m_ferrow);
        }
        if (m_view)
            m_view->setTileHeight(height());
    }
    m_halfWidth = width() / 2;
    m_halfHeight = height() / 2;
}

bool ZarimCanvas::updateImage()
{
    if (playbackMaster)
        return true;
    if (areaMode) {
        updateJustImage();
        return true;
    }
    const QColor textColour = osdColour(g_tileOptions.osdFontColor);
    QImage picture;
    bool hasPicture = false;
    QString message;
    bool ptz = false, mic = false, audioEnabled = false, haveView = false;
    int vw = 0, vh = 0;
    {
        QMutexLocker lock(&m_drawMutex);
        haveView = m_view != nullptr;
        if (m_view) {
            hasPicture = viewHasPicture();
            if (hasPicture)
                picture = m_view->decoder().image();
            message = m_view->message();
            ptz = m_view->channelHasPtz();
            mic = m_view->micWanted();
            audioEnabled = m_view->audioEnabled();
            vw = m_view->decoder().width();
            vh = m_view->decoder().height();
        }
    }
    if (picture.isNull())
        hasPicture = false;
    const int ch = channelIndex();
    if (!hasPicture) {
        m_image = QImage(size(), QImage::Format_RGB888);
        m_image.fill(Qt::black);
    } else if (!m_dzoomOn) {
        m_image = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        const QImage reference = picture.scaled(m_referenceWidth, m_referenceHeight, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_image = QImage(size(), QImage::Format_RGB888);
        QPainter zp(&m_image);
        zp.drawImage(QRect(QPoint(0, 0), size()), reference, m_dzoomRect);
    }
    if (hasPicture)
        tilegeometry::applyColorAdjust(m_image, m_site.saturation[ch], m_site.hue[ch], m_site.brightness[ch],
                                       m_site.contrast[ch]);
    if (m_image.isNull())
        return true;
    QPainter p(&m_image);
    p.setFont(m_textFont);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    if (!haveView) {
        p.setPen(QPen(textColour, 1));
        p.drawText(10, 17, QString::number(m_tileIndex + 1));
        return true;
    }
    if (m_site.noVideo[ch])
        drawIcon(p, 68, "vloss.png");
    if (!m_playMode && m_site.recording < 0)
        drawIcon(p, 8, "norec.png");
    if (hasPicture && g_tileOptions.event && m_connected) {
        if (!m_site.noVideo[ch] && m_site.motionOn[ch])
            drawIcon(p, 28, "motion.png");
        if (m_site.sensorOn[ch])
            drawIcon(p, 48, "alarm.png");
        int limit = width();
        if (m_site.audioRecording) {
            drawIcon(p, width() - 20, "audiox_rec.png");
            limit = width() - 20;
        }
        if (!m_playMode) {
            if (ptz)
                drawIcon(p, 68, "ptz.png");
            if (m_site.recording > 0)
                drawIcon(p, 8, "rec.png");
            int x = 88;
            if (liveAudio) {
                drawIcon(p, 88, "aud.png");
                x = 108;
            }
            if (mic && x + 16 < limit)
                drawIcon(p, x, "mic.png");
        } else if (audioEnabled && 104 < limit) {
            drawIcon(p, 88, "aud.png");
        }
    }
    if (hasPicture && m_ptzMode) {
        p.setPen(QPen(Qt::yellow, 4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        const int cx = width() / 2, cy = height() / 2;
        p.drawLine(cx - 15, cy, cx + 15, cy);
        p.drawLine(cx, cy - 15, cx, cy + 15);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(textColour, 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    const QString title = composeTitle();
    p.drawText(10, 17, title);
    QString status = (hasPicture && g_tileOptions.time) ? message : QString();
    {
        QMutexLocker lock(&m_drawMutex);
        m_statusText = status;
    }
    if (!status.isEmpty())
        p.drawText(10, height() - 9, status);
    if (m_hasVideo && vw > 0) {
        const QString info =
            g_tileOptions.ips ? QString::asprintf(" %dpps %dx%d", m_framesPerSecond.load(), vw, vh) : QString();
        const QFontMetrics fm(m_textFont);
        p.drawText(width() - fm.horizontalAdvance(info) - 8, height() - fm.height() + 4, info);
    }
    return true;
}

void ZarimCanvas::updateJustImage()
{
    QImage picture;
    {
        QMutexLocker lock(&m_drawMutex);
        if (viewHasPicture())
            picture = m_view->decoder().image();
    }
    if (picture.isNull()) {
        m_image = QImage(size(), QImage::Format_RGB888);
        m_image.fill(Qt::black);
    } else {
        const int ch = channelIndex();
        m_image = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        tilegeometry::applyColorAdjust(m_image, m_site.saturation[ch], m_site.hue[ch], m_site.brightness[ch],
                                       m_site.contrast[ch]);
    }
    if (!gridShown || gridColumns <= 0 || gridRows <= 0)
        return;
    const int W = width(), H = height();
    const int cw = (W - W % gridColumns) / gridColumns;
    const int rh = (H - H % gridRows) / gridRows;
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(QPen(Qt::lightGray, 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    for (int k = 0; k < gridRows; ++k)
        p.drawLine(0, k * rh, W, k * rh);
    p.drawLine(0, H, W, H);
    for (int k = 0; k < gridColumns; ++k)
        p.drawLine(k * cw, 0, k * cw, H);
    p.drawLine(W, 0, W, H);
    p.setPen(QPen(Qt::green, 4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    for (int c = 0; c < std::min(gridColumns, 32); ++c)
        for (int r = 0; r < std::min(gridRows, 16); ++r)
            if (gridCells[c][r]) {
                const int w2 = c == gridColumns - 1 ? W - c * cw : cw;
                const int h2 = r == gridRows - 1 ? H - r * rh : rh;
                p.drawRect(QRect(QPoint(c * cw, r * rh), QPoint(c * cw + w2 - 1, r * rh + h2 - 1)));
            }
}

void ZarimCanvas::toggleGridCell(int x, int y)
{
    if (gridColumns <= 0 || gridRows <= 0)
        return;
    const int cols = std::min(gridColumns, 32), rows = std::min(gridRows, 16);
    const int cw = (width() - width() % gridColumns) / gridColumns;
    const int rh = (height() - height() % gridRows) / gridRows;
    const int c = tilegeometry::gridCellAt(x, cw, cols);
    const int r = tilegeometry::gridCellAt(y, rh, rows);
    gridCells[c][r] = gridCells[c][r] ? 0 : 1;
}

bool ZarimCanvas::hasSearchArea() const
{
    for (const auto &column : gridCells)
        for (uint8_t cell : column)
            if (cell)
                return true;
    return false;
}

void ZarimCanvas::drawSnapshot(QPainter *painter)
{
    if (!painter || !hasView())
        return;
    if (!m_selfPainting) {
        m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(0);
        QMutexLocker lock(&m_drawMutex);
        if (m_ferrow && m_view && width() > 0 && height() > 0) {
            // The library writes rows of the display depth; ask for 32 bits.
            QImage shot(size(), QImage::Format_RGB32);
            shot.fill(0);
            if (GetImage(m_ferrow, width(), height(), shot.bits()))
                m_image = shot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    painter->drawImage(pos(), m_image);
}

// ---- events and alarms ------------------------------------------------------------------

void ZarimCanvas::applyUnitEvent(uint32_t event)
{
    const int ch = channelIndex();
    if (event == ZARIM_EVENT_RECORD_OFF) {
        m_site.recording = -1;
        m_site.motionOn[ch] = m_site.sensorOn[ch] = m_site.panicOn[ch] = 0;
    } else if (event == ZARIM_EVENT_VIDEO_LOSS) {
        m_site.noVideo[ch] = 1;
        QMutexLocker lock(&m_drawMutex);
        if (m_view)
            m_view->clearPicture();
        if (!m_selfPainting && m_ferrow)
            UpdateBounds(m_ferrow, 1);
    }
    update();
}

bool ZarimCanvas::alarmEvent(const siteInfo *record, int event, int holdSeconds, bool blink)
{
    if (event == int(ZARIM_EVENT_MOTION_ON) || event == int(ZARIM_EVENT_ALARM_ON))
        m_alarmEvents |= event;
    else if (event == int(ZARIM_EVENT_MOTION_OFF))
        m_alarmEvents &= ~int(ZARIM_EVENT_MOTION_ON);
    else if (event == int(ZARIM_EVENT_ALARM_OFF))
        m_alarmEvents &= ~int(ZARIM_EVENT_ALARM_ON);
    const int holdMs = std::max(holdSeconds, 0) * 1000;
    auto restartHold = [&] {
        if (m_holdTimer)
            killTimer(m_holdTimer);
        m_holdTimer = startTimer(std::max(holdMs, 1));
    };
    if (m_alarmEvents == 0 && event != int(ZARIM_EVENT_TEXT_IN)) {
        restartHold();
        return false;
    }
    bool started = false;
    if (record) {
        // Taking the camera clears the tile's old marks: the new state is
        // put back afterwards, or a camera in alarm would count as quiet.
        const int active = m_alarmEvents;
        setSite(record, record->curChannel);
        startView();
        m_alarmEvents = active;
        started = true;
    }
    if (blink) {
        if (m_blinkTimer)
            killTimer(m_blinkTimer);
        m_blinkCount = kBlinkTicks;
        m_blinkTimer = startTimer(kBlinkMs);
        repaintWindow();
    }
    if (event == int(ZARIM_EVENT_TEXT_IN))
        restartHold();
    return started;
}

void ZarimCanvas::setAlarmMode(bool on)
{
    m_alarmMode = on;
    if (!on)
        clearAlarmMarks();
}

void ZarimCanvas::clearAlarmMarks()
{
    if (m_holdTimer)
        killTimer(m_holdTimer);
    m_holdTimer = 0;
    if (m_blinkCount > 0) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
        m_blinkCount = 0;
        repaintWindow();
    }
    m_alarmEvents = 0;
}

QColor ZarimCanvas::borderColor(QRect *cell) const
{
    if (cell)
        *cell = cellRect;
    if (m_blinkCount > 0 && (m_blinkCount & 1))
        return Qt::red;
    return m_selected ? Qt::yellow : Qt::gray;
}

void ZarimCanvas::setDZoom(bool zoom, int x, int y, int w, int h)
{
    if (m_selfPainting) {
        m_dzoomOn = zoom;
        const int z = m_zoomReference;
        m_dzoomRect = QRect(QPoint(x * z, y * z), QPoint(z * (x + w) - 1, z * (y + h) - 1));
    } else {
        QMutexLocker lock(&m_drawMutex);
        SetZoom(m_ferrow, zoom, x, y, w, h);
    }
    update();
}

void ZarimCanvas::repaintWindow()
{
    if (videoWindow && videoWindow->tileWindowWidget())
        videoWindow->tileWindowWidget()->update();
}

void ZarimCanvas::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == m_eventLogTimer && m_eventLogTimer) {
        KY_LOG << "elog time out";
        stopEventLog();
        return;
    }
    if (playbackMaster) {
        QWidget::timerEvent(event);
        return;
    }
    if (id == m_ptzTimer && m_ptzTimer) {
        if (!m_playMode)
            doPTZAction(m_ptzPointer.x(), m_ptzPointer.y());
    } else if (id == m_wheelTimer && m_wheelTimer) {
        {
            QMutexLocker lock(&m_drawMutex);
            if (m_view)
                m_view->ptzMoveStop();
        }
        killTimer(m_wheelTimer);
        m_wheelTimer = 0;
        m_wheelSpeed = 0;
    } else if (id == m_holdTimer && m_holdTimer) {
        killTimer(m_holdTimer);
        m_holdTimer = 0;
        emit closeAlarm(this);
    } else if (id == m_blinkTimer && m_blinkTimer) {
        if (--m_blinkCount <= 0) {
            m_blinkCount = 0;
            killTimer(m_blinkTimer);
            m_blinkTimer = 0;
        }
        repaintWindow();
    } else {
        QWidget::timerEvent(event);
    }
}

// ---- input ------------------------------------------------------------------------------------

void ZarimCanvas::doPTZAction(int x, int y)
{
    const QPoint point(x, y);
    if (point == m_ptzLastPoint)
        return;
    QMutexLocker lock(&m_drawMutex);
    if (!m_view)
        return;
    m_ptzLastPoint = point;
    KY_LOG << "doPTZAction x:" << x << " y:" << y;
    const tilegeometry::PtzMove move = tilegeometry::ptzMove(x, y, m_halfWidth, m_halfHeight);
    using D = tilegeometry::PtzDirection;
    switch (move.direction) {
    case D::LeftUp: m_view->ptzMoveLeftUp(move.speed); break;
    case D::Left: m_view->ptzMoveLeft(move.speed); break;
    case D::LeftDown: m_view->ptzMoveLeftDown(move.speed); break;
    case D::Up: m_view->ptzMoveUp(move.speed); break;
    case D::Down: m_view->ptzMoveDown(move.speed); break;
    case D::RightUp: m_view->ptzMoveRightUp(move.speed); break;
    case D::Right: m_view->ptzMoveRight(move.speed); break;
    case D::RightDown: m_view->ptzMoveRightDown(move.speed); break;
    }
}

void ZarimCanvas::setPtzMode(bool on)
{
    m_ptzMode = on;
    update();
}

void ZarimCanvas::mousePressEvent(QMouseEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    if (!m_selected) {
        m_selected = true;
        repaintWindow();
        emit selected(m_tileIndex);
    }
    const QPoint pos = event->position().toPoint();
    if (m_ptzMode && event->button() == Qt::LeftButton) {
        m_ptzLastPoint = QPoint(0, 0);
        m_ptzPointer = pos;
        doPTZAction(pos.x(), pos.y());
        m_ptzDragging = true;
        if (m_ptzTimer)
            killTimer(m_ptzTimer);
        m_ptzTimer = startTimer(kPtzRepeatMs);
        grabMouse();
    } else if (!m_ptzMode && !m_playMode && event->button() == Qt::LeftButton) {
        m_dragStart = pos;
        m_dragArmed = true;
    }
}

void ZarimCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_ptzMode) {
        m_ptzPointer = pos;
        return;
    }
    if (m_dragArmed && (event->buttons() & Qt::LeftButton)
        && (pos - m_dragStart).manhattanLength() >= QApplication::startDragDistance() && hasSite()) {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setText(tr("Canvas"));
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
    }
}

void ZarimCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (playbackMaster || m_alarmMode)
        return;
    if (m_ptzMode) {
        if (m_ptzDragging) {
            if (m_ptzTimer)
                killTimer(m_ptzTimer);
            m_ptzTimer = 0;
            ptzMoveStop();
            m_ptzDragging = false;
            releaseMouse();
        }
        m_ptzPointer = m_ptzLastPoint = QPoint(0, 0);
    } else if (!areaMode) {
        m_dragArmed = false;
    }
    if (areaMode && gridShown) {
        const QPoint pos = event->position().toPoint();
        toggleGridCell(pos.x(), pos.y());
    }
}

void ZarimCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (areaMode || playbackMaster || m_alarmMode || m_ptzMode || event->button() != Qt::LeftButton)
        return;
    if (videoWindow && videoWindow->tileWindowSequenceRunning())
        return;
    emit doubleClick(m_tileIndex);
    emit reqScreenMode();
}

void ZarimCanvas::wheelEvent(QWheelEvent *event)
{
    if (!m_ptzMode || areaMode)
        return;
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    if (m_wheelTimer)
        killTimer(m_wheelTimer);
    const int speed = tilegeometry::wheelSpeed(m_wheelSpeed, notches);
    {
        QMutexLocker lock(&m_drawMutex);
        if (m_view) {
            if (notches > 0)
                m_view->ptzZoomIn(speed);
            else
                m_view->ptzZoomOut(-speed);
        }
    }
    m_wheelSpeed = speed;
    m_wheelTimer = startTimer(kWheelStopMs);
    event->accept();
}

void ZarimCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_playMode || m_alarmMode || areaMode || !hasSite())
        return;
    int type = 0;
    bool ptz = false;
    {
        QMutexLocker lock(&m_drawMutex);
        if (!m_view)
            return;
        type = m_view->streamType();
        ptz = m_view->channelHasPtz();
    }
    m_actionPrimary->setChecked(type == 0);
    m_actionSecondary->setChecked(type == 1);
    m_actionMjpeg->setChecked(type == 2);
    m_actionPtz->setEnabled(ptz);
    QMenu menu(this);
    menu.addAction(m_actionPrimary);
    menu.addAction(m_actionSecondary);
    menu.addAction(m_actionMjpeg);
    menu.addSeparator();
    if (m_audioAction)
        menu.addAction(m_audioAction);
    menu.addAction(m_actionPtz);
    menu.addAction(m_actionDZoom);
    menu.exec(event->globalPos());
}

void ZarimCanvas::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

bool ZarimCanvas::acceptDrag(QDropEvent *event, bool drop)
{
    QObject *source = event->source();
    if (auto *tile = qobject_cast<ZarimCanvas *>(source)) {
        if (tile == this || tile->parentWidget() != parentWidget() || !tile->hasSite())
            return false;
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (drop)
            emit switchCanvas(this, tile);
        return true;
    }
    auto *tree = qobject_cast<QTreeWidget *>(source);
    if (!tree)
        return false;
    QTreeWidgetItem *item = tree->currentItem();
    QTreeWidgetItem *root = tree->invisibleRootItem();
    if (!item || item == root || !item->parent() || item->parent() == root)
        return false;
    const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
    const bool cameraItem = item->parent()->parent() != nullptr;
    if (!drop) {
        if (uuid.isEmpty() || (!cameraItem && item->childCount() == 0))
            return false;
        if (cameraItem && uuid == siteText(m_site.uuid) && item->parent()->indexOfChild(item) == m_tileChannel)
            return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    activateWindow();
    if (!drop || uuid.isEmpty())
        return true;
    if (videoWindow && videoWindow->tileWindowMainTab() == 2) {
        emit sigPlaybackRemote();
        return true;
    }
    int camIndex = 0;
    bool isDevice = false;
    if (cameraItem) {
        item->parent()->sortChildren(0, Qt::AscendingOrder);
        camIndex = item->parent()->indexOfChild(item);
        isDevice = true;
    } else if (item->childCount() == 0) {
        return true;
    }
    emit selected(m_tileIndex);
    emit assignSite(item, uuid, isDevice, camIndex, true);
    emit selected(m_tileIndex);
    return true;
}

void ZarimCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    if (videoWindow && videoWindow->tileWindowSequenceRunning())
        return;
    if (!acceptDrag(event, false))
        event->ignore();
}

void ZarimCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    if (!acceptDrag(event, false))
        event->ignore();
}

void ZarimCanvas::dropEvent(QDropEvent *event)
{
    if (playbackMaster || m_alarmMode || areaMode)
        return;
    if (!acceptDrag(event, true))
        event->ignore();
}

// ---- forwarding ----------------------------------------------------------------------------

#define KY_FORWARD(name, call)                                                                                         \
    {                                                                                                                   \
        QMutexLocker lock(&m_drawMutex);                                                                                \
        if (m_view)                                                                                                     \
            m_view->call;                                                                                               \
    }

void ZarimCanvas::playbackFastReverse() KY_FORWARD(playbackFastReverse, playbackFastReverse())
void ZarimCanvas::playbackStepReverse() KY_FORWARD(playbackStepReverse, playbackStepReverse())
void ZarimCanvas::playbackReverse() KY_FORWARD(playbackReverse, playbackReverse())
void ZarimCanvas::playbackPause() KY_FORWARD(playbackPause, playbackPause())
void ZarimCanvas::playbackForward() KY_FORWARD(playbackForward, playbackForward())
void ZarimCanvas::playbackStepForward() KY_FORWARD(playbackStepForward, playbackStepForward())
void ZarimCanvas::playbackFastForward() KY_FORWARD(playbackFastForward, playbackFastForward())
void ZarimCanvas::ptzMoveLeftUp(int s) KY_FORWARD(x, ptzMoveLeftUp(s))
void ZarimCanvas::ptzMoveLeft(int s) KY_FORWARD(x, ptzMoveLeft(s))
void ZarimCanvas::ptzMoveLeftDown(int s) KY_FORWARD(x, ptzMoveLeftDown(s))
void ZarimCanvas::ptzMoveUp(int s) KY_FORWARD(x, ptzMoveUp(s))
void ZarimCanvas::ptzMoveDown(int s) KY_FORWARD(x, ptzMoveDown(s))
void ZarimCanvas::ptzMoveRightUp(int s) KY_FORWARD(x, ptzMoveRightUp(s))
void ZarimCanvas::ptzMoveRight(int s) KY_FORWARD(x, ptzMoveRight(s))
void ZarimCanvas::ptzMoveRightDown(int s) KY_FORWARD(x, ptzMoveRightDown(s))
void ZarimCanvas::ptzZoomIn(int s) KY_FORWARD(x, ptzZoomIn(s))
void ZarimCanvas::ptzZoomOut(int s) KY_FORWARD(x, ptzZoomOut(s))
void ZarimCanvas::ptzFocusIn(int s) KY_FORWARD(x, ptzFocusIn(s))
void ZarimCanvas::ptzFocusOut(int s) KY_FORWARD(x, ptzFocusOut(s))
void ZarimCanvas::ptzIrisIn(int s) KY_FORWARD(x, ptzIrisIn(s))
void ZarimCanvas::ptzIrisOut(int s) KY_FORWARD(x, ptzIrisOut(s))
void ZarimCanvas::ptzMoveStop() KY_FORWARD(x, ptzMoveStop())
void ZarimCanvas::ptzMenu() KY_FORWARD(x, ptzMenu())
void ZarimCanvas::ptzEasyFocus() KY_FORWARD(x, ptzEasyFocus())
void ZarimCanvas::ptzHome() KY_FORWARD(x, ptzHome())
void ZarimCanvas::ptzAlarm() KY_FORWARD(x, ptzAlarm())
void ZarimCanvas::ptzEnter() KY_FORWARD(x, ptzEnter())
void ZarimCanvas::ptzEscape() KY_FORWARD(x, ptzEscape())
void ZarimCanvas::ptzPreset(int n, bool shift) KY_FORWARD(x, ptzPreset(n, shift))
void ZarimCanvas::ptzScan(int n) KY_FORWARD(x, ptzScan(n))
void ZarimCanvas::ptzTour(int n) KY_FORWARD(x, ptzTour(n))
void ZarimCanvas::ptzPattern(int n) KY_FORWARD(x, ptzPattern(n))
void ZarimCanvas::ptzOn(int n) KY_FORWARD(x, ptzOn(n))
void ZarimCanvas::ptzOff(int n) KY_FORWARD(x, ptzOff(n))
void ZarimCanvas::alarmOutOn(int relay) KY_FORWARD(x, alarmOutOn(relay))
void ZarimCanvas::alarmOutOff(int relay) KY_FORWARD(x, alarmOutOff(relay))
void ZarimCanvas::sendMicData(const char *data, int length) KY_FORWARD(x, sendMicData(data, length))
void ZarimCanvas::requestChangeTimeDst(uint32_t time) KY_FORWARD(x, requestChangeTimeDst(time))
void ZarimCanvas::requestSmartSearchData(int ch, int from, int to, int interval, bool dst)
    KY_FORWARD(x, requestSmartSearchData(ch, from, to, interval, dst))

#undef KY_FORWARD

void ZarimCanvas::requestSmartSearchJpeg(int ch, int from, int interval, int count, int mode, bool dst, bool direction)
{
    uint8_t grid[ZARIM_SMART_GRID_CELLS] = {};
    std::memcpy(grid, gridCells, std::min(sizeof grid, sizeof gridCells));
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->requestSmartSearchJpeg(ch, from, interval, count, mode, grid, dst, direction);
}

void ZarimCanvas::setMic(bool on, bool toUnit)
{
    if (playbackMaster || !hasView())
        return;
    bool wanted = false;
    {
        QMutexLocker lock(&m_drawMutex);
        wanted = m_view->micWanted();
        if (!on || wanted) {
            m_view->setMic(false);
            return;
        }
    }
    emit disableMicAll();
    QMutexLocker lock(&m_drawMutex);
    if (m_view) {
        m_view->setMicToUnit(toUnit);
        m_view->setMic(true);
    }
}

void ZarimCanvas::responseMicTrans(bool granted, bool toUnit)
{
    if (!m_playMode && hasView())
        emit playMic(granted, toUnit);
}

void ZarimCanvas::playChangeSpeed(int speed)
{
    emit playSpeedChanged(speed);
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->setPlaybackDirection(speed >= 0);
}

bool ZarimCanvas::setPlaybackAudio(bool on, int ch)
{
    if (!playbackMaster)
        return false;
    QMutexLocker lock(&m_drawMutex);
    if (!m_view)
        return false;
    m_view->setPlaybackAudio(on, ch);
    return true;
}

void ZarimCanvas::setPlaybackAudioDelay(int seconds)
{
    if (!playbackMaster)
        return;
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->setPlaybackAudioDelay(seconds);
}

bool ZarimCanvas::isPlaybackAudioChannel(int ch) const
{
    if (!playbackMaster)
        return false;
    QMutexLocker lock(&m_drawMutex);
    return m_view && m_view->audioEnabled() && m_view->audioChannel() == static_cast<uint32_t>(ch);
}

bool ZarimCanvas::requestChangeTime(int time, int offset)
{
    if (!playbackMaster)
        return false;
    QMutexLocker lock(&m_drawMutex);
    return m_view && m_view->requestChangeTime(static_cast<uint32_t>(time), offset, g_tileOptions.playbackDst);
}

void ZarimCanvas::requestPlaybackChannels(bool dst)
{
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->requestPlaybackChannels(playbackRequests, 64, dst);
}

// ---- playback searches -------------------------------------------------------------------------

void ZarimCanvas::requestDayInfo(int year, int month, int day, bool dst)
{
    if (m_pbCtrl)
        m_pbCtrl->requestDayInfo(year, month, day, dst);
}

void ZarimCanvas::requestYearInfo(int year)
{
    if (!m_pbCtrl)
        return;
    // 360 days from 1 January: the span units accept, though it leaves out
    // the last days of December.
    constexpr int64_t kYearSpanSeconds = 31104000;
    const int64_t start = QDate(year, 1, 1).startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
    m_pbCtrl->setYearInfoStart(start);
    m_pbCtrl->requestYearInfo(start + kYearSpanSeconds);
}

void ZarimCanvas::forgetEventLog()
{
    if (m_eventLogTimer)
        killTimer(m_eventLogTimer);
    m_eventLogTimer = 0;
    m_eventLogRest = false;
    m_eventLogPendingFrom = m_eventLogPendingTo = 0;
}

bool ZarimCanvas::requestEventLog(int fromSec, int toSec, bool dst)
{
    if (m_eventLogTimer)
        killTimer(m_eventLogTimer);
    m_eventLogTimer = 0;
    if (!m_pbCtrl) {
        forgetEventLog();
        return false;
    }
    int to = toSec;
    m_eventLogRest = toSec - fromSec > kEventLogChunkSeconds;
    if (m_eventLogRest) {
        m_eventLogPendingFrom = fromSec + kEventLogChunkSeconds;
        m_eventLogPendingTo = toSec;
        to = fromSec + kEventLogChunkSeconds;
    } else {
        m_eventLogPendingFrom = m_eventLogPendingTo = 0;
    }
    ++m_eventLogRequestId;
    m_eventLogDst = dst;
    if (!m_pbCtrl->requestEventLog(fromSec, to, m_eventLogRequestId, dst)) {
        forgetEventLog();
        return false;
    }
    m_eventLogTimer = startTimer(eventLogAnswerMs);
    return true;
}

void ZarimCanvas::recordEventLogUpdated(int count, const QByteArray &entries, uint state, int sid)
{
    if (sid != m_eventLogRequestId)
        return; // an answer of an earlier request
    if (m_eventLogTimer)
        killTimer(m_eventLogTimer);
    m_eventLogTimer = 0;
    if (state != 0) {
        m_eventLogTimer = startTimer(eventLogAnswerMs);
    } else if (m_eventLogRest) {
        // The chunk is done: the rest starts one second after it.
        if (requestEventLog(m_eventLogPendingFrom + 1, m_eventLogPendingTo, m_eventLogDst))
            state = 1;
    }
    emit recordEventLogUpdate(count, entries, state);
}

void ZarimCanvas::stopEventLog()
{
    if (m_pbCtrl)
        m_pbCtrl->stopEventLog();
    forgetEventLog();
    emit recordEventLogUpdate(0, QByteArray(), 0);
}

void ZarimCanvas::recordDayInfoUpdated(bool dst, const QByteArray &cells, int channelCount)
{
    if (m_pbCtrl)
        emit recordDayInfoUpdate(dst, cells, channelCount);
}

void ZarimCanvas::recordYearInfoUpdated(const QByteArray &payload)
{
    if (m_pbCtrl)
        emit recordYearInfoUpdate(payload);
}

void ZarimCanvas::requestTextSearch(int searchId, uint channelMask, int64_t from, int64_t to, const char *find,
                                    const char *combination, int combinationIndex, bool caseSensitive, bool dst)
{
    if (m_pbCtrl)
        m_pbCtrl->requestTextSearch(searchId, channelMask, from, to, find, combination, combinationIndex,
                                    caseSensitive, dst);
}

void ZarimCanvas::cancelTextSearch()
{
    if (m_pbCtrl)
        m_pbCtrl->cancelTextSearch();
}
