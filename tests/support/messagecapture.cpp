#include "tests/support/messagecapture.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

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

QString capturedTextOutsideFolders(const QStringList &folders)
{
    QStringList outside = folders;
    outside << QDir::homePath() << QDir::tempPath();
    // A folder inside another goes first, before the outer one cuts it.
    std::sort(outside.begin(), outside.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString text = capturedMessages().join(QLatin1Char('\n'));
    for (const QString &folder : std::as_const(outside)) {
        if (!folder.isEmpty())
            text.remove(folder);
    }
    return text;
}
