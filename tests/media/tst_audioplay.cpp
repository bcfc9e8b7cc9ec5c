#include "common/media/audioinfo.h"
#include "common/media/audioplay.h"
#include "common/media/audiostream.h"
#include "common/media/zarimaudiodecoder.h"
#include "common/media/zarimframeheader.h"
#include "tests/support/duecalls.h"
#include "tests/support/pulseaudioserver.h"

#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The audio output, for real: a PulseAudio server of the test's own with a
// null sink; what the player plays is recorded from the sink's monitor.
class TestAudioPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void streamReadsOneBlockAtATime();
    void discardingDevice();
    void formatDefaults();
    void idleStopsReportOnce();
    void deletedWhilePlaying();
    void playsToneThroughSink();
    void noOutputDevice();

private:
    static bool noDeviceRun() { return qEnvironmentVariableIsSet("TESSIV_AUDIO_NO_DEVICE"); }
    QByteArray g726Tone(double frequency, double seconds);

    QTemporaryDir m_dir;
    PulseAudioServer m_pulse;
};

void TestAudioPlay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (noDeviceRun()) {
        // No sound server at all, as on a machine without audio.
        PulseAudioServer::useNoServer(m_dir.path());
        return;
    }
    QVERIFY2(m_pulse.start(m_dir.path()), "the test's own PulseAudio server must start");
}

void TestAudioPlay::cleanupTestCase()
{
    m_pulse.stop();
}

void TestAudioPlay::streamReadsOneBlockAtATime()
{
    AudioStream stream;
    QSignalSpy reads(&stream, &AudioStream::sigDoneRead);
    stream.start();
    QCOMPARE(stream.append(QByteArray(320, 'a')), qint64(320));
    QCOMPARE(stream.append(QByteArray(160, 'b')), qint64(480));
    QCOMPARE(stream.append(QByteArray()), qint64(0)); // not queued
    QCOMPARE(stream.bytesAvailable(), qint64(480));
    char buffer[1000];
    QCOMPARE(stream.read(buffer, 1000), qint64(320));
    QCOMPARE(buffer[319], 'a');
    QCOMPARE(stream.bytesAvailable(), qint64(160));
    QCOMPARE(stream.read(buffer, 100), qint64(100));
    QCOMPARE(stream.read(buffer, 1000), qint64(60));
    QCOMPARE(buffer[59], 'b');
    QCOMPARE(stream.read(buffer, 1000), qint64(0));
    QCOMPARE(reads.count(), 3);
    // Closing keeps what is queued.
    stream.append(QByteArray(10, 'c'));
    stream.stop();
    stream.start();
    QCOMPARE(stream.read(buffer, 1000), qint64(10));
}

void TestAudioPlay::discardingDevice()
{
    AudioInfo info(QAudioFormat{});
    info.start();
    QCOMPARE(info.write("abcdef", 6), qint64(6));
    char c;
    QCOMPARE(info.read(&c, 1), qint64(-1)); // write-only
    info.stop();
    QVERIFY(!info.isOpen());
}

void TestAudioPlay::formatDefaults()
{
    AudioPlay zeroRate(0, 8);
    QCOMPARE(zeroRate.format().sampleRate(), 8000);
    QCOMPARE(zeroRate.format().sampleFormat(), QAudioFormat::Int16);
    QCOMPARE(zeroRate.format().channelCount(), 1);
    AudioPlay unit(16000, 16);
    QCOMPARE(unit.format().sampleRate(), 16000);
    QCOMPARE(unit.format().sampleFormat(), QAudioFormat::Int16);
}

void TestAudioPlay::idleStopsReportOnce()
{
    if (noDeviceRun())
        QSKIP("needs an output device");
    AudioPlay player(8000, 16);
    QVERIFY(player.hasOutputDevice());
    QSignalSpy status(&player, &AudioPlay::sigAudioStatus);
    for (int i = 0; i < 15; ++i)
        player.stateChanged(QAudio::IdleState);
    QCOMPARE(status.count(), 0);
    player.stateChanged(QAudio::IdleState); // the sixteenth
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), false);
    QCOMPARE(status.at(0).at(1).toBool(), false);
    player.stateChanged(QAudio::IdleState); // reported once only
    QCOMPARE(status.count(), 1);
    // A successful read arms the report again.
    player.slotDoneRead();
    QCOMPARE(player.idleCount(), 0);
    for (int i = 0; i < 16; ++i)
        player.stateChanged(QAudio::IdleState);
    QCOMPARE(status.count(), 2);
    QTest::qWait(50); // the deferred stops run
}

// The output's close runs the event loop: a queued call for the player,
// due when it is deleted, must not run while it goes.
void TestAudioPlay::deletedWhilePlaying()
{
    if (noDeviceRun())
        QSKIP("needs an output device");
    auto *player = new AudioPlay(8000, 16);
    constexpr int kSecondOfSound = 16000;
    player->play(QByteArray(kSecondOfSound, '\0'));
    QTRY_VERIFY(player->bufferedBytes() < kSecondOfSound); // the output pulls
    DueCalls<AudioPlay> calls(player);
    calls.deleteObject();
    QVERIFY2(calls.ranHalfDestroyed.isEmpty(), qPrintable(calls.ranHalfDestroyed.join(QLatin1String(", "))));
    QVERIFY2(!calls.ran.contains(QLatin1String("a queued call")), qPrintable(calls.ran.join(QLatin1String(", "))));
}

