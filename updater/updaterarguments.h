#pragma once

#include <QString>
#include <QStringList>

// The updater's command line: the program's path, the offered version as
// decimal digits (104014) and the folder the client ran from. Any other
// count, or a version that is not all digits (it names the release's folder
// and archive), offers no update: both texts stay empty.
struct UpdaterArguments {
    QString version;
    QString previousAppPath;

    static UpdaterArguments fromList(const QStringList &arguments);
};
