#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>

// Keeps the desktop's screen saver and display power saving away through the
// freedesktop.org screen-saver service on the session bus, in place of
// clearing the Windows screen-saver and power time-outs: Inhibit() hands out
// a cookie, UnInhibit(cookie) ends the request. The desktop also ends it when
// our bus connection closes, so a process that dies leaves nothing behind.
// Nothing is ever written to the user's stored settings.
class ScreenSaverInhibitor
{
public:
    static const char kService[];     // "org.freedesktop.ScreenSaver"
    static const char kPath[];        // "/org/freedesktop/ScreenSaver"
    static const char kInterface[];   // "org.freedesktop.ScreenSaver"
    // A desktop that does not answer must not hold the GUI thread for long.
    static constexpr int kCallTimeoutMs = 2000;

    explicit ScreenSaverInhibitor(const QDBusConnection &bus = QDBusConnection::sessionBus());
    // Ends a request still held.
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor &) = delete;
    ScreenSaverInhibitor &operator=(const ScreenSaverInhibitor &) = delete;

    bool hasBus() const { return m_bus.isConnected(); }
    bool isInhibited() const { return m_inhibited; }
    uint32_t cookie() const { return m_cookie; }

    // Asks the service to hold the screen saver off; true when a request is
    // held afterwards (one already held is kept, not doubled). On failure
    // error says why (no session bus, no service, an error reply).
    bool inhibit(const QString &application, const QString &reason, QString *error = nullptr);
    // Ends the request held; true when none is held afterwards.
    bool release(QString *error = nullptr);

private:
    QDBusConnection m_bus;
    uint32_t m_cookie = 0;
    bool m_inhibited = false;
};
