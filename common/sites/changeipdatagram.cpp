/*
 * Converts between the address-change datagrams and plain structs. buildRequest() lays a Request
 * into a zeroed buffer at the header's offsets. readReply() rejects on size alone and copies the
 * fields out, and answers() then decides whether that reply belongs to a given request.
 * dottedQuad() turns typed text into the host-order numbers a Request takes.
 */
#include "common/sites/changeipdatagram.h"

#include "common/wire/wirebytes.h"

#include <QStringList>

#include <cstring>

namespace changeip {

namespace {

constexpr int kQuadParts = 4;
constexpr int kMaxOctet = 255;
constexpr int kMaxOctetDigits = 3;

void putCredential(char *field, const QByteArray &text)
{
    const QByteArray base64 = text.toBase64();
    // Base64 turns 3 bytes into 4 characters, so 96 bytes fill the 128 exactly and longer texts
    // are cut. A shorter one relies on the buffer being zeroed already.
    std::memcpy(field, base64.constData(), size_t(qMin<qsizetype>(base64.size(), qsizetype(kCredentialSize))));
}

} // namespace

QByteArray buildRequest(const Request &fields)
{
    // The zero fill matters: the bytes after the indicator, each MAC, each short credential, each
    // 4-byte address and the port are not written below.
    QByteArray datagram(int(kRequestSize), '\0');
    char *p = datagram.data();
    std::memcpy(p, kIndicator, kIndicatorLength);
    wire::writeU32BE(p + request::kCommand, kRequestCommand);
    std::memcpy(p + request::kUnitMac, fields.unitMac.data(), fields.unitMac.size());
    std::memcpy(p + request::kClientMac, fields.clientMac.data(), fields.clientMac.size());
    putCredential(p + request::kUserId, fields.userId);
    putCredential(p + request::kPassword, fields.password);
    wire::writeU32BE(p + request::kIp, fields.ip);
    wire::writeU32BE(p + request::kMask, fields.mask);
    wire::writeU32BE(p + request::kGateway, fields.gateway);
    wire::writeU16BE(p + request::kPort, fields.port);
    return datagram;
}

std::optional<Reply> readReply(const char *data, qsizetype size)
{
    if (!data || size != qsizetype(kReplySize))
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data);
    Reply reply;
    wire::Reader reader(bytes, kReplySize);
    reply.indicator = reader.text(8);
    // Compares six bytes, the NUL included, so "ZARIMX" does not match. A mismatch is only
    // recorded here; answers() is what turns it down.
    reply.indicatorOk = std::memcmp(bytes, kIndicator, kIndicatorLength + 1) == 0;
    reply.command = wire::readU32BE(bytes + reply::kCommand);
    reply.clientMac = macFromBytes(bytes + reply::kClientMac);
    reply.unitMac = macFromBytes(bytes + reply::kUnitMac);
    reply.result = bytes[reply::kResult];
    return reply;
}

bool answers(const Reply &reply, const Mac &clientMac, const Mac &unitMac)
{
    // The result byte is not looked at, so a reply with a result other than kResultAccepted still
    // counts as an answer.
    return reply.indicatorOk && reply.command == kReplyCommand && reply.clientMac == clientMac
           && reply.unitMac == unitMac;
}

QString macText(const Mac &m)
{
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

Mac macFromBytes(const uint8_t *bytes)
{
    Mac mac{};
    // A null pointer gives the all-zero MAC.
    if (bytes)
        std::memcpy(mac.data(), bytes, mac.size());
    return mac;
}

std::optional<uint32_t> dottedQuad(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != kQuadParts)
        return std::nullopt;
    uint32_t address = 0;
    for (const QString &part : parts) {
        // Three digits at most keep toInt() within 999. Leading zeros are read as decimal, so
        // "010" is 10.
        if (part.isEmpty() || part.size() > kMaxOctetDigits)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const int octet = part.toInt();
        if (octet > kMaxOctet)
            return std::nullopt;
        address = (address << 8) | uint32_t(octet);
    }
    return address;
}

} // namespace changeip
