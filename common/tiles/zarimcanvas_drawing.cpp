// ZarimCanvas: the view's reports, drawing and the on-screen display: the
// title and information bars, the self-painted picture and overlay, bounds.
#include "common/tiles/zarimcanvas.h"

#include "common/media/zarimview.h"
#include "common/shell/displaylossguard.h"
#include "common/tiles/tilegeometry.h"
#include "common/tiles/zarimtileoptions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>

namespace {
// Tiles wider than this get the larger digital zoom reference in resizeEvent; a width of exactly
// 400 still counts as small.
constexpr int kWideTile = 400;
// Every icon of the self-painted overlay sits on this one row, below the title, whose baseline is
// at y 17.
constexpr int kIconTop = 28;

// Maps the colour option to a pen colour for the self-painted text. 0 and values outside 1 to 5
// come out white, so a bad setting still gives readable text on the black of an empty tile.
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

// Loads the icon from the Qt resources on each call and draws nothing if it cannot be loaded, so a
// missing icon leaves a gap but does not stop the rest of the overlay.
void drawIcon(QPainter &p, int x, const char *name)
{
    const QImage icon(QStringLiteral(":/img/event/") + QLatin1String(name));
    if (!icon.isNull())
        p.drawImage(x, kIconTop, icon);
}
} // namespace

// ---- view slots ---------------------------------------------------------------------------

void ZarimCanvas::updateInfo()
{
    // The tile is reported only while it is selected; updates of the other tiles stay silent.
    if (m_selected)
        emit selected(m_tileIndex);
}

// Only stores the flag. Both overlay paths read it at their next drawing and leave out the event
// icons while it is false, and updateVideo needs it for the PTZ flag it hands to DrawImage.
void ZarimCanvas::updateConnectionStatus(bool on)
{
    m_connected = on;
}

// The mode decides where the overlay's audio state comes from: the view's own audioEnabled() in
// playback, the shared liveAudio otherwise.
void ZarimCanvas::updateSetPlayMode(bool on)
{
    m_playMode = on;
}

// Sound of a tile that is hidden or has lost its view is dropped here, not queued for later.
void ZarimCanvas::updateAudio(const QByteArray &pcm)
{
    if (hasView() && isVisible())
        emit playAudio(pcm);
}

// True only with a view whose picture was not cleared and whose decoder knows a width. The drawing
// code calls it with m_drawMutex held, because m_view is used several times here without a lock of
// its own.
bool ZarimCanvas::viewHasPicture() const
{
    return m_view && !m_view->pictureCleared() && m_view->decoder().pictureWidth() > 0;
}

// Handles a new picture (ready) or the loss of it. A self-painting tile only schedules a paint,
// and paintEvent does the work; the other kind draws here at once under m_drawMutex, in the order
// surface size, colours, picture, overlay, Present.
void ZarimCanvas::updateVideo(bool ready)
{
    m_hasVideo = ready;
    // Without video the motion, sensor and panic marks of this channel and the audio recording
    // mark are stale, so they are reset before the next overlay reads them. The noVideo and
    // recording states are kept.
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
    // Once the display is gone the toolkit's globals go too: nothing more
    // is drawn, and a draw under way ends before the workers are stopped.
    if (!m_view || !m_ferrow || isHidden() || DisplayLossGuard::displayGone())
        return;
    const ZarimVideoDecoder &decoder = m_view->decoder();
    const int w = decoder.pictureWidth();
    const int h = decoder.outputHeight();
    // A decoder closed for a jump keeps no picture size until its next
    // picture: a surface of height 0 would fail and take the tile's drawing
    // objects with it for good.
    if (w > 0 && h > 0 && (w != m_surfaceWidth || h != m_surfaceHeight)) {
        // The size is remembered so that SetResolution runs only when it changes, and because the
        // expected buffer size below is worked out from it.
        m_surfaceWidth = w;
        m_surfaceHeight = h;
        SetResolution(m_ferrow, w, h);
    }
    const int ch = channelIndex();
    // The stored settings are scaled to the library's ranges and cut to whole numbers: a value of
    // 50 gives 64 for brightness, 256 for contrast and 512 for saturation. Hue goes through
    // unscaled.
    SetColorTransform(m_ferrow, static_cast<int>(m_site.brightness[ch] * 1.28), static_cast<int>(m_site.contrast[ch] * 5.12),
                      static_cast<int>(m_site.saturation[ch] * 10.24), m_site.hue[ch]);
    // Holding the QByteArray in a local keeps the bytes alive until DrawImage has returned.
    const QByteArray picture = decoder.picture();
    const bool cleared = m_view->pictureCleared() || picture.isEmpty();
    // Packed pictures take 2 bytes a pixel, the other kind 1.5: for 704x480 that is 675840 or
    // 506880 bytes. A shorter buffer would be read past its end. A cleared picture needs no bytes,
    // as it is drawn with a null pointer.
    const int expected = m_surfaceKind == FERROW_DRAW_PACKED ? m_surfaceWidth * m_surfaceHeight * 2
                                                            : m_surfaceWidth * m_surfaceHeight * 3 / 2;
    // A picture whose size does not match the surface is skipped.
    if (cleared || picture.size() >= expected)
        DrawImage(m_ferrow, cleared ? nullptr : reinterpret_cast<const unsigned char *>(picture.constData()),
                  m_ptzMode && m_connected, nullptr);
    // While a search area is being chosen the picture stays free of text and icons.
    if (!areaMode)
        drawOsdLocked();
    Present(m_ferrow);
}

