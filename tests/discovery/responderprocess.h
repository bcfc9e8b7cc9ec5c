#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// Runs tools/unit-emulator/discovery.py, the units' discovery responder, as
// a child process and reads its ready line {"ready": true, "port": P, ...}.
class ResponderProcess
{
public:
    ResponderProcess() = default;
    ~ResponderProcess() { stop(); }
    ResponderProcess(const ResponderProcess &) = delete;
    ResponderProcess &operator=(const ResponderProcess &) = delete;

    bool start(const QStringList &arguments, int timeoutMs = 15000);
    void stop();

    quint16 port() const { return quint16(m_ready.value(QStringLiteral("port")).toInt()); }
    const QJsonObject &ready() const { return m_ready; }
    QString errorString() const { return m_error; }
    QString log();

private:
    QProcess m_process;
    QJsonObject m_ready;
    QByteArray m_log;
    QString m_error;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
quint16 freeUdpPort();
