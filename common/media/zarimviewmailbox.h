#pragma once

#include "common/media/zarimrequestsender.h"

#include <QByteArray>
#include <QMutex>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

class PollWakeup;

// The request mailbox of a stream view: the GUI thread leaves what the
// operator asked for (setters), the view thread sends what is pending each
// time its socket is writable (sendLive / sendPlayback). Arguments and flags
// live under one lock; the senders take a snapshot and send outside it.
class ZarimViewMailbox
{
public:
    // Pan-tilt-zoom requests in their order of precedence.
    enum PtzRequest {
        PtzStop, PtzMenu, PtzEasyFocus,
        PtzLeftUp, PtzUp, PtzRightUp, PtzLeft, PtzRight, PtzLeftDown, PtzDown, PtzRightDown,
        PtzZoomIn, PtzZoomOut, PtzFocusIn, PtzFocusOut, PtzIrisIn, PtzIrisOut,
        PtzPreset, PtzScan, PtzTour, PtzPattern, PtzHome, PtzAlarm, PtzAuxOn, PtzAuxOff,
        PtzEnter, PtzEscape,
        PtzRequestCount
    };
    // Playback controls in the order they are sent.
    enum PlaybackRequest {
        PbFastReverse, PbStepReverse, PbReverse, PbPause, PbForward, PbFastForward, PbStepForward,
        PbRequestCount
    };

    static constexpr int kMaxSpeed = 64;
    static constexpr int kInitialPtzSpeed = 3;
    static constexpr int kMicBufferSize = 4096;
    static constexpr int kPlaybackChannels = 64;
    static constexpr uint32_t kAudioOff = 0x80000000u;
    static constexpr uint32_t kStreamChangeMode = 64;
    // Playback control words.
    static constexpr uint32_t kControlPlay = 0xC;
    static constexpr uint32_t kControlPause = 0x10;
    static constexpr uint32_t kControlStep = 0x204;
    static constexpr uint32_t kChannelAudioOn = 1;
    static constexpr uint32_t kChannelAudioOff = 5;

    // The view's wake-up: every setter that leaves a request to send signals
    // it, so the view thread, asleep on its socket, sends at once.
    void setWakeup(PollWakeup *wakeup) { m_wakeup = wakeup; }

    // ---- live setters (GUI thread) ----
    void setStreamChange();
    void setMic(bool on);
    void setMicToUnit(bool toUnit);
    void sendMicData(const char *data, int length);
    void ptz(PtzRequest request);           // requests without arguments
    void ptzWithSpeed(PtzRequest request, int speed);
    void ptzWithNumber(PtzRequest request, int number);
    void ptzPreset(int number, bool shift);
    void ptzMoveStop();
    void alarmOut(int relay, bool on);
    void requestSmartSearchData(int channel, int from, int to, int interval, bool dst);
    // The grid is copied: the caller's array need not outlive the request.
    void requestSmartSearchJpeg(int channel, int from, int interval, int count, int mode,
                                const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst, bool direction);

    // ---- playback setters (GUI thread, on the master) ----
    void playback(PlaybackRequest request);
    void setTimeChange(uint32_t time, int offset, bool dst);
    void setPlaybackChannels(const int32_t *table, int count, bool dst);
    void setAudioChannel(bool enabled, int channel);
    // The tile's record of the direction; sendPlayback also keeps it.
    void setForward(bool forward);

    // ---- view thread ----
    struct LiveTarget
    {
        int channel = 0;
        int streamType = 1;
    };
    // One pass of pending live requests, in their order; at most one PTZ request.
    void sendLive(ZarimRequestSender &sender, const LiveTarget &target);
    // The pending playback requests. changeSpeed and disableTimeEdit are the
    // view's signals.
    void sendPlayback(ZarimRequestSender &sender, int cameraCount, const std::function<void(int)> &changeSpeed,
                      const std::function<void()> &disableTimeEdit);
    // The unit's answer to a talk request: (granted, toUnit) to report.
    std::pair<bool, bool> micReply(uint32_t value, bool *wanted);
    // A new connection: a wanted talk is requested again.
    void resetTalkForNewConnection();
    // A playback status the view has read: true when it reports a pause the
    // unit sent before it saw the play asked for last (a report already on
    // its way when the play went out). Units report playing once they take a
    // play; until every such play is reported a pause report is an old one.
    bool pauseReportOutdated(bool paused);
    // A new connection starts with no request in flight.
    void resetPlaybackForNewConnection();

    // ---- state readers (any thread) ----
    bool timeChangePending() const;
    bool playbackPending() const;
    int speed() const;
    bool forward() const;
    bool audioEnabled() const;
    int audioChannel() const;
    bool micWanted() const;
    bool micGranted() const;
    bool micRequested() const;
    bool micToUnit() const;
    uint32_t ptzPendingMask() const;

private:
    void requestLeft();

    PollWakeup *m_wakeup = nullptr;
    mutable QMutex m_mutex;
    // live
    bool m_streamChangePending = false;
    bool m_ptzPending = false;
    std::bitset<PtzRequestCount> m_ptz;
    int m_ptzSpeed = kInitialPtzSpeed;
    int m_ptzNumber = 0;
    bool m_ptzShift = false;
    bool m_relayOnPending = false;
    bool m_relayOffPending = false;
    int m_relayNumber = 0;
    bool m_micWanted = false;
    bool m_micRequested = false;
    bool m_micGranted = false;
    bool m_micToUnit = false;
    QByteArray m_micBuffer;
    bool m_micDataPending = false;
    bool m_smartDataPending = false;
    int m_smartData[4] = {};
    bool m_smartDataDst = false;
    bool m_smartJpegPending = false;
    int m_smartJpeg[5] = {};
    std::array<uint8_t, ZARIM_SMART_GRID_CELLS> m_smartGrid{};
    bool m_smartJpegDst = false;
    bool m_smartJpegDirection = false;
    // playback
    bool m_playbackPending = false;
    std::bitset<PbRequestCount> m_pb;
    bool m_timeChangePending = false;
    uint32_t m_changeTime = 0;
    int m_changeOffset = 0;
    bool m_changeDst = false;
    bool m_channelsPending = false;
    std::array<int32_t, kPlaybackChannels> m_playbackChannels{};
    bool m_audioChannelPending = false;
    bool m_audioEnabled = false;
    int m_audioChannel = int(kAudioOff);
    int m_speed = 1;
    bool m_forward = true;
    // The last control sent asked for a pause or a step, or the unit said it
    // is paused: a play sent now changes its state, and it says so.
    bool m_askedPaused = false;
    // Plays sent after a pause whose reports of playing have not come yet.
    // Not reset by a later pause: a quick pause, play, pause, play has two.
    int m_playAnswersDue = 0;
};
