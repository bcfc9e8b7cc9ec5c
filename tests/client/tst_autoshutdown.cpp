// The automatic shutdown with the real program: armed by the account's
// options, it ends the process after the set minutes with status 1, without
// a question, after the exit preparation. Minutes are shortened to seconds
// through the program's test hook.
#include "accountfixture.h"
#include "programrun.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kyoptionsform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestAutoShutdown : public QObject
{
    Q_OBJECT

private slots:
    void endsWithOne();
};

void TestAutoShutdown::endsWithOne()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QVERIFY(writeAccountFile(home.path(), QStringLiteral("admin"), QStringLiteral("quvex"), QStringLiteral("1")));
    const QString folder = home.path() + QStringLiteral("/tessiv/admin");
    QVERIFY(QDir().mkpath(folder));
    KYOptionsForm form;
    form.monitorShutdown = true;
    form.shutdownMinutes.value = 2;
    QCOMPARE(KYOptionsFile::write(folder + QStringLiteral("/options.xml"), form, 1), KYOptionsFile::Status::Ok);

    QProcess program;
    startProgram(program, home.path(), QStringLiteral("offscreen"),
                 {{QStringLiteral("TESSIV_TEST_MINUTE_MS"), QStringLiteral("1000")}});
    QVERIFY(program.waitForStarted());

    // Looked for every 20 ms: the time to the end is measured from the moment it shows.
    QVERIFY2(waitForTrace(program, home.path(), QStringLiteral("auto shutdown armed"), 20),
             qPrintable(traceOf(home.path())));
    QElapsedTimer armed;
    armed.start();

    QVERIFY(program.waitForFinished(60000));
    const qint64 lived = armed.elapsed();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    // Two "minutes" must have passed: never before the limit.
    QVERIFY2(lived >= 1800, qPrintable(QString::number(lived)));

    const QString trace = traceOf(home.path());
    QVERIFY(trace.contains(QStringLiteral("Close by auto shutdown")));
    QVERIFY(trace.contains(QStringLiteral("forced termination!!")));
    QVERIFY(trace.contains(QStringLiteral("exit prepared")));
    QVERIFY(!trace.contains(QStringLiteral("Event loop ended")));   // main's teardown never ran
    QVERIFY(!trace.contains(QStringLiteral("exit declined")));
}

QTEST_MAIN(TestAutoShutdown)
#include "tst_autoshutdown.moc"
