/*
 * Turns the reply text of the discovery CGI query into a discoverInfo record. read() splits the
 * body into lines, matches each against a key table and writes its value into the record's byte
 * image at a fixed offset. The two SSL flags are gathered on the way and combined after the loop,
 * and the indicator stored in the image then decides whether the reply is accepted. Parsing is
 * lenient: a number that cannot be read becomes 0 and the remaining lines are still handled.
 */
#include "common/sites/discovercgireply.h"

#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"
#include "common/web/webcgi.h"
#include "common/wire/wirebytes.h"

#include <cstring>

namespace {

using namespace discovery::reply;

constexpr char kRequest[] = "/discover.cgi?ZARIM";
constexpr char kAcceptedIndicator[] = "ZARIM";     // with its NUL: six bytes
constexpr int kVersionParts = 4;
constexpr int kMacBytes = 6;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
constexpr int kMaxVideoChannel = int(kChTypeSize); // "video.type" channels count from 1
constexpr uint32_t kNetworkEthernet = 0;
constexpr uint32_t kNetworkAdsl = 1;
constexpr uint32_t kNetworkOther = 256;
constexpr uint32_t kProtocolShift = 8;             // the generation sits in the second-lowest byte

// The keys in the order a line is matched against them.
enum class Key {
    Magic, SwVersion, HwVersion, UnitType, VideoCount, VideoType, ModelName, Mac, SerialNumber,
    NetworkType, SystemName, Netmask, Gateway, AudioCount, SensorCount, RelayCount, SerialCount,
    TextCount, Mic, Speaker, ProtocolUpdate, EsslMode, HttpsMode
};
struct KeyText
{
    Key key;
    const char *text;
};
// "video.type" has no equals sign because the channel number stands before it. No text here begins
// another, so a line can match one entry at most; a new key that begins another would make the
// order matter.
constexpr KeyText kKeys[] = {
    {Key::Magic, "MAGIC="},           {Key::SwVersion, "swver="},         {Key::HwVersion, "hwver="},
    {Key::UnitType, "unittype="},     {Key::VideoCount, "video.count="},  {Key::VideoType, "video.type"},
    {Key::ModelName, "modelname="},   {Key::Mac, "mac="},                 {Key::SerialNumber, "sn="},
    {Key::NetworkType, "network.type="}, {Key::SystemName, "systemname="}, {Key::Netmask, "network.v4sm="},
    {Key::Gateway, "network.v4gw="},  {Key::AudioCount, "audio.count="},  {Key::SensorCount, "sensor.count="},
    {Key::RelayCount, "relay.count="}, {Key::SerialCount, "serial.count="}, {Key::TextCount, "text.count="},
    {Key::Mic, "mic="},               {Key::Speaker, "speaker="},         {Key::ProtocolUpdate, "protocol.update="},
    {Key::EsslMode, "essl.mode="},    {Key::HttpsMode, "https.mode="},
};

// A decimal number with white space around it; anything else reads as 0.
qint64 number(const QByteArray &text, int base = kDecimal)
{
    // A failed parse cannot be told from a real 0 by the callers.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, base);
    return ok ? value : 0;
}

// A text into one of the image's text fields: cut at a character boundary,
// NUL-terminated, the rest zero.
void putText(discoverInfo *unit, size_t offset, size_t size, const QByteArray &text)
{
    siteSetText(reinterpret_cast<char *>(unit->image + offset), size, text);
}

void putU16(discoverInfo *unit, size_t offset, const QByteArray &text)
{
    wire::writeU16BE(unit->image + offset, uint16_t(number(text)));
}

// Takes the next part of a dotted (or colon-separated) text: up to the
// separator, which goes with it; without one the whole rest, left in place.
QByteArray nextPart(QByteArray &rest, char separator)
{
    const qsizetype at = rest.indexOf(separator);
    // Because the rest is not consumed, a short text repeats its last part: "1.2" read as four
    // parts gives 1, 2, 2, 2.
    if (at < 0)
        return rest;
    const QByteArray part = rest.left(at);
    rest.remove(0, at + 1);
    return part;
}

// Fills exactly count bytes whatever the text holds, so parts must have room for that many.
void readParts(const QByteArray &text, char separator, int base, uint8_t *parts, int count)
{
    QByteArray rest = text;
    for (int i = 0; i < count - 1; ++i)
        parts[i] = uint8_t(number(nextPart(rest, separator), base));
    // The last part is everything still left, so surplus parts spoil it: in "1.2.3.4.5" it is
    // "4.5", which is no number and is stored as 0.
    parts[count - 1] = uint8_t(number(rest.trimmed(), base));
}

} // namespace

