// The single-purpose connection against the emulator: sound for the
// listening mode, and the download conversation with its acknowledged
// copy-data blocks, its error states and a connection lost mid-copy.

#include "controllerfixture.h"

#include "common/sites/siteinfo.h"
#include "common/unit/kysinglecontrol.h"
#include "common/unit/zarimprotocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>

namespace {

// Builds the site record each control under test is constructed from. `sid` is the session id
// obtained beforehand from `fixture::login`, so the control joins a session that already exists.
// The uuid and `channel` are also what the audio test passes to `matchesChannel`.
siteInfo siteFor(quint16 port, const QByteArray &sid, int channel = 0)
{
    // The braces value-initialise the struct, so fields not set below never hold indeterminate
    // values.
    siteInfo s{};
    siteSetText(s.uuid, QByteArray("{7d1c2e52-0000-4000-8000-00000000beef}"));
    siteSetText(s.name, QByteArray("Emulated unit"));
    siteSetText(s.ip, QByteArray("127.0.0.1"));
    siteSetText(s.id, QByteArray("admin"));
    siteSetText(s.pw, QByteArray("admin"));
    s.port = port;
    s.curChannel = channel;
    siteSetSessionId(s, sid);
    return s;
}

// Writes copy-data blocks at their offsets, on the worker thread (direct),
// as the download utility's writer does.
class BlockWriter : public QObject
{
    Q_OBJECT

public:
    // Connects before the control is started, so the first block cannot be missed. A failed open
    // is only remembered in `m_open` and shows up later through `ok()`.
    BlockWriter(KYSingleControl *control, const QString &path) : m_file(path)
    {
        m_open = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        connect(control, &KYSingleControl::sigResBackupCopyData, this,
                [this](const QByteArray &data, uint size, uint offset, uint sequence) {
                    // With the direct connection this lambda runs on the emitting thread while the
                    // test's thread calls the accessors, so every access after construction takes
                    // the mutex.
                    QMutexLocker locker(&m_mutex);
                    // A block counts as good only if the announced size matches the data, the seek
                    // works and the write is complete. One failure sets `m_bad` for good, so later
                    // good blocks cannot hide it.
                    if (int(size) != data.size() || !m_file.seek(offset) || m_file.write(data) != data.size())
                        m_bad = true;
                    // Sequence and announced size are recorded even for a block that failed to
                    // write. The counts therefore tell what arrived, and `ok()` tells whether it
                    // was stored.
                    m_sequences << sequence;
                    m_bytes += size;
                },
                Qt::DirectConnection);
    }
    // Closing flushes QFile's buffer, which must happen before the test reads the target through a
    // second QFile. Call it after the worker has stopped: a block arriving later would fail to
    // seek and set `m_bad`.
    void close()
    {
        QMutexLocker locker(&m_mutex);
        m_file.close();
    }
    bool ok()
    {
        QMutexLocker locker(&m_mutex);
        return m_open && !m_bad;
    }
    // Returns a copy taken under the lock, so the caller can walk it while the worker keeps
    // appending.
    QList<uint> sequences()
    {
        QMutexLocker locker(&m_mutex);
        return m_sequences;
    }
    qint64 bytes()
    {
        QMutexLocker locker(&m_mutex);
        return m_bytes;
    }

private:
    QMutex m_mutex;
    QFile m_file;
    bool m_open = false;
    bool m_bad = false;
    QList<uint> m_sequences;
    qint64 m_bytes = 0;
};

// What the connection reports to the owner's thread (queued).
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(KYSingleControl *c)
    {
        // The recorder lives on the test's thread, so signals emitted by the worker are delivered
        // only while that thread's event loop runs, in practice inside the QTRY waits. The fields
        // below need no lock for that reason.
        connect(c, &KYSingleControl::startAudio, this, [this](uint rate, uint bits) {
            audioFormat = QStringLiteral("%1/%2").arg(rate).arg(bits);
        });
        connect(c, &KYSingleControl::playAudio, this, [this](const QByteArray &pcm) { pcmBlocks << pcm; });
        connect(c, &KYSingleControl::sigReadError, this, [this] { ++readErrors; });
        connect(c, &KYSingleControl::sigConnectionLost, this, [this](int reason) { lost << reason; });
        connect(c, &KYSingleControl::sigResBackupQuery, this, [this](const zarimDiskList &disk) { disks << disk; });
        connect(c, &KYSingleControl::sigResBackupEstimate, this, [this](uint mb) { estimates << mb; });
        connect(c, &KYSingleControl::sigResBackupStart, this,
                [this](const zarimResponseCopy &status) { copyStates << status; });
    }

