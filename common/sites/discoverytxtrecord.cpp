#include "common/sites/discoverytxtrecord.h"

#include "common/sites/discoverinfo.h"
#include "common/wire/wirebytes.h"

#include <cstring>
#include <iterator>

namespace {

using namespace discovery::reply;

constexpr int kItemCount = 5;
constexpr int kBytesOfAddress = 4;
constexpr int kUnitTypeShift = 24;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A group of digits at a fixed position in the value, read as hexadecimal up
// to its first character that is not a hexadecimal digit. A group that is
// empty or lies beyond the value gives 0.
uint32_t hexGroup(const QByteArray &value, int position, int digits)
{
    uint32_t number = 0;
    for (int i = position; i < position + digits && i < value.size(); ++i) {
        const int digit = hexDigit(value.at(i));
        if (digit < 0)
            break;
        number = (number << 4) | uint32_t(digit);
    }
    return number;
}

void putText(uint8_t *image, size_t offset, size_t size, const QByteArray &text)
{
    const size_t used = qMin(size_t(text.size()), size - 1);
    std::memcpy(image + offset, text.constData(), used);
}

// Four bytes from eight digits, as "a.b.c.d".
void putAddress(uint8_t *image, size_t offset, const QByteArray &value, int position)
{
    QByteArray text;
    for (int i = 0; i < kBytesOfAddress; ++i) {
        if (i)
            text += '.';
        text += QByteArray::number(hexGroup(value, position + 2 * i, 2));
    }
    putText(image, offset, kIpSize, text);
}

void putVersionValue(uint8_t *image, const QByteArray &v)
{
    using R = DiscoveryTxtRecord;
    for (int i = 0; i < 3; ++i)
        image[kVersion + size_t(i)] = uint8_t(hexGroup(v, R::kVersionDigit + 2 * i, 2));
    for (int i = 0; i < int(kMacSize); ++i)
        image[kMac + size_t(i)] = uint8_t(hexGroup(v, R::kMacDigit + 2 * i, 2));
    putAddress(image, kIp, v, R::kIpDigit);
    putAddress(image, kNetmask, v, R::kNetmaskDigit);
    putAddress(image, kGateway, v, R::kGatewayDigit);
    wire::writeU32BE(image + kPort, hexGroup(v, R::kPortDigit, 4));
    wire::writeU16BE(image + kCamera, uint16_t(hexGroup(v, R::kCameraDigit, 2)));
    constexpr size_t counts[] = {kAudio, kSensor, kRelay, kSerial, kText};
    for (size_t i = 0; i < std::size(counts); ++i)
        wire::writeU16BE(image + counts[i], uint16_t(hexGroup(v, R::kCountsDigit + 2 * int(i), 2)));

    int tail = R::kTailDigit;
    if (v.size() - R::kTailDigit > R::kLongFormMinimumTail) {
        wire::writeU32BE(image + kTxtExtra, hexGroup(v, R::kTxtExtraDigit, 4));
        const uint8_t protocol = uint8_t(hexGroup(v, R::kProtocolDigit, 2));
        const uint8_t protocolBytes[4] = {0, 0, protocol, 0};
        std::memcpy(image + kProtocolType, protocolBytes, sizeof protocolBytes);
        tail = R::kLongTailDigit;
    }
    image[kMic] = uint8_t(hexGroup(v, tail, 1));
    image[kSpeaker] = uint8_t(hexGroup(v, tail + 1, 1));
    image[kSsl] = uint8_t(hexGroup(v, tail + 4, 2));
}

} // namespace

QByteArray DiscoveryTxtRecord::toReplyImage(const QByteArray &txt)
{
    QByteArray result(int(discovery::kReplyImageSize), '\0');
    auto *image = reinterpret_cast<uint8_t *>(result.data());

    wire::Reader reader(txt);
    for (int item = 0; item < kItemCount; ++item) {
        const uint8_t length = reader.u8();
        const QByteArray entry = reader.bytes(length);
        if (!reader.ok())
            break; // the record ends here; later items stay zero
        if (item == 0 && entry.startsWith("m=")) {
            putText(image, kIndicator, kIndicatorSize, entry.mid(2));
        } else if (item == 1 && entry.startsWith("c=")) {
            // The first eight digits are the 32-bit number; its top byte names the unit type.
            const uint32_t code = hexGroup(entry.mid(2), 0, 8);
            wire::writeU32LE(image + kHwVersion, code);
            switch (code >> kUnitTypeShift) {
            case 1: wire::writeU16BE(image + kUnitType, discovery::KY_UNIT_TYPE_DVR); break;
            case 2: wire::writeU16BE(image + kUnitType, discovery::KY_UNIT_TYPE_NVR); break;
            case 3: wire::writeU16BE(image + kUnitType, discovery::KY_UNIT_TYPE_IPCAM); break;
            default: break;
            }
        } else if (item == 2 && entry.startsWith("n=")) {
            putText(image, kModel, kModelSize, entry.mid(2));
        } else if (item == 3 && entry.startsWith("d=")) {
            putText(image, kName, kNameSize, entry.mid(2));
        } else if (item == 4 && entry.startsWith("v01=")) {
            putVersionValue(image, entry.mid(4));
        }
    }
    return result;
}
