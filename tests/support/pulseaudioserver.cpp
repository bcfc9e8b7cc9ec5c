/*
 * Runs a private sound server and the command-line helpers around it as child processes: one feeds
 * a FIFO, one records what the sink plays. start() comes first, since it sets the environment
 * through which this process and the helpers find the server. Recordings pass through a file,
 * which can be read while the recorder still writes. The free functions make test tones and detect
 * them in such samples.
 */
#include "tests/support/pulseaudioserver.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTest>

#include <cmath>

bool PulseAudioServer::start(const QString &folder, const QByteArray &extraConfig)
{
    const QString runtime = folder + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = runtime + "/native";
    QFile config(folder + "/test.pa");
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QByteArray("load-module module-null-sink sink_name=") + kSinkName
                 + "\nload-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.toUtf8()
                 + "\nset-default-sink " + kSinkName + "\n" + extraConfig);
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("HOME", folder);
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                  "--disallow-module-loading=no", "-F", config.fileName(), "--log-target=stderr"});
    if (!m_server.waitForStarted(10000))
        return false;
    // Set in the test process itself, so that pactl and parec inherit it along with the code under
    // test. stop() leaves both variables as they are.
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // Ready once a client gets an answer.
    for (int i = 0; i < 100; ++i) {
        QProcess info;
        info.start("pactl", {"info"});
        if (info.waitForFinished(5000) && info.exitCode() == 0)
            return true;
        // A server that has already exited will not answer, so the remaining tries are skipped.
        if (m_server.state() != QProcess::Running)
            break;
        QTest::qWait(100);
    }
    qWarning() << "pulseaudio did not come up:" << m_server.readAll();
    return false;
}

void PulseAudioServer::stop()
{
    // The feeder and the recorder end before the server they depend on.
    stopFeeding();
    if (m_recorder.state() != QProcess::NotRunning)
        stopRecording();
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void PulseAudioServer::useNoServer(const QString &folder)
{
    qputenv("PULSE_SERVER", ("unix:" + folder + "/nothing-here").toUtf8());
}

QByteArray PulseAudioServer::pipeSourceConfig(const QString &fifo, int rate)
{
    return "load-module module-pipe-source source_name=tessivmic file=" + fifo.toUtf8() +
           " format=s16le rate=" + QByteArray::number(rate) + " channels=1\nset-default-source tessivmic\n";
}

// The samples go to a file beside the FIFO, which a shell loop copies again and again. The
// redirection belongs to the whole loop, so the FIFO stays open between rounds and the reader sees
// no end of file there.
bool PulseAudioServer::startFeeding(const QString &fifo, const QByteArray &samples)
{
    stopFeeding();
    QFile tone(fifo + ".tone");
    if (!tone.open(QIODevice::WriteOnly) || tone.write(samples) != samples.size())
        return false;
    // Closing flushes the samples to disk before the feeder reads them.
    tone.close();
    // The source reads at its rate: the writer blocks while the pipe is full.
    m_feeder.start("sh", {"-c", "while :; do cat \"$1\" || exit 1; done > \"$2\"", "feeder", tone.fileName(), fifo});
    return m_feeder.waitForStarted(5000);
}

void PulseAudioServer::stopFeeding()
{
    if (m_feeder.state() == QProcess::NotRunning)
        return;
    m_feeder.kill();
    m_feeder.waitForFinished(5000);
}

bool PulseAudioServer::startRecording(const QString &file, int rate)
{
    m_recording = file;
    // QProcess truncates the file by default, so each recording starts empty.
    m_recorder.setStandardOutputFile(file);
    m_recorder.start("parec", {QString("--device=%1.monitor").arg(kSinkName), "--format=s16le",
                               QString("--rate=%1").arg(rate), "--channels=1", "--raw",
                               // Small fragments: what was played is in the file when the recorder stops.
                               "--latency-msec=100"});
    return m_recorder.waitForStarted(5000);
}

QByteArray PulseAudioServer::recorded() const
{
    QFile f(m_recording);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // Whole samples only: the recorder may be inside one.
    const QByteArray samples = f.readAll();
    // Clearing the lowest bit rounds down to an even size: 4801 bytes become 4800.
    return samples.left(samples.size() & ~1);
}

QByteArray PulseAudioServer::stopRecording()
{
    m_recorder.terminate();
    if (!m_recorder.waitForFinished(5000)) {
        m_recorder.kill();
        m_recorder.waitForFinished(5000);
    }
    // Read only after the recorder has ended, so what it writes on exit is included.
    return recorded();
}

QByteArray toneSamples(double frequency, int rate, double seconds, int amplitude)
{
    const int count = int(rate * seconds);
    // Two bytes a sample: half a second at 8000 Hz is 4000 samples in 8000 bytes.
    QByteArray data(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const auto value = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
        // Low byte first: -2 is 0xFFFE and is stored as FE FF. The amplitude must not exceed
        // 32767, or values no longer fit 16 bits.
        data[2 * i] = char(value & 0xFF);
        data[2 * i + 1] = char((value >> 8) & 0xFF);
    }
    return data;
}

double goertzelPower(const int16_t *samples, int count, double frequency, double rate)
{
    // The filter keeps just its last two states and resonates at the wanted frequency. The result
    // is not divided by the count, so powers compare only between runs of equal length.
    const double k = 2 * std::cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

double goertzelPower(const QByteArray &samples, double frequency, double rate)
{
    // Reads the bytes in the host's order, which matches the samples on a little-endian machine.
    // An odd last byte is dropped.
    return goertzelPower(reinterpret_cast<const int16_t *>(samples.constData()), int(samples.size() / 2), frequency,
                         rate);
}

bool toneStandsOut(const QByteArray &samples, double tone, double other, int rate)
{
    // At 8000 Hz one second is 16000 bytes, and the size must be above that. A hundredfold power
    // means ten times the amplitude.
    return samples.size() > rate * 2 && goertzelPower(samples, tone, rate) > 100 * goertzelPower(samples, other, rate);
}
