/*
 * Checks the trace log end to end: the file name made from the start time, the shape of each line,
 * the filtering when no log folder exists, and the behaviour under threads and a fatal message.
 * The tests that write make a temporary home, create the log folder in it and install the handler
 * through TraceLogScope, then log and read the file back with readLines. The message handler and
 * g_tracePath are process-wide, so the scope has to end before the next test begins. The program's
 * own main doubles as the child process that dies on the fatal message.
 */
#include "platform/log/tracelog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <vector>

namespace {

// A file that can't be opened gives an empty list. The newline ending the last line would yield
// one more, empty element, which is dropped so that sizes count written lines.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Installs the trace log under a temporary home and puts the test framework's
// own handler back afterwards.
class TraceLogScope
{
public:
    explicit TraceLogScope(const QString &home, const QDateTime &start = QDateTime::currentDateTime())
    {
        // Installing a handler returns the one it replaces, so a brief nullptr reads the current
        // handler. It goes back at once, so that installTraceLog finds it in place.
        m_previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_previous);
        m_installed = installTraceLog(home, start);
    }
    ~TraceLogScope()
    {
        // The handler is put back even if nothing was installed. The path is cleared here, so a
        // test that reads the file after the scope needs its own copy.
        qInstallMessageHandler(m_previous);
        g_tracePath.clear();
    }
    bool installed() const { return m_installed; }

private:
    QtMessageHandler m_previous = nullptr;
    bool m_installed = false;
};

// Set by fatalWritesNoLine and read by main. Its value is the child's home folder, and a non-empty
// value selects child mode.
const char kFatalChildEnv[] = "TESSIV_TRACE_FATAL_CHILD";

} // namespace

// Tests that expect a file create the log folder themselves, because noFolderNoFile requires that
// installing into a home without it fails and leaves the home empty.
class TestTraceLog : public QObject
{
    Q_OBJECT

private slots:
    void fileNameShape();
    void noFolderNoFile();
    void logCallLineFormat();
    void levelTexts_data();
    void levelTexts();
    void multiLineMessageUnchanged();
    void sameSecondStartsAppend();
    void unwritableFileIsSilent();
    void concurrentWritersGiveWholeLines();
    void fatalWritesNoLine();
    void secretsAreMasked();
};

void TestTraceLog::fileNameShape()
{
    const QDateTime start(QDate(2012, 12, 31), QTime(8, 5, 9));
    QCOMPARE(traceFileName(start), QStringLiteral("trace_12.31.2012_08.05.09.txt"));
    // One clock reading: a start at 23:59:59.999 keeps that day's date.
    const QDateTime midnight(QDate(2026, 1, 31), QTime(23, 59, 59, 999));
    QCOMPARE(traceFileName(midnight), QStringLiteral("trace_01.31.2026_23.59.59.txt"));
    // The path ends in a slash; fatalWritesNoLine appends a file name to it directly.
    QCOMPARE(traceFolderPath(QStringLiteral("/home/op")), QStringLiteral("/home/op/tessivlog.lumoran/"));
}

namespace {
QStringList g_terminal;
void terminalHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_terminal << message;
}
} // namespace

void TestTraceLog::noFolderNoFile()
{
    QTemporaryDir home;
    {
        TraceLogScope scope(home.path());
        QVERIFY(!scope.installed());
        QVERIFY(g_tracePath.isEmpty());
        KY_LOG << "nothing is written";
    }
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // What reaches the terminal (the handler that was in place): the steps
    // stay out, warnings and worse go on.
    const QtMessageHandler framework = qInstallMessageHandler(terminalHandler);
    g_terminal.clear();
    QVERIFY(!installTraceLog(home.path()));
    KY_LOG << "a step";
    qInfo("an info");
    KY_WARN << "a warning";
    qCritical("a critical message");
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave
    // terminalHandler installed.
    qInstallMessageHandler(framework);
    QCOMPARE(g_terminal.size(), 2);
    // KY_WARN puts its source position before the text, so only the end is compared; the plain
    // qCritical text has to arrive unchanged.
    QVERIFY(g_terminal.at(0).endsWith(QStringLiteral("a warning")));
    QCOMPARE(g_terminal.at(1), QStringLiteral("a critical message"));
}

void TestTraceLog::logCallLineFormat()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("tessivlog.lumoran")));
    const QDateTime start(QDate(2026, 3, 4), QTime(5, 6, 7));
    TraceLogScope scope(home.path(), start);
    QVERIFY(scope.installed());
    QCOMPARE(g_tracePath, home.path() + QStringLiteral("/tessivlog.lumoran/trace_03.04.2026_05.06.07.txt"));

    // KY_LOG records its own line number, so the call must stay directly below this line.
    const int line = __LINE__ + 1;
    KY_LOG << "opened" << QStringLiteral("site one") << 42;
    KY_WARN << "failed read";

    const QStringList lines = readLines(g_tracePath);
    QCOMPARE(lines.size(), 2);
    // The time of writing can't be predicted, so only its shape is matched; the capture holds the
    // rest of the line for an exact comparison.
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] (.*)$"));
    auto first = stamp.match(lines.at(0));
    QVERIFY2(first.hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(first.captured(1),
             QStringLiteral("Debug: { tests/log/tst_tracelog.cpp logCallLineFormat %1 } opened \"site one\" 42")
                 .arg(line));
    auto second = stamp.match(lines.at(1));
    QVERIFY(second.hasMatch());
    QVERIFY(second.captured(1).startsWith(QStringLiteral("Warning: { tests/log/tst_tracelog.cpp logCallLineFormat ")));
    QVERIFY(second.captured(1).endsWith(QStringLiteral("} failed read")));
}

