#include "tests/support/emulatorprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <csignal>

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

QString EmulatorProcess::scriptPath()
{
    return QStringLiteral(TESSIV_SOURCE_DIR "/tools/unit-emulator/unit_emulator.py");
}

bool EmulatorProcess::start(const QStringList &arguments, int timeoutMs)
{
    stop();
    m_log.clear();
    m_ready = {};
    m_port = 0;
    QStringList args{QStringLiteral("-u"), scriptPath(), QStringLiteral("--port"), QStringLiteral("0")};
    args << arguments;
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments(args);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("emulator did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray pending;
    while (!deadline.hasExpired()) {
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        m_log += m_process.readAllStandardError();
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject() && doc.object().value(QStringLiteral("ready")).toBool()) {
                m_ready = doc.object();
                m_port = quint16(m_ready.value(QStringLiteral("port")).toInt());
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    m_log += m_process.readAllStandardError();
    m_error = QStringLiteral("emulator not ready: ") + QString::fromLocal8Bit(m_log);
    stop();
    return false;
}

void EmulatorProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    m_log += m_process.readAllStandardError();
}

QString EmulatorProcess::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_log);
}
