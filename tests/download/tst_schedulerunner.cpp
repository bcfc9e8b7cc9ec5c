// The scheduled download runner against the emulator: what it asks the unit,
// the files it writes compared with what the unit served, the result it
// stores, and how it ends on stalls, file failures and the unit's states.

#include "downloadfixture.h"

#include "common/backup/backupinfo.h"
#include "common/unit/zarimrequest.h"
#include "tests/sites/testfiles.h"
#include "tests/support/temporaryhome.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

constexpr int kRunWaitMs = 60000;

// A copy's file name as the unit receives it and the emulator logs it.
QString sentName(const QString &localPath)
{
    return QString::fromLocal8Bit(ZarimRequest::copyFileName(localPath));
}

backupInfo localEntry(const QString &file, const QStringList &channels, int format = BACKUP_FORMAT_QBV)
{
    backupInfo b;
    b.run = true;
    b.uuid = QLatin1String(DownloadUnit::kUuid);
    b.siteName = QStringLiteral("Lobby Cam");
    b.deviceType = KY_UNIT_TYPE_DVR;
    b.from = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    b.to = QDateTime(QDate(2024, 3, 1), QTime(10, 5), Qt::UTC);
    b.startDl = QDateTime(QDate(2024, 3, 1), QTime(11, 0), Qt::UTC);
    b.channels = channels;
    b.fileName = file;
    b.fileFormat = format;
    b.toLocal = true;
    b.scheduleUuid = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
    b.dstFlags = BACKUP_DST_SET;
    return b;
}

backupInfo unitEntry(const QString &file, const QStringList &channels, int format = BACKUP_FORMAT_QBV)
{
    backupInfo b = localEntry(file, channels, format);
    b.toLocal = false;
    b.deviceIndex = 0;
    b.diskId0 = 11;
    b.diskId1 = 12;
    return b;
}

// The watchdog and the pause before asking again, at test scale.
KYScheduleBackupTiming shortTiming()
{
    KYScheduleBackupTiming timing;
    timing.watchdogMs = 600;
    timing.reRequestMs = 200;
    return timing;
}

// Runs one entry to its end; the result stored for it.
struct Run
{
    QStatusBar bar;
    QStringList messages;
    bool ended = false;

    QString run(DownloadUnit &unit, const backupInfo &entry, const KYScheduleBackupTiming &timing = {})
    {
        QObject::connect(&bar, &QStatusBar::messageChanged, &bar, [this](const QString &text) {
            if (!text.isEmpty())
                messages << text;
        });
        auto *runner = new KYScheduleBackup(QStringLiteral("M/d/yy h:mm AP"), QStringLiteral("M/d/yyyy"),
                                            QStringLiteral("h:mm:ss AP"), entry, &bar, timing);
        QObject::connect(runner, &QObject::destroyed, &bar, [this] { ended = true; });
        if (!QTest::qWaitFor([this] { return ended; }, kRunWaitMs))
            return QStringLiteral("<still running>");
        return unit.storedResult(entry.scheduleUuid);
    }
};

} // namespace

