/*
 * Checks that a program path can be started and then starts it detached, so that it outlives this
 * process. The path check supplies the error text, and an empty text is what lets the start go
 * ahead.
 */
#include "platform/outsideprogram.h"

#include <QFileInfo>
#include <QProcess>

ProgramPathState programPathState(const QString &program)
{
    const QFileInfo file(program);
    // QProcess would search PATH for a bare name; a program of ours is always
    // named by its path, and a missing one is told as such.
    if (!file.isAbsolute() || !file.exists())
        return ProgramPathState::NotFound;
    // Folders usually carry execute permission as well, so isExecutable() alone would let them
    // through.
    if (!file.isFile() || !file.isExecutable())
        return ProgramPathState::NotStartable;
    return ProgramPathState::Ready;
}

QString programPathProblem(const QString &program)
{
    switch (programPathState(program)) {
    case ProgramPathState::NotFound:
        return QStringLiteral("%1 was not found.").arg(program);
    case ProgramPathState::NotStartable:
        return QStringLiteral("%1 is not a program that can be started.").arg(program);
    case ProgramPathState::Ready:
        break;
    }
    return QString();
}

OutsideProgramStart startOutsideProgram(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory)
{
    OutsideProgramStart result;
    // Checking first gives a plainer message than QProcess would; the start can still fail
    // afterwards and is handled below.
    result.error = programPathProblem(program);
    if (!result.error.isEmpty())
        return result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (!process.startDetached(&result.pid)) {
        result.error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        // Callers get a pid other than 0 only together with started set to true.
        result.pid = 0;
        return result;
    }
    result.started = true;
    return result;
}