void TestTraceLog::levelTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug: m";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning: m";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical: m";
    // QtSystemMsg is Qt's alias for QtCriticalMsg, so both rows must give the same text.
    QTest::newRow("system") << int(QtSystemMsg) << "Critical: m";
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal: m";
    QTest::newRow("info") << int(QtInfoMsg) << "Debug: m";
}

void TestTraceLog::levelTexts()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    QCOMPARE(traceLevelText(QtMsgType(type), QStringLiteral("m")), expected);
}

// A line break inside a message goes to the file as it is, so one message can fill several lines
// and only the first carries the time and level.
void TestTraceLog::multiLineMessageUnchanged()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("tessivlog.lumoran")));
    TraceLogScope scope(home.path());
    qCritical("first\nsecond");
    const QStringList lines = readLines(g_tracePath);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("] Critical: first")));
    QCOMPARE(lines.at(1), QStringLiteral("second"));
}

void TestTraceLog::sameSecondStartsAppend()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("tessivlog.lumoran")));
    // The same fixed start gives both scopes the same file name, so the second run must add to the
    // file and not truncate it.
    const QDateTime start(QDate(2026, 7, 1), QTime(12, 0, 0));
    QString path;
    {
        TraceLogScope scope(home.path(), start);
        qDebug("first run");
        path = g_tracePath;
    }
    {
        TraceLogScope scope(home.path(), start);
        QCOMPARE(g_tracePath, path);
        qDebug("second run");
    }
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("first run")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("second run")));
}

void TestTraceLog::unwritableFileIsSilent()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("tessivlog.lumoran")));
    TraceLogScope scope(home.path());
    // The trace file's place is taken by a folder: the line is lost, nothing else happens.
    QVERIFY(QDir().mkpath(g_tracePath));
    qWarning("lost");
    QVERIFY(QFileInfo(g_tracePath).isDir());
}

void TestTraceLog::concurrentWritersGiveWholeLines()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("tessivlog.lumoran")));
    TraceLogScope scope(home.path());

    constexpr int kThreads = 8;
    constexpr int kMessages = 300;
    // Streamed below as a C string, since a QString would be written in quotes and miss the
    // pattern.
    const QString payload(200, QLatin1Char('x'));
    std::vector<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is copied because it changes while threads exist; payload can be a
        // reference because the threads are waited for before it goes out of scope.
        threads.push_back(QThread::create([t, &payload] {
            for (int i = 0; i < kMessages; ++i)
                KY_LOG << "thread" << t << "message" << i << payload.toLatin1().constData() << "end";
        }));
    }
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }

    const QStringList lines = readLines(g_tracePath);
    QCOMPARE(lines.size(), kThreads * kMessages);
    const QRegularExpression whole(QStringLiteral(
        "^\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] Debug: \\{ \\S+ \\S+ \\d+ \\} thread (\\d) message (\\d+) x{200} end$"));
    // The count of 8 * 300 = 2400 lines alone would let a duplicate hide a lost message. With each
    // thread and message pair also seen, every message is there exactly once. The pattern's single
    // digit for the thread limits kThreads to 10.
    QVector<QVector<bool>> seen(kThreads, QVector<bool>(kMessages, false));
    for (const QString &line : lines) {
        const auto match = whole.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(120)));
        seen[match.captured(1).toInt()][match.captured(2).toInt()] = true;
    }
    for (const auto &row : seen)
        QVERIFY(!row.contains(false));
}

// qFatal ends the process, so this binary is started again as a child and its trace file is
// examined afterwards.
void TestTraceLog::fatalWritesNoLine()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("tessivlog.lumoran")));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kFatalChildEnv), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    // How a fatal message ends the process differs by platform, so a crash or a non-zero exit code
    // will do.
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);

    // The child names its file by its own clock, so the file is found by listing the folder.
    const QStringList files = QDir(traceFolderPath(home.path())).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QStringList lines = readLines(traceFolderPath(home.path()) + files.first());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("Debug: before the fatal message")));
}

void TestTraceLog::secretsAreMasked()
{
    const QString masked = maskedSecret(QByteArray("s3cr3t-token"));
    QVERIFY(!masked.contains(QStringLiteral("s3cr3t")));
    // The sample is 12 characters long, and the masked text has to show that number.
    QVERIFY(masked.contains(QStringLiteral("12")));
    // Even an empty value must leave something visible in the log.
    QVERIFY(!maskedSecret(QByteArray()).isEmpty());
}

int main(int argc, char **argv)
{
    // Child mode for fatalWritesNoLine: log once, then die on a fatal message.
    const QByteArray childHome = qgetenv(kFatalChildEnv);
    // Child mode returns without running the tests; otherwise fatalWritesNoLine would run in the
    // child and start further children.
    if (!childHome.isEmpty()) {
        QCoreApplication app(argc, argv);
        installTraceLog(QString::fromLocal8Bit(childHome));
        qDebug("before the fatal message");
        qFatal("the end");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestTraceLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tracelog.moc"