// Joins the enabled parts in the fixed order number, name, site. The separator is added only when
// something precedes it, so with the number switched off "Gate" and "North" give "Gate - North",
// with no leading dash. With all three off the title is empty.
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

// Builds the information text, such as " 30pps 704x480", or an empty string when there is no
// picture or the option is off. It locks m_drawMutex although drawOsdLocked calls it with the lock
// already held, so the mutex must allow the same thread to lock it again.
QString ZarimCanvas::composeInfo() const
{
    QMutexLocker lock(&m_drawMutex);
    if (!viewHasPicture() || !m_hasVideo || !g_tileOptions.ips)
        return {};
    const int w = m_view->decoder().width();
    const int h = m_view->decoder().height();
    if (w <= 0)
        return {};
    // The rates are atomics written by timeout_pps; the byte rate is added only while the
    // information overlay is on.
    if (g_infoOverlay.load())
        return QString::asprintf(" %dbps %dpps %dx%d", m_byteRate.load(), m_framesPerSecond.load(), w, h);
    return QString::asprintf(" %dpps %dx%d", m_framesPerSecond.load(), w, h);
}

// Collects the states and texts for the library's overlay. The caller must hold m_drawMutex and
// have checked m_ferrow. A missing view is tolerated, because each use of m_view depends on
// viewHasPicture().
void ZarimCanvas::drawOsdLocked()
{
    int recordState = OSD_RECORD_NONE, videoState = OSD_VIDEO_NORMAL;
    bool sensor = false, ptz = false, audio = false, mic = false, audioRecord = false;
    const int ch = channelIndex();
    const bool picture = viewHasPicture();
    // Without a connection, or with the event option off, the initial values stand and no event
    // state is shown.
    if (g_tileOptions.event && m_connected) {
        videoState = m_site.noVideo[ch] ? OSD_VIDEO_LOSS : OSD_VIDEO_NORMAL;
        // Before there is a picture only a negative recording state is reported, as
        // OSD_RECORD_OFF; once there is one, the raw state replaces it below.
        recordState = m_site.recording < 0 ? OSD_RECORD_OFF : OSD_RECORD_NONE;
        if (picture) {
            // Loss of video outranks motion: with both flags set the state stays OSD_VIDEO_LOSS.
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
    // The utf16() pointers are valid only while their strings live unchanged, so title and info
    // are named locals and the status text is a member; temporaries made earlier would leave
    // dangling pointers.
    DrawOsd(m_ferrow, recordState, videoState, m_playMode, sensor, ptz, audio, mic, audioRecord,
            reinterpret_cast<const char16_t *>(title.utf16()), reinterpret_cast<const char16_t *>(m_statusText.utf16()),
            reinterpret_cast<const char16_t *>(info.utf16()), g_tileOptions.osdFontColor);
}

// Refreshes the texts alone when the view's message changes. A self-painting tile repaints as a
// whole; the other kind hands the new texts to DrawOsd with zero for every event state and does
// not call Present itself.
void ZarimCanvas::updateMessage()
{
    if (m_selfPainting) {
        if (hasView() && isVisible())
            update();
        return;
    }
    QMutexLocker lock(&m_drawMutex);
    if (!m_view || !m_ferrow || isHidden() || areaMode || DisplayLossGuard::displayGone())
        return;
    const QString title = composeTitle();
    m_statusText = (viewHasPicture() && g_tileOptions.time) ? m_view->message() : QString();
    const QString info = composeInfo();
    DrawOsd(m_ferrow, 0, 0, m_playMode, 0, 0, 0, 0, 0, reinterpret_cast<const char16_t *>(title.utf16()),
            reinterpret_cast<const char16_t *>(m_statusText.utf16()), reinterpret_cast<const char16_t *>(info.utf16()),
            g_tileOptions.osdFontColor);
}

// These slots only store the state in m_site, the first four under the tile's current channel.
// None of them asks for a repaint, so a change shows when the overlay is next drawn.
void ZarimCanvas::updateNoVideoEvent(bool on) { m_site.noVideo[channelIndex()] = on; }
void ZarimCanvas::updateMotionEvent(bool on) { m_site.motionOn[channelIndex()] = on; }
void ZarimCanvas::updateSensorEvent(bool on) { m_site.sensorOn[channelIndex()] = on; }
void ZarimCanvas::updatePanicEvent(bool on) { m_site.panicOn[channelIndex()] = on; }
// The sign matters to the overlay: updateImage draws the "norec" icon for a negative state and the
// "rec" icon for a positive one, and nothing for 0.
void ZarimCanvas::updateRecordEvent(int state) { m_site.recording = state; }
void ZarimCanvas::updateAudioRecordEvent(bool on) { m_site.audioRecording = on; }

void ZarimCanvas::updateSize(int w, int h)
{
    // Queued from the view: the last size of a view stopped a moment ago may
    // still arrive. It is the size of a picture the tile no longer shows and
    // would keep the empty tile at that shape. (The next view's own size
    // arrives after any earlier one.)
    if (!m_view)
        return;
    fitToPicture(w, h);
}

// Adopts the shape of the picture and asks for a new layout only when a ratio really changed, so
// that repeated reports of the same size do not set off a layout each time. Empty or negative
// sizes are ignored and keep the last shape.
void ZarimCanvas::fitToPicture(int w, int h)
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

// Turns the counts gathered since the last call into the shown rates. Reading and resetting happen
// under one lock, so the two counts cover the same span.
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

// Drops the picture in the view first and redraws after that, so the redraw no longer finds it.
// The self-painting kind waits for paintEvent; the other kind updates its surface at once.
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
    // The playback master takes no part in painting; resizeEvent, updateImage and updateBounds
    // leave early for it too.
    if (playbackMaster)
        return;
    // Here m_image is built anew in full tile size for every paint, then copied to the widget.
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
    // Without a view there is no overlay to draw, only the bounds; with one the overlay is drawn
    // afresh, except in area mode. Either way Present comes last.
    if (!m_view)
        UpdateBounds(m_ferrow, 1);
    else if (!areaMode)
        drawOsdLocked();
    Present(m_ferrow);
}

// For callers that already hold m_drawMutex and have checked m_ferrow. The flag is 1 only for a
// tile without a view.
void ZarimCanvas::redrawBoundsLocked()
{
    UpdateBounds(m_ferrow, m_view ? 0 : 1);
    Present(m_ferrow);
}

// Reacts to a layout change according to its kind: MOVE brings the library's surface to the new
// place, REPAINT schedules a paint, SIZE fits the tile to the picture, and ALL does the first and
// then the last. Hidden tiles are skipped.
void ZarimCanvas::updateBounds(int how)
{
    if (playbackMaster || isHidden())
        return;
    // The size is copied under the lock, which is released before fitToPicture emits resizeCanvas,
    // so that directly connected slots do not run while this function holds the drawing lock.
    auto sizeStep = [this] {
        int w = 0, h = 0;
        {
            QMutexLocker lock(&m_drawMutex);
            if (!m_view)
                return;
            w = m_view->decoder().width();
            h = m_view->decoder().height();
        }
        fitToPicture(w, h);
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
        // The zoom reference follows the tile: 400 pixels wide gives 352x240 and factor 2, 401
        // gives 704x480 and factor 4. updateImage scales the picture to this reference before it
        // cuts out m_dzoomRect.
        const bool wide = width() > kWideTile;
        m_zoomReference = wide ? 4 : 2;
        m_referenceWidth = wide ? 704 : 352;
        m_referenceHeight = wide ? 480 : 240;
    } else {
        QMutexLocker lock(&m_drawMutex);
        // A hidden tile shows nothing: its bounds are taken when it is shown
        // again, once, however often the layout resized it meanwhile.
        if (m_ferrow && isVisible())
            redrawBoundsLocked();
        if (m_view)
            m_view->setTileHeight(height());
    }
    m_halfWidth = width() / 2;
    m_halfHeight = height() / 2;
}

// Composes the self-painted tile in m_image: picture, colour adjustment, icons, then texts. It
// always returns true, also when it stops early.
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
        // Everything needed from the view is copied in one go, so the slow scaling and painting
        // below run without the lock and do not touch a view that may be gone by then.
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
    // The decoder may report a width and still hand out no image; the tile is then treated as
    // empty.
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
        // m_dzoomRect is in coordinates of the reference size, not of the decoded picture, so the
        // picture must be scaled to the reference first. The cut-out part is then stretched over
        // the whole tile.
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
    // A tile of zero width or height gives a null image, on which no painter can work.
    if (m_image.isNull())
        return true;
    QPainter p(&m_image);
    p.setFont(m_textFont);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Plus adds the colours of icons and lines to the picture, so black parts of an icon leave the
    // picture as it is.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // An empty tile shows just its number, counted from 1: index 0 reads "1".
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
        // The limit is the right edge for the audio and microphone icons. The audio recording icon
        // takes the last 20 pixels, so a 120 pixel tile leaves 100, and a microphone icon at 88
        // (88 + 16 = 104) is left out.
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
            // The microphone moves one 20 pixel place to the right, from 88 to 108, when the live
            // audio icon takes the first.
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
    // Text is painted normally again: added to a bright picture, it would wash out.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(textColour, 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    const QString title = composeTitle();
    p.drawText(10, 17, title);
    QString status = (hasPicture && g_tileOptions.time) ? message : QString();
    {
        // The member is also written by the drawing slots under this lock, so it is set here under
        // the same one.
        QMutexLocker lock(&m_drawMutex);
        m_statusText = status;
    }
    if (!status.isEmpty())
        p.drawText(10, height() - 9, status);
    if (m_hasVideo && vw > 0) {
        const QString info =
            g_tileOptions.ips ? QString::asprintf(" %dpps %dx%d", m_framesPerSecond.load(), vw, vh) : QString();
        const QFontMetrics fm(m_textFont);
        // The text is measured first so that it ends 8 pixels before the right edge whatever its
        // length.
        p.drawText(width() - fm.horizontalAdvance(info) - 8, height() - fm.height() + 4, info);
    }
    return true;
}

