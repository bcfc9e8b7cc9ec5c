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

// Whether a program named by its path can be started: there as an
// executable file, not there (or not named by an absolute path), or there
// but no program that can be started.
enum class ProgramPathState { Ready, NotFound, NotStartable };
ProgramPathState programPathState(const QString &program);

// Why `program` cannot be started by its path (not absolute, missing, not an
// executable file), as the text the caller logs; empty when it can.
QString programPathProblem(const QString &program);

OutsideProgramStart startOutsideProgram(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory = QString());
