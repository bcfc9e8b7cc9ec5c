#pragma once

#include <QString>

#include <cstdint>

class QSettings;

// Where LAN discovery sends its request and listens for replies, and whether
// it also searches by DNS-SD. The defaults are what units expect; a site with
// another broadcast domain, or a test, changes them through the settings.
struct DiscoverySettings
{
    static constexpr char kGroup[] = "Discovery";
    static constexpr char kBroadcastAddressKey[] = "BroadcastAddress";
    static constexpr char kPortKey[] = "Port";
    static constexpr char kListenPortKey[] = "ListenPort";
    static constexpr char kDnsSdKey[] = "DnsSd";

    QString broadcastAddress = QStringLiteral("255.255.255.255");
    uint16_t port = 1010;          // where the request goes (ZARIM_DISCOVERY_PORT)
    uint16_t listenPort = 1010;    // where replies arrive
    bool dnsSd = true;
    QString serviceType = QStringLiteral("_kywdvrtcp._tcp");

    // Reads the "Discovery" group; missing or unusable values keep the defaults.
    static DiscoverySettings load(QSettings &settings);
    // The same from the application's own settings (its default QSettings).
    static DiscoverySettings loadApplication();
    // The broadcast address in host order; 0 when it is not a dotted IPv4 address.
    uint32_t broadcastAddressValue() const;
};
