/*
 * Holds the requests the GUI thread leaves for a view's worker thread and turns them into unit
 * messages when that thread is ready to send. Setters store values and raise pending flags under
 * m_mutex, and most of them then wake the worker. sendLive and sendPlayback copy and clear what
 * waits under the lock, then call the ZarimRequestSender with the lock released, so a slow send
 * does not block a setter. Talk and pause state also depends on the unit's answers, which come
 * back through micReply and pauseReportOutdated. The two reset methods drop state tied to an old
 * connection before a new one is used.
 */
#include "common/media/zarimviewmailbox.h"

#include "platform/log/tracelog.h"
#include "common/unit/zarimrequest.h"
#include "platform/pollwakeup.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// Tells sendLive which stored value goes into a PTZ message: none, the shared speed, or the shared
// number.
enum class PtzArgs { None, Speed, Number };

// One row per PTZ request: the unit's command code, the axes it moves and the text it logs.
struct PtzEntry
{
    uint32_t code;
    // Pan and tilt hold a direction. Zoom, focus and iris hold just 1 for an axis in use, since in
    // and out have separate command codes. A zero also keeps that axis's speed byte at zero in
    // sendLive.
    uint8_t pan;
    uint8_t tilt;
    uint8_t zoom;
    uint8_t focus;
    uint8_t iris;
    PtzArgs args;
    const char *log;
};

// In the rows below, plus means right for pan and up for tilt, minus means left and down.
constexpr uint8_t P = ZARIM_PTZ_DIR_PLUS;
constexpr uint8_t M = ZARIM_PTZ_DIR_MINUS;

