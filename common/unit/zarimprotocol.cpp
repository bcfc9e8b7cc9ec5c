/*
 * Turns protocol values into byte images and back. Outgoing messages join a hello, where the
 * message opens a connection, to the output of packet, which frames a payload; incoming data is
 * read at fixed offsets from raw bytes. The header readers do no length check, so callers must
 * hold at least 12 bytes. parseLoginReply yields a session id in the 40-byte form that
 * attachMessage sends back.
 */
#include "common/unit/zarimprotocol.h"

#include "common/wire/wirebytes.h"

#include <cstring>

uint32_t zarimStreamInfo::rankWord() const
{
    return wire::readU32BE(bytes + 4);
}

uint32_t zarimStreamInfo::capabilities() const
{
    return wire::readU32BE(bytes + 16);
}

namespace zarim {

namespace {
constexpr size_t kReservedBytes = sizeof(zarimPacketHeader::reserved);
}

QByteArray packet(uint32_t command, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(int(ZARIM_HEADER_SIZE) + payload.size());
    wire::Writer(out).u32be(0).u32be(uint32_t(payload.size())).u32be(command).zeros(kReservedBytes).bytes(payload);
    return out;
}

uint32_t headerVersion(const uint8_t *header)
{
    return wire::readU32BE(header);
}

uint32_t headerLength(const uint8_t *header)
{
    return wire::readU32BE(header + 4);
}

uint32_t headerCommand(const uint8_t *header)
{
    return wire::readU32BE(header + 8);
}

// With raw holding "ab", a NUL and "cd", limit is 5 and nul is 2, so the id is "ab" plus 38 zero
// bytes.
QByteArray normalisedSessionId(const QByteArray &raw)
{
    const int limit = qMin(raw.size(), int(ZARIM_SESSION_ID_SIZE));
    const int nul = raw.left(limit).indexOf('\0');
    QByteArray id = raw.left(nul < 0 ? limit : nul);
    id.append(int(ZARIM_SESSION_ID_SIZE) - id.size(), '\0');
    return id;
}

QByteArray hello(const QByteArray &sessionId)
{
    QByteArray out;
    wire::Writer w(out);
    w.bytes(QByteArray(ZARIM_INDICATOR, int(ZARIM_INDICATOR_SIZE))).zeros(3);
    // Cut to 40 first, or the unsigned subtraction below would wrap for a longer id.
    QByteArray id = sessionId.left(int(ZARIM_SESSION_ID_SIZE));
    w.bytes(id).zeros(ZARIM_SESSION_ID_SIZE - size_t(id.size()));
    return out;
}

QByteArray loginRequest(const QByteArray &user, const QByteArray &password)
{
    const int room = int(ZARIM_LOGIN_TEXT_FIELD) - 1;
    if (user.size() > room || password.size() > room || user.contains('\0') || password.contains('\0'))
        return {};
    QByteArray payload;
    wire::Writer(payload)
        .zeros(ZARIM_LOGIN_USER_OFFSET)
        .text(user, ZARIM_LOGIN_TEXT_FIELD)
        .text(password, ZARIM_LOGIN_TEXT_FIELD)
        .zeros(ZARIM_LOGIN_PAYLOAD_SIZE - ZARIM_LOGIN_PASSWORD_OFFSET - ZARIM_LOGIN_TEXT_FIELD);
    return hello(QByteArray()) + packet(ZARIM_CMD_LOGIN, payload);
}

bool parseLoginReply(const uint8_t *data, size_t size, LoginReply *out)
{
    if (!data || size < sizeof(zarimResponseLogin))
        return false;
    wire::Reader r(data, size);
    r.skip(ZARIM_HEADER_SIZE);
    out->sessionId = normalisedSessionId(r.bytes(ZARIM_SESSION_ID_SIZE));
    // The status sits after the 32-byte header, the 40-byte id and 4 skipped bytes.
    r.seek(ZARIM_LOGIN_STATUS_OFFSET);
    out->status = r.u32be();
    return r.ok();
}

QByteArray attachMessage(const QByteArray &sessionId)
{
    return hello(sessionId) + packet(ZARIM_CMD_CHANNEL_INFO, QByteArray(int(ZARIM_CHANNEL_INFO_PAYLOAD_SIZE), '\0'));
}

} // namespace zarim
