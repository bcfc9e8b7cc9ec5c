#include "client/desktop/programidentity.h"

#include <QDir>
#include <QGuiApplication>

namespace {

// The drawn sizes, one folder each ("16x16" ...), as the build puts them in
// the program's resources.
const char kIconFolder[] = ":/programicon";
const char kIconFile[] = "/tessivpro.png";

} // namespace

const char ProgramIdentity::kDesktopEntryName[] = "tessivpro";

QIcon ProgramIdentity::icon()
{
    Q_INIT_RESOURCE(programicon);
    QIcon icon;
    const QStringList sizes = QDir(QLatin1String(kIconFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &size : sizes)
        icon.addFile(QLatin1String(kIconFolder) + QLatin1Char('/') + size + QLatin1String(kIconFile));
    return icon;
}

void ProgramIdentity::apply()
{
    QGuiApplication::setWindowIcon(icon());
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopEntryName));
}
