#include "common/sites/discoverinfo.h"

#include "common/sites/siteinfo.h"
#include "common/wire/wirebytes.h"

#include <QUuid>

#include <cstring>

namespace discovery {

QByteArray newUuidText()
{
    return QUuid::createUuid().toByteArray(QUuid::WithBraces).toLower();
}

QByteArray buildRequest(const QByteArray &requestId)
{
    QByteArray request(int(kRequestSize), '\0');
    char *p = request.data();
    std::memcpy(p, kIndicator, kIndicatorLength);
    wire::writeU32LE(p + kRequestLengthOffset, kRequestLengthValue);
    const QByteArray id = requestId.isEmpty() ? newUuidText() : requestId;
    // The id field holds the 38-character text and its NUL; never more.
    std::memcpy(p + kRequestIdOffset, id.constData(), size_t(qMin<qsizetype>(id.size(), kRequestIdTextLength)));
    return request;
}

} // namespace discovery

namespace {

using namespace discovery::reply;

struct TextField
{
    size_t offset;
    size_t size;
};
// Every text of the reply image: each must end inside its field.
constexpr TextField kTextFields[] = {
    {kIndicator, kIndicatorSize}, {kModel, kModelSize}, {kSerialNumber, kSerialNumberSize},
    {kIp, kIpSize},               {kName, kNameSize},   {kNetmask, kNetmaskSize},
    {kGateway, kGatewaySize},
};

QByteArray fieldText(const uint8_t *image, size_t offset, size_t size)
{
    wire::Reader reader(image, discovery::kReplyImageSize);
    reader.seek(offset);
    return reader.text(size);
}

} // namespace

discoverInfo::discoverInfo()
{
    std::memset(image, 0, sizeof image);
    std::memset(uuid, 0, sizeof uuid);
    std::memset(id, 0, sizeof id);
    std::memset(pw, 0, sizeof pw);
}

bool discoverInfo::fromReply(const char *datagram, qsizetype length)
{
    if (!datagram || !discovery::isReplySize(length))
        return false;
    std::memset(image, 0, sizeof image);
    std::memcpy(image, datagram, size_t(length));
    for (const TextField &field : kTextFields)
        image[field.offset + field.size - 1] = 0;
    return true;
}

QByteArray discoverInfo::indicator() const { return fieldText(image, kIndicator, kIndicatorSize); }

uint8_t discoverInfo::versionPart(int index) const
{
    return index >= 0 && index < 3 ? image[kVersion + size_t(index)] : 0;
}

QString discoverInfo::versionText() const
{
    return QStringLiteral("%1.%2.%3").arg(versionPart(0)).arg(versionPart(1)).arg(versionPart(2));
}

uint32_t discoverInfo::hwVersion() const { return wire::readU32BE(image + kHwVersion); }
uint16_t discoverInfo::unitType() const { return wire::readU16BE(image + kUnitType); }
uint16_t discoverInfo::camera() const { return wire::readU16BE(image + kCamera); }
QByteArray discoverInfo::model() const { return fieldText(image, kModel, kModelSize); }

QString discoverInfo::macText() const
{
    const uint8_t *m = mac();
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

bool discoverInfo::sameMac(const discoverInfo &other) const
{
    return std::memcmp(mac(), other.mac(), kMacSize) == 0;
}

QByteArray discoverInfo::serialNumber() const
{
    return fieldText(image, kSerialNumber, kSerialNumberSize);
}
uint32_t discoverInfo::networkType() const { return wire::readU32BE(image + kNetworkType); }
QByteArray discoverInfo::ip() const { return fieldText(image, kIp, kIpSize); }
QByteArray discoverInfo::name() const { return fieldText(image, kName, kNameSize); }
uint32_t discoverInfo::protocolType() const { return wire::readU32BE(image + kProtocolType); }
uint32_t discoverInfo::txtExtra() const { return wire::readU32BE(image + kTxtExtra); }
uint8_t discoverInfo::ssl() const { return image[kSsl]; }
uint32_t discoverInfo::port() const { return wire::readU32BE(image + kPort); }

uint8_t discoverInfo::channelType(int channel) const
{
    return channel >= 0 && size_t(channel) < kChTypeSize ? image[kChType + size_t(channel)] : 0;
}

uint16_t discoverInfo::audio() const { return wire::readU16BE(image + kAudio); }
uint16_t discoverInfo::sensor() const { return wire::readU16BE(image + kSensor); }
uint16_t discoverInfo::relay() const { return wire::readU16BE(image + kRelay); }
uint16_t discoverInfo::serial() const { return wire::readU16BE(image + kSerial); }
uint16_t discoverInfo::text() const { return wire::readU16BE(image + kText); }
uint8_t discoverInfo::mic() const { return image[kMic]; }
uint8_t discoverInfo::speaker() const { return image[kSpeaker]; }
QByteArray discoverInfo::netmask() const { return fieldText(image, kNetmask, kNetmaskSize); }
QByteArray discoverInfo::gateway() const { return fieldText(image, kGateway, kGatewaySize); }

QByteArray discoverInfo::uuidText() const
{
    wire::Reader reader(uuid, sizeof uuid);
    return reader.text(sizeof uuid);
}

void discoverInfo::setText(char *field, size_t capacity, const QByteArray &text)
{
    if (!field || capacity == 0)
        return;
    const size_t used = qMin(size_t(text.size()), capacity - 1);
    std::memcpy(field, text.constData(), used);
    std::memset(field + used, 0, capacity - used);
}

void discoverInfo::setNetwork(const QByteArray &ipText, const QByteArray &maskText, const QByteArray &gatewayText,
                              uint32_t portNumber)
{
    siteSetText(reinterpret_cast<char *>(image + kIp), kIpSize, ipText);
    siteSetText(reinterpret_cast<char *>(image + kNetmask), kNetmaskSize, maskText);
    siteSetText(reinterpret_cast<char *>(image + kGateway), kGatewaySize, gatewayText);
    wire::writeU32BE(image + kPort, portNumber);
}

void discoverInfo::setLogin(const QByteArray &user, const QByteArray &password)
{
    siteSetText(id, sizeof id, user);
    siteSetText(pw, sizeof pw, password);
}
