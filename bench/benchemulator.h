#pragma once

// The unit emulator as the benchmarks run it: started with the given
// arguments on free ports, its request log discarded, its ready line read
// (up to a minute: it may make a fixture first); terminated when it goes.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class BenchEmulator
{
public:
    ~BenchEmulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // cache: where the emulator keeps the fixtures it makes (empty: its default).
    bool start(const QStringList &arguments, const QString &cache = QString())
    {
        if (!cache.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TESSIV_EMULATOR_CACHE"), cache);
            m_process.setProcessEnvironment(env);
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("python3"),
                        QStringList{QStringLiteral(TESSIV_SOURCE_DIR "/tools/unit-emulator/unit_emulator.py"),
                                    QStringLiteral("--port"), QStringLiteral("0")}
                            + arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray line;
        while (t.elapsed() < 60000 && !line.endsWith('\n')) {
            m_process.waitForReadyRead(1000);
            line += m_process.readAllStandardOutput();
        }
        m_ready = QJsonDocument::fromJson(line.trimmed()).object();
        return port() != 0;
    }

    // The first unit's port, and the whole ready line.
    quint16 port() const { return quint16(m_ready.value(QStringLiteral("port")).toInt()); }
    const QJsonObject &ready() const { return m_ready; }

private:
    QProcess m_process;
    QJsonObject m_ready;
};
