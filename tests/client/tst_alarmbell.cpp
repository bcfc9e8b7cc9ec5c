// The alarm bell for real: the main window rings bell.wav (made by the
// build) into the test's own PulseAudio null sink while an alarm rings, and
// the sink is silent again after the bell's time and after "Alarm Ack".
// One recording of the sink's monitor covers both rings; it is read in
// quarter seconds once the silence after the second ring is in it (the
// recorder delivers its samples in bursts).
// A quiet 500 Hz tone plays throughout: the null sink stands still while
// nothing plays, so without it the silences would be missing from the
// recording.
#include "alarmoptions.h"

#include "client/events/kyalarmbell.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/options/kyoptionsform.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/unit/zarimevents.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/sitelistfixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kRate = 8000;
constexpr double kBellHz = 1200; // the bell's strike tone
constexpr int kBlock = kRate / 4; // a quarter second
constexpr int kShortBellSeconds = 2;
constexpr int kLongBellSeconds = 8;
constexpr int kQuietMs = 2000;
constexpr double kReferenceHz = 500;
constexpr int kReferenceAmplitude = 2000;
constexpr int kRecordingWaitMs = 30000;

// The sink's recording in quarter seconds: the bell's and the reference
// tone's power in each, and the stretches where the bell rang.
struct SinkRings
{
    QVector<double> bell, reference;
    int blocks = 0;
    double loudest = 0;
    QList<QPair<int, int>> rings; // first block, length

    // Blocks in [from, to) where the reference tone is heard.
    int quietRun(int from, int to) const
    {
        int quiet = 0;
        for (int b = from; b < to; ++b)
            quiet += reference[b] * 100 > kReferenceAmplitude * kReferenceAmplitude / 4 ? 1 : 0;
        return quiet;
    }
};

SinkRings sinkRings(const QByteArray &raw)
{
    SinkRings sink;
    const auto *samples = reinterpret_cast<const int16_t *>(raw.constData());
    sink.blocks = int(raw.size() / 2) / kBlock;
    sink.bell.resize(sink.blocks);
    sink.reference.resize(sink.blocks);
    for (int b = 0; b < sink.blocks; ++b) {
        sink.bell[b] = goertzelPower(samples + b * kBlock, kBlock, kBellHz, kRate) / kBlock;
        sink.reference[b] = goertzelPower(samples + b * kBlock, kBlock, kReferenceHz, kRate) / kBlock;
        sink.loudest = std::max(sink.loudest, sink.bell[b]);
    }
    for (int b = 0; b < sink.blocks; ++b) {
        if (sink.bell[b] * 100 < sink.loudest)
            continue;
        auto &rings = sink.rings;
        if (!rings.isEmpty() && b - (rings.last().first + rings.last().second) <= 2)
            rings.last().second = b - rings.last().first + 1; // the bell's own fade between strikes
        else
            rings.append({b, 1});
    }
    return sink;
}

// One second of the reference tone as a WAV file.
bool writeReferenceTone(const QString &path)
{
    QByteArray pcm;
    for (int n = 0; n < kRate; ++n) {
        const auto sample = int16_t(kReferenceAmplitude * std::sin(2 * M_PI * kReferenceHz * n / kRate));
        pcm.append(char(sample & 0xFF)).append(char((sample >> 8) & 0xFF));
    }
    QByteArray wav = "RIFF" + QByteArray(4, '\0') + "WAVEfmt ";
    const auto u32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav.append(char(v >> (8 * i))); };
    const auto u16 = [&wav](uint16_t v) { wav.append(char(v)).append(char(v >> 8)); };
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(uint32_t(pcm.size()));
    wav += pcm;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace

class TestAlarmBell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wavFiles_data();
    void wavFiles();
    void ringsUntilItsTime();
    void ackSilencesTheBell();
    void sinkHeardBothRings();

private:
    void alarmStart(int channel);
    void setBellSeconds(int seconds);

    QTemporaryDir m_dir;
    PulseAudioServer m_pulse;
    std::unique_ptr<MainWindow> m_window;
    QString m_recording;
    std::unique_ptr<KYAlarmBell> m_reference;
};

void TestAlarmBell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_pulse.start(m_dir.path()), "the test's own PulseAudio server must start");
    const QString list = writeSiteList(m_dir.path(), {{"F", siteUnitXml("{bell}", "Bell", 256, closedPort(), 4)}});
    m_window = std::make_unique<MainWindow>();
    m_window->siteManager->setSitePath(list);
    QVERIFY(KYSiteTree::rebuild(m_window->ui->treeRSite, m_window->siteManager, QString()));
    QVERIFY(QFile::exists(QStringLiteral(TESSIV_BELL_WAV)));
    m_window->bellPath = QStringLiteral(TESSIV_BELL_WAV);
    ringOnAlarmInputs(m_window->softwareOptions->form());
    setBellSeconds(kShortBellSeconds);

    const QString reference = m_dir.filePath(QStringLiteral("reference.wav"));
    QVERIFY(writeReferenceTone(reference));
    m_reference = std::make_unique<KYAlarmBell>(reference, nullptr);
    m_reference->play();
    QVERIFY(m_reference->isPlaying());

    // Recording from before the first ring.
    m_recording = m_dir.filePath(QStringLiteral("sink.raw"));
    QVERIFY(m_pulse.startRecording(m_recording, kRate));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_recording).size() > 0, 15000);
}

