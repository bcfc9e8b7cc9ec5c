#pragma once

// Shared pieces of the unit-connection tests: shortened timers, a site copy
// for the emulator, and reading the emulator's log.

#include "common/unit/kyunitcontroller.h"
#include "common/unit/zarimprotocol.h"
#include "platform/unitsocket.h"
#include "tests/support/emulatorprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace fixture {

inline KYUnitControllerTiming shortTiming()
{
    KYUnitControllerTiming t;
    t.keepAlivePeriodMs = 100;
    t.keepAliveLimit = 10;
    t.idlePauseMs = 10;
    t.reconnectPauseMs = 150;
    t.connectWaitMs = 3000;
    return t;
}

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
    UnitSocket socket;
    if (!socket.create("127.0.0.1", port) || !socket.connectTo(3000))
        return {};
    const QByteArray request = zarim::loginRequest(user, password);
    if (!socket.sendAll(request.constData(), size_t(request.size())))
        return {};
    uint8_t reply[sizeof(zarimResponseLogin)];
    size_t have = 0;
    while (have < sizeof reply) {
        const UnitSocket::ReadResult r = socket.receive(reply + have, sizeof reply - have);
        if (r.status != UnitSocket::ReadStatus::Data)
            return {};
        have += size_t(r.bytes);
    }
    zarim::LoginReply parsed;
    if (!zarim::parseLoginReply(reply, sizeof reply, &parsed) || !parsed.ok())
        return {};
    const int nul = parsed.sessionId.indexOf('\0');
    return nul >= 0 ? parsed.sessionId.left(nul) : parsed.sessionId;
}

} // namespace fixture
