#include "tests/support/xvfbserver.h"

#include "tests/support/helperprocess.h"

#include <QDeadlineTimer>

bool XvfbServer::start(const QSize &screen, int timeoutMs)
{
    stop();
    m_display.clear();
    m_error.clear();
    // -displayfd 1: the server writes the display number it took to stdout
    // once it accepts clients.
    const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    const QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"),          size,               QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")};
    m_server.start(QStringLiteral("Xvfb"), arguments);
    if (!m_server.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        stop();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

void XvfbServer::stop()
{
    stopProcess(m_server);
}
