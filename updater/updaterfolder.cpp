#include "updater/updaterfolder.h"

#include "common/sites/kyprivatefile.h"

#include <QStandardPaths>

namespace UpdaterFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

bool ensure()
{
    return KYPrivateFile::ensureFolder(path());
}

} // namespace UpdaterFolder
