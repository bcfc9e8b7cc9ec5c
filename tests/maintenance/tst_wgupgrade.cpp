// The firmware upload worker against the unit emulator: files with part
// headers and single images, the reboot and the unit's return, the login
// waits per part, a foreign reply before the verdict, refused and dropped
// uploads, the reboot answers, and stops that leave no socket behind.
#include "firmwarefiles.h"

#include "common/maintenance/kywgupgrade.h"
#include "tests/support/emulatorlogin.h"
#include "tests/support/emulatorprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The worker's pauses are recorded as asked and waited this many times shorter.
constexpr int kPauseScale = 100;
// The longest wait for a worker or a log line; the loops leave as soon as they have what they wait
// for.
constexpr int kEndWaitMs = 60000;

// Written from the worker's thread and read from the test's, so the list may be touched only with
// the mutex held.
struct PauseLog
{
    QMutex mutex;
    QList<int> asked;
    // Returns a copy and leaves the list as it is; emptying it is up to cleanup between tests.
    QList<int> take()
    {
        QMutexLocker lock(&mutex);
        return asked;
    }
};

// The real worker with only its pauses changed: it notes the length asked for, then waits a
// hundredth of it. Tests can so check waits of several seconds without sitting through them.
class RecordingUpgrade : public KYWGUpgrade
{
public:
    RecordingUpgrade(bool singleImage, PauseLog *log) : KYWGUpgrade(singleImage), m_log(log) {}

protected:
    void pause(int ms) override
    {
        {
            // The lock covers the append alone. Held through the pause below, it would block
            // take() in the test's thread for the whole wait.
            QMutexLocker lock(&m_log->mutex);
            m_log->asked << ms;
        }
        // Whole-number division: 3000 ms becomes 30 ms, and anything under 100 ms becomes 0.
        KYWGUpgrade::pause(ms / kPauseScale);
    }

private:
    // Not owned. It points at the fixture's log, which therefore has to outlive the worker.
    PauseLog *m_log;
};

// Sockets this process holds open.
int openSockets()
{
    // Counts through /proc, so it works on Linux only. The number covers the whole process and
    // means something only when compared with an earlier count.
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The links of sockets point at no real path, and QDir lists such broken links only when
    // QDir::System is given.
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // symLinkTarget returns an absolute path, so the "socket:" mark stands somewhere inside
        // the text and not at its start.
        if (QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("socket:")))
            ++n;
    }
    return n;
}

// One setStatus signal as received: the text shown to the user and the number of parts finished by
// then.
struct Report
{
    QString text;
    int value;
};

} // namespace

// Each test starts its own emulator, then a worker, then waits for its end, and judges the run by
// the result, the reports, the pauses and the emulator's log. The worker runs in its own thread
// and deletes itself; its signals arrive while the test's event loop runs.
class TstWgUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void twoPartFileLoadsRebootsAndUnitReturns();
    void loginWaitsGrowPerPart();
    void foreignReplyBeforeVerdictSkipped();
    void failedVerdictResendsOnlyThatPart();
    void dropMidImageResendsPart();
    void singleImage_data();
    void singleImage();
    void rebootAnswer_data();
    void rebootAnswer();
    void stopWhileLoginsFail();
    void stopDuringVerdictWaitsForIt();
    void fileChangedAfterCheck();

private:
    // Starts the emulator with the arguments, then a worker on the file.
    bool startEmulator(const QStringList &arguments);
    // Returns null when the firmware file cannot be written or opened. The pointer is not the
    // caller's to delete and dangles once the worker has ended, so later checks go through
    // m_worker.
    RecordingUpgrade *startWorker(const QByteArray &bytes, bool singleImage, quint32 mask = 0);
    // Waits for endUpgrade; the worker is gone afterwards.
    int waitForEnd();
    QStringList texts() const;

    QTemporaryDir m_dir;
    std::unique_ptr<EmulatorProcess> m_emulator;
    // Shared with the worker by pointer; cleanup clears it only after the worker is gone.
    PauseLog m_pauses;
    QList<Report> m_reports;
    // Holds each endUpgrade received, so a second signal from one run would show in its size.
    QList<int> m_results;
    // Turns null when the worker deletes itself, which is how the tests learn that it is gone.
    QPointer<RecordingUpgrade> m_worker;
};

