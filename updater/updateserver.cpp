/*
 * Reads the server account from the settings and builds release paths from it. fromSettings()
 * gives the base folder its closing "/", which releaseFolder() relies on when it joins the parts.
 */
#include "updater/updateserver.h"

#include <QSettings>

namespace {
// The same server the client's version check asks.
const char kDefaultHost[] = "update.dravik-lumoran.com";
const char kDefaultUser[] = "update";
const char kDefaultPassword[] = "qzlrmwobtakh";
const char kDefaultBaseFolder[] = "/home/update/TessivUpdate/";
const char kMakerFolder[] = "DRAVIK";
// The client's version check asks with the same platform text.
const char kPlatformFolder[] = "/linux/";
} // namespace

UpdateServer UpdateServer::fromSettings()
{
    // The default constructor finds its file through the organisation and application names, which
    // must be set by then.
    const QSettings settings;
    UpdateServer server;
    server.host = settings.value(QLatin1String(KY_UPDATE_SETTING_HOST), QLatin1String(kDefaultHost)).toString();
    bool portOk = false;
    const uint port = settings.value(QLatin1String(KY_UPDATE_SETTING_PORT), kDefaultPort).toUInt(&portOk);
    // The range is tested before the cast, which would otherwise wrap: 70000 would become port
    // 4464. Zero, text and too large values give the default port.
    server.port = (portOk && port > 0 && port <= 0xffff) ? quint16(port) : kDefaultPort;
    server.user = settings.value(QLatin1String(KY_UPDATE_SETTING_USER), QLatin1String(kDefaultUser)).toString();
    server.password =
        settings.value(QLatin1String(KY_UPDATE_SETTING_PASSWORD), QLatin1String(kDefaultPassword)).toString();
    server.baseFolder =
        settings.value(QLatin1String(KY_UPDATE_SETTING_BASE_FOLDER), QLatin1String(kDefaultBaseFolder)).toString();
    if (!server.baseFolder.endsWith(QLatin1Char('/')))
        server.baseFolder += QLatin1Char('/');
    return server;
}

QString UpdateServer::releaseFolder(const QString &displayVersion) const
{
    // Base "/srv/up/" and version "1.4" give "/srv/up/DRAVIK/linux/1.4".
    return baseFolder + QLatin1String(kMakerFolder) + QLatin1String(kPlatformFolder) + displayVersion;
}
