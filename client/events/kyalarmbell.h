#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>

class QAudioSink;
class QIODevice;

// The alarm bell: the program's bell.wav played in a loop on the default
// audio output until stopped. A missing or unreadable file, or a machine
// without an output device, is logged once; the bell then stays silent and
// everything else goes on.
class KYAlarmBell : public QObject
{
    Q_OBJECT

public:
    KYAlarmBell(const QString &path, QObject *parent);
    ~KYAlarmBell() override;

    void play();
    void stop();
    bool isPlaying() const { return m_playing; }

    // A RIFF/WAVE file of 8- or 16-bit PCM: its format and samples, read
    // within the bytes there are. False (and why) for anything else.
    static bool readWav(const QByteArray &file, QAudioFormat *format, QByteArray *pcm, QString *error);

private:
    bool load();

    QString m_path;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_playing = false;
    QAudioFormat m_format;
    QByteArray m_pcm;
    QIODevice *m_loop = nullptr;
    QAudioSink *m_sink = nullptr;
};