void TstWgUpgrade::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TstWgUpgrade::cleanup()
{
    // A test that failed halfway leaves its worker running. It has to be gone before the emulator
    // stops and the lists are cleared, or its late signals would land in the next test.
    if (m_worker) {
        m_worker->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_worker.isNull(), kEndWaitMs);
    }
    if (m_emulator)
        m_emulator->stop();
    m_emulator.reset();
    {
        QMutexLocker lock(&m_pauses.mutex);
        m_pauses.asked.clear();
    }
    m_reports.clear();
    m_results.clear();
}

bool TstWgUpgrade::startEmulator(const QStringList &arguments)
{
    // A new emulator for each test, so its log and its count of uploads start from nothing and
    // exact record counts can be compared.
    m_emulator = std::make_unique<EmulatorProcess>();
    if (m_emulator->start(arguments))
        return true;
    qWarning() << m_emulator->errorString();
    return false;
}

RecordingUpgrade *TstWgUpgrade::startWorker(const QByteArray &bytes, bool singleImage, quint32 mask)
{
    const QString path = m_dir.filePath(QStringLiteral("firmware.bin"));
    if (!testfiles::writeAll(path, bytes))
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    // A single image counts as one part, and its file is handed over unread, at position 0.
    uint32_t parts = 1;
    if (!singleImage) {
        // Reading the header also moves the file on, so the worker receives it positioned just
        // behind the header.
        const QByteArray header = file->read(qint64(ZARIM_FIRMWARE_FILE_HEADER_SIZE));
        parts = zarim::firmwarePartCount(reinterpret_cast<const uint8_t *>(header.constData()));
    }
    // Created without a parent, since it deletes itself at the end of its thread.
    auto *worker = new RecordingUpgrade(singleImage, &m_pauses);
    worker->host = QStringLiteral("127.0.0.1");
    worker->port = m_emulator->port();
    worker->user = QStringLiteral("admin");
    worker->password = QStringLiteral("admin");
    // The worker owns the open file from here on. This and the other fields have to be set before
    // start(), because its thread may read them at once.
    worker->file = std::move(file);
    worker->partCount = parts;
    worker->channelMask = mask;
    // With the fixture as context, a signal sent from another thread is queued and handled in the
    // test's thread, so m_reports needs no lock.
    connect(worker, &KYWGUpgrade::setStatus, this,
            [this](const QString &text, int value) { m_reports << Report{text, value}; });
    connect(worker, &KYWGUpgrade::endUpgrade, this, [this](int result) { m_results << result; },
            Qt::QueuedConnection);
    // Stored before start(), so that even a very short run is still tracked when it deletes
    // itself.
    m_worker = worker;
    worker->start();
    return worker;
}

// Waits for two things, the result and the worker's deletion, as either alone could leave the
// other still pending. INT_MIN marks a timeout and cannot be mistaken for a result the tests
// expect.
int TstWgUpgrade::waitForEnd()
{
    QElapsedTimer clock;
    clock.start();
    // Deleted by itself once its thread is done.
    while ((m_results.isEmpty() || !m_worker.isNull()) && clock.elapsed() < kEndWaitMs)
        QTest::qWait(20);
    return m_worker.isNull() ? m_results.value(0, INT_MIN) : INT_MIN;
}

QStringList TstWgUpgrade::texts() const
{
    QStringList out;
    for (const Report &r : m_reports)
        out << r.text;
    return out;
}