QByteArray TestAudioPlay::g726Tone(double frequency, double seconds)
{
    const QString coded = m_dir.filePath("tone.g726");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       QString("sine=frequency=%1:sample_rate=8000:duration=%2").arg(frequency).arg(seconds),
                       "-af", "volume=4", "-c:a", "g726le", "-b:a", "24k", "-f", "g726le", coded});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAll();
        return {};
    }
    QFile f(coded);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestAudioPlay::playsToneThroughSink()
{
    if (noDeviceRun())
        QSKIP("needs an output device");
    const double tone = 1000;
    const QByteArray coded = g726Tone(tone, 2);
    QVERIFY(coded.size() >= 48 * 100);

    // Record the null sink's monitor while the player plays.
    const QString recording = m_dir.filePath("recorded.raw");
    QVERIFY(m_pulse.startRecording(recording));
    QTest::qWait(300);

    AudioPlay player(8000, 16);
    QVERIFY(player.hasOutputDevice());
    QSignalSpy status(&player, &AudioPlay::sigAudioStatus);
    // The unit's 48-byte G.726 blocks, decoded as a playback view does and
    // handed over one by one.
    ZarimAudioDecoder decoder;
    QVERIFY(decoder.open());
    int blocks = 0;
    for (int at = 0; at + 48 <= coded.size(); at += 48) {
        QByteArray pcm;
        QVERIFY(decoder.decode(ZARIM_FRAME_AUDIO | ZARIM_AUDIO_G723_24K, coded.mid(at, 48), &pcm));
        QCOMPARE(pcm.size(), 256);
        player.play(pcm);
        ++blocks;
    }
    QVERIFY(blocks >= 100);
    // Two seconds of sound, and a margin for the server's latency.
    QTRY_COMPARE_WITH_TIMEOUT(player.bufferedBytes(), qint64(0), 30000);
    // Run dry: the output stops; the next block starts it again.
    QTRY_VERIFY_WITH_TIMEOUT(player.idleCount() > 0, 20000);
    const double second = 1500;
    QByteArray pcm(8000 * 2, '\0'); // one second of plain PCM, as a unit may send it
    auto *pcmSamples = reinterpret_cast<int16_t *>(pcm.data());
    for (int i = 0; i < 8000; ++i)
        pcmSamples[i] = int16_t(8000 * std::sin(2 * M_PI * second * i / 8000));
    for (int at = 0; at < pcm.size(); at += 320)
        player.play(pcm.mid(at, 320));
    QTRY_COMPARE_WITH_TIMEOUT(player.bufferedBytes(), qint64(0), 30000);
    QTest::qWait(700);
    const QByteArray raw = m_pulse.stopRecording();
    QCOMPARE(status.count(), 0);

    const int n = int(raw.size() / 2);
    QVERIFY2(n >= 3 * 8000, qPrintable(QString("only %1 samples recorded").arg(n)));
    const auto *samples = reinterpret_cast<const int16_t *>(raw.constData());
    double energy = 0;
    for (int i = 0; i < n; ++i)
        energy += double(samples[i]) * samples[i];
    const double rms = std::sqrt(energy / n);
    const double atTone = goertzelPower(samples, n, tone, 8000);
    const double atSecond = goertzelPower(samples, n, second, 8000);
    const double beside = qMax(goertzelPower(samples, n, 2200, 8000), goertzelPower(samples, n, 600, 8000));
    // Zero crossings over the first loud second and a half: the G.726 tone.
    int crossings = 0, loud = 0;
    for (int i = 1; i < n && loud < 12000; ++i) {
        if (std::abs(samples[i]) > 200 || std::abs(samples[i - 1]) > 200) {
            ++loud;
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        }
    }
    const double measured = loud ? crossings / 2.0 / (loud / 8000.0) : 0;
    qInfo() << "recorded" << n << "samples, rms" << rms << "tone/beside" << atTone / qMax(beside, 1.0)
            << "second tone/beside" << atSecond / qMax(beside, 1.0) << "frequency by zero crossings" << measured;
    QVERIFY(rms > 100);
    QVERIFY(atTone > 100 * beside);
    QVERIFY(atSecond > 100 * beside);
    QVERIFY(std::abs(measured - tone) < 50);
}

void TestAudioPlay::noOutputDevice()
{
    if (!noDeviceRun())
        QSKIP("runs in the test without a sound server");
    AudioPlay player(8000, 16);
    QVERIFY(!player.hasOutputDevice());
    QSignalSpy status(&player, &AudioPlay::sigAudioStatus);
    QVERIFY(status.wait(2000));
    QCOMPARE(status.count(), 1);
    // Blocks are accepted and dropped; nothing else happens.
    player.play(QByteArray(256, '\0'));
    QTest::qWait(100);
    QCOMPARE(status.count(), 1);
}

QTEST_MAIN(TestAudioPlay)
#include "tst_audioplay.moc"
