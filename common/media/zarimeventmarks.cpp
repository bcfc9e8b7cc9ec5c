/*
 * Translates event words into ordered lists of signal changes, in two ways. liveEvents() keeps no
 * state and reports what one word says, while holdPlayback() remembers marks between calls and
 * reports only when one switches. Marks have no timer: they expire inside a later holdPlayback()
 * call, or go silently through clearMarks().
 */
#include "common/media/zarimeventmarks.h"

#include "common/media/zarimframeheader.h"

ZarimEventChanges ZarimEventMarks::liveEvents(uint32_t word)
{
    ZarimEventChanges out;
    bool audioRecording = false;
    auto add = [&out](ZarimEventSignal s, int v) { out.append({s, v}); };
    // Runs from the lowest bit up, so when a word holds contradicting bits the higher one is
    // emitted last.
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(word & mask))
            continue;
        switch (mask) {
        case ZARIM_EVENT_RECORD_ON:
            add(ZarimEventSignal::Record, 1);
            // The three causes are sent even when their bits are clear, so that a mark left by an
            // earlier word goes off.
            add(ZarimEventSignal::Motion, (word & ZARIM_EVENT_MOTION_ON) ? 1 : 0);
            add(ZarimEventSignal::Sensor, (word & ZARIM_EVENT_ALARM_ON) ? 1 : 0);
            add(ZarimEventSignal::Panic, (word & ZARIM_EVENT_PANIC_ON) ? 1 : 0);
            break;
        case ZARIM_EVENT_RECORD_OFF:
            add(ZarimEventSignal::Record, -1);
            add(ZarimEventSignal::Motion, 0);
            add(ZarimEventSignal::Sensor, 0);
            add(ZarimEventSignal::Panic, 0);
            break;
        case ZARIM_EVENT_VIDEO_LOSS:
            add(ZarimEventSignal::NoVideo, 1);
            break;
        case ZARIM_EVENT_VIDEO_RECOVERED:
            add(ZarimEventSignal::NoVideo, 0);
            break;
        case ZARIM_EVENT_AUDIO_REC_ON:
            audioRecording = true;
            break;
        case ZARIM_EVENT_AUDIO_REC_OFF:
            audioRecording = false;
            break;
        case ZARIM_EVENT_CLEAR:
            add(ZarimEventSignal::Record, 0);
            add(ZarimEventSignal::Motion, 0);
            add(ZarimEventSignal::Sensor, 0);
            add(ZarimEventSignal::Panic, 0);
            break;
        default:
            break;
        }
    }
    // Added for every word, so 0 is sent also when neither audio bit is set.
    add(ZarimEventSignal::AudioRecord, audioRecording ? 1 : 0);
    return out;
}

ZarimEventChanges ZarimEventMarks::holdPlayback(uint32_t word, uint32_t now)
{
    struct Entry
    {
        uint32_t bit;
        Mark *mark;
        ZarimEventSignal signal;
        uint32_t hold;
    };
    // The table order is the emission order within each pass, and all switch-ons come before the
    // switch-offs.
    const Entry entries[] = {
        {ZARIM_EVENT_MOTION_ON, &m_motion, ZarimEventSignal::Motion, kHoldSeconds},
        {ZARIM_EVENT_ALARM_ON, &m_sensor, ZarimEventSignal::Sensor, kHoldSeconds},
        {ZARIM_EVENT_VIDEO_LOSS, &m_noVideo, ZarimEventSignal::NoVideo, kHoldSeconds},
        {ZARIM_EVENT_PANIC_ON, &m_panic, ZarimEventSignal::Panic, kHoldSeconds},
        {ZARIM_EVENT_AUDIO_REC_ON, &m_audioRecord, ZarimEventSignal::AudioRecord, kAudioHoldSeconds},
    };
    ZarimEventChanges out;
    for (const Entry &e : entries) {
        if (!(word & e.bit))
            continue;
        // Stamped again even when already on: a repeated event extends the hold without a second
        // signal.
        e.mark->since = now;
        if (!e.mark->on) {
            e.mark->on = true;
            out.append({e.signal, 1});
        }
    }
    // Marks seen in this frame have since equal to now and cannot expire here.
    for (const Entry &e : entries) {
        // Unsigned ages: a PC clock set back counts as no time passed.
        if (e.mark->on && now > e.mark->since && now - e.mark->since > e.hold) {
            // Reached only once the age exceeds the hold: a motion mark stamped at 100 is still on
            // at 101 and goes off at 102, an audio mark at 106.
            e.mark->on = false;
            e.mark->since = 0;
            out.append({e.signal, 0});
        }
    }
    return out;
}

void ZarimEventMarks::clearMarks()
{
    // Since the marks are now off, the next frame that carries an event signals it with 1 again.
    m_motion = m_sensor = m_noVideo = m_panic = m_audioRecord = Mark();
}

uint32_t ZarimEventMarks::since(ZarimEventSignal mark) const
{
    const Mark *m = nullptr;
    switch (mark) {
    case ZarimEventSignal::Motion: m = &m_motion; break;
    case ZarimEventSignal::Sensor: m = &m_sensor; break;
    case ZarimEventSignal::NoVideo: m = &m_noVideo; break;
    case ZarimEventSignal::Panic: m = &m_panic; break;
    case ZarimEventSignal::AudioRecord: m = &m_audioRecord; break;
    // Recording is never held by holdPlayback(), so it has no time to give.
    case ZarimEventSignal::Record: return 0;
    }
    return m && m->on ? m->since : 0;
}