void TstWgUpgrade::twoPartFileLoadsRebootsAndUnitReturns()
{
    QVERIFY(startEmulator({QStringLiteral("--reboot-seconds"), QStringLiteral("3")}));
    const FirmwarePart kernel{"kernel.img", randomBytes(70000, 11)};
    const FirmwarePart rootfs{"rootfs.img", randomBytes(5000, 12)};
    // Counted after the emulator has started, so that sockets the emulator's process object may
    // hold are in both counts.
    const int sockets = openSockets();
    QVERIFY(startWorker(firmwareFile({kernel, rootfs}), false));
    // On success the result is the number of parts loaded.
    QCOMPARE(waitForEnd(), 2);
    QCOMPARE(m_results.size(), 1);

    const QList<QJsonObject> uploads = upgradeRecords(m_emulator->log(), QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 2);
    const FirmwarePart *parts[] = {&kernel, &rootfs};
    for (int i = 0; i < 2; ++i) {
        // The parts must arrive in file order, each under its own name and with its exact content;
        // result 0 is the unit's verdict for a good image.
        QCOMPARE(uploads[i].value(QStringLiteral("name")).toString().toLatin1(), parts[i]->name);
        QCOMPARE(uploads[i].value(QStringLiteral("size")).toInt(), parts[i]->image.size());
        QCOMPARE(uploads[i].value(QStringLiteral("sha256")).toString().toLatin1(), sha256Hex(parts[i]->image));
        QCOMPARE(uploads[i].value(QStringLiteral("result")).toInt(), 0);
    }
    const QList<QJsonObject> reboots = upgradeRecords(m_emulator->log(), QStringLiteral("reboot"));
    QCOMPARE(reboots.size(), 1);
    QCOMPARE(reboots[0].value(QStringLiteral("answer")).toInt(), 0);

    // Reports in order: login, the two transfers (value = parts done), the reboot.
    const QStringList all = texts();
    // The reboot's login is not reported.
    QCOMPARE(all.count(QStringLiteral("Login success")), 2);
    // The size is given in thousands of bytes: 70000 gives 70 and 5000 gives 5, where dividing by
    // 1024 would give 68 and 4.
    const int first = all.indexOf(QStringLiteral("Total 70 Kbytes transmitting..."));
    const int second = all.indexOf(QStringLiteral("Total 5 Kbytes transmitting..."));
    QVERIFY(first >= 0 && second > first);
    // The value counts parts already finished: 0 during the first transfer, 1 during the second
    // and 2 at the reboot.
    QCOMPARE(m_reports[first].value, 0);
    QCOMPARE(m_reports[second].value, 1);
    QCOMPARE(m_reports.last().text, QStringLiteral("REBOOT Waiting..."));
    QCOMPARE(m_reports.last().value, 2);
    // A run without faults asks for no pause at all, neither between the parts nor before the
    // reboot.
    QVERIFY(m_pauses.take().isEmpty());
    QCOMPARE(openSockets(), sockets);

    // The unit restarts: refuses logins for a while, then takes them again.
    zarim::LoginReply reply;
    // The failure has to be seen first. The unit may still take logins for a moment before it goes
    // down, and a success then would pass for its return.
    QTRY_VERIFY_WITH_TIMEOUT(!emulatorLogin(m_emulator->port(), &reply), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(emulatorLogin(m_emulator->port(), &reply), 15000);
    QVERIFY(m_emulator->log().contains(QLatin1String("connection refused: rebooting")));
}

void TstWgUpgrade::loginWaitsGrowPerPart()
{
    // The first login is refused; after the first part two logins are refused by user count.
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("login-refused:1"),
                           QStringLiteral("--upgrade-fault"), QStringLiteral("login-count:2@1")}));
    QVERIFY(startWorker(firmwareFile({{"a", randomBytes(100, 1)}, {"b", randomBytes(100, 2)}}), false));
    QCOMPARE(waitForEnd(), 2);
    // The wait is 3000 ms times the parts done plus one: the refusal before part 1 gives 3000, and
    // the two after it give 6000 each.
    QCOMPARE(m_pauses.take(), (QList<int>{3000, 6000, 6000}));
    const QStringList all = texts();
    QCOMPARE(all.count(QStringLiteral("Login failed. Retrying...")), 1);
    QCOMPARE(all.count(QStringLiteral("Login failed (By user count). Retrying...")), 2);
    // Refused logins cost no transfers: each part went out once.
    QCOMPARE(upgradeRecords(m_emulator->log(), QStringLiteral("upload")).size(), 2);
}

void TstWgUpgrade::foreignReplyBeforeVerdictSkipped()
{
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("foreign:1")}));
    QVERIFY(startWorker(firmwareFile({{"only", randomBytes(2000, 3)}}), false));
    QCOMPARE(waitForEnd(), 1);
    // Its payload (which reads like a failing verdict) was read past, not
    // taken for a header: one upload, no retry; the foreign reply's pause.
    const QList<QJsonObject> uploads = upgradeRecords(m_emulator->log(), QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 1);
    QVERIFY(!texts().contains(QStringLiteral("Load failed. Retrying...")));
    // The foreign reply costs one pause of 3000 ms, after which the worker reads on for the real
    // verdict on the same upload.
    QCOMPARE(m_pauses.take(), QList<int>{3000});
}

