#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Threads of this process by name: a QThread without an object name names
// its thread after the class ("ZarimView", "ZarimPbCtrl").
inline int threadCount(const QByteArray &name)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++n;
    }
    return n;
}
