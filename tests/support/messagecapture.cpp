#include "tests/support/messagecapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_lock;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&g_lock);
        g_messages << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void captureMessages()
{
    g_previous = qInstallMessageHandler(keepMessage);
}

void restoreMessages()
{
    qInstallMessageHandler(g_previous);
}

QStringList capturedMessages()
{
    QMutexLocker locker(&g_lock);
    return g_messages;
}
