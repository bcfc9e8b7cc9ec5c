#pragma once

#include "common/media/zarimframeheader.h"

#include <QMutex>

#include <deque>
#include <optional>

// Media frames handed from the playback master's thread to one playback view:
// owned copies, first in first out, bounded in coded bytes so that a view
// that cannot keep up (or waits for sound that never comes) cannot make the
// master queue without limit. Every member is used under the queue's lock.
class ZarimFrameQueue
{
public:
    explicit ZarimFrameQueue(qint64 maxDataBytes) : m_maxDataBytes(maxDataBytes) {}

    // False when the frame would take the queue past its bound; it is not queued.
    bool push(ZarimMediaFrame frame);
    std::optional<ZarimMediaFrame> pop();
    void clear();

    // Coded data bytes queued (headers not counted).
    qint64 dataBytes() const;
    int count() const;
    bool isEmpty() const { return count() == 0; }
    qint64 maxDataBytes() const { return m_maxDataBytes; }

private:
    mutable QMutex m_mutex;
    std::deque<ZarimMediaFrame> m_frames;
    qint64 m_dataBytes = 0;
    const qint64 m_maxDataBytes;
};
