// The local files of a download: parts named and opened in turn, blocks
// written where they belong in any order, and every way a write fails.

#include "common/backup/kybackupfilewriter.h"
#include "tests/sites/filesizelimit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, which reads as an empty
// array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// i * 7 alone repeats every 256 bytes; adding i >> 8 shifts each further run of 256 by one. Byte 0
// is 0 and byte 256 is (1792 + 1) & 0xFF = 1, so data written 256 bytes off does not compare
// equal.
QByteArray pattern(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + (i >> 8)) & 0xFF);
    return out;
}

} // namespace

class TestBackupFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void partsAreOpenedInTurn()
    {
        QTemporaryDir dir;
        KYBackupFileWriter writer;
        writer.setTarget(dir.filePath(QStringLiteral("site.qbv")));
        QString name;
        for (int part = 0; part < 3; ++part) {
            // The previous part is still open here from the second round on: openNext moves on
            // without a close() in between. Each part gets its own number as its only byte, so a
            // mix-up shows in the contents.
            QCOMPARE(writer.openNext(&name), KYBackupFileWriter::OpenResult::Opened);
            QCOMPARE(writer.write(QByteArray::number(part), 0), KYBackupFileWriter::WriteResult::Written);
        }
        QVERIFY(writer.close());
        // Nothing is open any more, so the second close reports false.
        QVERIFY(!writer.close());
        // The name is that of the last part opened. Part 0 keeps the target's own name, and the
        // numbers start at _1 before the extension.
        QCOMPARE(name, dir.filePath(QStringLiteral("site_2.qbv")));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("site.qbv"))), QByteArray("0"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("site_1.qbv"))), QByteArray("1"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("site_2.qbv"))), QByteArray("2"));
        // A new target starts the count again and truncates what it opens.
        writer.setTarget(dir.filePath(QStringLiteral("site.qbv")));
        QCOMPARE(writer.openNext(&name), KYBackupFileWriter::OpenResult::Opened);
        writer.close();
        // This file held "0" from the first round, so reading it empty proves the truncation.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("site.qbv"))), QByteArray());
    }

    // Blocks land at their offsets: reversed, overlapping, the same bytes.
    void blocksLandWhereTheyBelong()
    {
        QTemporaryDir dir;
        const QByteArray data = pattern(10000);
        KYBackupFileWriter writer;
        writer.setTarget(dir.filePath(QStringLiteral("clip.exe")));
        QString name;
        QCOMPARE(writer.openNext(&name), KYBackupFileWriter::OpenResult::Opened);
        // The blocks start at 7500, 5500, 3500, 1500 and 0. The first one lands beyond the end of
        // a still empty file; each later one reaches 500 bytes into the block written before it,
        // with the same data.
        for (int start = 8000; start >= 0; start -= 2000) {
            const int from = qMax(0, start - 500);
            QCOMPARE(writer.write(data.mid(from, start + 2000 - from), uint32_t(from)),
                     KYBackupFileWriter::WriteResult::Written);
        }
        writer.close();
        QVERIFY(readAll(name) == data);
    }

    void failures()
    {
        QTemporaryDir dir;
        KYBackupFileWriter writer;
        QString name;
        // No target is set yet, so there is nothing to open, and the write after it finds no open
        // file.
        QCOMPARE(writer.openNext(&name), KYBackupFileWriter::OpenResult::NoTarget);
        QCOMPARE(writer.write("x", 0), KYBackupFileWriter::WriteResult::NotOpen);
        writer.setTarget(dir.filePath(QStringLiteral("no/such/folder/a.qbv")));
        // Missing folders are not created. The failure does not spoil the writer: the next
        // setTarget makes it usable again.
        QCOMPARE(writer.openNext(&name), KYBackupFileWriter::OpenResult::Failed);
        writer.setTarget(dir.filePath(QStringLiteral("a.qbv")));
        QCOMPARE(writer.openNext(&name), KYBackupFileWriter::OpenResult::Opened);
        // A block of no bytes is a failed write.
        QCOMPARE(writer.write(QByteArray(), 0), KYBackupFileWriter::WriteResult::WriteFailed);
        {
            // The limit is scoped to this block so that it is gone before the file is closed and
            // read back.
            const FileSizeLimit limit(4096);
            // Without a limit in force the failure expected below would prove nothing.
            QVERIFY(limit.active());
            // Exactly 4096 bytes still fit; the next block starts at the limit, so not one of its
            // bytes does.
            QCOMPARE(writer.write(pattern(4096), 0), KYBackupFileWriter::WriteResult::Written);
            QCOMPARE(writer.write(pattern(100), 4096), KYBackupFileWriter::WriteResult::WriteFailed);
        }
        writer.close();
        // The failed write neither lengthened the file nor cut off what was written before.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("a.qbv"))).size(), 4096);
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBackupFileWriter)
#include "tst_backupfilewriter.moc"
