#pragma once

#include <QVarLengthArray>

#include <cstdint>

// Which of the view's event signals a change goes to.
enum class ZarimEventSignal {
    Record,      // updateRecordEvent(int): 1 recording, -1 not recording, 0 cleared
    Motion,      // updateMotionEvent(bool)
    Sensor,      // updateSensorEvent(bool)
    Panic,       // updatePanicEvent(bool)
    NoVideo,     // updateNoVideoEvent(bool)
    AudioRecord, // updateAudioRecordEvent(bool)
};

struct ZarimEventChange
{
    ZarimEventSignal signal;
    int value; // 0/1 for the bool signals, -1/0/1 for Record

    bool operator==(const ZarimEventChange &o) const { return signal == o.signal && value == o.value; }
};

// The changes of one event word, in emission order. Held in place: a frame's
// events cost no allocation (at most 15 changes come from one word).
using ZarimEventChanges = QVarLengthArray<ZarimEventChange, 16>;

// Turns the event words of a channel into the view's event signals, in the
// order the view emits them.
class ZarimEventMarks
{
public:
    // A live channel's event word (from a frame header or an event message):
    // its bits from 0 to 31, then the audio-recording flag.
    static ZarimEventChanges liveEvents(uint32_t eventWord);

    // The hold rule of a playback view for one frame at PC time `now` (whole
    // seconds): marks seen in the frame are (re)stamped and switched on; marks
    // older than their hold (1 s; 5 s for audio recording) are switched off.
    ZarimEventChanges holdPlayback(uint32_t eventWord, uint32_t now);

    // A stale playback tile: every mark off, without signals.
    void clearMarks();
    // Time of a mark, 0 when it is off.
    uint32_t since(ZarimEventSignal mark) const;

    static constexpr uint32_t kHoldSeconds = 1;
    static constexpr uint32_t kAudioHoldSeconds = 5;

private:
    struct Mark
    {
        bool on = false;
        uint32_t since = 0;
    };
    Mark m_motion, m_sensor, m_noVideo, m_panic, m_audioRecord;
};