    // Looks through the whole history rather than the last entry, so it stays true once a copy has
    // completed or failed. A test that starts another copy on the same recorder has to wait for
    // something else.
    bool copyEnded() const
    {
        for (const zarimResponseCopy &s : copyStates)
            if (s.state == ZARIM_COPY_STATE_COMPLETE || s.state == ZARIM_COPY_STATE_FAIL)
                return true;
        return false;
    }

    QString audioFormat;
    QList<QByteArray> pcmBlocks;
    int readErrors = 0;
    // One reason per lost connection, in order of arrival. Comparing the whole list checks the
    // number of reports as well as the reason.
    QList<int> lost;
    QList<zarimDiskList> disks;
    QList<uint> estimates;
    QList<zarimResponseCopy> copyStates;
};

// The fixed seed yields the same sequence in each run, so a failing comparison can be repeated.
// `fillRange` counts 32-bit words, hence the division by four.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(4242);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

// Tests that need a unit start an emulator process of their own and log in to it, so faults, log
// counts and sessions do not carry over from one test or data row to another.
class TestSingleControl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a `_data` slot with the test of the same name and runs that test once per row,
    // so the two must be renamed together.
    void audioFramesArriveAsBlocks_data();
    void audioFramesArriveAsBlocks();
    void diskQueryFiltersByType_data();
    void diskQueryFiltersByType();
    void downloadLandsByteIdentical();
    void droppedConnectionMidCopyIsReported();
    void oversizedBlockEndsTheDownload();
    void copyFailureIsReported();
    void stopPlacedAtTheEndIsSent();
    void unreachableUnitIsReported();
    void emptySiteDoesNotStart();
};

void TestSingleControl::audioFramesArriveAsBlocks_data()
{
    QTest::addColumn<QString>("codec");
    // Size of one decoded block in bytes, at two bytes a sample. For G.726 at 24 kbit/s and 8000
    // samples a second a sample takes 3 bits: 48 bytes are 384 bits, so 128 samples, so 256 bytes.
    QTest::addColumn<int>("pcmBytes");
    QTest::newRow("IMA ADPCM, 416 bytes a frame") << "adpcm" << 1608;
    QTest::newRow("G.726 24 kbit/s, 48 bytes a frame") << "g726" << 256;
    QTest::newRow("PCM passes unchanged") << "pcm" << 320;
}

void TestSingleControl::audioFramesArriveAsBlocks()
{
    QFETCH(QString, codec);
    QFETCH(int, pcmBytes);
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--audio-codec", codec, "--audio-frames", "12"}), qPrintable(emulator.errorString()));
    const QByteArray sid = fixture::login(emulator.port());
    // `login` returns an empty array on failure, so this also stops the test here when the login
    // did not work.
    QCOMPARE(sid.size(), 40);

    KYSingleControl control(siteFor(emulator.port(), sid, 0), true, KYSingleControl::SINGLE_CONTROL_AUDIO_IN);
    Recorder rec(&control);
    QVERIFY(control.matchesChannel(QStringLiteral("{7d1c2e52-0000-4000-8000-00000000beef}"), 0));
    // The uuid is the same and only the channel differs, so a match on the uuid alone would fail
    // here.
    QVERIFY(!control.matchesChannel(QStringLiteral("{7d1c2e52-0000-4000-8000-00000000beef}"), 1));
    QVERIFY(control.startAudioIn());
    // Twelve is the number of frames the emulator was told to send, so each frame must come out as
    // exactly one block.
    QTRY_COMPARE_WITH_TIMEOUT(rec.pcmBlocks.size(), 12, 15000);
    QCOMPARE(rec.audioFormat, QStringLiteral("8000/16"));
    // The emulator's tone comes out as a tone: loud, but within its amplitude.
    int peak = 0;
    for (const QByteArray &block : rec.pcmBlocks) {
        QCOMPARE(block.size(), pcmBytes);
        const auto *samples = reinterpret_cast<const int16_t *>(block.constData());
        for (int i = 0; i < block.size() / 2; ++i)
            peak = qMax(peak, qAbs(int(samples[i])));
    }
    // Silence would leave the peak at 0, and badly decoded samples tend to swing towards the
    // 16-bit limit of 32767; the two bounds catch both.
    QVERIFY2(peak > 1500 && peak < 16000, qPrintable(QString::number(peak)));
    control.stopAudioIn();
    // Checked without a wait, so `stopAudioIn` must not return before the thread has ended.
    QVERIFY(control.isFinished());
    QCOMPARE(rec.readErrors, 0);
    QVERIFY(emulator.log().contains("audio: listening on channel 0"));
}

