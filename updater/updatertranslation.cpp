/*
 * Tries the translation files in a fixed order with the caller's translator, and installs it only
 * if the last file found could be loaded.
 */
#include "updater/updatertranslation.h"

#include "platform/log/tracelog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

namespace {
const char *const kTranslations[] = {
    "/translations/updater_ru.qm", "/translations/updater_tur.qm", "/translations/updater_esp.qm",
    "/translations/updater_ger.qm", "/translations/updater_ita.qm",
};
} // namespace

QString loadUpdaterTranslation(QTranslator *translator, const QString &programFolder)
{
    QString inForce;
    for (const char *name : kTranslations) {
        const QString path = programFolder + QLatin1String(name);
        if (!QFileInfo::exists(path))
            continue;
        // By its full path: the file found here, not one in the current folder.
        if (translator->load(path)) {
            inForce = path;
        } else {
            KY_WARN << "Translation not loaded:" << path;
            // load() drops the translator's earlier contents even when it fails. If the Russian
            // file loads and the Turkish one then fails, nothing is left in force.
            inForce.clear();
        }
    }
    // Qt does not take ownership, so the caller must keep the translator alive while its texts are
    // needed.
    if (!inForce.isEmpty())
        QCoreApplication::installTranslator(translator);
    return inForce;
}
