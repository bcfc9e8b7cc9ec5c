// Starting an outside program by its path: blanks in the path and the
// arguments reach it whole, and each way of failing is told.
#include "platform/outsideprogram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOutsideProgram : public QObject
{
    Q_OBJECT

private slots:
    void startsWithArgumentsWhole();
    void failures_data();
    void failures();
};

void TestOutsideProgram::startsWithArgumentsWhole()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("program folder");
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + "/Recorder";
    const QString out = dir.filePath("arguments.txt");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes $0 and then each argument on a line of its own. It fills a side file and
    // renames it, so the file the test waits for appears only when it is complete.
    script.write("#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD_TO.tmp\"\n"
                 "mv \"$RECORD_TO.tmp\" \"$RECORD_TO\"\n");
    // Closing writes out the buffered text, and Linux refuses to run a file that is still open for
    // writing.
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Set before the start, as the new process gets its environment then.
    qputenv("RECORD_TO", out.toUtf8());

    const OutsideProgramStart start = startOutsideProgram(program, {"104015", dir.filePath("a b"), ""});
    QVERIFY2(start.started, qPrintable(start.error));
    QVERIFY(start.pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Four lines give five pieces: the first empty one is the empty argument, the second is what
    // split() finds after the last line break.
    QCOMPARE(QString::fromUtf8(f.readAll()).split('\n'),
             QStringList({program, "104015", dir.filePath("a b"), "", ""}));
}

void TestOutsideProgram::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << "Quibrel" << false << false << "was not found";
    QTest::newRow("not executable") << "Quibrel" << true << false << "is not a program";
    // An empty name makes the test ask for plain sh. A shell would find that through PATH; here it
    // must fail, so a bare name is not searched for.
    QTest::newRow("relative name") << "" << false << false << "was not found";
}

void TestOutsideProgram::failures()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, executable);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString program = name.isEmpty() ? QStringLiteral("sh") : dir.filePath(name);
    if (create) {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        if (!executable)
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    const OutsideProgramStart start = startOutsideProgram(program, {});
    QVERIFY(!start.started);
    QCOMPARE(start.pid, qint64(0));
    QVERIFY2(start.error.contains(says), qPrintable(start.error));
    // The message names the program as it was asked for.
    QVERIFY(start.error.contains(program));
}

QTEST_GUILESS_MAIN(TestOutsideProgram)
#include "tst_outsideprogram.moc"
