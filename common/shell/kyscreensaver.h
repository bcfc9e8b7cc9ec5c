#pragma once

#include "platform/screensaverinhibitor.h"

#include <QDBusConnection>

#include <cstdint>

// The screen-saver guard: keeps the screen saver and display power saving away
// while the option "Screen Saver On" is off. The main window owns one for its
// whole life and applies the option to it:
//   option equal to enabled: nothing; option on: enable(), enabled = true;
//   option off: disable(), enabled = false.
// disable() asks the desktop's screen-saver service to hold the screen saver
// off and restoreState() ends that request; without a session bus or service
// the guard logs it and the program goes on. The desktop offers no time-outs
// to read, so the remembered time-outs stay 0 and only appear in the log.
class KYScreenSaver
{
public:
    static const char kApplicationName[];   // shown by the desktop with the request
    static const char kInhibitReason[];

    // Remembers the state at once (retrieveState).
    KYScreenSaver();
    explicit KYScreenSaver(const QDBusConnection &bus);
    // Restores when the screen saver is suppressed at that moment.
    ~KYScreenSaver();
    KYScreenSaver(const KYScreenSaver &) = delete;
    KYScreenSaver &operator=(const KYScreenSaver &) = delete;

    void retrieveState();
    void restoreState();
    void disable();
    // Logs its call and restores.
    void enable();

    uint32_t lowPowerTimeout = 0;
    uint32_t powerOffTimeout = 0;
    uint32_t screenSaveTimeout = 0;
    bool stateSaved = false;
    // The screen saver is left working (true) or suppressed (false); the
    // caller sets it, disable() and enable() do not.
    bool enabled = true;

    // Whether the desktop currently holds our request.
    bool isInhibiting() const { return m_inhibitor.isInhibited(); }

private:
    void logTimeouts();

    ScreenSaverInhibitor m_inhibitor;
};