void TstWgUpgrade::failedVerdictResendsOnlyThatPart()
{
    // The fault hits the second upload, so the first part is accepted before anything goes wrong.
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("fail:2")}));
    const FirmwarePart a{"first", randomBytes(1500, 4)};
    const FirmwarePart b{"second", randomBytes(2500, 5)};
    QVERIFY(startWorker(firmwareFile({a, b}), false));
    QCOMPARE(waitForEnd(), 2);
    const QList<QJsonObject> uploads = upgradeRecords(m_emulator->log(), QStringLiteral("upload"));
    // Three uploads for two parts: the first, the second with result 1, and the second again. The
    // accepted part is not sent anew.
    QCOMPARE(uploads.size(), 3);
    const QStringList names = {uploads[0].value(QStringLiteral("name")).toString(),
                               uploads[1].value(QStringLiteral("name")).toString(),
                               uploads[2].value(QStringLiteral("name")).toString()};
    QCOMPARE(names, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second")}));
    QCOMPARE(uploads[1].value(QStringLiteral("result")).toInt(), 1);
    // The repeated upload has the full hash of the part, so the worker went back to the start of
    // that part's data and did not send on from where it stood.
    QCOMPARE(uploads[2].value(QStringLiteral("sha256")).toString().toLatin1(), sha256Hex(b.image));
    QCOMPARE(texts().count(QStringLiteral("Load failed. Retrying...")), 1);
    QCOMPARE(m_pauses.take(), QList<int>{3000});
}

void TstWgUpgrade::dropMidImageResendsPart()
{
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("drop:1")}));
    // Large enough that the connection can break while the image is still on its way.
    const FirmwarePart a{"image", randomBytes(300000, 6)};
    QVERIFY(startWorker(firmwareFile({a}), false));
    QCOMPARE(waitForEnd(), 1);
    const QList<QJsonObject> uploads = upgradeRecords(m_emulator->log(), QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 1); // the dropped one is not recorded
    // The number counts attempts, the dropped one included, so the only recorded upload is number
    // 2.
    QCOMPARE(uploads[0].value(QStringLiteral("n")).toInt(), 2);
    QCOMPARE(uploads[0].value(QStringLiteral("sha256")).toString().toLatin1(), sha256Hex(a.image));
    QVERIFY(texts().contains(QStringLiteral("Transmission fail. Retrying...")));
}

void TstWgUpgrade::singleImage_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reboots");
    QTest::addColumn<int>("result");
    QTest::newRow("the unit itself") << quint32(0) << QStringLiteral("Firmware") << true << 1;
    // Bit 31 names no channel, so this mask is treated like 0: plain name, and the unit reboots.
    QTest::newRow("bit 31 alone") << quint32(0x80000000) << QStringLiteral("Firmware") << true << 1;
    // 5 is binary 101, so bits 0 and 2 stand for channels 1 and 3. Such an image goes to the
    // channels and the unit is not rebooted, yet the result is still 1 for one image loaded.
    QTest::newRow("channels 1 and 3") << quint32(5) << QStringLiteral("Firmware_SUB") << false << 1;
}

void TstWgUpgrade::singleImage()
{
    QFETCH(quint32, mask);
    QFETCH(QString, name);
    QFETCH(bool, reboots);
    QFETCH(int, result);
    QVERIFY(startEmulator({}));
    const QByteArray image = randomBytes(12345, 7); // no header, no magic
    QVERIFY(startWorker(image, true, mask));
    QCOMPARE(waitForEnd(), result);
    const QList<QJsonObject> uploads = upgradeRecords(m_emulator->log(), QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].value(QStringLiteral("name")).toString(), name);
    // Read as a double because toInt gives 0 for a number beyond the int range, which a 32-bit
    // mask can reach. In the other branch the mask sent is 0, also for the row that asked for bit
    // 31.
    if (name.endsWith(QLatin1String("_SUB")))
        QCOMPARE(quint32(uploads[0].value(QStringLiteral("mask")).toDouble()), mask);
    else
        QCOMPARE(uploads[0].value(QStringLiteral("mask")).toInt(), 0);
    QCOMPARE(uploads[0].value(QStringLiteral("sha256")).toString().toLatin1(), sha256Hex(image));
    QCOMPARE(upgradeRecords(m_emulator->log(), QStringLiteral("reboot")).size(), reboots ? 1 : 0);
    QCOMPARE(texts().contains(QStringLiteral("REBOOT Waiting...")), reboots);
}

