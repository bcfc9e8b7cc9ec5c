#include "platform/log/tracelog.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <cstdlib>

QString g_tracePath;

namespace {

const char kTraceFolder[] = "/tessivlog.lumoran/";

// One writer at a time: every message ends up as whole lines.
QMutex &traceFileMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString traceFolderPath(const QString &homePath)
{
    return homePath + QLatin1String(kTraceFolder);
}

QString traceFileName(const QDateTime &start)
{
    return QStringLiteral("trace_") + start.toString(QStringLiteral("MM.dd.yyyy_"))
           + start.toString(QStringLiteral("hh.mm.ss")) + QStringLiteral(".txt");
}

QString traceLevelText(QtMsgType type, const QString &message)
{
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("Warning: %1").arg(message);
    case QtCriticalMsg:
        return QStringLiteral("Critical: %1").arg(message);
    case QtFatalMsg:
        return QStringLiteral("Fatal: %1").arg(message);
    case QtDebugMsg:
    case QtInfoMsg: // the log knows no separate info level
    default:
        return QStringLiteral("Debug: %1").arg(message);
    }
}

namespace {

QtMessageHandler g_quietNext = nullptr;

// Logging off: the steps stay out of the terminal too; warnings and worse
// still reach the handler that was there (Qt's own prints them).
void quietMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (g_quietNext)
        g_quietNext(type, context, message);
}

} // namespace

bool installTraceLog(const QString &homePath, const QDateTime &start)
{
    const QString folder = traceFolderPath(homePath);
    if (!QDir(folder).exists()) {
        const QtMessageHandler previous = qInstallMessageHandler(quietMessageHandler);
        if (previous != quietMessageHandler)
            g_quietNext = previous;
        return false;
    }
    g_tracePath = folder + traceFileName(start);
    qInstallMessageHandler(traceMessageHandler);
    return true;
}

void traceMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::abort();
    if (g_tracePath.isEmpty())
        return;
    const QString line = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz"))
                         + QStringLiteral("] ") + traceLevelText(type, message);

    QMutexLocker lock(&traceFileMutex());
    // Opened and closed for every message; nothing is kept between messages.
    QFile file(g_tracePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // a lost line never stops the program
    QTextStream out(&file);
    out << line << '\n';
}

QString maskedSecret(const QByteArray &secret)
{
    if (secret.isEmpty())
        return QStringLiteral("<empty>");
    return QStringLiteral("<hidden:%1 bytes>").arg(secret.size());
}
