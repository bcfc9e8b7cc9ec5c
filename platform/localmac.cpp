/*
 * Goes through the network adapters and hands back the hardware address of the last one that
 * passes the checks.
 */
#include "platform/localmac.h"

#include <QNetworkInterface>

#include <cstring>

namespace {

constexpr int kMacBytes = 6;

} // namespace

bool localMacAddress(std::array<uint8_t, 6> &mac)
{
    bool found = false;
    const QList<QNetworkInterface> adapters = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &adapter : adapters) {
        if (adapter.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // An empty address splits into a single part and is dropped by the size check.
        const QStringList parts = adapter.hardwareAddress().split(QLatin1Char(':'));
        if (parts.size() != kMacBytes)
            continue;
        std::array<uint8_t, 6> candidate{};
        bool ok = true;
        for (int i = 0; i < kMacBytes && ok; ++i)
            candidate[size_t(i)] = uint8_t(parts[i].toUInt(&ok, 16));
        if (!ok || candidate == std::array<uint8_t, 6>{})
            continue;
        // Written only after all six parts parsed, so a rejected adapter leaves mac untouched; the
        // loop goes on, letting a later adapter replace it.
        mac = candidate;
        found = true;
    }
    return found;
}
