#include "tests/support/emulatorlogin.h"

#include "platform/unitsocket.h"

namespace {
constexpr int kConnectWaitMs = 3000;
}

bool emulatorLogin(quint16 port, const QByteArray &user, const QByteArray &password, zarim::LoginReply *reply)
{
    UnitSocket socket;
    if (!socket.create("127.0.0.1", port) || !socket.connectTo(kConnectWaitMs))
        return false;
    const QByteArray request = zarim::loginRequest(user, password);
    if (request.isEmpty() || !socket.sendAll(request.constData(), size_t(request.size())))
        return false;
    uint8_t bytes[sizeof(zarimResponseLogin)];
    size_t have = 0;
    while (have < sizeof bytes) {
        const UnitSocket::ReadResult r = socket.receive(bytes + have, sizeof bytes - have);
        if (r.status == UnitSocket::ReadStatus::Retry)
            continue;
        if (r.status != UnitSocket::ReadStatus::Data)
            return false;
        have += size_t(r.bytes);
    }
    socket.close(false);
    return zarim::parseLoginReply(bytes, sizeof bytes, reply);
}
