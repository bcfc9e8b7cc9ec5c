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

OutsideProgramStart startOutsideProgram(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory = QString());