// Indexed by ZarimViewMailbox::PtzRequest.
const PtzEntry kPtzTable[ZarimViewMailbox::PtzRequestCount] = {
    {ZARIM_PTZ_STOP, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Stop"},
    {ZARIM_PTZ_MENU, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Control"},
    {ZARIM_PTZ_EASY_FOCUS, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Easy Focus"},
    {ZARIM_PTZ_MOVE, M, P, 0, 0, 0, PtzArgs::Speed, "< Send PTZ LeftUp speed:"},
    {ZARIM_PTZ_MOVE, 0, P, 0, 0, 0, PtzArgs::Speed, "< Send PTZ Up speed:"},
    {ZARIM_PTZ_MOVE, P, P, 0, 0, 0, PtzArgs::Speed, "< Send PTZ RightUp speed:"},
    {ZARIM_PTZ_MOVE, M, 0, 0, 0, 0, PtzArgs::Speed, "< Send PTZ Left speed:"},
    {ZARIM_PTZ_MOVE, P, 0, 0, 0, 0, PtzArgs::Speed, "< Send PTZ Right speed:"},
    {ZARIM_PTZ_MOVE, M, M, 0, 0, 0, PtzArgs::Speed, "< Send PTZ LeftDown speed:"},
    {ZARIM_PTZ_MOVE, 0, M, 0, 0, 0, PtzArgs::Speed, "< Send PTZ Down speed:"},
    {ZARIM_PTZ_MOVE, P, M, 0, 0, 0, PtzArgs::Speed, "< Send PTZ RightDown speed:"},
    {ZARIM_PTZ_ZOOM_IN, 0, 0, 1, 0, 0, PtzArgs::Speed, "< Send PTZ ZoomIn speed:"},
    {ZARIM_PTZ_ZOOM_OUT, 0, 0, 1, 0, 0, PtzArgs::Speed, "< Send PTZ ZoomOut speed:"},
    {ZARIM_PTZ_FOCUS_IN, 0, 0, 0, 1, 0, PtzArgs::Speed, "< Send PTZ FocusIn speed:"},
    {ZARIM_PTZ_FOCUS_OUT, 0, 0, 0, 1, 0, PtzArgs::Speed, "< Send PTZ FocusOut speed:"},
    {ZARIM_PTZ_IRIS_IN, 0, 0, 0, 0, 1, PtzArgs::Speed, "< Send PTZ IrisIn speed:"},
    {ZARIM_PTZ_IRIS_OUT, 0, 0, 0, 0, 1, PtzArgs::Speed, "< Send PTZ IrisOut speed:"},
    {ZARIM_PTZ_PRESET, 0, 0, 0, 0, 0, PtzArgs::Number, "< Send PTZ Preset num: "},
    {ZARIM_PTZ_SCAN, 0, 0, 0, 0, 0, PtzArgs::Number, "< Send PTZ Scan num: "},
    {ZARIM_PTZ_TOUR, 0, 0, 0, 0, 0, PtzArgs::Number, "< Send PTZ Tour num: "},
    {ZARIM_PTZ_PATTERN, 0, 0, 0, 0, 0, PtzArgs::Number, "< Send PTZ Patern num: "},
    {ZARIM_PTZ_HOME, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Home"},
    {ZARIM_PTZ_ALARM, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Alarm"},
    {ZARIM_PTZ_ON, 0, 0, 0, 0, 0, PtzArgs::Number, "< Send PTZ On num: "},
    {ZARIM_PTZ_OFF, 0, 0, 0, 0, 0, PtzArgs::Number, "< Send PTZ Off num: "},
    {ZARIM_PTZ_ENTER, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Enter"},
    {ZARIM_PTZ_ESC, 0, 0, 0, 0, 0, PtzArgs::None, "< Send PTZ Esc"},
};

} // namespace

// Runs with m_mutex held in the setters and in sendLive, so nothing reached through wake may take
// this mailbox's lock. Without a wakeup object the request just waits for the next send call.
void ZarimViewMailbox::requestLeft()
{
    if (m_wakeup)
        m_wakeup->wake();
}

// ---- live setters ----------------------------------------------------------

void ZarimViewMailbox::setStreamChange()
{
    // Stores no stream type: sendLive takes it from its target, so several changes before one send
    // collapse into a single request for the type current at that time.
    QMutexLocker lock(&m_mutex);
    m_streamChangePending = true;    requestLeft();
}

void ZarimViewMailbox::setMic(bool on)
{
    // Records only what the operator wants. sendLive compares it with the granted and requested
    // flags to decide whether an on or off message is due.
    QMutexLocker lock(&m_mutex);
    m_micWanted = on;    requestLeft();
}

void ZarimViewMailbox::setMicToUnit(bool toUnit)
{
    // Leaves no wake, because the flag only selects the channel of a talk message that something
    // else triggers.
    QMutexLocker lock(&m_mutex);
    m_micToUnit = toUnit;
}

void ZarimViewMailbox::sendMicData(const char *data, int length)
{
    // Null or empty input leaves an older waiting block in place. A block longer than
    // kMicBufferSize is cut to its first kMicBufferSize bytes.
    if (!data || length <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    // Only the newest block is kept: talk that cannot be sent in time is replaced.
    m_micBuffer = QByteArray(data, std::min(length, kMicBufferSize));
    // The block stays pending until talk is granted, as sendLive passes it on only then.
    m_micDataPending = true;    requestLeft();
}

void ZarimViewMailbox::ptz(PtzRequest request)
{
    // The request is an index into m_ptz and kPtzTable, so a value outside the enum is dropped
    // before either is touched.
    if (request < 0 || request >= PtzRequestCount)
        return;
    QMutexLocker lock(&m_mutex);
    // One bit per request, so pressing the same button twice before it is sent results in one
    // message.
    m_ptz.set(size_t(request));
    m_ptzPending = true;    requestLeft();
}

void ZarimViewMailbox::ptzWithSpeed(PtzRequest request, int speed)
{
    if (request < 0 || request >= PtzRequestCount)
        return;
    QMutexLocker lock(&m_mutex);
    // All waiting requests share this one speed. If Left at 3 and ZoomIn at 7 both wait, both go
    // out with 7.
    m_ptzSpeed = speed;
    m_ptz.set(size_t(request));
    m_ptzPending = true;    requestLeft();
}

void ZarimViewMailbox::ptzWithNumber(PtzRequest request, int number)
{
    if (request < 0 || request >= PtzRequestCount)
        return;
    QMutexLocker lock(&m_mutex);
    // Shared in the same way by preset, scan, tour, pattern and auxiliary requests: the latest
    // number applies to whichever of them are still waiting.
    m_ptzNumber = number;
    m_ptz.set(size_t(request));
    m_ptzPending = true;    requestLeft();
}

void ZarimViewMailbox::ptzPreset(int number, bool shift)
{
    QMutexLocker lock(&m_mutex);
    m_ptzNumber = number;
    // Only a preset reads the shift flag; sendLive ignores it for the other numbered requests.
    m_ptzShift = shift;
    m_ptz.set(PtzPreset);
    m_ptzPending = true;    requestLeft();
}

void ZarimViewMailbox::ptzMoveStop()
{
    QMutexLocker lock(&m_mutex);
    // A stop cancels every waiting request except easy focus, so a move queued earlier cannot go
    // out after the stop and start the camera again.
    const bool easyFocus = m_ptz.test(PtzEasyFocus);
    m_ptz.reset();
    m_ptz.set(PtzEasyFocus, easyFocus);
    m_ptz.set(PtzStop);
    m_ptzPending = true;    requestLeft();
}

void ZarimViewMailbox::alarmOut(int relay, bool on)
{
    QMutexLocker lock(&m_mutex);
    // Just one relay request can wait. The newest call replaces the number and sets exactly one of
    // the on and off flags, so the two are not pending together.
    m_relayNumber = relay;
    m_relayOnPending = on;
    m_relayOffPending = !on;    requestLeft();
}

void ZarimViewMailbox::requestSmartSearchData(int channel, int from, int to, int interval, bool dst)
{
    QMutexLocker lock(&m_mutex);
    // The order of these slots is the argument order sendLive uses, so both places must change
    // together. A second search before the send replaces the first.
    m_smartData[0] = channel;
    m_smartData[1] = from;
    m_smartData[2] = to;
    m_smartData[3] = interval;
    m_smartDataDst = dst;
    m_smartDataPending = true;    requestLeft();
}

void ZarimViewMailbox::requestSmartSearchJpeg(int channel, int from, int interval, int count, int mode,
                                              const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst,
                                              bool direction)
{
    QMutexLocker lock(&m_mutex);
    m_smartJpeg[0] = channel;
    m_smartJpeg[1] = from;
    m_smartJpeg[2] = interval;
    m_smartJpeg[3] = count;
    m_smartJpeg[4] = mode;
    // The grid is copied here, so the caller's array need not outlive the call. A null grid is
    // sent as all cells zero.
    if (grid)
        std::memcpy(m_smartGrid.data(), grid, m_smartGrid.size());
    else
        m_smartGrid.fill(0);
    m_smartJpegDst = dst;
    m_smartJpegDirection = direction;
    m_smartJpegPending = true;    requestLeft();
}

// ---- playback setters -----------------------------------------------------------

void ZarimViewMailbox::playback(PlaybackRequest request)
{
    if (request < 0 || request >= PbRequestCount)
        return;
    QMutexLocker lock(&m_mutex);
    // Buttons collect as bits and go out together in the next sendPlayback, in the order of its
    // blocks and not in the order they were pressed.
    m_pb.set(size_t(request));
    m_playbackPending = true;    requestLeft();
}

void ZarimViewMailbox::setTimeChange(uint32_t time, int offset, bool dst)
{
    QMutexLocker lock(&m_mutex);
    m_changeTime = time;
    m_changeOffset = offset;
    m_changeDst = dst;
    // Both flags are needed: sendPlayback returns early without m_playbackPending, and
    // m_timeChangePending tells it to send the time and lets timeChangePending() report the jump
    // until then.
    m_timeChangePending = true;
    m_playbackPending = true;    requestLeft();
}

void ZarimViewMailbox::setPlaybackChannels(const int32_t *table, int count, bool dst)
{
    QMutexLocker lock(&m_mutex);
    // Zeroing first keeps entries past count from carrying over an earlier table. The count is
    // clamped, so a negative one copies nothing and one above kPlaybackChannels stops at the end
    // of the array.
    m_playbackChannels.fill(0);
    if (table)
        std::copy(table, table + std::clamp(count, 0, kPlaybackChannels), m_playbackChannels.begin());
    m_changeDst = dst;
    m_channelsPending = true;
    m_playbackPending = true;    requestLeft();
}

void ZarimViewMailbox::setAudioChannel(bool enabled, int channel)
{
    QMutexLocker lock(&m_mutex);
    // The channel is stored even when audio is off; sendPlayback replaces it with kAudioOff when
    // it takes the request.
    m_audioEnabled = enabled;
    m_audioChannel = channel;
    m_audioChannelPending = true;
    m_playbackPending = true;    requestLeft();
}

void ZarimViewMailbox::setForward(bool forward)
{
    // Nothing is sent for this, so there is no pending flag and no wake. The value decides whether
    // the next fast request doubles the speed.
    QMutexLocker lock(&m_mutex);
    m_forward = forward;
}

// ---- senders ---------------------------------------------------------------------

void ZarimViewMailbox::sendLive(ZarimRequestSender &sender, const LiveTarget &target)
{
    // Snapshot under the lock, clear what is taken, send outside it.
    bool streamChange = false;
    // Stays -1 when no PTZ request waits; otherwise it is the row in kPtzTable.
    int ptzRequest = -1;
    int ptzSpeed = 0;
    int ptzNumber = 0;
    bool ptzShift = false;
    bool relayPending = false;
    int relay = 0;
    bool relayOn = false;
    // At most one talk message goes out per call.
    enum class Talk { None, Off, On, Data } talk = Talk::None;
    int32_t talkChannel = target.channel;
    QByteArray micData;
    bool smartData = false;
    int smartDataArgs[4] = {};
    bool smartDataDst = false;
    bool smartJpeg = false;
    int smartJpegArgs[5] = {};
    std::array<uint8_t, ZARIM_SMART_GRID_CELLS> grid{};
    bool smartJpegDst = false;
    bool smartJpegDirection = false;
    {
        QMutexLocker lock(&m_mutex);
        streamChange = m_streamChangePending;
        m_streamChangePending = false;
        if (m_ptzPending) {
            // The lowest index wins, and stop is row 0. After ptzMoveStop with easy focus still
            // waiting, this call sends the stop and the next one sends easy focus.
            for (int i = 0; i < PtzRequestCount; ++i) {
                if (m_ptz.test(size_t(i))) {
                    ptzRequest = i;
                    m_ptz.reset(size_t(i));
                    break;
                }
            }
            // One request per call; one still waiting goes out on the next
            // call, not with the operator's next request (which it would
            // then go ahead of, or hold back).
            m_ptzPending = m_ptz.any();
            // Without this wake the remaining bits would sit until some other event brought the
            // worker back here.
            if (m_ptzPending)
                requestLeft();
            ptzSpeed = m_ptzSpeed;
            ptzNumber = m_ptzNumber;
            ptzShift = m_ptzShift;
        }
        if (m_relayOnPending) {
            relayPending = true;
            relay = m_relayNumber;
            relayOn = true;
            m_relayOnPending = false;
        } else if (m_relayOffPending) {
            relayPending = true;
            relay = m_relayNumber;
            m_relayOffPending = false;
        }
        // Channel -1 addresses the unit itself instead of a camera. It must be chosen before the
        // off case clears m_micToUnit, or the off message would go to the camera channel.
        if (m_micToUnit)
            talkChannel = -1;
        // Off is sent only for talk that was granted, and it clears the whole talk state so a
        // later on starts afresh. On is sent once, as m_micRequested blocks repeats until micReply
        // clears it. Sound goes out only between the grant and the off.
        if (!m_micWanted && m_micGranted) {
            talk = Talk::Off;
            m_micToUnit = false;
            m_micGranted = false;
            m_micRequested = false;
        } else if (m_micWanted && !m_micGranted && !m_micRequested) {
            talk = Talk::On;
            m_micRequested = true;
        } else if (m_micWanted && m_micGranted && m_micDataPending && !m_micBuffer.isEmpty()) {
            talk = Talk::Data;
            // The copy shares its bytes with m_micBuffer. That holds outside the lock because
            // sendMicData assigns a new array and does not write into the old one.
            micData = m_micBuffer;
            m_micDataPending = false;
        }
        if (m_smartDataPending) {
            smartData = true;
            std::copy(m_smartData, m_smartData + 4, smartDataArgs);
            smartDataDst = m_smartDataDst;
            m_smartDataPending = false;
        }
        if (m_smartJpegPending) {
            smartJpeg = true;
            std::copy(m_smartJpeg, m_smartJpeg + 5, smartJpegArgs);
            grid = m_smartGrid;
            smartJpegDst = m_smartJpegDst;
            smartJpegDirection = m_smartJpegDirection;
            m_smartJpegPending = false;
        }
    }

    if (streamChange)
        sender.requestStreamChange(uint32_t(target.channel), uint32_t(target.streamType), kStreamChangeMode, false);

    if (ptzRequest >= 0) {
        const PtzEntry &e = kPtzTable[ptzRequest];
        ZarimRequest::PtzFields f;
        // A copy, because the shift bit may be added and the table is constant.
        uint32_t code = e.code;
        // Only the low byte travels: a speed of 300 is sent as 44, while the log line shows 300.
        const auto speedByte = uint8_t(ptzSpeed & 0xFF);
        // The number travels in the field that otherwise holds the pan direction, so a numbered
        // request leaves the axis fields at their defaults.
        if (e.args == PtzArgs::Number) {
            f.panOrNumber = uint8_t(ptzNumber & 0xFF);
            if (ptzRequest == PtzPreset && ptzShift)
                code |= ZARIM_PTZ_SHIFT;
        } else {
            f.panOrNumber = e.pan;
            f.tilt = e.tilt;
            f.zoom = e.zoom;
            f.focus = e.focus;
            f.iris = e.iris;
            if (e.args == PtzArgs::Speed) {
                // Speed goes only to the axes the row uses. LeftUp at speed 5 sets pan and tilt
                // speed to 5 and leaves zoom, focus and iris speed at 0.
                f.panSpeed = e.pan ? speedByte : 0;
                f.tiltSpeed = e.tilt ? speedByte : 0;
                f.zoomSpeed = e.zoom ? speedByte : 0;
                f.focusSpeed = e.focus ? speedByte : 0;
                f.irisSpeed = e.iris ? speedByte : 0;
            }
        }
        sender.requestPtzControl(ZarimRequest::ptzBlock(uint32_t(target.channel), code, f));
        if (e.args == PtzArgs::Speed)
            KY_LOG << e.log << ptzSpeed;
        else if (ptzRequest == PtzPreset)
            KY_LOG << e.log << ptzNumber << "shift: " << (ptzShift ? "true" : "false");
        else if (e.args == PtzArgs::Number)
            KY_LOG << e.log << ptzNumber;
        else
            KY_LOG << e.log;
    }

    if (relayPending) {
        uint8_t block[ZARIM_RELAY_PAYLOAD_SIZE];
        ZarimRequest::relayBlock(block, uint8_t(relay & 0xFF), relayOn);
        sender.requestRelayControl(block);
    }

    switch (talk) {
    case Talk::Off:
        sender.requestMicControl(talkChannel, false);
        KY_LOG << ">> requestMicOff channel(" << talkChannel << ")";
        break;
    case Talk::On:
        sender.requestMicControl(talkChannel, true);
        KY_LOG << ">> requestMicOn channel(" << talkChannel << ")";
        break;
    case Talk::Data:
        sender.sendAudioFrame(talkChannel, micData.constData(), int(micData.size()));
        break;
    case Talk::None:
        break;
    }

    if (smartData)
        sender.requestSmartSearchData(uint32_t(smartDataArgs[0]), uint32_t(smartDataArgs[1]),
                                      uint32_t(smartDataArgs[2]), uint32_t(smartDataArgs[3]), smartDataDst);
    if (smartJpeg)
        sender.requestSmartSearchJpeg(uint32_t(smartJpegArgs[0]), uint32_t(smartJpegArgs[1]),
                                      uint32_t(smartJpegArgs[2]), uint32_t(smartJpegArgs[3]),
                                      uint32_t(smartJpegArgs[4]), grid.data(), smartJpegDst,
                                      smartJpegDirection ? 1 : 0);
}

// Sends everything that waits in one call, unlike the one PTZ request per sendLive: buttons first,
// then the time change, the channel table and the audio channel. Both callbacks run without the
// lock, so a directly connected slot may call setForward without deadlocking. Either callback may
// be empty.
void ZarimViewMailbox::sendPlayback(ZarimRequestSender &sender, int cameraCount,
                                    const std::function<void(int)> &changeSpeed,
                                    const std::function<void()> &disableTimeEdit)
{
    std::bitset<PbRequestCount> pb;
    bool timeChange = false;
    uint32_t changeTime = 0;
    int changeOffset = 0;
    bool timeDst = false;
    bool channels = false;
    bool channelsDst = false;
    std::array<int32_t, kPlaybackChannels> table{};
    bool audioChannel = false;
    bool audioEnabled = false;
    int audioChannelValue = 0;
    int speed = 1;
    bool forward = true;
    bool askedPaused = false;
    int playAnswersDue = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_playbackPending)
            return;
        pb = m_pb;
        m_pb.reset();
        // Working copies: each button below builds on the speed and pause state left by the one
        // before it, and the results are stored once at the end.
        speed = m_speed;
        forward = m_forward;
        askedPaused = m_askedPaused;
        playAnswersDue = m_playAnswersDue;
        if (m_timeChangePending) {
            timeChange = true;
            changeTime = m_changeTime;
            changeOffset = m_changeOffset;
            timeDst = m_changeDst;
            m_timeChangePending = false;
            m_changeDst = false;
            m_changeOffset = 0;
        }
        if (m_channelsPending) {
            channels = true;
            table = m_playbackChannels;
            channelsDst = m_changeDst;
            m_changeDst = false;
            m_channelsPending = false;
        }
        if (m_audioChannelPending) {
            audioChannel = true;
            m_audioChannelPending = false;
            // The stored channel changes too, so a later channel table sent while audio is off
            // also carries kAudioOff.
            if (!m_audioEnabled)
                m_audioChannel = int(kAudioOff);
        }
        audioEnabled = m_audioEnabled;
        audioChannelValue = m_audioChannel;
        // Cleared under the same lock as the copying, so a request that arrives during the sends
        // raises the flag again and is taken by the next call.
        m_playbackPending = false;
    }

    constexpr uint32_t kReverse = 1;
    constexpr uint32_t kForward = 0;
    auto announce = [&](int value) {
        // The direction follows every speed change, so the next fast request
        // sees it even when the tile's slot is not connected directly.
        forward = value >= 0;
        // Zero stands for paused, after a pause or a single step. It also counts as forward, so
        // fast forward after a pause goes from speed 1 to 2, while fast reverse starts at 1.
        if (value == 0) {
            askedPaused = true;
        } else {
            // Only a play after a pause changes the unit's state, so only
            // that one is answered with a report of playing.
            if (askedPaused)
                ++playAnswersDue;
            askedPaused = false;
        }
        if (changeSpeed)
            changeSpeed(value);
    };

    // Pausing and stepping leave the time edit alone. The test also passes when no button waits,
    // so a lone time change or channel request disables the edit as well.
    if (!pb.test(PbPause) && !pb.test(PbStepReverse) && !pb.test(PbStepForward) && disableTimeEdit)
        disableTimeEdit();
    if (pb.test(PbFastReverse)) {
        // Speed doubles only if playback already runs in reverse. From forward at 2, the first
        // press sends reverse at 2 and the next sends 4, as long as the speed is below kMaxSpeed.
        if (speed < kMaxSpeed && !forward)
            speed *= 2;
        sender.requestPlaybackControl(kControlPlay, uint32_t(speed), kReverse, 0);
        announce(-speed);
    }
    if (pb.test(PbStepReverse)) {
        // A step ends in a standing picture, so it resets the speed and is announced as paused.
        speed = 1;
        sender.requestPlaybackControl(kControlStep, 0, kReverse, 0);
        announce(0);
    }
    if (pb.test(PbReverse)) {
        speed = 1;
        sender.requestPlaybackControl(kControlPlay, 1, kReverse, 0);
        announce(-1);
    }
    if (pb.test(PbPause)) {
        speed = 1;
        sender.requestPlaybackControl(kControlPause, 0, kForward, 0);
        announce(0);
    }
    if (pb.test(PbForward)) {
        speed = 1;
        sender.requestPlaybackControl(kControlPlay, 1, kForward, 0);
        announce(1);
    }
    if (pb.test(PbFastForward)) {
        // The mirror of fast reverse: a change of direction keeps the speed, and a further press
        // doubles it up to kMaxSpeed.
        if (speed < kMaxSpeed && forward)
            speed *= 2;
        sender.requestPlaybackControl(kControlPlay, uint32_t(speed), kForward, 0);
        announce(speed);
    }
    if (pb.test(PbStepForward)) {
        speed = 1;
        sender.requestPlaybackControl(kControlStep, 0, kForward, 0);
        announce(0);
    }
    {
        // Taken again only now, because announce calls out to the tile. The stored values are the
        // starting point for the next call.
        QMutexLocker lock(&m_mutex);
        m_speed = speed;
        m_forward = forward;
        m_askedPaused = askedPaused;
        m_playAnswersDue = playAnswersDue;
    }
    if (timeChange)
        sender.requestChangeTime(changeTime, changeOffset, timeDst);
    if (channels) {
        QStringList first;
        // Only the log stops at 16 entries; the request below covers the clamped camera count,
        // which keeps it within the table.
        for (int i = 0; i < 16; ++i)
            first << QString::number(table[size_t(i)]);
        KY_LOG << first.join(QLatin1Char(','));
        sender.requestMultiPlaybackControl(table.data(), std::clamp(cameraCount, 0, kPlaybackChannels),
                                           audioEnabled, audioChannelValue, channelsDst);
    }
    if (audioChannel) {
        if (!audioEnabled)
            sender.requestPlaybackChannel(kChannelAudioOff, kAudioOff);
        else
            sender.requestPlaybackChannel(kChannelAudioOn, uint32_t(audioChannelValue));
        KY_LOG << "> requestPlaybackControl - channel: " << audioChannelValue;
    }
}

// Applies the unit's answer to a talk request. Nonzero grants it; zero also withdraws the
// operator's wish, so sendLive does not ask again by itself. An answer that arrives after talk was
// switched off leaves the grant unchanged, and wanted reports the wish as it was before the
// answer.
std::pair<bool, bool> ZarimViewMailbox::micReply(uint32_t value, bool *wanted)
{
    QMutexLocker lock(&m_mutex);
    if (wanted)
        *wanted = m_micWanted;
    const bool wasWanted = m_micWanted;
    if (wasWanted) {
        if (value != 0) {
            m_micGranted = true;
        } else {
            m_micGranted = false;
            m_micWanted = false;
        }
    }
    // Any answer ends the wait, so the next setMic(true) can send a new request.
    m_micRequested = false;
    return {m_micGranted, m_micToUnit};
}

// Tells whether a pause report predates the last play request. After a pause and then a play,
// m_playAnswersDue is 1: a pause report arriving now returns true and should not be shown. The
// playing report brings the count to 0, and the next pause report is accepted.
bool ZarimViewMailbox::pauseReportOutdated(bool paused)
{
    QMutexLocker lock(&m_mutex);
    if (!paused) {
        // The guard keeps the count from going negative when the unit reports playing without a
        // play request that was counted.
        if (m_playAnswersDue > 0)
            --m_playAnswersDue;
        return false;
    }
    // Reports come in the order of the requests they answer: a pause read
    // before the answer to every play sent is older than the last play.
    if (m_playAnswersDue > 0)
        return true;
    // An accepted pause counts like one asked for here, so sendPlayback expects an answer to the
    // next play.
    m_askedPaused = true;
    return false;
}

// Answers owed by the old connection will not arrive on the new one. A leftover count would make
// pauseReportOutdated reject valid pause reports.
void ZarimViewMailbox::resetPlaybackForNewConnection()
{
    QMutexLocker lock(&m_mutex);
    m_askedPaused = false;
    m_playAnswersDue = 0;
}

void ZarimViewMailbox::resetTalkForNewConnection()
{
    QMutexLocker lock(&m_mutex);
    // If the operator still wants to talk, clearing both flags makes the next sendLive ask the new
    // connection for it.
    if (m_micWanted) {
        m_micGranted = false;
        m_micRequested = false;
    }
}

// ---- readers ---------------------------------------------------------------------

bool ZarimViewMailbox::timeChangePending() const { QMutexLocker l(&m_mutex); return m_timeChangePending; }
// These readers lock for one value each, so two calls in a row need not describe the same moment.
bool ZarimViewMailbox::playbackPending() const { QMutexLocker l(&m_mutex); return m_playbackPending; }
int ZarimViewMailbox::speed() const { QMutexLocker l(&m_mutex); return m_speed; }
bool ZarimViewMailbox::forward() const { QMutexLocker l(&m_mutex); return m_forward; }
bool ZarimViewMailbox::audioEnabled() const { QMutexLocker l(&m_mutex); return m_audioEnabled; }
int ZarimViewMailbox::audioChannel() const { QMutexLocker l(&m_mutex); return m_audioChannel; }
bool ZarimViewMailbox::micWanted() const { QMutexLocker l(&m_mutex); return m_micWanted; }
bool ZarimViewMailbox::micGranted() const { QMutexLocker l(&m_mutex); return m_micGranted; }
bool ZarimViewMailbox::micRequested() const { QMutexLocker l(&m_mutex); return m_micRequested; }
bool ZarimViewMailbox::micToUnit() const { QMutexLocker l(&m_mutex); return m_micToUnit; }
// Bit i stands for row i of kPtzTable: a waiting stop gives 1, a waiting LeftUp gives 8. The 27
// rows fit into 32 bits.
uint32_t ZarimViewMailbox::ptzPendingMask() const { QMutexLocker l(&m_mutex); return uint32_t(m_ptz.to_ulong()); }
