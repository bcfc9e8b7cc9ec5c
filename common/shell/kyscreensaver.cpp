/*
 * Holds off the desktop's screen saver through a D-Bus inhibitor. Construction marks the state as
 * saved, disable() places the request, and enable() or the destructor ends it through
 * restoreState(), which acts only once that mark is set. Failures are logged and not reported to
 * the caller.
 */
#include "common/shell/kyscreensaver.h"

#include "platform/log/tracelog.h"

const char KYScreenSaver::kApplicationName[] = "TessivPro";
const char KYScreenSaver::kInhibitReason[] = "Live video is being watched";

KYScreenSaver::KYScreenSaver()
    : KYScreenSaver(QDBusConnection::sessionBus())
{
}

KYScreenSaver::KYScreenSaver(const QDBusConnection &bus)
    : m_inhibitor(bus)
{
    retrieveState();
}

KYScreenSaver::~KYScreenSaver()
{
    // Relies on the caller's flag: after disable() without enabled set to false, restoreState() is
    // not called here.
    if (!enabled)
        restoreState();
}

void KYScreenSaver::logTimeouts()
{
    KY_LOG << "lowpower:" << lowPowerTimeout << "poweroff:" << powerOffTimeout << "screensaver:" << screenSaveTimeout;
}

void KYScreenSaver::retrieveState()
{
    KY_LOG;
    if (stateSaved) {
        KY_LOG << "State already saved previously, doing nothing";
        return;
    }
    // Nothing to read: the desktop keeps its own time-outs and the request
    // made by disable() leaves them untouched.
    if (!m_inhibitor.hasBus())
        KY_WARN << "no session bus: the screen saver cannot be held off";
    // Set even without a bus, so a later restoreState() still goes on to release() and later calls
    // of this method return early.
    stateSaved = true;
    logTimeouts();
}

void KYScreenSaver::restoreState()
{
    if (!stateSaved) {
        KY_LOG << "No data, doing nothing";
        return;
    }
    QString error;
    if (!m_inhibitor.release(&error))
        KY_WARN << "screen saver release failed:" << error;
    logTimeouts();
}

void KYScreenSaver::disable()
{
    KY_LOG;
    QString error;
    if (!m_inhibitor.inhibit(QString::fromLatin1(kApplicationName), QString::fromLatin1(kInhibitReason), &error))
        KY_WARN << "screen saver not held off:" << error;
    else
        KY_LOG << "screen saver held off, cookie" << m_inhibitor.cookie();
}

void KYScreenSaver::enable()
{
    KY_LOG;
    restoreState();
}
