// The schedule file against bytes written by hand from its layout: the
// indicator, then records of 19 fields in QDataStream's version-12 forms.

#include "common/backup/backupinfo.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

// Padding to eight digits fixes the width at four bytes, high byte first: 256 is "100" in hex,
// becomes "00000100" and then the bytes 00 00 01 00.
QByteArray u32(quint32 v)
{
    return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
}

// A QString as the stream writes it: byte count, then UTF-16 big-endian.
QByteArray text(const QString &s)
{
    // The count is in bytes, two for each UTF-16 unit, so "0" becomes 00000002 0030. A null
    // QString has size 0 and would come out as a zero count here, which is why the null form has
    // its own constant, kNullString.
    QByteArray out = u32(quint32(s.size() * 2));
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

const QByteArray kNullString = QByteArray::fromHex("FFFFFFFF");
// Nine bytes like any other date-time here: a four-byte day, four bytes of milliseconds and the
// spec byte, which is FF instead of the 02 that utc() writes.
const QByteArray kNullDateTime = QByteArray::fromHex("00000000FFFFFFFFFF");
const QByteArray kIndicator = QByteArray::fromHex("5A5A1386");
// The stream stores a date as its Julian day number; this is the one for 2013-03-05.
constexpr quint32 kJulian20130305 = 2456357;

// 2013-03-05 at `msecs` after midnight, UTC (spec byte 2).
QByteArray utc(quint32 msecs)
{
    return u32(kJulian20130305) + u32(msecs) + QByteArray::fromHex("02");
}

// The record of a Lobby Cam download of channels 1, 2 and 10, from 10:00 to
// 11:00, not yet timed (null start), no schedule uuid yet.
QByteArray lobbyRecord()
{
    // Field order is the layout itself, so a field added, dropped or resized here shifts all that
    // follow. Channel texts count from zero, so channels 1, 2 and 10 are "0", "1" and "9". The
    // times are milliseconds: 10 x 3,600,000 = 36000000 for 10:00 and 39600000 for 11:00.
    return QByteArray::fromHex("01") + text(QStringLiteral("{7d1c2e52-0000-4000-8000-00000000beef}")) +
           text(QStringLiteral("Lobby Cam")) + u32(256) + utc(36000000) + utc(39600000) + kNullDateTime +
           QByteArray::fromHex("00") + u32(3) + text(QStringLiteral("0")) + text(QStringLiteral("1")) +
           text(QStringLiteral("9")) + text(QString(QLatin1String(""))) + u32(0) + QByteArray::fromHex("01") +
           QByteArray::fromHex("01") + u32(1500) + u32(0) + u32(0xFFFFFFFE) + u32(7) + kNullString + u32(0x81);
}

// The same entry as lobbyRecord(), as a struct; the two must be changed together. startDl and
// scheduleUuid are left unset because the record holds their null forms.
backupInfo lobbyInfo()
{
    backupInfo b;
    b.run = true;
    b.uuid = QStringLiteral("{7d1c2e52-0000-4000-8000-00000000beef}");
    b.siteName = QStringLiteral("Lobby Cam");
    b.deviceType = 256;
    b.from = QDateTime(QDate(2013, 3, 5), QTime(10, 0), Qt::UTC);
    b.to = QDateTime(QDate(2013, 3, 5), QTime(11, 0), Qt::UTC);
    b.everyday = false;
    b.channels = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("9")};
    b.fileName = QLatin1String("");
    b.fileFormat = BACKUP_FORMAT_QBV;
    b.toLocal = true;
    b.split = true;
    b.splitSize = 1500;
    b.deviceIndex = 0;
    b.diskId0 = 0xFFFFFFFE;
    b.diskId1 = 7;
    b.dstFlags = 0x81;
    return b;
}

// Parses exactly these bytes, with nothing readable past them.
KYScheduleFile::Contents parseExact(const QByteArray &bytes)
{
    // The vector holds the input without a terminating zero, and fromRawData() wraps it without
    // copying, so a read past the end leaves the buffer instead of landing on spare bytes. The
    // buffer dies on return, so the Contents must not point into it.
    std::vector<char> exact(bytes.begin(), bytes.end());
    return KYScheduleFile::parse(QByteArray::fromRawData(exact.data(), int(exact.size())));
}

} // namespace