void TstWgUpgrade::rebootAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    // The unit answers and declines, which has a result code of its own, apart from the count of
    // loaded parts.
    QTest::newRow("refused with 5") << QStringLiteral("reboot-answer:5") << int(KYWGUpgrade::kResultRebootRefused);
    // A connection lost after the reboot request counts as success, and the result stays at the
    // one part loaded.
    QTest::newRow("connection dropped") << QStringLiteral("reboot-drop") << 1;
}

void TstWgUpgrade::rebootAnswer()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), fault}));
    QVERIFY(startWorker(firmwareFile({{"x", randomBytes(100, 8)}}), false));
    QCOMPARE(waitForEnd(), result);
    // The request is recorded once in both rows: neither a refusal nor a lost connection makes the
    // worker ask again.
    QCOMPARE(upgradeRecords(m_emulator->log(), QStringLiteral("reboot")).size(), 1);
}

void TstWgUpgrade::stopWhileLoginsFail()
{
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("login-refused:100000")}));
    const int sockets = openSockets();
    RecordingUpgrade *worker = startWorker(firmwareFile({{"x", randomBytes(100, 9)}}), false);
    QVERIFY(worker);
    // Makes sure the worker has failed at least once and is in its retry loop when the stop comes.
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Login failed. Retrying...")), kEndWaitMs);
    worker->stop();
    // A stopped run ends with 0, which no successful run returns, as it has loaded at least one
    // part.
    QCOMPARE(waitForEnd(), 0);
    QCOMPARE(openSockets(), sockets);
    QVERIFY(upgradeRecords(m_emulator->log()).isEmpty());
}

void TstWgUpgrade::stopDuringVerdictWaitsForIt()
{
    // The unit judges for two seconds; a stop meanwhile must not cut it.
    QVERIFY(startEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("hold:2")}));
    const int sockets = openSockets();
    RecordingUpgrade *worker = startWorker(firmwareFile({{"x", randomBytes(40000, 10)}}), false);
    QVERIFY(worker);
    // The record appears while the verdict is still held back, so the stop lands between the end
    // of the transfer and the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!upgradeRecords(m_emulator->log(), QStringLiteral("upload")).isEmpty(), kEndWaitMs);
    QElapsedTimer clock;
    clock.start();
    worker->stop();
    QCOMPARE(waitForEnd(), 0);
    // The hold is two seconds, but part of it has passed before the record is noticed and the
    // clock starts; hence a bound of one second.
    QVERIFY2(clock.elapsed() > 1000, qPrintable(QString::number(clock.elapsed())));
    // The verdict was read, the connection closed, nothing rebooted. The
    // emulator logs the close when it sees it, maybe after the worker ended.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->log().contains(QLatin1String("closed: peer closed")), kEndWaitMs);
    QVERIFY(upgradeRecords(m_emulator->log(), QStringLiteral("reboot")).isEmpty());
    QCOMPARE(openSockets(), sockets);
}

void TstWgUpgrade::fileChangedAfterCheck()
{
    // A part count beyond what the file holds (as when the file shrank
    // after it was checked): nothing past the file's end goes out.
    QVERIFY(startEmulator({}));
    QVERIFY(startWorker(firmwareFile({{"a", randomBytes(100, 13)}}, 2), false));
    // The count of 2 comes from the header that startWorker reads, while the file holds one part.
    // Part 1 loads, and the search for part 2 ends the run with the file error.
    QCOMPARE(waitForEnd(), int(KYWGUpgrade::kResultFileFailed));
    QCOMPARE(upgradeRecords(m_emulator->log(), QStringLiteral("upload")).size(), 1);
    // One part was loaded, but an incomplete set must not be followed by a reboot.
    QVERIFY(upgradeRecords(m_emulator->log(), QStringLiteral("reboot")).isEmpty());
}

// No widgets are involved, so a QCoreApplication is enough; its event loop is still needed to
// deliver the worker's queued signals.
QTEST_GUILESS_MAIN(TstWgUpgrade)
#include "tst_wgupgrade.moc"
