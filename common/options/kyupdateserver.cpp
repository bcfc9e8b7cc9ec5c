/*
 * Layers the update server's values: the struct's defaults first, then usable entries of the
 * settings group, then host and port from the environment variable, which win over both.
 */
#include "common/options/kyupdateserver.h"

#include <QSettings>

namespace {

constexpr int kMaxPort = 65535;

// Leaves *port alone on failure, which is how load() keeps the earlier value: empty text, "0" and
// "70000" all return false.
bool parsePort(const QString &text, uint16_t *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0 || value > kMaxPort)
        return false;
    *port = uint16_t(value);
    return true;
}

} // namespace

KYUpdateServer KYUpdateServer::load(QSettings &settings)
{
    KYUpdateServer server;
    settings.beginGroup(QLatin1String(kGroup));
    const QString host = settings.value(QLatin1String(kHostKey)).toString().trimmed();
    if (!host.isEmpty())
        server.host = host;
    parsePort(settings.value(QLatin1String(kPortKey)).toString(), &server.port);
    const QByteArray platform = settings.value(QLatin1String(kPlatformKey)).toString().trimmed().toUtf8();
    if (!platform.isEmpty())
        server.platform = platform;
    settings.endGroup();

    const QString hook = qEnvironmentVariable(kTestVariable);
    // Splitting at the last colon keeps a host with colons whole: "::1:8080" gives "::1" and 8080.
    // With no host or no usable port the variable changes nothing.
    const int colon = hook.lastIndexOf(QLatin1Char(':'));
    uint16_t port = 0;
    if (colon > 0 && parsePort(hook.mid(colon + 1), &port)) {
        server.host = hook.left(colon);
        server.port = port;
    }
    return server;
}

KYUpdateServer KYUpdateServer::load()
{
    QSettings settings;
    return load(settings);
}