// Reading is checked against the hand-made bytes first; later cases then cut, corrupt or replace
// parts of that known record and look at the status, the surviving records and the damaged count.
class TestScheduleFile : public QObject
{
    Q_OBJECT

private slots:
    void readsAndWritesTheHandWrittenFile()
    {
        // Two records in a row make the reader end the first one at its exact last byte, or the
        // second would be misaligned.
        const QByteArray file = kIndicator + lobbyRecord() + lobbyRecord();
        const KYScheduleFile::Contents contents = parseExact(file);
        QCOMPARE(contents.status, KYScheduleFile::Read);
        QCOMPARE(contents.records.size(), 2);
        QCOMPARE(contents.damaged, 0);
        const backupInfo &read = contents.records.first();
        const backupInfo expected = lobbyInfo();
        QCOMPARE(read.run, expected.run);
        QCOMPARE(read.uuid, expected.uuid);
        QCOMPARE(read.siteName, expected.siteName);
        QCOMPARE(read.deviceType, expected.deviceType);
        QCOMPARE(read.from, expected.from);
        // QDateTime equality compares moments, not how they are expressed, so the spec needs its
        // own check.
        QCOMPARE(read.from.timeSpec(), Qt::UTC);
        QCOMPARE(read.to, expected.to);
        QVERIFY(read.startDl.isNull());
        QCOMPARE(read.channels, expected.channels);
        QVERIFY(!read.fileName.isNull() && read.fileName.isEmpty());
        QVERIFY(read.scheduleUuid.isNull());
        QCOMPARE(read.splitSize, 1500);
        QCOMPARE(read.diskId0, 0xFFFFFFFEu);
        QCOMPARE(read.diskId1, 7u);
        QCOMPARE(read.dstFlags, 0x81);
        // Written back byte for byte: null and empty texts, the null date-time.
        QCOMPARE(KYScheduleFile::serialize(contents.records).toHex(), file.toHex());
        // Serializing the struct built by hand keeps this check independent of parse(): an error
        // that reading and writing share would still show.
        QCOMPARE(KYScheduleFile::serialize({expected, expected}).toHex(), file.toHex());
    }

