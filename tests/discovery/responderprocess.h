#pragma once

#include "common/sites/discoverysettings.h"
#include "tests/support/helperprocess.h"

// Runs tools/unit-emulator/discovery.py, the units' discovery responder, as
// a child process and reads its ready line {"ready": true, "port": P, ...}.
class ResponderProcess : public HelperProcess
{
public:
    ResponderProcess();
};

// A UDP port on 127.0.0.1 that was free a moment ago.
quint16 freeUdpPort();

// A bound UDP socket without SO_REUSEADDR: it keeps the port to itself for
// its lifetime.
class UdpPortHolder
{
public:
    explicit UdpPortHolder(quint16 port);
    ~UdpPortHolder();
    UdpPortHolder(const UdpPortHolder &) = delete;
    UdpPortHolder &operator=(const UdpPortHolder &) = delete;
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// Discovery on loopback: the request to the responder's port, the replies
// awaited on listenPort.
DiscoverySettings loopbackSettings(quint16 responderPort, quint16 listenPort, bool dnsSd = false);
// Writes the settings into the application's settings store ("Discovery"),
// where the site list set-up's search and the address change read them.
void storeDiscoverySettings(const DiscoverySettings &settings);
