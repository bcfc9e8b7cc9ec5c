#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstdint>

// A PulseAudio server of the test's own, with a null sink as the default
// output. The test process is pointed at it (PULSE_SERVER, XDG_RUNTIME_DIR),
// so Qt Multimedia in the test plays into the null sink, and what was played
// is recorded from the sink's monitor with parec.
class PulseAudioServer
{
public:
    static constexpr const char *kSinkName = "tessivnull";

    PulseAudioServer() = default;
    ~PulseAudioServer() { stop(); }
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    // Starts the server with its files under folder; extraConfig lines are
    // appended to its start-up script (a pipe source for a microphone, say).
    // True once a client gets an answer.
    bool start(const QString &folder, const QByteArray &extraConfig = QByteArray());
    void stop();
    bool isRunning() const { return m_server.state() == QProcess::Running; }

    // Points the test process at a server that is not there: a machine
    // without any sound server.
    static void useNoServer(const QString &folder);

    // Start-up lines that make a pipe source the default source: it reads raw
    // signed 16-bit mono samples at `rate` from the FIFO `fifo` (the server
    // makes the FIFO). A microphone for the test.
    static QByteArray pipeSourceConfig(const QString &fifo, int rate);
    // Writes the samples into the FIFO over and over, until stopFeeding().
    bool startFeeding(const QString &fifo, const QByteArray &samples);
    void stopFeeding();

    // Records the null sink's monitor as raw signed 16-bit mono samples.
    bool startRecording(const QString &file, int rate = 8000);
    // The samples the recorder has written so far, while it records.
    QByteArray recorded() const;
    // Stops the recording; returns the samples recorded.
    QByteArray stopRecording();

private:
    QProcess m_server;
    QProcess m_recorder;
    QProcess m_feeder;
    QString m_recording;
};

// A sine tone as raw little-endian signed 16-bit mono samples.
QByteArray toneSamples(double frequency, int rate, double seconds, int amplitude = 8000);

// The power of one frequency in 16-bit samples (Goertzel).
double goertzelPower(const int16_t *samples, int count, double frequency, double rate);
// The same over raw little-endian 16-bit samples.
double goertzelPower(const QByteArray &samples, double frequency, double rate);

// Whether 16-bit samples at `rate` hold more than a second of sound in which
// `tone` stands a hundred times above `other`.
bool toneStandsOut(const QByteArray &samples, double tone, double other, int rate);