void TestSingleControl::diskQueryFiltersByType_data()
{
    QTest::addColumn<bool>("which");
    QTest::addColumn<QByteArray>("name");
    // The rows differ only in the flag and expect different disks. A query that ignored the flag
    // would give both rows the same name and fail one of them.
    QTest::newRow("mask 2") << true << QByteArray("USB-1");
    QTest::newRow("mask 4") << false << QByteArray("DVD");
}

void TestSingleControl::diskQueryFiltersByType()
{
    QFETCH(bool, which);
    QFETCH(QByteArray, name);
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--estimate-mb", "1500"}), qPrintable(emulator.errorString()));
    KYSingleControl control(siteFor(emulator.port(), fixture::login(emulator.port())), true,
                            KYSingleControl::SINGLE_CONTROL_BACKUP);
    Recorder rec(&control);
    QVERIFY(control.startOperating());
    control.requestBackupQuery(which);
    control.requestBackupEstimate(1700000000, 1700003600, 21, 22, 0x3, 0x80);
    // Only the estimate is waited for, although it was requested second. The disk reply is checked
    // straight afterwards, so the test relies on replies arriving in the order of the requests.
    QTRY_COMPARE_WITH_TIMEOUT(rec.estimates.size(), 1, 10000);
    QCOMPARE(rec.estimates.first(), 1500u);
    QCOMPARE(rec.disks.size(), 1);
    QCOMPARE(rec.disks.first().diskName, name);
    QCOMPARE(rec.disks.first().wire.size(), zarimDiskList::kSize);
    control.stopOperating();
    QCOMPARE(rec.readErrors, 0);
}

void TestSingleControl::downloadLandsByteIdentical()
{
    QTemporaryDir dir;
    // The odd size makes the last block a short one: 3158073 bytes are 48 blocks of 65536 and a
    // remainder of 12345.
    const QByteArray source = randomBytes(3 * 1024 * 1024 + 12345);
    const QString sourcePath = fixture::writeFile(dir, QStringLiteral("source.bin"), source);
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--copy-source", sourcePath, "--copy-block", "65536"}),
             qPrintable(emulator.errorString()));
    KYSingleControl control(siteFor(emulator.port(), fixture::login(emulator.port())), true,
                            KYSingleControl::SINGLE_CONTROL_BACKUP);
    Recorder rec(&control);
    const QString target = dir.filePath(QStringLiteral("download.qbv"));
    BlockWriter writer(&control, target);
    QVERIFY(control.startOperating());
    control.requestBackupStart(true, 0, 1700000000, 1700003600, 0, 0, 0x1, QStringLiteral("cam1.qbv"), false, 0,
                               0x80);
    QTRY_VERIFY_WITH_TIMEOUT(rec.copyEnded(), 60000);
    // The worker is stopped before the writer is closed, so that no block can reach a closed file.
    control.stopOperating();
    writer.close();

    QCOMPARE(rec.copyStates.last().state, uint(ZARIM_COPY_STATE_COMPLETE));
    QCOMPARE(rec.copyStates.first().state, uint(ZARIM_COPY_STATE_START));
    QVERIFY(writer.ok());
    // Rounds up to include the short last block: (3158073 + 65535) / 65536 gives 49. Sequence
    // numbers are then expected to run from 1 to 49 without a gap or repeat.
    const int blocks = (source.size() + 65535) / 65536;
    QCOMPARE(writer.sequences().size(), blocks);
    for (int i = 0; i < blocks; ++i)
        QCOMPARE(writer.sequences().at(i), uint(i + 1));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == source);
    QCOMPARE(rec.readErrors, 0);
    // Every block was acknowledged before the next one came.
    const QString log = emulator.log();
    QCOMPARE(log.count("download: ack "), blocks);
    QVERIFY(!log.contains("REJECT"));
}

