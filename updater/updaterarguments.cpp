/*
 * Turns the raw argument list into a version and a folder. Both are set only after the count and
 * the version have passed, so a caller never gets one without the other checks.
 */
#include "updater/updaterarguments.h"

#include "platform/log/tracelog.h"

namespace {
constexpr int kArgumentCount = 3; // the program's path and two arguments

bool isDecimal(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty text gets through the loop untested, so it is refused here.
    return !text.isEmpty();
}
} // namespace

UpdaterArguments UpdaterArguments::fromList(const QStringList &arguments)
{
    UpdaterArguments parsed;
    if (arguments.size() != kArgumentCount)
        return parsed;
    if (!isDecimal(arguments.at(1))) {
        if (!arguments.at(1).isEmpty())
            KY_WARN << "@ Error: the offered version is not a number:" << arguments.at(1);
        return parsed;
    }
    parsed.version = arguments.at(1);
    parsed.previousAppPath = arguments.at(2);
    return parsed;
}
