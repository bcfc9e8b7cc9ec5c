#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// Ends a child process the polite way: SIGTERM, then a kill when it does not
// go within five seconds.
void stopProcess(QProcess &process);

// One of the Python helpers under tools/unit-emulator/ as a child process for
// one test. The helper prints one JSON line {"ready": true, "port": P, ...}
// once it serves; everything it logs goes to stderr, kept for failures.
class HelperProcess
{
public:
    // `what` names the helper in error texts; `leadingArguments` go before
    // the arguments of every start. `interpreter` runs the script: the first
    // python3 on PATH, or kSystemPython for a helper that needs a Debian
    // Python package (aiosmtpd), which another python3 on PATH lacks.
    HelperProcess(QString what, QString script, QStringList leadingArguments = {},
                  QString interpreter = QStringLiteral("python3"));
    static constexpr char kSystemPython[] = "/usr/bin/python3";
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    // Starts "<interpreter> -u <script>" with the leading and the given arguments
    // and waits for the ready line. Returns false (with errorString()) when
    // the helper did not come up: it ended first, or `timeoutMs` passed. By
    // default the wait ends only with the ready line or the helper's end (a
    // loaded machine can take many seconds to start Python); the test's own
    // limit bounds it.
    static constexpr int kUntilReadyOrEnded = -1;
    bool start(const QStringList &arguments, int timeoutMs = kUntilReadyOrEnded);
    void stop();

    quint16 port() const { return quint16(m_ready.value(QStringLiteral("port")).toInt()); }
    const QJsonObject &ready() const { return m_ready; }
    QString errorString() const { return m_error; }
    // What the helper logged so far (its stderr).
    QString log();
    // Writes a line to the helper's standard input (the emulator's
    // --event-stdin reads one JSON step per line); false when it did not go.
    bool writeLine(const QByteArray &line);

protected:
    // Goes before the arguments of every later start as well.
    void addLeadingArguments(const QStringList &arguments) { m_leadingArguments += arguments; }

private:
    const QString m_what;
    const QString m_script;
    QStringList m_leadingArguments;
    const QString m_interpreter;
    QProcess m_process;
    QJsonObject m_ready;
    QByteArray m_log;
    QString m_error;
};
