// ZarimCanvas: what a tile forwards to its view (playback transport, PTZ,
// relays, talk) and the playback master's calendar, event-log and text
// searches.
#include "common/tiles/zarimcanvas.h"

#include "common/media/zarimview.h"
#include "common/tiles/zarimtileoptions.h"

#include <QDate>
#include <QTimeZone>

#include <algorithm>
#include <cstdint>
#include <cstring>

// ---- forwarding ----------------------------------------------------------------------------

#define KY_FORWARD(name, call)                                                                                         \
    {                                                                                                                   \
        QMutexLocker lock(&m_drawMutex);                                                                                \
        if (m_view)                                                                                                     \
            m_view->call;                                                                                               \
    }

// The macro supplies the whole function body, which is why these definitions end without a
// semicolon. Each call runs under m_drawMutex, so the view cannot be exchanged by other holders of
// that lock while it works. Without a view the command is dropped, and the caller is not told.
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
    // The grid starts zeroed and the smaller of the two sizes is copied, so neither array is
    // overrun and cells without a source stay unmarked. The bytes lie column after column, as
    // gridCells is indexed [column][row].
    uint8_t grid[ZARIM_SMART_GRID_CELLS] = {};
    std::memcpy(grid, gridCells, std::min(sizeof grid, sizeof gridCells));
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->requestSmartSearchJpeg(ch, from, interval, count, mode, grid, dst, direction);
}

// Works as a switch: asking for the microphone while this tile already wants it turns it off, just
// as on = false does. Otherwise all microphones are told to stop before this one starts.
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
    // Emitted with the lock released, since directly connected slots run inside this call and may
    // reach tiles that need their own locks. It must come before setMic(true), or it could switch
    // off the microphone just turned on.
    emit disableMicAll();
    QMutexLocker lock(&m_drawMutex);
    // The lock was given up for the signal, so the view has to be checked again.
    if (m_view) {
        // The destination is set first, so that it is already in place when the microphone goes
        // on.
        m_view->setMicToUnit(toUnit);
        m_view->setMic(true);
    }
}

// The answer is passed on only by a live tile that still has its view; one arriving after a change
// to playback is dropped.
void ZarimCanvas::responseMicTrans(bool granted, bool toUnit)
{
    if (!m_playMode && hasView())
        emit playMic(granted, toUnit);
}

// Tells the listeners first, without the lock, and then gives the view just the direction: -2
// means backwards, while 0 and above count as forwards. The signal goes out even without a view.
void ZarimCanvas::playChangeSpeed(int speed)
{
    emit playSpeedChanged(speed);
    QMutexLocker lock(&m_drawMutex);
    if (m_view)
        m_view->setPlaybackDirection(speed >= 0);
}

// True means that the request reached a view of the playback master, not that sound is playing.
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

// True only if playback audio is on and set to this very channel. A negative ch becomes a very
// large unsigned number in the comparison, so -1 is compared as 4294967295.
bool ZarimCanvas::isPlaybackAudioChannel(int ch) const
{
    if (!playbackMaster)
        return false;
    QMutexLocker lock(&m_drawMutex);
    return m_view && m_view->audioEnabled() && m_view->audioChannel() == static_cast<uint32_t>(ch);
}

// False covers three cases the caller cannot tell apart: not the playback master, no view, or a
// view that refused. Daylight saving comes from the tile options, not from the caller.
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
    // The searches go through m_pbCtrl and not through the view. Without it a request ends here
    // quietly and no answer signal follows.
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
    // The year starts at midnight UTC, independent of the computer's time zone. For 2023 that is
    // 1672531200, and the span then ends at 1703635200, the start of 27 December.
    const int64_t start = QDate(year, 1, 1).startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
    // The start is stored before the request goes out, because the request itself carries only the
    // end.
    m_pbCtrl->setYearInfoStart(start);
    m_pbCtrl->requestYearInfo(start + kYearSpanSeconds);
}

// Ends the waiting and drops the part of the range not yet asked for. A timer id of 0 stands for
// no timer, so calling this twice does no harm.
void ZarimCanvas::forgetEventLog()
{
    if (m_eventLogTimer)
        killTimer(m_eventLogTimer);
    m_eventLogTimer = 0;
    m_eventLogRest = false;
    m_eventLogPendingFrom = m_eventLogPendingTo = 0;
}

// Asks for a span of the event log, at most kEventLogChunkSeconds at a time. A longer span is cut:
// the first chunk goes out now, and recordEventLogUpdated calls back here with the rest until
// nothing is left. False means that nothing is under way.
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
    // A span of exactly one chunk still goes out whole. With a chunk of C seconds, 1000 to 1500 +
    // C is first asked as 1000 to 1000 + C, and the rest then starts at 1001 + C.
    m_eventLogRest = toSec - fromSec > kEventLogChunkSeconds;
    if (m_eventLogRest) {
        m_eventLogPendingFrom = fromSec + kEventLogChunkSeconds;
        m_eventLogPendingTo = toSec;
        to = fromSec + kEventLogChunkSeconds;
    } else {
        m_eventLogPendingFrom = m_eventLogPendingTo = 0;
    }
    // Every request, also the one for a following chunk, gets a new number, by which late answers
    // to an earlier one are recognised.
    ++m_eventLogRequestId;
    m_eventLogDst = dst;
    if (!m_pbCtrl->requestEventLog(fromSec, to, m_eventLogRequestId, dst)) {
        forgetEventLog();
        return false;
    }
    // Started only once the request was accepted, so a refused one leaves no timer behind.
    m_eventLogTimer = startTimer(eventLogAnswerMs);
    return true;
}

// Takes one answer to the current request and passes it on. A state other than 0 means that more
// is to come, so the wait starts afresh with each part; 0 ends the chunk.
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

// Besides stopping the request, it sends an empty update with state 0, so that listeners waiting
// for the end get one even if no further answer comes.
void ZarimCanvas::stopEventLog()
{
    if (m_pbCtrl)
        m_pbCtrl->stopEventLog();
    forgetEventLog();
    emit recordEventLogUpdate(0, QByteArray(), 0);
}

// A late answer is dropped once m_pbCtrl is gone; the year's answer below is treated the same way.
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

// Hands the search on unchanged. Without m_pbCtrl nothing is sent and nothing reported, so a
// caller must not count on an answer.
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