    void refusesFilesWithoutTheIndicator_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << QByteArray::fromHex("5A5A13");
        // One bit off in the last byte, with a whole record behind it: a sound record does not
        // make up for a wrong indicator.
        QTest::newRow("other first word") << QByteArray::fromHex("5A5A1387") + lobbyRecord();
        QTest::newRow("little-endian indicator") << QByteArray::fromHex("86135A5A") + lobbyRecord();
    }
    void refusesFilesWithoutTheIndicator()
    {
        QFETCH(QByteArray, bytes);
        const KYScheduleFile::Contents contents = parseExact(bytes);
        QCOMPARE(contents.status, KYScheduleFile::NoIndicator);
        QVERIFY(contents.records.isEmpty());
    }

    // An empty schedule is a valid file, with status Read, unlike the zero-byte file above, which
    // gives NoIndicator.
    void indicatorAloneHoldsNoEntries()
    {
        const KYScheduleFile::Contents contents = parseExact(kIndicator);
        QCOMPARE(contents.status, KYScheduleFile::Read);
        QVERIFY(contents.records.isEmpty());
        QCOMPARE(contents.damaged, 0);
    }

    // Every cut of a record: the whole records before it stay, the cut one
    // is dropped, nothing is read past the bytes.
    void truncatedRecordsAreDropped()
    {
        const QByteArray record = lobbyRecord();
        // The cut starts at 1 because 0 would end the file cleanly after the first record, with no
        // damage, and stops short of the full size, which would be a second whole record.
        for (int cut = 1; cut < record.size(); ++cut) {
            const KYScheduleFile::Contents contents = parseExact(kIndicator + record + record.left(cut));
            QCOMPARE(contents.status, KYScheduleFile::Read);
            QCOMPARE(contents.records.size(), 1);
            QCOMPARE(contents.damaged, 1);
        }
    }

    void hostileCountsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("record");
        // Holds the fields up to the everyday flag, so whatever a row appends next is read as the
        // channel count.
        const QByteArray head = QByteArray::fromHex("01") + text(QStringLiteral("{u}")) + text(QStringLiteral("s")) +
                                u32(256) + utc(0) + utc(1000) + kNullDateTime + QByteArray::fromHex("00");
        QTest::newRow("channel count 33") << head + u32(33) + text(QStringLiteral("0")).repeated(33);
        QTest::newRow("channel count 0xFFFFFFF0") << head + u32(0xFFFFFFF0) + text(QStringLiteral("0"));
        // The count stands where the uuid's does, right after the run byte. It is even and fits a
        // signed 32-bit integer, so neither parity nor sign gives it away; only four bytes follow.
        QTest::newRow("string count 0x7FFFFFFE") << QByteArray::fromHex("01") + u32(0x7FFFFFFE) + "abcd";
        // Three bytes are really there, but UTF-16 units take two each, so no text can have this
        // count.
        QTest::newRow("odd string count") << QByteArray::fromHex("01") + u32(3) + "abc";
        QTest::newRow("channel text past the end") << head + u32(1) + u32(0x10000000);
    }
    void hostileCountsAreRefused()
    {
        QFETCH(QByteArray, record);
        const KYScheduleFile::Contents contents = parseExact(kIndicator + lobbyRecord() + record);
        QCOMPARE(contents.status, KYScheduleFile::Read);
        QCOMPARE(contents.records.size(), 1);
        QCOMPARE(contents.damaged, 1);
    }

    // Records the program never writes are never run, shown or rewritten;
    // the reading goes on after them.
    void unsoundRecordsAreDropped_data()
    {
        QTest::addColumn<QStringList>("channels");
        // The valid "1" comes first: one bad channel drops the whole record, not just that
        // channel.
        QTest::newRow("channel 35") << QStringList{QStringLiteral("1"), QStringLiteral("35")};
        QTest::newRow("channel 32") << QStringList{QStringLiteral("32")};
        // Converted to a number this would pass as 3, and the blank row's " 1" as 1, so the text
        // form has to be checked as well as the range.
        QTest::newRow("leading zero") << QStringList{QStringLiteral("03")};
        QTest::newRow("negative") << QStringList{QStringLiteral("-1")};
        QTest::newRow("blank") << QStringList{QStringLiteral(" 1")};
        QTest::newRow("no channel") << QStringList{};
    }
    void unsoundRecordsAreDropped()
    {
        QFETCH(QStringList, channels);
        backupInfo bad = lobbyInfo();
        bad.channels = channels;
        // The bad record goes first, so the good one is found only if parsing continues past it.
        // serialize() has to write the bad channels unchecked, or nothing would be counted as
        // damaged.
        const KYScheduleFile::Contents contents = parseExact(KYScheduleFile::serialize({bad, lobbyInfo()}));
        QCOMPARE(contents.records.size(), 1);
        QCOMPARE(contents.records.first().channels, lobbyInfo().channels);
        QCOMPARE(contents.damaged, 1);
    }

    void fileIsWrittenPrivately()
    {
        QTemporaryDir dir;
        const QString path = KYScheduleFile::path(dir.path());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("schdownload.sh"));
        QVERIFY(KYScheduleFile::write(path, {lobbyInfo()}));
        // The mask leaves out the owner's bits, which may be set; the result must be empty, so
        // none of the three named permissions is granted.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        const KYScheduleFile::Contents contents = KYScheduleFile::read(path);
        QCOMPARE(contents.status, KYScheduleFile::Read);
        QCOMPARE(contents.records.size(), 1);

        // A file that cannot be written leaves the old one.
        QVERIFY(!KYScheduleFile::write(dir.filePath(QStringLiteral("missing/folder/schdownload.sh")), {}));
        QVERIFY(!KYScheduleFile::write(KYScheduleFile::path(QString()), {}));
        // A file that does not exist is reported apart from one that exists but lacks the
        // indicator.
        QCOMPARE(KYScheduleFile::read(dir.filePath(QStringLiteral("none"))).status, KYScheduleFile::Missing);
    }
};

// Runs on a QCoreApplication, so the test needs no display. The moc include has to follow because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestScheduleFile)
#include "tst_schedulefile.moc"