QByteArray DiscoverCgiReply::requestPath()
{
    return QByteArray(kRequest);
}

QList<QByteArray> DiscoverCgiReply::lines(const QByteArray &body)
{
    const QByteArray text = cgiReplyText(body);
    // Blank lines in the middle stay in the list; they match no key in read().
    QList<QByteArray> result = text.split('\n');
    // split() leaves the text after the last LF as the last part.
    if (!result.isEmpty() && result.last().trimmed().isEmpty())
        result.removeLast();
    // A text that is empty or a single blank line ends up as an empty list, which read() takes as
    // nothing to read.
    return result;
}

void DiscoverCgiReply::versionParts(const QByteArray &text, uint8_t parts[4])
{
    readParts(text, '.', kDecimal, parts, kVersionParts);
}

void DiscoverCgiReply::macBytes(const QByteArray &text, uint8_t mac[6])
{
    readParts(text, ':', kHexadecimal, mac, kMacBytes);
}

DiscoverCgiReply::Result DiscoverCgiReply::read(const QByteArray &body, const QByteArray &host, uint16_t port,
                                                discoverInfo *unit)
{
    Result result;
    if (!unit)
        return result;
    result.lines = lines(body);
    // Up to here the caller's record is untouched. Past this point it is reset, so nothing from an
    // earlier reading survives in a field whose line is absent.
    if (result.lines.isEmpty())
        return result;
    *unit = discoverInfo();

    // Address and port come from the caller, not from the reply; no key below writes them.
    putText(unit, kIp, kIpSize, host);
    wire::writeU32BE(unit->image + kPort, port);
    // The two flags come on separate lines in either order, so they are kept here until all lines
    // have been read.
    bool essl = false;
    bool https = false;
    for (const QByteArray &line : std::as_const(result.lines)) {
        KY_LOG << "discoverStrings " << line;
        const KeyText *match = nullptr;
        for (const KeyText &candidate : kKeys) {
            // The match is case-sensitive and starts at the first byte, so a line with a leading
            // space matches no key.
            if (line.startsWith(candidate.text)) {
                match = &candidate;
                break;
            }
        }
        // An unknown line is passed over but stays in result.lines for the caller.
        if (!match)
            continue;
        QByteArray value = line;
        value.replace(match->text, QByteArray());
        const QByteArray trimmed = value.trimmed();
        switch (match->key) {
        case Key::Magic:
            // Stored untrimmed: the acceptance test needs a NUL directly after the word, so a
            // trailing space would fail it.
            putText(unit, kIndicator, kIndicatorSize, value);
            break;
        case Key::SwVersion:
            versionParts(value, unit->image + kVersion);
            break;
        case Key::HwVersion:
            versionParts(value, unit->image + kHwVersion);
            break;
        case Key::UnitType: {
            // Upper and lower case are treated alike. A type outside the three writes nothing, and
            // the field keeps its value from the reset.
            const QByteArray type = value.toUpper();
            if (type == "DVR")
                wire::writeU16BE(unit->image + kUnitType, discovery::KY_UNIT_TYPE_DVR);
            else if (type == "NVR")
                wire::writeU16BE(unit->image + kUnitType, discovery::KY_UNIT_TYPE_NVR);
            else if (type == "IPCAM")
                wire::writeU16BE(unit->image + kUnitType, discovery::KY_UNIT_TYPE_IPCAM);
            break;
        }
        case Key::VideoCount:
            putU16(unit, kCamera, value);
            break;
        case Key::VideoType: {
            // The key is already removed, so "video.type3=x" is "3=x" here: channel 3, which is
            // byte 2 of the field.
            const qsizetype equals = value.indexOf('=');
            const qint64 channel = number(equals < 0 ? value : value.left(equals));
            // The camera's type is kept as no type: nothing reads it back.
            if (channel >= 1 && channel <= kMaxVideoChannel)
                unit->image[kChType + size_t(channel - 1)] = 0;
            else
                KY_LOG << "video.type channel out of range:" << channel;
            break;
        }
        case Key::ModelName:
            putText(unit, kModel, kModelSize, trimmed);
            // The result carries the whole text, while the copy in the image may have been cut to
            // its field.
            result.model = QString::fromUtf8(trimmed);
            break;
        case Key::Mac:
            macBytes(value, unit->image + kMac);
            break;
        case Key::SerialNumber:
            putText(unit, kSerialNumber, kSerialNumberSize, trimmed);
            break;
        case Key::NetworkType: {
            // Only the beginning is compared, so "ETHERNET" counts as "ETH". An empty or unknown
            // value becomes kNetworkOther.
            const uint32_t type = trimmed.startsWith("ETH")    ? kNetworkEthernet
                                  : trimmed.startsWith("ADSL") ? kNetworkAdsl
                                                               : kNetworkOther;
            // Low byte first, unlike the other multi-byte numbers written here.
            wire::writeU32LE(unit->image + kNetworkType, type);
            break;
        }
        case Key::SystemName:
            putText(unit, kName, kNameSize, trimmed);
            result.name = QString::fromUtf8(trimmed);
            break;
        case Key::Netmask:
            putText(unit, kNetmask, kNetmaskSize, trimmed);
            break;
        case Key::Gateway:
            putText(unit, kGateway, kGatewaySize, trimmed);
            break;
        case Key::AudioCount:
            putU16(unit, kAudio, value);
            break;
        case Key::SensorCount:
            putU16(unit, kSensor, value);
            break;
        case Key::RelayCount:
            putU16(unit, kRelay, value);
            break;
        case Key::SerialCount:
            putU16(unit, kSerial, value);
            break;
        case Key::TextCount:
            putU16(unit, kText, value);
            break;
        case Key::Mic:
            unit->image[kMic] = uint8_t(number(value));
            break;
        case Key::Speaker:
            unit->image[kSpeaker] = uint8_t(number(value));
            break;
        case Key::ProtocolUpdate:
            // The shift puts the number into the second-lowest byte: 3 becomes 0x00000300, stored
            // as 00 00 03 00.
            wire::writeU32BE(unit->image + kProtocolType, uint32_t(number(value)) << kProtocolShift);
            break;
        case Key::EsslMode:
            // A number other than 0 switches the mode on; a word such as "on" reads as 0 and
            // leaves it off.
            essl = number(value) != 0;
            break;
        case Key::HttpsMode:
            https = number(value) != 0;
            break;
        }
    }
    // A flag whose line never came counts as off: "essl.mode=1" with no https line gives
    // KY_SSL_PROTOCOL_ONLY.
    unit->image[kSsl] = essl && https ? KY_SSL_PROTOCOL_AND_WEB
                        : essl        ? KY_SSL_PROTOCOL_ONLY
                        : https       ? KY_SSL_WEB_ONLY
                                      : KY_SSL_NONE;
    // sizeof counts the NUL, so a longer word that merely begins with the indicator is not
    // accepted.
    result.accepted = std::memcmp(unit->image + kIndicator, kAcceptedIndicator, sizeof kAcceptedIndicator) == 0;
    // None of the keys supplies an identifier, so an accepted unit gets a new one here.
    if (result.accepted)
        discoverInfo::setText(unit->uuid, sizeof unit->uuid, discovery::newUuidText());
    else {
        // Only the two texts are withdrawn. The lines and the filled record stay as they are, so a
        // caller must look at accepted before using the record.
        result.name.clear();
        result.model.clear();
    }
    return result;
}
