#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The LAN discovery datagrams: the 52-byte request a client broadcasts and
// the 504- or 760-byte record each unit answers with. Numbers are big-endian
// except the request's length word.
namespace discovery {

constexpr uint16_t kDefaultPort = 1010;          // ZARIM_DISCOVERY_PORT
constexpr char kIndicator[] = "ZARIM";           // ZARIM_INDICATOR
constexpr size_t kIndicatorLength = 5;

constexpr size_t kRequestSize = 52;
constexpr size_t kRequestLengthOffset = 8;       // the number 64, little-endian
constexpr uint32_t kRequestLengthValue = 64;
constexpr size_t kRequestIdOffset = 12;          // "{uuid}" text and a NUL
constexpr size_t kRequestIdTextLength = 38;

constexpr size_t kShortReplySize = 504;
constexpr size_t kLongReplySize = 760;
constexpr size_t kReplyImageSize = kLongReplySize;

// Offsets and sizes of the reply fields.
namespace reply {
constexpr size_t kIndicator = 0, kIndicatorSize = 8;
constexpr size_t kVersion = 48;                  // three parts in bytes 48..50
constexpr size_t kHwVersion = 52;
constexpr size_t kUnitType = 56;
constexpr size_t kCamera = 58;
constexpr size_t kModel = 60, kModelSize = 32;
constexpr size_t kMac = 92, kMacSize = 6;
constexpr size_t kSerialNumber = 100, kSerialNumberSize = 64;
constexpr size_t kNetworkType = 164;
constexpr size_t kIp = 168, kIpSize = 128;
constexpr size_t kName = 296, kNameSize = 32;
constexpr size_t kProtocolType = 328;
constexpr size_t kTxtExtra = 332;
constexpr size_t kSsl = 340;
constexpr size_t kPort = 424;
constexpr size_t kChType = 428, kChTypeSize = 64;
constexpr size_t kAudio = 492;
constexpr size_t kSensor = 494;
constexpr size_t kRelay = 496;
constexpr size_t kSerial = 498;
constexpr size_t kText = 500;
constexpr size_t kMic = 502;
constexpr size_t kSpeaker = 503;
constexpr size_t kNetmask = 504, kNetmaskSize = 128;
constexpr size_t kGateway = 632, kGatewaySize = 128;
static_assert(kSpeaker + 1 == kShortReplySize, "the short reply ends with the speaker flag");
static_assert(kGateway + kGatewaySize == kLongReplySize, "the long reply ends with the gateway");
} // namespace reply

constexpr uint16_t KY_UNIT_TYPE_DVR = 0x0100;
constexpr uint16_t KY_UNIT_TYPE_NVR = 0x0200;
constexpr uint16_t KY_UNIT_TYPE_IPCAM = 0x0400;

// A new request with the given id ("{xxxxxxxx-...}", lower case); an empty
// id makes a new random one.
QByteArray buildRequest(const QByteArray &requestId = QByteArray());
// True for the two sizes a unit answers with; every other size is refused.
inline bool isReplySize(qsizetype size)
{
    return size == qsizetype(kShortReplySize) || size == qsizetype(kLongReplySize);
}
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower-case hexadecimal.
QByteArray newUuidText();

} // namespace discovery

// One unit found on the LAN: the 760-byte reply image (a 504-byte reply
// zero-padded), then the uuid it will have as a site and the login the site
// set-up dialog fills in its copy. A plain record, copied by value.
struct discoverInfo
{
    static constexpr size_t kTextCapacity = 64;

    uint8_t image[discovery::kReplyImageSize];
    char uuid[kTextCapacity];
    char id[kTextCapacity];
    char pw[kTextCapacity];

    // Zero-filled; fromReply fills the image of an accepted reply.
    discoverInfo();
    // Takes a reply of one of the two sizes. Every text field of the stored
    // image is cut to its width less one byte, so it stays NUL-terminated for
    // any reader that copies it as a C string. False for any other size.
    bool fromReply(const char *datagram, qsizetype length);

    // Reads of the image; texts never run past their field.
    QByteArray indicator() const;
    uint8_t versionPart(int index) const;   // 0..2: bytes 48..50
    QString versionText() const;            // "2.10.7"
    uint32_t hwVersion() const;
    uint16_t unitType() const;
    uint16_t camera() const;
    QByteArray model() const;
    const uint8_t *mac() const { return image + discovery::reply::kMac; }
    QString macText() const;                // "00:1a:2b:3c:4d:5e"
    bool sameMac(const discoverInfo &other) const;
    QByteArray serialNumber() const;
    uint32_t networkType() const;
    QByteArray ip() const;
    QByteArray name() const;
    uint32_t protocolType() const;
    uint32_t txtExtra() const;
    uint8_t ssl() const;
    uint32_t port() const;
    uint8_t channelType(int channel) const; // 0 outside 0..63
    uint16_t audio() const;
    uint16_t sensor() const;
    uint16_t relay() const;
    uint16_t serial() const;
    uint16_t text() const;
    uint8_t mic() const;
    uint8_t speaker() const;
    QByteArray netmask() const;
    QByteArray gateway() const;

    QByteArray uuidText() const;

    // The address a site set-up gives the unit: texts into the image's
    // address, mask and gateway fields (cut at a character boundary, NUL
    // kept), the port as the big-endian 32-bit field.
    void setNetwork(const QByteArray &ip, const QByteArray &mask, const QByteArray &gateway, uint32_t port);
    // The login typed for the unit (cut at a character boundary, NUL kept).
    void setLogin(const QByteArray &user, const QByteArray &password);

    // Copies a text into one of the fixed fields (uuid, id, pw): cut to
    // capacity less one, NUL-terminated, the rest zero.
    static void setText(char *field, size_t capacity, const QByteArray &text);
};
