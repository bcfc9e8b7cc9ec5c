/*
 * Asks Qt on each call; the application names must be set before.
 */
#include "updater/updaterfolder.h"

#include <QStandardPaths>

namespace UpdaterFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

} // namespace UpdaterFolder