void TestSingleControl::droppedConnectionMidCopyIsReported()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--copy-fault", "drop:5", "--copy-block", "32768"}), qPrintable(emulator.errorString()));
    KYSingleControl control(siteFor(emulator.port(), fixture::login(emulator.port())), true,
                            KYSingleControl::SINGLE_CONTROL_BACKUP);
    Recorder rec(&control);
    QTemporaryDir dir;
    BlockWriter writer(&control, dir.filePath(QStringLiteral("partial.qbv")));
    QVERIFY(control.startOperating());
    control.requestBackupStart(true, 0, 1, 2, 0, 0, 0x1, QStringLiteral("cam1.qbv"), false, 0, 0x80);
    QTRY_COMPARE_WITH_TIMEOUT(rec.readErrors, 1, 15000);
    QCOMPARE(rec.lost, QList<int>{KYSingleControl::EndReadFailed});
    // Blocks are recorded directly on the worker while the error arrives queued, so all five are
    // already counted when the error is seen.
    QCOMPARE(writer.sequences().size(), 5);
    QVERIFY(!rec.copyEnded());
    // The thread has to end by itself after the loss; `stopOperating` is called only afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(control.isFinished(), 5000);
    control.stopOperating();
}

void TestSingleControl::oversizedBlockEndsTheDownload()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--copy-fault", "oversize:2", "--copy-block", "32768"}),
             qPrintable(emulator.errorString()));
    KYSingleControl control(siteFor(emulator.port(), fixture::login(emulator.port())), true,
                            KYSingleControl::SINGLE_CONTROL_BACKUP);
    Recorder rec(&control);
    QTemporaryDir dir;
    BlockWriter writer(&control, dir.filePath(QStringLiteral("partial.qbv")));
    QVERIFY(control.startOperating());
    control.requestBackupStart(true, 0, 1, 2, 0, 0, 0x1, QStringLiteral("cam1.qbv"), false, 0, 0x80);
    QTRY_COMPARE_WITH_TIMEOUT(rec.readErrors, 1, 15000);
    QCOMPARE(rec.lost, QList<int>{KYSingleControl::EndBadReply});
    // Nothing past the packet was written, and the bad block is not acknowledged.
    QCOMPARE(writer.sequences(), (QList<uint>{1, 2}));
    // The writer adds up announced sizes, so 65536 shows that the second block was reported with
    // the ordinary 32768 bytes and not with an oversized length.
    QCOMPARE(writer.bytes(), qint64(2 * 32768));
    control.stopOperating();
}

void TestSingleControl::copyFailureIsReported()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--copy-fault", "fail:8"}), qPrintable(emulator.errorString()));
    KYSingleControl control(siteFor(emulator.port(), fixture::login(emulator.port())), true,
                            KYSingleControl::SINGLE_CONTROL_BACKUP);
    Recorder rec(&control);
    QVERIFY(control.startOperating());
    control.requestBackupStart(true, 1, 1, 2, 11, 12, 0x1, QStringLiteral("cam1.exe"), true, 650, 0x81);
    QTRY_VERIFY_WITH_TIMEOUT(rec.copyEnded(), 10000);
    QCOMPARE(rec.copyStates.last().state, uint(ZARIM_COPY_STATE_FAIL));
    QCOMPARE(rec.copyStates.last().error(), uint8_t(ZARIM_COPY_ERROR_NO_DISK));
    // A failed copy does not end the connection: the eject and the later starts go out on the same
    // control, and `readErrors` is still 0 at the end.
    control.requestBackupEject(11, 12);
    QTRY_COMPARE_WITH_TIMEOUT(rec.copyStates.last().state, uint(ZARIM_COPY_STATE_DISK_ACTION), 10000);
    // A file name the field cannot carry (a NUL inside) is refused here,
    // never sent.
    const int before = rec.copyStates.size();
    control.requestBackupStart(true, 0, 1, 2, 11, 12, 0x1, QStringLiteral("cam") + QChar(0) + QStringLiteral("1.exe"),
                               false, 0, 0x80);
    // `copyEnded` would be true at once because of the earlier failure, so the wait is for a new
    // entry in the list.
    QTRY_VERIFY_WITH_TIMEOUT(rec.copyStates.size() > before, 10000);
    QCOMPARE(rec.copyStates.last().error(), uint8_t(ZARIM_COPY_ERROR_INVALID_REQUEST));
    QCOMPARE(rec.copyStates.last().state, uint(ZARIM_COPY_STATE_FAIL));
    // One longer than its field goes out cut to 127 bytes.
    control.requestBackupStart(true, 0, 1, 2, 11, 12, 0x1, QString(200, QLatin1Char('n')), false, 0, 0x80);
    // The closing quote is part of the text searched for, so a name of more than 127 characters
    // would not match.
    const QString cut = QStringLiteral("name b'%1'").arg(QString(127, QLatin1Char('n')));
    QTRY_VERIFY_WITH_TIMEOUT(emulator.log().contains(cut), 10000);
    control.stopOperating();
    QCOMPARE(rec.readErrors, 0);
    const QString log = emulator.log();
    QVERIFY(log.contains("copy operation 1 type 2 disk 11/12 name b'cam1.exe' exe 1 split 1/650"));
    QVERIFY(log.contains("copy operation 5 type 2 disk 11/12"));
    // The three are the first start, the eject and the start with the long name. The refused name
    // adds none, which shows it never reached the unit.
    QCOMPARE(log.count("download: copy operation"), 3);
}

