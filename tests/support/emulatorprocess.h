#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// Runs tools/unit-emulator/unit_emulator.py as a child process for one test.
// The emulator prints one JSON line {"ready": true, "port": P, ...} once it
// accepts connections; everything it logs goes to stderr, kept for failures.
class EmulatorProcess
{
public:
    EmulatorProcess() = default;
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    // Starts the emulator with "--port 0" plus the given arguments and waits
    // for its ready line. Returns false (with errorString()) when it did not come up.
    bool start(const QStringList &arguments, int timeoutMs = 15000);
    void stop();

    quint16 port() const { return m_port; }
    const QJsonObject &ready() const { return m_ready; }
    QString errorString() const { return m_error; }
    // What the emulator logged so far (its stderr).
    QString log();

    static QString scriptPath();

private:
    QProcess m_process;
    QJsonObject m_ready;
    QByteArray m_log;
    QString m_error;
    quint16 m_port = 0;
};
