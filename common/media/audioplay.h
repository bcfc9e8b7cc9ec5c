#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

class AudioStream;
class QAudioSink;
class TeardownFence;

// Plays decoded PCM blocks of one unit channel on the default audio output.
// The sink pulls from an AudioStream; when it runs dry it is stopped and the
// next block restarts it. Sixteen idle stops in a row without any sound read
// report the failure once with sigAudioStatus(false, false); so does an output
// that cannot be opened, and a machine without an output device. Lives on the
// GUI thread: workers hand their blocks over by queued signals.
class AudioPlay : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultSampleRate = 8000;
    static constexpr int kDefaultSampleBits = 16;
    // Idle stops in a row, without a read, that count as a failure.
    static constexpr int kIdleStopsForFailure = 16;

    // Sample rate and size of the unit's sound; 8000 Hz and 16 bits when
    // either is 0. The player has no Qt parent; its sink and stream are its
    // own children (`parent` is accepted for the callers' sake).
    AudioPlay(int sampleRate, int sampleBits, QObject *parent = nullptr);
    ~AudioPlay() override;

    // Queues one block of PCM (an owned, implicitly shared copy). An empty
    // block is not queued.
    void play(const QByteArray &pcm);

    bool hasOutputDevice() const { return !m_device.isNull(); }
    QAudioFormat format() const { return m_format; }
    // Buffered bytes not yet read by the output.
    qint64 bufferedBytes() const;
    int idleCount() const { return m_idleCount; }

signals:
    // (false, false): playing has failed; not attributed to the format.
    void sigAudioStatus(bool ok, bool formatProblem);

public slots:
    void stateChanged(QAudio::State state);
    void slotDoneRead();

private:
    void reportFailure();
    void stopAfterIdle();

    // The sink's close runs the event loop: closed first in the destructor,
    // so nothing queued for the player runs while it goes.
    TeardownFence *m_fence;
    QAudioDevice m_device;
    QAudioFormat m_format;
    AudioStream *m_stream = nullptr;
    QAudioSink *m_sink = nullptr;
    bool m_restart = true;
    int m_idleCount = 0; // -1 once the failure has been reported
    bool m_stopQueued = false;
};
