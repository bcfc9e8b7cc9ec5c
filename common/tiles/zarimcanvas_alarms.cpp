// ZarimCanvas: unit events and alarm marking: the hold and blink timers,
// the border colour, the digital zoom rectangle and the tile's timers.
#include "common/tiles/zarimcanvas.h"

#include "platform/log/tracelog.h"
#include "common/media/zarimview.h"
#include "common/tiles/zarimtilewindow.h"
#include "common/unit/zarimevents.h"

#include <QTimerEvent>

#include <algorithm>

namespace {
// Blinking lasts 7 ticks of 300 ms, about 2.1 seconds. The odd start matters: borderColor() paints
// red on odd counts, so the border is red at once and again at 5, 3 and 1.
constexpr int kBlinkMs = 300;
constexpr int kBlinkTicks = 7;
} // namespace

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
        // The 1 equals UPDATE_BOUNDS_REPAINT: the window shows the cleared picture without a move
        // or resize.
        if (!m_selfPainting && m_ferrow)
            UpdateBounds(m_ferrow, 1);
    }
    update();
}

// Returns true only when the tile took over the record's camera and started its view. With a null
// record the tile keeps its camera and just updates its marks and timers.
bool ZarimCanvas::alarmEvent(const siteInfo *record, int event, int holdSeconds, bool blink)
{
    // The marks are kept as bits, so an off event removes just its own: motion on, alarm on,
    // motion off leaves the alarm active.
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
        // At least 1 ms, because a zero Qt timer fires on every pass of the event loop. A negative
        // or zero hold therefore closes the alarm almost at once.
        m_holdTimer = startTimer(std::max(holdMs, 1));
    };
    // Nothing is active any more, so the hold countdown to closeAlarm begins. Text-in sets no bit
    // and would look quiet here, hence the exception.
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
    // No off event follows a text-in here, so its hold starts right away.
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
    // The count is above zero only while the blink timer runs, so it also tells whether there is a
    // timer to kill.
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
        // A QRect built from two points includes both corners, hence the -1. With a reference of
        // 2, x 10 and w 20 give 20 to 59, a width of 40.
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
    // An id of 0 means no timer is running. This test precedes the playbackMaster branch, which
    // returns before the tile's other timers are looked at.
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
        // Qt timers repeat, so the hold is killed before the signal, and closeAlarm goes out once
        // per hold.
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
