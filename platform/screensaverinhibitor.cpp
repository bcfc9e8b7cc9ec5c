#include "platform/screensaverinhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QVariant>

const char ScreenSaverInhibitor::kService[] = "org.freedesktop.ScreenSaver";
const char ScreenSaverInhibitor::kPath[] = "/org/freedesktop/ScreenSaver";
const char ScreenSaverInhibitor::kInterface[] = "org.freedesktop.ScreenSaver";

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString noBusText(const QDBusConnection &bus)
{
    const QDBusError last = bus.lastError();
    return QStringLiteral("no session bus") + (last.isValid() ? QStringLiteral(": ") + last.message() : QString());
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus)
    : m_bus(bus)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    release();
}

bool ScreenSaverInhibitor::inhibit(const QString &application, const QString &reason, QString *error)
{
    if (m_inhibited)
        return true;
    if (!m_bus.isConnected()) {
        setError(error, noBusText(m_bus));
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    call << application << reason;
    const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        setError(error, reply.error().name() + QStringLiteral(": ") + reply.error().message());
        return false;
    }
    m_cookie = reply.value();
    m_inhibited = true;
    return true;
}

bool ScreenSaverInhibitor::release(QString *error)
{
    if (!m_inhibited)
        return true;
    // Whatever the answer, the request is over for us: a service that went
    // away took our request with it.
    m_inhibited = false;
    if (!m_bus.isConnected()) {
        setError(error, noBusText(m_bus));
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("UnInhibit"));
    call << m_cookie;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        setError(error, reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
        return false;
    }
    return true;
}
