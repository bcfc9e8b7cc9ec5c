/*
 * Holds frames in arrival order between a pushing and a popping side, charging only data bytes
 * against the bound; each method takes the one mutex, so the byte total and the deque change
 * together.
 */
#include "common/media/zarimframequeue.h"

#include <QMutexLocker>

bool ZarimFrameQueue::push(ZarimMediaFrame frame)
{
    QMutexLocker lock(&m_mutex);
    const qint64 bytes = frame.data.size();
    if (m_dataBytes + bytes > m_maxDataBytes)
        return false;
    m_dataBytes += bytes;
    m_frames.push_back(std::move(frame));
    return true;
}

std::optional<ZarimMediaFrame> ZarimFrameQueue::pop()
{
    QMutexLocker lock(&m_mutex);
    if (m_frames.empty())
        return std::nullopt;
    ZarimMediaFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    // Read from the moved-out frame, since its slot in the deque is gone.
    m_dataBytes -= frame.data.size();
    return frame;
}

void ZarimFrameQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_frames.clear();
    m_dataBytes = 0;
}

qint64 ZarimFrameQueue::dataBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_dataBytes;
}

int ZarimFrameQueue::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_frames.size());
}
