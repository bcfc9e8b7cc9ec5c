/*
 * Feeds queued PCM blocks to a reader that pulls. append() adds a block at the back; readData()
 * moves the front block into m_current and serves it in pieces until m_readPosition reaches its
 * end. One mutex guards the queue, the current block and the byte count, so blocks may be added
 * while another thread reads.
 */
#include "common/media/audiostream.h"

#include "platform/log/tracelog.h"

#include <cstring>

AudioStream::AudioStream(QObject *parent) : QIODevice(parent) {}

AudioStream::~AudioStream()
{
    if (isOpen())
        close();
}

void AudioStream::start()
{
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, which would lower
    // m_buffered before the reader had the bytes.
    if (!isOpen())
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void AudioStream::stop()
{
    if (isOpen())
        close();
}

qint64 AudioStream::append(const QByteArray &block)
{
    if (block.isEmpty()) {
        KY_LOG << "> AudioStream No Data len:" << block.size();
        return 0;
    }
    QMutexLocker lock(&m_mutex);
    m_queue.push_back(block);
    m_buffered += block.size();
    return m_buffered;
}

qint64 AudioStream::writeData(const char *data, qint64 len)
{
    if (!data || len <= 0) {
        KY_LOG << "> AudioStream No Data len:" << len;
        return 0;
    }
    append(QByteArray(data, int(len)));
    return len;
}

qint64 AudioStream::buffered() const
{
    QMutexLocker lock(&m_mutex);
    return m_buffered;
}

qint64 AudioStream::bytesAvailable() const
{
    return buffered() + QIODevice::bytesAvailable();
}

qint64 AudioStream::readData(char *data, qint64 maxlen)
{
    qint64 n = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_current.isEmpty() && m_readPosition >= m_current.size()) {
            m_current.clear();
            m_readPosition = 0;
        }
        if (m_current.isEmpty()) {
            if (m_queue.empty()) {
                // Released before logging, so append() need not wait for the trace line.
                lock.unlock();
                KY_LOG << "< AudioStream Read No Data maxlen:" << maxlen;
                return 0;
            }
            m_current = m_queue.front();
            m_queue.pop_front();
            m_readPosition = 0;
        }
        // A read stops at the block's end: with 100 bytes left and maxlen 512, n is 100 and the
        // next call takes the next block.
        n = qMin(qint64(m_current.size()) - m_readPosition, maxlen);
        if (n < 0)
            n = 0;
        std::memcpy(data, m_current.constData() + m_readPosition, size_t(n));
        m_readPosition += n;
        m_buffered -= n;
    }
    // Emitted after the lock is gone: a directly connected slot may call buffered(), which takes
    // the same non-recursive mutex.
    emit sigDoneRead();
    return n;
}
