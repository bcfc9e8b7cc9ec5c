#pragma once

#include <QDateTime>
#include <QThread>

#include <cstdint>

// The stream view's sense of time: the PC clock for the playback event marks
// and the pauses of its loops. Tests hand a view a fake one so pacing can be
// stepped without waiting.
class ZarimViewClock
{
public:
    virtual ~ZarimViewClock() = default;
    // PC time in whole seconds since 1970.
    virtual uint32_t nowSeconds() const { return uint32_t(QDateTime::currentSecsSinceEpoch()); }
    virtual void sleepMs(int ms) { QThread::msleep(ulong(ms)); }
};

// The view's waits. The defaults are the ones units and operators expect;
// tests may shorten them.
struct ZarimViewTimings
{
    int connectWaitMs = 3000;     // bound of one TCP connect
    int reconnectPauseMs = 1000;  // after a failed or lost connection
    int firstReadPauseMs = 1;     // between reads of the channel-info reply
    int busyPauseMs = 1;          // after a pacing pass with work, and after an interrupted wait
    int pacingIdlePauseMs = 100;  // a playback view with nothing to do, and after a flush
};
