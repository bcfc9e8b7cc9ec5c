#pragma once

// Shared pieces of the unit-connection tests: shortened timers, the session
// reports recorded, a site copy for the emulator, and reading the emulator's log.

#include "common/unit/kyunitcontroller.h"
#include "common/unit/zarimprotocol.h"
#include "tests/support/emulatorlogin.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/sitelistfixture.h"

#include <algorithm>

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace fixture {

inline KYUnitControllerTiming shortTiming()
{
    KYUnitControllerTiming t = shortUnitTiming(100, 150);
    t.keepAliveLimit = 10;
    return t;
}

// Records a controller's session reports on the test's thread (queued), the
// way the site registry hands them on to the main window.
class SessionRecorder : public QObject
{
public:
    explicit SessionRecorder(KYUnitController *c)
    {
        connect(c, &KYUnitController::unitConnected, this,
                [this](const QString &, const QByteArray &sid) { connected << sid; }, Qt::QueuedConnection);
        connect(c, &KYUnitController::unitDisconnected, this,
                [this](const QString &, const QString &address, ushort port, int rc) {
                    disconnected << rc;
                    lastAddress = address;
                    lastPort = port;
                },
                Qt::QueuedConnection);
    }

    QList<QByteArray> connected;
    QList<int> disconnected;
    QString lastAddress;
    ushort lastPort = 0;
};

inline KYUnitSiteCopy site(quint16 port, bool tls = false, const QByteArray &password = "admin")
{
    KYUnitSiteCopy s;
    s.uuid = QStringLiteral("{7d1c2e52-0000-4000-8000-00000000beef}");
    s.mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    s.address = "127.0.0.1";
    s.user = "admin";
    s.password = password;
    s.port = port;
    s.tls = tls;
    return s;
}

inline int countInLog(EmulatorProcess &emulator, const QString &text)
{
    return emulator.log().count(text);
}

// A file in dir with the given content; its path.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}

// Logs in with the binary login on a connection of its own; the session id
// text, empty on failure.
inline QByteArray login(quint16 port, const QByteArray &user = "admin", const QByteArray &password = "admin")
{
    zarim::LoginReply reply;
    if (!emulatorLogin(port, user, password, &reply) || !reply.ok())
        return {};
    const int nul = reply.sessionId.indexOf('\0');
    return nul >= 0 ? reply.sessionId.left(nul) : reply.sessionId;
}

// Delays in milliseconds as a failure message shows them.
inline QString delaysText(const QList<qint64> &delays)
{
    QStringList parts;
    for (qint64 d : delays)
        parts << QString::number(d);
    return QStringLiteral("reconnect delays (ms): ") + parts.join(QLatin1Char(' '));
}

// Whether reconnect delays keep to the pause: none comes early (a loaded
// machine can only make a wake-up late), and the shortest is within
// `roomMs` of the pause. A pause that is systematically longer (a coarse
// timer, a wait added to every reconnection) shows in every delay; a busy
// machine makes single ones late.
inline bool delaysHoldAtPause(const QList<qint64> &delays, int pauseMs, qint64 roomMs)
{
    if (delays.isEmpty())
        return false;
    for (qint64 d : delays) {
        if (d < pauseMs)
            return false;
    }
    return *std::min_element(delays.begin(), delays.end()) <= pauseMs + roomMs;
}

} // namespace fixture
