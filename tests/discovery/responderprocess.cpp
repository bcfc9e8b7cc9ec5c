#include "tests/discovery/responderprocess.h"

#include <QSettings>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ResponderProcess::ResponderProcess()
    : HelperProcess(QStringLiteral("responder"), QStringLiteral(TESSIV_SOURCE_DIR "/tools/unit-emulator/discovery.py"))
{
}

quint16 freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

UdpPortHolder::UdpPortHolder(quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

UdpPortHolder::~UdpPortHolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

DiscoverySettings loopbackSettings(quint16 responderPort, quint16 listenPort, bool dnsSd)
{
    DiscoverySettings settings;
    settings.broadcastAddress = QStringLiteral("127.0.0.1");
    settings.port = responderPort;
    settings.listenPort = listenPort;
    settings.dnsSd = dnsSd;
    return settings;
}

void storeDiscoverySettings(const DiscoverySettings &settings)
{
    QSettings store;
    store.beginGroup(QLatin1String(DiscoverySettings::kGroup));
    store.setValue(QLatin1String(DiscoverySettings::kBroadcastAddressKey), settings.broadcastAddress);
    store.setValue(QLatin1String(DiscoverySettings::kPortKey), settings.port);
    store.setValue(QLatin1String(DiscoverySettings::kListenPortKey), settings.listenPort);
    store.setValue(QLatin1String(DiscoverySettings::kDnsSdKey), settings.dnsSd);
    store.endGroup();
}
