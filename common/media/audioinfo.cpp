/*
 * Reports the full length of each block as written, so the writer sees no short write.
 */
#include "common/media/audioinfo.h"

AudioInfo::AudioInfo(const QAudioFormat &format, QObject *parent) : QIODevice(parent), m_format(format) {}

void AudioInfo::start()
{
    open(QIODevice::WriteOnly);
}

void AudioInfo::stop()
{
    close();
}

qint64 AudioInfo::readData(char *, qint64)
{
    return 0;
}

qint64 AudioInfo::writeData(const char *, qint64 len)
{
    return len;
}
