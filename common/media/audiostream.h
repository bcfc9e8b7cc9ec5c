#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMutex>

#include <deque>

// A read-only device over a queue of PCM blocks: the audio output pulls from
// it at its own pace. Blocks are held as implicitly shared QByteArrays, so
// queuing copies nothing. One read returns bytes of one block only.
class AudioStream : public QIODevice
{
    Q_OBJECT

public:
    explicit AudioStream(QObject *parent = nullptr);
    ~AudioStream() override;

    // Opens for reading / closes; closing keeps the queued blocks.
    virtual void start();
    virtual void stop();

    // Queues one block; returns the bytes now buffered. An empty block is not
    // queued (0 is returned and a trace line written).
    qint64 append(const QByteArray &block);
    // Bytes queued and not yet read.
    qint64 buffered() const;

    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

signals:
    // A read handed sound to the output.
    void sigDoneRead();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    // Copies the bytes into a new block (AudioPlay queues without copying
    // through append()).
    qint64 writeData(const char *data, qint64 len) override;

private:
    mutable QMutex m_mutex;
    std::deque<QByteArray> m_queue;
    QByteArray m_current;
    qint64 m_readPosition = 0;
    qint64 m_buffered = 0;
};
