#pragma once

#include <QString>
#include <QStringList>

// Starts a program outside the client (the recordings player, the updater,
// the installed client again) by its path, detached. The path is given to
// the system as it is, never quoted, and the arguments as separate words, so
// blanks in either need no escaping. A failure comes back as a text the
// caller logs and shows; nothing is started then.
struct OutsideProgramStart {
    bool started = false;
    qint64 pid = 0;
    QString error; // empty when started
};

// Why `program` cannot be started by its path (not absolute, missing, not an
// executable file), as the text the caller shows; empty when it can.
QString programPathProblem(const QString &program);

OutsideProgramStart startOutsideProgram(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory = QString());