class TestScheduleRunner : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(QDir::home().mkpath(QStringLiteral("Downloads"))); }

    void unknownSiteEndsAtOnce()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({}).isEmpty(), "emulator");
        backupInfo entry = localEntry(QStringLiteral("/tmp/x.qbv"), {QStringLiteral("0")});
        entry.uuid = QStringLiteral("{00000000-0000-4000-8000-000000000000}");
        Run run;
        QCOMPARE(run.run(unit, entry), QStringLiteral("Unknown site"));
        QVERIFY(run.messages.isEmpty());
        QVERIFY(!unit.emulator.log().contains(QLatin1String("download: copy")));
    }

    // QBV of channels 1 and 4 (mask 0x9), one file, the unit's bytes.
    void localCopyLandsByteIdentical()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-order", "scrambled"}).isEmpty(), "emulator");
        const QString target = QDir::home().filePath(QStringLiteral("lobby.qbv"));
        Run run;
        QCOMPARE(run.run(unit, localEntry(target, {QStringLiteral("0"), QStringLiteral("3")})), QStringLiteral("OK"));
        const QString log = unit.emulator.log();
        // The unit gets the local path as its name field carries it (cut in
        // a deep home).
        QVERIFY2(log.contains(QLatin1String("copy operation 1 type 2 disk 0/0 name b'") + sentName(target) +
                              QLatin1String("' exe 0 split 0/0 mask 0x9")),
                 qPrintable(log));
        QVERIFY(fileBytes(target) == unit.kept(1, 0));
        QVERIFY(run.messages.contains(QStringLiteral("Finished \"%1\" schedule download. Result: OK").arg(target)));
        QVERIFY(!log.contains(QLatin1String("REJECT")));
    }

    // One channel a request, one file a channel, named after its channel.
    void mp4ChannelsOneAtATime()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "8192"}).isEmpty(), "emulator");
        const QString target = QDir::home().filePath(QStringLiteral("lobby.mp4"));
        Run run;
        QCOMPARE(run.run(unit, localEntry(target, {QStringLiteral("0"), QStringLiteral("3")}, BACKUP_FORMAT_MP4)),
                 QStringLiteral("OK"));
        const QString log = unit.emulator.log();
        const QString stem = target.left(target.size() - 4);
        const int first = log.indexOf(QLatin1String("type 3 disk 0/0 name b'") + sentName(stem + QLatin1String("_CH0.mp4")) +
                                      QLatin1String("' exe 0 split 0/0 mask 0x1"));
        const int second = log.indexOf(QLatin1String("type 3 disk 0/0 name b'") + sentName(stem + QLatin1String("_CH3.mp4")) +
                                       QLatin1String("' exe 0 split 0/0 mask 0x8"));
        QVERIFY2(first >= 0 && second > first, qPrintable(log));
        const QByteArray ch0 = fileBytes(QDir::home().filePath(QStringLiteral("lobby_CH0.mp4")));
        QVERIFY(ch0 == unit.kept(1, 0));
        QVERIFY(fileBytes(QDir::home().filePath(QStringLiteral("lobby_CH3.mp4"))) == unit.kept(2, 0));
        QCOMPARE(ch0.mid(4, 4), QByteArray("ftyp"));
        QVERIFY(!log.contains(QLatin1String("REJECT")));
    }

    // An MP4 entry's result is its first failure; a stall on its last
    // channel is a time-out, never "OK".
    void mp4EndsWithItsFirstFailure_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("result");
        QTest::newRow("second channel stalls") << QStringList{"--copy-fault", "stall:1@2"} << "Time out";
        QTest::newRow("first fails, second completes") << QStringList{"--copy-fault", "fail:8@1"} << "No Disk";
        QTest::newRow("first block empty") << QStringList{"--copy-fault", "empty:0@1"} << "Failed to write";
    }
    void mp4EndsWithItsFirstFailure()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, result);
        // Fixed bytes: muxing each channel's MP4 (the ffmpeg CLI, most of a
        // second on a busy machine) would fall into the short watchdog's
        // window, and the order of the failures is what is tested here.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString source = folder.filePath(QStringLiteral("source.mp4"));
        QVERIFY(testfiles::writeAll(source, QByteArray(64 * 1024, 'm')));
        DownloadUnit unit;
        QVERIFY2(unit.start(QStringList{"--copy-block", "8192", "--copy-source", source} + faults).isEmpty(),
                 "emulator");
        const KYScheduleBackupTiming timing = shortTiming();
        Run run;
        QCOMPARE(run.run(unit,
                         localEntry(QDir::home().filePath(QStringLiteral("m.mp4")),
                                    {QStringLiteral("0"), QStringLiteral("3")}, BACKUP_FORMAT_MP4),
                         timing),
                 result);
        // Both channels were asked for.
        const QString log = unit.emulator.log();
        QVERIFY2(log.contains(QLatin1String("mask 0x1")) && log.contains(QLatin1String("mask 0x8")), qPrintable(log));
    }

    // No sign of the unit for the watchdog's time: the copy is stopped, the
    // connection dropped, and after the pause the whole span asked again.
    void stallAsksTheSpanAgain()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-fault", "stall:3@1"}).isEmpty(), "emulator");
        const KYScheduleBackupTiming timing = shortTiming();
        const QString target = QDir::home().filePath(QStringLiteral("stall.qbv"));
        Run run;
        QCOMPARE(run.run(unit, localEntry(target, {QStringLiteral("1")}), timing), QStringLiteral("OK"));
        const QString log = unit.emulator.log();
        QVERIFY2(log.contains(QLatin1String("download: copy 1 stopped")), qPrintable(log));
        QCOMPARE(log.count(QLatin1String("copy operation 4")), 1);
        QCOMPARE(log.count(QLatin1String("copy operation 1")), 2);
        QVERIFY(fileBytes(target) == unit.kept(2, 0));
        QVERIFY(unit.kept(1, 0) == unit.kept(2, 0));
    }

    // Before the first progress too: the watchdog runs from the request.
    void stallBeforeAnyProgressIsNoticed()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-fault", "stall:0@1"}).isEmpty(), "emulator");
        const KYScheduleBackupTiming timing = shortTiming();
        const QString target = QDir::home().filePath(QStringLiteral("early.qbv"));
        Run run;
        QCOMPARE(run.run(unit, localEntry(target, {QStringLiteral("0")}), timing), QStringLiteral("OK"));
        QVERIFY(fileBytes(target) == unit.kept(2, 0));
    }

    // The zero-length block: one stop, the run ends with the write failure.
    void emptyBlockIsAFailedWrite()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-fault", "empty:2"}).isEmpty(), "emulator");
        Run run;
        QCOMPARE(run.run(unit, localEntry(QDir::home().filePath(QStringLiteral("e.qbv")), {QStringLiteral("0")})),
                 QStringLiteral("Failed to write"));
        QTRY_COMPARE(unit.emulator.log().count(QLatin1String("copy operation 4")), 1);
    }

    // The unit's own medium: states only, a name without its extension.
    void unitTargetEndings_data()
    {
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("stops");
        QTest::newRow("completes") << "" << "OK" << 0;
        QTest::newRow("fixating then done") << "2,7,3:30:50,9,6" << "OK" << 0;
        QTest::newRow("next disk: stop first") << "2,3:75:40,8" << "Not Enough Space" << 1;
        QTest::newRow("format failure") << "2,10" << "Failed to format" << 0;
        QTest::newRow("error 0x104") << "2,3:0:0:0x104" << "Not Enough Space" << 0;
        QTest::newRow("error 0xC") << "2,0:0:0:0xC" << "" << 0;
        QTest::newRow("time out") << "2,11" << "Time out" << 0;
    }
    void unitTargetEndings()
    {
        QFETCH(QString, states);
        QFETCH(QString, result);
        QFETCH(int, stops);
        DownloadUnit unit;
        QStringList arguments;
        if (!states.isEmpty())
            arguments << "--copy-states" << states;
        QVERIFY2(unit.start(arguments).isEmpty(), "emulator");
        Run run;
        QCOMPARE(run.run(unit, unitEntry(QStringLiteral("clip.QBV"), {QStringLiteral("2")})), result);
        const QString log = unit.emulator.log();
        QVERIFY2(log.contains(QLatin1String("copy operation 1 type 2 disk 11/12 name b'clip' exe 0 split 0/0 mask 0x4")),
                 qPrintable(log));
        QTRY_COMPARE(unit.emulator.log().count(QLatin1String("copy operation 4")), stops);
        QVERIFY(!QFile::exists(QStringLiteral("clip.QBV")));
        if (states.endsWith(QLatin1String("0xC")))
            QVERIFY(!run.messages.join(QLatin1Char('\n')).contains(QLatin1String("Failed to download")));
    }

    // Fixating a disc or formatting a medium takes as long as it takes, with
    // no status: the watchdog waits for the next progress report, and the
    // copy is neither stopped nor asked again.
    void quietMediumWorkKeepsTheCopy_data()
    {
        QTest::addColumn<QString>("states");
        QTest::newRow("fixating") << "2,3:30:50,7,pause:4500,6";
        QTest::newRow("storage formatting") << "2,9,pause:4500,3:10:90,6";
    }
    void quietMediumWorkKeepsTheCopy()
    {
        QFETCH(QString, states);
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-states", states}).isEmpty(), "emulator");
        KYScheduleBackupTiming timing = shortTiming();
        timing.watchdogMs = 1500;
        Run run;
        QCOMPARE(run.run(unit, unitEntry(QStringLiteral("disc.QBV"), {QStringLiteral("2")}), timing),
                 QStringLiteral("OK"));
        const QString log = unit.emulator.log();
        QVERIFY2(log.contains(QLatin1String("download: silence over")), qPrintable(log));
        QCOMPARE(log.count(QLatin1String("copy operation 1")), 1);
        QCOMPARE(log.count(QLatin1String("copy operation 4")), 0);
    }

    void droppedConnectionIsANetworkError()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-fault", "drop:2"}).isEmpty(), "emulator");
        Run run;
        QCOMPARE(run.run(unit, localEntry(QDir::home().filePath(QStringLiteral("d.qbv")), {QStringLiteral("0")})),
                 QStringLiteral("Network Error"));
    }

    // A daily entry's file is named after the span it copies, in Downloads,
    // with nothing of the unit's site name that could lead elsewhere. The
    // unit is sent that path, cut to its 127-byte field where it is longer
    // (a long home folder); the local file keeps the whole path.
    void dailyEntryNamesItsFile_data()
    {
        QTest::addColumn<int>("homeLength");
        QTest::newRow("short home") << 0;
        QTest::newRow("home of 150 characters") << 150;
    }
    void dailyEntryNamesItsFile()
    {
        QFETCH(int, homeLength);
        const TemporaryHome home(homeLength);
        QVERIFY(!home.path().isEmpty());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
        DownloadUnit unit;
        QVERIFY2(unit.start({}, 16, QStringLiteral("Gate: 1/2")).isEmpty(), "emulator");
        backupInfo entry = localEntry(QStringLiteral("pattern"), {QStringLiteral("0")});
        entry.everyday = true;
        entry.from = QDateTime(QDate(2020, 1, 1), QTime(22, 0), Qt::UTC);
        entry.to = QDateTime(QDate(2020, 1, 1), QTime(2, 0), Qt::UTC);
        entry.startDl = QDateTime(QDate(2020, 1, 2), QTime(3, 0), Qt::UTC);
        Run run;
        QCOMPARE(run.run(unit, entry), QStringLiteral("OK"));
        const QDate today = QDate::currentDate();
        const QString name = QStringLiteral("Gate12_%1-100000PM_%2-20000AM.qbv")
                                 .arg(today.addDays(-1).toString(QStringLiteral("Mdyyyy")),
                                      today.toString(QStringLiteral("Mdyyyy")));
        const QString path = home.path() + QStringLiteral("/Downloads/") + name;
        QVERIFY2(fileBytes(path) == unit.kept(1, 0), qPrintable(path));
        const QString log = unit.emulator.log();
        const uint from = QDateTime(today.addDays(-1), QTime(22, 0), Qt::UTC).toSecsSinceEpoch();
        QVERIFY(log.contains(QStringLiteral("span %1..%2").arg(from).arg(from + 4 * 3600)));
        const QString sent = path.toUtf8().size() <= 127 ? path : path.left(127);
        QVERIFY2(log.contains(QLatin1String("name b'") + sent + QLatin1String("' exe")), qPrintable(log));
        QCOMPARE(path.size() > 127, homeLength > 0);
    }

    // The program's exit during a run: "Exit" is stored and the unit told to stop.
    void exitDuringARunStopsTheUnit()
    {
        DownloadUnit unit;
        QVERIFY2(unit.start({"--copy-block", "16384", "--copy-fault", "stall:2"}).isEmpty(), "emulator");
        QStatusBar bar;
        const backupInfo entry = localEntry(QDir::home().filePath(QStringLiteral("x.qbv")), {QStringLiteral("0")});
        auto *runner = new KYScheduleBackup(QString(), QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"), entry,
                                            &bar);
        QSignalSpy destroyed(runner, &QObject::destroyed);
        QTRY_VERIFY_WITH_TIMEOUT(unit.emulator.log().contains(QLatin1String("fault: stall")), 20000);
        runner->slotDeleteLaterSchDownload(QStringLiteral("Exit"));
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(unit.storedResult(entry.scheduleUuid), QStringLiteral("Exit"));
        QTRY_VERIFY(unit.emulator.log().contains(QLatin1String("download: copy 1 stopped")));
    }
};

QTEST_MAIN(TestScheduleRunner)
#include "tst_schedulerunner.moc"