void TestAlarmBell::cleanupTestCase()
{
    m_reference.reset();
    m_window.reset();
    m_pulse.stop();
}

void TestAlarmBell::wavFiles_data()
{
    QFile built(QStringLiteral(TESSIV_BELL_WAV));
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QByteArray bell = built.readAll();
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bytes");
    QTest::newRow("the built bell") << bell << 22050 << 44100;
    QByteArray cut = bell.left(44 + 101); // a data chunk announcing more than there is; odd length
    QTest::newRow("cut short") << cut << 22050 << 100;
    QByteArray extra = bell;
    extra.insert(36, QByteArray("LIST\x03\0\0\0abc\0", 12)); // an odd chunk with its pad byte
    QTest::newRow("chunk before the samples") << extra << 22050 << 44100;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    QTest::newRow("not RIFF") << QByteArray("RIFX....WAVE") << 0 << 0;
    QByteArray huge = bell.left(36) + QByteArray("data\xff\xff\xff\xff", 8) + QByteArray(10, '\1');
    QTest::newRow("data of 4 GiB announced") << huge << 22050 << 10;
    QByteArray noFormat = bell;
    noFormat.replace(12, 4, "junk");
    QTest::newRow("no format") << noFormat << 0 << 0;
    QByteArray adpcm = bell;
    adpcm[20] = 2;
    QTest::newRow("not PCM") << adpcm << 0 << 0;
    QByteArray shortFormat = bell.left(12) + QByteArray("fmt \x04\0\0\0\1\0\1\0", 12);
    QTest::newRow("short format chunk") << shortFormat << 0 << 0;
}

void TestAlarmBell::wavFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rate);
    QFETCH(int, bytes);
    QAudioFormat format;
    QByteArray pcm;
    QString error;
    const bool ok = KYAlarmBell::readWav(file, &format, &pcm, &error);
    QCOMPARE(ok, bytes > 0);
    if (ok) {
        QCOMPARE(format.sampleRate(), rate);
        QCOMPARE(format.sampleFormat(), QAudioFormat::Int16);
        QCOMPARE(pcm.size(), bytes);
    } else {
        QVERIFY(!error.isEmpty());
    }
}

void TestAlarmBell::setBellSeconds(int seconds)
{
    m_window->softwareOptions->form().alarmBuzzerDuration.setValue(seconds);
    m_window->softwareOptions->applyOptionVariables();
}

void TestAlarmBell::alarmStart(int channel)
{
    m_window->unitEventReceived(QStringLiteral("{bell}"), channel, 1700000000, 0, ZARIM_EVENT_ALARM_ON, QByteArray());
}

void TestAlarmBell::ringsUntilItsTime()
{
    alarmStart(0);
    QVERIFY(m_window->bellTimer);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->bellSound && m_window->bellSound->isPlaying(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->bellTimer, 0, 15000);
    QVERIFY(!m_window->bellSound->isPlaying());
    QTest::qWait(kQuietMs);
}

void TestAlarmBell::ackSilencesTheBell()
{
    setBellSeconds(kLongBellSeconds);
    alarmStart(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->bellSound->isPlaying(), 10000);
    QTest::qWait(1000);
    m_window->ui->actionTbAlarmAck->trigger();
    QCOMPARE(m_window->bellTimer, 0);
    QVERIFY(!m_window->bellSound->isPlaying());
    // Acknowledged: a new alarm start rings nothing.
    alarmStart(2);
    QCOMPARE(m_window->bellTimer, 0);
    QVERIFY(!m_window->bellSound->isPlaying());
    QTest::qWait(kQuietMs);
}

void TestAlarmBell::sinkHeardBothRings()
{
    // Recorded until the second ring and a silence after it are in: the
    // recorder hands over what it holds in bursts.
    const auto rangOut = [this] {
        const SinkRings sink = sinkRings(m_pulse.recorded());
        return sink.rings.size() >= 2 && sink.quietRun(sink.rings.last().first + sink.rings.last().second, sink.blocks) >= 6;
    };
    static_cast<void>(QTest::qWaitFor(rangOut, kRecordingWaitMs));
    const SinkRings sink = sinkRings(m_pulse.stopRecording());
    QVERIFY2(sink.loudest > 1e5, qPrintable(QStringLiteral("no bell at the sink (%1)").arg(sink.loudest)));
    const auto &rings = sink.rings;
    QStringList shown;
    for (const auto &ring : rings)
        shown << QStringLiteral("%1 s for %2 s").arg(ring.first / 4.0).arg(ring.second / 4.0);
    const QString heard = shown.join(QStringLiteral(", "));
    qInfo() << "rings at the sink:" << heard << "in" << sink.blocks / 4.0 << "s";
    QCOMPARE(rings.size(), 2);
    // The first rang its two seconds, the second stopped at the Ack long
    // before its eight.
    QVERIFY2(rings[0].second >= 6 && rings[0].second <= 16, qPrintable(heard));
    QVERIFY2(rings[1].second >= 2 && rings[1].second <= 20, qPrintable(heard));
    // Silence after each while the sink ran on (the reference tone there).
    QVERIFY2(sink.quietRun(rings[0].first + rings[0].second, rings[1].first) >= 6, qPrintable(heard));
    QVERIFY2(sink.quietRun(rings[1].first + rings[1].second, sink.blocks) >= 6, qPrintable(heard));
}

QTEST_MAIN(TestAlarmBell)
#include "tst_alarmbell.moc"
