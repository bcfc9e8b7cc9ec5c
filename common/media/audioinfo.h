#pragma once

#include <QAudioFormat>
#include <QIODevice>

// The microphone set-up's device: opened write-only, it discards whatever is
// written to it and reads nothing.
class AudioInfo : public QIODevice
{
    Q_OBJECT

public:
    explicit AudioInfo(const QAudioFormat &format, QObject *parent = nullptr);

    void start();
    void stop();
    QAudioFormat format() const { return m_format; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    const QAudioFormat m_format;
};
