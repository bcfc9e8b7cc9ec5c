#include "client/shell/translationfiles.h"

#include <QCoreApplication>
#include <QFileInfo>

bool russianTranslationPresent()
{
    return QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1String("/translations/tessiv_ru.qm"));
}
