#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

// The tests that run the real program in a child process on a temporary home.

// The program as built.
inline const QString kProgram = QStringLiteral(TESSIV_BINARY_DIR "/client/TessivPro");

// Everything the program has traced so far: its trace files in the home's
// log folder.
inline QString traceOf(const QString &home)
{
    const QDir folder(home + QStringLiteral("/tessivlog.lumoran"));
    QString text;
    for (const QString &name : folder.entryList({QStringLiteral("trace_*.txt")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Qt Test cuts a failure message short: a check that failed prints the
// program's whole trace to the test's output before it fails.
#define TESSIV_VERIFY_WITH_TRACE(condition, home, message)                                          \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            qInfo().noquote() << "The program's trace:\n" + traceOf(home);                          \
            QVERIFY2(false, qPrintable(QStringLiteral(#condition ": ") + (message)));                \
        }                                                                                           \
    } while (false)

// Starts `program` with HOME on the temporary home, the given Qt platform
// and the variables added to the test's own environment.
inline void startProgram(QProcess &process, const QString &home, const QString &platform,
                         const QList<QPair<QString, QString>> &variables = {}, const QString &program = kProgram)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    for (const auto &variable : variables)
        env.insert(variable.first, variable.second);
    process.setProcessEnvironment(env);
    process.start(program, {});
}

// Waits, looking every `pollMs`, until the trace holds `needle`, the program
// has ended or `ms` have passed; whether the trace holds it.
inline bool waitForTrace(const QProcess &process, const QString &home, const QString &needle, int pollMs,
                         int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!traceOf(home).contains(needle) && timer.elapsed() < ms && process.state() != QProcess::NotRunning)
        QTest::qWait(pollMs);
    return traceOf(home).contains(needle);
}
