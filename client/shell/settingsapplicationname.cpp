#include "client/shell/settingsapplicationname.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <pwd.h>
#include <unistd.h>

const char KY_SETTINGS_ORGANIZATION[] = "Dravik, Inc.";
const char KY_PRODUCT_NAME[] = "Dravik Lumoran Tessiv Pro";
// The program file's name, which is also the toolkit's window class.
const char KY_PROGRAM_SETTINGS_NAME[] = "TessivPro";

namespace {
// Where earlier releases kept the program-wide settings: the toolkit's
// folder for an application without an organisation.
constexpr char kEarlierOrganization[] = "Unknown Organization";
} // namespace

void useProgramSettingsStore()
{
    QCoreApplication::setOrganizationName(QLatin1String(KY_SETTINGS_ORGANIZATION));
    QCoreApplication::setApplicationName(QLatin1String(KY_PROGRAM_SETTINGS_NAME));
    // An operator's earlier settings (a listen port, the administrator's
    // default password) are taken over once; the earlier file stays.
    QSettings settings;
    if (!settings.allKeys().isEmpty())
        return;
    const QFileInfo store(settings.fileName());
    const QString earlier = store.dir().absoluteFilePath(QStringLiteral("../%1/%2")
                                                             .arg(QLatin1String(kEarlierOrganization), store.fileName()));
    if (!QFileInfo(earlier).isFile())
        return;
    const QSettings old(earlier, QSettings::IniFormat);
    for (const QString &key : old.allKeys())
        settings.setValue(key, old.value(key));
}

QString operatingSystemUserName()
{
    for (const char *variable : {"USERNAME", "USER"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return QString::fromUtf8(value);
    }
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString();
}

QString settingsApplicationName(const QString &accountName)
{
    QString name = QStringLiteral("%1-%2-%3").arg(QLatin1String(KY_PRODUCT_NAME), operatingSystemUserName(), accountName);
    // The store is a file named after this text: a separator from a
    // hand-edited account file or the environment must not lead elsewhere.
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name;
}
