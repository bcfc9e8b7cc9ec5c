#pragma once

#include "common/unit/zarimprotocol.h"

#include <QByteArray>

// The binary login a test makes itself against the emulator (or any unit on
// loopback) to get a session id for attached connections. True when a whole
// login reply arrived and parsed; the reply's own status says whether the
// unit accepted the login.
bool emulatorLogin(quint16 port, const QByteArray &user, const QByteArray &password, zarim::LoginReply *reply);

// The usual case: the emulator's default account, accepted.
inline bool emulatorLogin(quint16 port, zarim::LoginReply *reply)
{
    return emulatorLogin(port, "admin", "admin", reply) && reply->ok();
}
