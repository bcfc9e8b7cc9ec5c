#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QSettings;

// Where the version check asks and what it tells about itself. The update
// server lies outside the system, so its address is a setting; the platform
// text names the release line the updater later fetches from
// (".../linux/<version>" on this build), so both agree.
struct KYUpdateServer
{
    static constexpr char kGroup[] = "Update";
    static constexpr char kHostKey[] = "Host";
    static constexpr char kPortKey[] = "Port";
    static constexpr char kPlatformKey[] = "Platform";
    // Test hook: "host:port" in place of the settings, so tests keep every
    // check on loopback.
    static constexpr char kTestVariable[] = "TESSIV_TEST_UPDATE_SERVER";

    static constexpr int kIoTimeoutMs = 600000;   // send and receive
    static constexpr int kConnectWaitMs = 10000;  // bound on the connect
    static constexpr int kBufferBytes = 65536;

    QString host = QStringLiteral("update.dravik-lumoran.com");
    uint16_t port = 61386;
    QByteArray platform = QByteArrayLiteral("linux");
    int ioTimeoutMs = kIoTimeoutMs;
    int connectWaitMs = kConnectWaitMs;

    // The "Update" group (missing or unusable values keep the defaults), then
    // the test hook.
    static KYUpdateServer load(QSettings &settings);
    // The default settings store.
    static KYUpdateServer load();
};
