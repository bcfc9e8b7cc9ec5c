#include "tests/support/helperprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <csignal>
#include <utility>

namespace {
constexpr int kTermWaitMs = 5000;
constexpr int kKillWaitMs = 2000;
constexpr int kLogDrainReads = 64;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(kTermWaitMs)) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
    }
}

HelperProcess::HelperProcess(QString what, QString script, QStringList leadingArguments, QString interpreter)
    : m_what(std::move(what)),
      m_script(std::move(script)),
      m_leadingArguments(std::move(leadingArguments)),
      m_interpreter(std::move(interpreter))
{
}

HelperProcess::~HelperProcess()
{
    stop();
}

bool HelperProcess::writeLine(const QByteArray &line)
{
    if (m_process.state() != QProcess::Running)
        return false;
    const QByteArray data = line + '\n';
    if (m_process.write(data) != data.size())
        return false;
    return m_process.waitForBytesWritten(5000) || m_process.bytesToWrite() == 0;
}

bool HelperProcess::start(const QStringList &arguments, int timeoutMs)
{
    stop();
    m_log.clear();
    m_ready = {};
    m_process.setProgram(m_interpreter);
    m_process.setArguments(QStringList{QStringLiteral("-u"), m_script} + m_leadingArguments + arguments);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = m_what + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(deadline.isForever() ? -1 : int(qMax<qint64>(1, deadline.remainingTime())));
        m_log += m_process.readAllStandardError();
        while (m_process.canReadLine()) {
            const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine().trimmed());
            if (doc.isObject() && doc.object().value(QStringLiteral("ready")).toBool()) {
                m_ready = doc.object();
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    m_log += m_process.readAllStandardError();
    m_error = m_what + QStringLiteral(" not ready: ") + QString::fromLocal8Bit(m_log);
    stop();
    return false;
}

void HelperProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    stopProcess(m_process);
    m_log += m_process.readAllStandardError();
}

QString HelperProcess::log()
{
    // Takes in what the helper has written by now, not only what the event
    // loop has read: a line logged before the helper answered is there
    // when the test has its answer.
    const QProcess::ProcessChannel channel = m_process.readChannel();
    m_process.setReadChannel(QProcess::StandardError);
    // Bounded: a helper that logs without a pause must not hold the test here.
    for (int reads = 0; reads < kLogDrainReads && m_process.waitForReadyRead(0); ++reads)
        m_log += m_process.readAllStandardError();
    m_process.setReadChannel(channel);
    m_log += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_log);
}
