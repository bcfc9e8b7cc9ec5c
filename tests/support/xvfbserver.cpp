/*
 * Runs an Xvfb server that chooses its own display number. start() ends any earlier server,
 * launches a new one and waits for the number on its standard output; stop() hands the process to
 * stopProcess(). m_display outlives stop(), so describe() can still report on a server that has
 * ended.
 */
#include "tests/support/xvfbserver.h"

#include "tests/support/helperprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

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
    // The number may arrive in pieces, so only the newline completes it: "1" followed by "2" and a
    // newline is display 12, not 1. The loop also ends at the deadline or when the server exits.
    while (!out.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        // The deadline can pass after the loop's test; the wait is then 1 ms and the next test
        // ends the loop.
        m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    // No output at all, after a timeout or an early exit, ends up here as well, since empty text
    // is no number.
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

QString XvfbServer::describe()
{
    if (m_display.isEmpty())
        return QStringLiteral("no X server started");
    // Both sockets a client may use: the abstract one (tried first) and the
    // file.
    const QString path = QStringLiteral("/tmp/.X11-unix/X") + m_display.mid(1);
    QFile sockets(QStringLiteral("/proc/net/unix"));
    // The kernel lists abstract sockets with a leading @. The newline after the path keeps display
    // 1 from matching the entry of display 10.
    const bool abstract = sockets.open(QIODevice::ReadOnly) && sockets.readAll().contains("@" + path.toLatin1() + "\n");
    const QString where = QStringLiteral("abstract socket %1, socket file %2")
                              .arg(abstract ? QStringLiteral("listed") : QStringLiteral("missing"),
                                   QFileInfo::exists(path) ? QStringLiteral("there") : QStringLiteral("missing"));
    if (m_server.state() == QProcess::Running && !m_server.waitForFinished(0))
        return QStringLiteral("X server %1 (pid %2) still runs; %3").arg(m_display).arg(m_server.processId()).arg(where);
    // The server's own words go in with the last arg() call, so a percent sign in them cannot be
    // taken for a marker.
    return QStringLiteral("X server %1 ended (%2, status %3); %4; it said: %5")
        .arg(m_display,
             m_server.exitStatus() == QProcess::CrashExit ? QStringLiteral("killed or crashed")
                                                          : QStringLiteral("exited"))
        .arg(m_server.exitCode())
        .arg(where, QString::fromLocal8Bit(m_server.readAllStandardError()));
}
