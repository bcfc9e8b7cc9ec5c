#include "common/sites/discoverysettings.h"

#include <QHostAddress>
#include <QSettings>

namespace {

uint16_t portValue(const QVariant &value, uint16_t fallback)
{
    bool ok = false;
    const int port = value.toInt(&ok);
    return ok && port > 0 && port <= 65535 ? uint16_t(port) : fallback;
}

} // namespace

DiscoverySettings DiscoverySettings::load(QSettings &settings)
{
    DiscoverySettings result;
    settings.beginGroup(QLatin1String(kGroup));
    const QString address = settings.value(QLatin1String(kBroadcastAddressKey)).toString().trimmed();
    if (!address.isEmpty()) {
        DiscoverySettings candidate;
        candidate.broadcastAddress = address;
        if (candidate.broadcastAddressValue() != 0)
            result.broadcastAddress = address;
    }
    result.port = portValue(settings.value(QLatin1String(kPortKey)), result.port);
    result.listenPort = portValue(settings.value(QLatin1String(kListenPortKey)), result.listenPort);
    result.dnsSd = settings.value(QLatin1String(kDnsSdKey), result.dnsSd).toBool();
    settings.endGroup();
    return result;
}

DiscoverySettings DiscoverySettings::loadApplication()
{
    QSettings settings;
    return load(settings);
}

uint32_t DiscoverySettings::broadcastAddressValue() const
{
    bool ok = false;
    const QHostAddress address(broadcastAddress);
    const uint32_t value = address.toIPv4Address(&ok);
    return ok ? value : 0;
}
