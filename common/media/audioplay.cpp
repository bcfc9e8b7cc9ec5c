#include "common/media/audioplay.h"

#include "platform/log/tracelog.h"
#include "common/media/audiostream.h"
#include "common/shell/teardownfence.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QTimer>

namespace {

QAudioFormat::SampleFormat sampleFormatFor(int bits)
{
    switch (bits) {
    case 8:
        return QAudioFormat::UInt8;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Int16;
    }
}

} // namespace

AudioPlay::AudioPlay(int sampleRate, int sampleBits, QObject *parent)
    : QObject(nullptr)
    , m_fence(new TeardownFence(this))
{
    // The sink and the stream belong to the player, whatever `parent` is:
    // the owner deletes the player, and nothing else may delete them first.
    Q_UNUSED(parent);
    m_device = QMediaDevices::defaultAudioOutput();
    if (sampleRate == 0 || sampleBits == 0) {
        sampleRate = kDefaultSampleRate;
        sampleBits = kDefaultSampleBits;
    }
    m_format.setSampleRate(sampleRate);
    m_format.setChannelCount(1);
    m_format.setSampleFormat(sampleFormatFor(sampleBits));
    KY_LOG << "AduioPlay sample rate:" << sampleRate << "size:" << sampleBits;

    m_stream = new AudioStream(this);
    connect(m_stream, &AudioStream::sigDoneRead, this, &AudioPlay::slotDoneRead, Qt::QueuedConnection);

    if (m_device.isNull()) {
        KY_WARN << "no audio output device: sound cannot be played";
        // Reported once the receiver is connected.
        QTimer::singleShot(0, this, [this] { reportFailure(); });
        return;
    }
    KY_LOG << "device" << m_device.description() << "sample rates" << m_device.minimumSampleRate()
           << m_device.maximumSampleRate() << "channel counts" << m_device.minimumChannelCount()
           << m_device.maximumChannelCount() << "sample formats" << m_device.supportedSampleFormats();
    if (!m_device.isFormatSupported(m_format))
        KY_WARN << "Default format not supported - trying to use nearest";

    m_sink = new QAudioSink(m_device, m_format, this);
    connect(m_sink, &QAudioSink::stateChanged, this, &AudioPlay::stateChanged);
}

AudioPlay::~AudioPlay()
{
    m_fence->close();
    // The output stops before its stream closes; both are children.
    if (m_sink)
        m_sink->stop();
    if (m_stream)
        m_stream->stop();
    delete m_sink;
    m_sink = nullptr;
}

void AudioPlay::play(const QByteArray &pcm)
{
    if (pcm.isEmpty()) {
        KY_LOG << "> AudioStream No Data len:" << pcm.size();
        return;
    }
    if (!m_sink)
        return; // no output device: already reported
    if (m_restart) {
        m_stream->start();
        m_sink->start(m_stream);
        m_restart = false;
    }
    m_stream->append(pcm);
}

qint64 AudioPlay::bufferedBytes() const
{
    return m_stream ? m_stream->buffered() : 0;
}

void AudioPlay::stateChanged(QAudio::State state)
{
    const QAudio::Error error = m_sink ? m_sink->error() : QAudio::NoError;
    KY_WARN << "Chagne AudioOutput State:" << state << "Error:" << error;
    if (state == QAudio::StoppedState && error != QAudio::NoError && error != QAudio::UnderrunError) {
        // The output could not be opened or broke: no amount of data will help.
        m_restart = true;
        reportFailure();
        return;
    }
    if (state != QAudio::IdleState)
        return;
    // The output ran dry. Stop it once its own notification has returned,
    // so the sink is not torn down from inside its read.
    m_restart = true;
    if (!m_stopQueued) {
        m_stopQueued = true;
        QMetaObject::invokeMethod(this, &AudioPlay::stopAfterIdle, Qt::QueuedConnection);
    }
    if (m_idleCount < 0)
        return;
    if (m_idleCount < kIdleStopsForFailure - 1)
        ++m_idleCount;
    else
        reportFailure();
}

void AudioPlay::stopAfterIdle()
{
    m_stopQueued = false;
    if (!m_restart)
        return; // a block restarted the output meanwhile
    if (m_sink)
        m_sink->stop();
    m_stream->stop();
}

void AudioPlay::reportFailure()
{
    if (m_idleCount < 0)
        return;
    m_idleCount = -1;
    emit sigAudioStatus(false, false);
}

void AudioPlay::slotDoneRead()
{
    m_idleCount = 0;
}
