// The guard's stop runs when the GUI thread calls exit() from inside the
// event loop, before the static destructors that exit() runs (those of
// statics made after the guard as well), and not at all once the guard has
// gone. Each case runs in a child process of this test, which ends by exit().
#include "common/shell/displaylossguard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char kCaseVariable[] = "TESSIV_TEST_DISPLAY_LOSS_GUARD_CASE";
constexpr int kChildExitCode = 3;
constexpr int kChildWaitMs = 60000;

// Says when it goes: a static the toolkit's end would take away.
struct StaticWitness
{
    ~StaticWitness()
    {
        std::printf("static destroyed\n");
        std::fflush(stdout);
    }
};

void stopWorkers()
{
    std::printf("workers stopped, display gone %d\n", int(DisplayLossGuard::displayGone()));
    std::fflush(stdout);
}

} // namespace

class TestDisplayLossGuard : public QObject
{
    Q_OBJECT

private slots:
    void stopRunsFirstOnExit_data();
    void stopRunsFirstOnExit();
    // The child's part.
    void child();
};

void TestDisplayLossGuard::stopRunsFirstOnExit_data()
{
    QTest::addColumn<QString>("kase");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("armed") << QStringLiteral("armed")
                           << QByteArray("workers stopped, display gone 1\nstatic destroyed\n");
    QTest::newRow("guard gone before the end") << QStringLiteral("disarmed") << QByteArray("static destroyed\n");
    // A second window's guard, gone before the end, leaves the first armed;
    // the first gone before the second leaves the second.
    QTest::newRow("inner guard gone") << QStringLiteral("nested")
                                      << QByteArray("workers stopped, display gone 1\nstatic destroyed\n");
    QTest::newRow("outer guard gone") << QStringLiteral("outer gone")
                                      << QByteArray("second stop ran\nstatic destroyed\n");
}

void TestDisplayLossGuard::stopRunsFirstOnExit()
{
    if (qEnvironmentVariableIsSet(kCaseVariable))
        QSKIP("the child runs the case");
    QFETCH(QString, kase);
    QFETCH(QByteArray, expected);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kCaseVariable), kase);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child")});
    QVERIFY(process.waitForFinished(kChildWaitMs));
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == kChildExitCode,
             qPrintable(out + process.readAllStandardError()));
    // Only the lines of the case: the test framework prints its own.
    QByteArray lines;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("workers") || line.startsWith("static") || line.startsWith("inner") ||
            line.startsWith("second"))
            lines += line + '\n';
    QCOMPARE(lines, expected);
}

void TestDisplayLossGuard::child()
{
    const QString kase = qEnvironmentVariable(kCaseVariable);
    if (kase.isEmpty())
        QSKIP("run by stopRunsFirstOnExit");
    auto guard = std::make_unique<DisplayLossGuard>(&stopWorkers);
    if (kase == QLatin1String("disarmed"))
        guard.reset();
    if (kase == QLatin1String("nested")) {
        const DisplayLossGuard inner([] { std::printf("inner stop ran\n"); });
    }
    std::unique_ptr<DisplayLossGuard> second;
    if (kase == QLatin1String("outer gone")) {
        second = std::make_unique<DisplayLossGuard>([] {
            std::printf("second stop ran\n");
            std::fflush(stdout);
        });
        guard.reset();
    }
    // Made after the guard: its destructor is registered after the guard's.
    static StaticWitness witness;
    // The end as the toolkit makes it: exit() from inside the event loop,
    // the guard still alive.
    QTimer::singleShot(0, [] { std::exit(kChildExitCode); });
    QTest::qWaitFor([] { return false; }, kChildWaitMs);
    QFAIL("exit() returned");
}

QTEST_MAIN(TestDisplayLossGuard)
#include "tst_displaylossguard.moc"
