#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The address change of a unit found on the LAN: a 336-byte request
// broadcast to the discovery port, naming the unit by its MAC address and
// carrying its login in Base64, and the unit's 32-byte reply. Numbers are
// big-endian, addresses in network byte order. The two MAC fields trade
// places between request and reply.
namespace changeip {

using Mac = std::array<uint8_t, 6>;

constexpr char kIndicator[] = "ZARIM";                 // ZARIM_INDICATOR
constexpr size_t kIndicatorLength = 5;
constexpr uint32_t kRequestCommand = 0x00003000;       // ZARIM_CMD_CHANGE_IP
constexpr uint32_t kReplyCommand = 0x80003000;         // ZARIM_RES_CHANGE_IP
constexpr uint8_t kResultAccepted = 1;

constexpr size_t kRequestSize = 336;
constexpr size_t kReplySize = 32;
constexpr size_t kCredentialSize = 128;                // Base64 text, not terminated when full
constexpr size_t kAddressFieldSize = 16;               // IPv4 address in the first 4 bytes

namespace request {
constexpr size_t kCommand = 8;
constexpr size_t kUnitMac = 12;
constexpr size_t kClientMac = 20;
constexpr size_t kUserId = 28;
constexpr size_t kPassword = kUserId + kCredentialSize;   // 156
constexpr size_t kIp = kPassword + kCredentialSize;       // 284
constexpr size_t kMask = kIp + kAddressFieldSize;         // 300
constexpr size_t kGateway = kMask + kAddressFieldSize;    // 316
constexpr size_t kPort = kGateway + kAddressFieldSize;    // 332
static_assert(kPassword == 156 && kIp == 284 && kMask == 300 && kGateway == 316 && kPort == 332,
              "request layout");
static_assert(kPort + 4 == kRequestSize, "two port bytes and two reserved ones end the request");
} // namespace request

namespace reply {
constexpr size_t kIndicatorChecked = 6;                // "ZARIM" and its NUL
constexpr size_t kCommand = 8;
constexpr size_t kClientMac = 12;
constexpr size_t kUnitMac = 20;
constexpr size_t kResult = 28;
static_assert(kResult + 4 == kReplySize, "the result byte and three reserved ones end the reply");
} // namespace reply

// What a request carries. Credentials are the texts' bytes (UTF-8); each
// goes out as Base64, cut at 128 characters.
struct Request
{
    Mac unitMac{};
    Mac clientMac{};
    QByteArray userId;
    QByteArray password;
    uint32_t ip = 0;       // host order
    uint32_t mask = 0;
    uint32_t gateway = 0;
    uint16_t port = 0;
};

// The whole 336-byte request.
QByteArray buildRequest(const Request &fields);

// The fields of a 32-byte datagram read as a reply; nullopt for any other size.
struct Reply
{
    QByteArray indicator;  // leading bytes up to the first NUL, at most 8
    bool indicatorOk = false;
    uint32_t command = 0;
    Mac clientMac{};
    Mac unitMac{};
    uint8_t result = 0;
};
std::optional<Reply> readReply(const char *data, qsizetype size);

// True when the reply answers a request of this computer to this unit.
bool answers(const Reply &reply, const Mac &clientMac, const Mac &unitMac);

// "00:1a:2b:3c:4d:5e".
QString macText(const Mac &mac);
Mac macFromBytes(const uint8_t *bytes);

// A complete dotted quad of four numbers 0..255 ("10.0.0.1"), in host
// order; nullopt for anything else, a partly typed address included.
std::optional<uint32_t> dottedQuad(const QString &text);

} // namespace changeip