// Area mode's counterpart to updateImage: the picture without zoom, icons or texts, and over it
// the search grid with its chosen cells.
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
    // Besides hiding the grid, this keeps a zero column or row count from reaching the divisions
    // below.
    if (!gridShown || gridColumns <= 0 || gridRows <= 0)
        return;
    const int W = width(), H = height();
    // Cells get the whole-number share of the tile: 352 pixels in 10 columns give 35 each, with 2
    // left over.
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
    // The limits of 32 columns and 16 rows keep the indexes within the cells that toggleGridCell
    // can set, even when the shown grid is finer.
    for (int c = 0; c < std::min(gridColumns, 32); ++c)
        for (int r = 0; r < std::min(gridRows, 16); ++r)
            if (gridCells[c][r]) {
                // The last column and row take the leftover pixels: of 352 pixels in 10 columns,
                // the last starts at 315 and is 37 wide, so the marked area reaches the edge.
                const int w2 = c == gridColumns - 1 ? W - c * cw : cw;
                const int h2 = r == gridRows - 1 ? H - r * rh : rh;
                // A QRect made from two points includes both corners, hence the - 1.
                p.drawRect(QRect(QPoint(c * cw, r * rh), QPoint(c * cw + w2 - 1, r * rh + h2 - 1)));
            }
}

// Flips the cell under a click. The cell sizes are worked out as in updateJustImage, so the click
// meets the cell drawn there. No repaint is requested here.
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

// Looks through the whole array, so cells marked outside the current column and row count are
// found as well.
bool ZarimCanvas::hasSearchArea() const
{
    for (const auto &column : gridCells)
        for (uint8_t cell : column)
            if (cell)
                return true;
    return false;
}

// Draws the tile into a picture of the whole window. A self-painting tile reuses m_image from its
// last paint; the other kind has the library copy its surface back.
void ZarimCanvas::drawSnapshot(QPainter *painter)
{
    if (!painter || !hasView())
        return;
    if (!m_selfPainting) {
        // A transparent image stands in first, so if the copy fails the tile leaves the painter's
        // background untouched.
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
    // pos() is the tile's place in its parent, so several tiles can draw themselves into one
    // painter side by side.
    painter->drawImage(pos(), m_image);
}