// A stop placed just before the thread is stopped still reaches the unit,
// and the stop does not wait on the socket.
void TestSingleControl::stopPlacedAtTheEndIsSent()
{
    EmulatorProcess emulator;
    // Small blocks sent 300 ms apart keep the copy going long enough for the stop to arrive while
    // it is still running.
    QVERIFY2(emulator.start({"--copy-block", "8192", "--copy-block-ms", "300"}), qPrintable(emulator.errorString()));
    KYSingleControl control(siteFor(emulator.port(), fixture::login(emulator.port())), true,
                            KYSingleControl::SINGLE_CONTROL_BACKUP);
    QTemporaryDir dir;
    BlockWriter writer(&control, dir.filePath(QStringLiteral("stopped.qbv")));
    QVERIFY(control.startOperating());
    control.requestBackupStart(true, 0, 1, 2, 0, 0, 0x1, QStringLiteral("cam1.qbv"), false, 0, 0x80);
    // The first acknowledgement proves the copy is under way, so the stop has something to end.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.log().contains(QLatin1String("download: ack 1")), 15000);
    control.requestBackupStart(false, 0, 1, 2, 0, 0, 0, QStringLiteral("cam1.qbv"), false, 0, 0x80);
    QElapsedTimer stopping;
    stopping.start();
    control.stopOperating();
    QVERIFY(stopping.elapsed() < 2000);
    // The control is already stopped and can report nothing more, so the emulator's log is the
    // only place left to see that the stop arrived.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.log().contains(QLatin1String("download: copy 1 stopped")), 15000);
    QCOMPARE(emulator.log().count(QLatin1String("copy operation 4")), 1);
}

void TestSingleControl::unreachableUnitIsReported()
{
    // Port and session id are kept outside the inner block, where the emulator is destroyed. The
    // control then gets details that were valid a moment ago but have no emulator behind them.
    quint16 port = 0;
    QByteArray sid;
    {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start({}), qPrintable(emulator.errorString()));
        port = emulator.port();
        sid = fixture::login(port);
    }
    KYSingleControl control(siteFor(port, sid), true, KYSingleControl::SINGLE_CONTROL_BACKUP);
    Recorder rec(&control);
    // Starting still succeeds, because the failure to connect is reported later through the
    // signals and not by the return value.
    QVERIFY(control.startOperating());
    QTRY_COMPARE_WITH_TIMEOUT(rec.readErrors, 1, 10000);
    QCOMPARE(rec.lost, QList<int>{KYSingleControl::EndConnectFailed});
    control.stopOperating();
}

void TestSingleControl::emptySiteDoesNotStart()
{
    // A value-initialised site carries no address or session, and both start calls must refuse it
    // by returning false without launching a thread.
    siteInfo empty{};
    KYSingleControl audio(empty, true, KYSingleControl::SINGLE_CONTROL_AUDIO_IN);
    KYSingleControl backup(empty, true, KYSingleControl::SINGLE_CONTROL_BACKUP);
    QVERIFY(!audio.startAudioIn());
    QVERIFY(!backup.startOperating());
    QVERIFY(!audio.isRunning() && !backup.isRunning());
    // Stopping what never ran returns at once.
    audio.stopAudioIn();
    backup.stopOperating();
}

// Provides a `main` with a QCoreApplication, which supplies the event loop for queued signals
// without needing a display.
QTEST_GUILESS_MAIN(TestSingleControl)
#include "tst_singlecontrol.moc"
