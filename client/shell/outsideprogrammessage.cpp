#include "client/shell/outsideprogrammessage.h"

#include "platform/outsideprogram.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

QString outsideProgramMessage(const QString &headline, const QString &program, const QString &path,
                              const QString &startError)
{
    QString why;
    switch (programPathState(path)) {
    case ProgramPathState::NotFound:
        why = tr("%1 is a separate program that does not come with Tessiv Pro. "
                 "It was looked for beside Tessiv Pro and is not there:\n%2")
                  .arg(program, path);
        break;
    case ProgramPathState::NotStartable:
        why = tr("%1 was found, but it is not a program that can be started:\n%2").arg(program, path);
        break;
    case ProgramPathState::Ready:
        why = tr("%1 was found, but it did not start:\n%2").arg(program, path);
        if (!startError.isEmpty())
            why += QLatin1Char('\n') + startError;
        break;
    }
    return headline + QLatin1Char('\n') + why;
}
