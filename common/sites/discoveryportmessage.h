#pragma once

#include <QString>

#include <cstdint>

// What the operator reads when the units' replies cannot be received on the
// discovery reply port: the system's reason and, where the operator can do
// something about it, what: for a privileged port the capability for this
// very program (its own path in the command), the system's low-port setting,
// or another port through the settings; for a port in use, the other program.
class DiscoveryPortMessage
{
public:
    static constexpr char kCapabilityCommand[] = "sudo setcap cap_net_bind_service=+ep %1";
    static constexpr char kLowPortCommand[] = "sudo sysctl net.ipv4.ip_unprivileged_port_start=%1";

    // For this program: QCoreApplication::applicationFilePath and the
    // application's settings file.
    static QString bindFailure(uint16_t port, int err);
    static QString bindFailure(uint16_t port, int err, const QString &programPath, const QString &settingsFile);

    // `text` as one word of a POSIX shell command line: as it is when it
    // holds nothing the shell reads, else in single quotes.
    static QString shellWord(const QString &text);
};
