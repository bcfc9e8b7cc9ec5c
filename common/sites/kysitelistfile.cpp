#include "common/sites/kysitelistfile.h"

#include "platform/log/tracelog.h"
#include "common/wire/wirebytes.h"

#include <QDomDocument>
#include <QDomElement>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>

namespace {

constexpr int kDefaultSaturation = 50;

// Offsets in a unit's discovery reply (big-endian numbers).
constexpr size_t kReplyMinimumSize = 504;
constexpr size_t kReplyUnitType = 56;
constexpr size_t kReplyCamera = 58;
constexpr size_t kReplyModel = 60;
constexpr size_t kReplyModelSize = 32;
constexpr size_t kReplyMac = 92;
constexpr size_t kReplyMacSize = 6;
constexpr size_t kReplyIp = 168;
constexpr size_t kReplyIpSize = 128;
constexpr size_t kReplyProtocolType = 328;
constexpr size_t kReplySsl = 340;
constexpr size_t kReplyPort = 424;
constexpr size_t kReplyChannelTypes = 428;
constexpr size_t kReplyAudio = 492;
constexpr size_t kReplySensor = 494;
constexpr size_t kReplyRelay = 496;
constexpr size_t kReplySerial = 498;
constexpr size_t kReplyText = 500;

QString decimal(long long value)
{
    return QString::number(value);
}

// "id"/"pw": "undefined" stays as it is, anything else is Base64 of the bytes.
QString credentialText(const QByteArray &bytes)
{
    if (bytes == KY_UNDEFINED_CREDENTIAL)
        return QString::fromLatin1(KY_UNDEFINED_CREDENTIAL);
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray credentialBytes(const QString &text)
{
    if (text == QLatin1String(KY_UNDEFINED_CREDENTIAL))
        return QByteArray(KY_UNDEFINED_CREDENTIAL);
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

qint64 number(const QDomElement &element, const char *name)
{
    return KYSiteListFile::parseNumber(element.attribute(QLatin1String(name)));
}

template<size_t N>
void readText(char (&field)[N], const QDomElement &element, const char *name)
{
    siteSetText(field, element.attribute(QLatin1String(name)).toUtf8());
}

siteInfo *readUnit(const QDomElement &unit, const QString &folder)
{
    siteInfo *site = siteNewRecord();
    if (!site)
        return nullptr;
    siteSetText(site->folder, folder.toUtf8());
    readText(site->uuid, unit, "uuid");
    readText(site->name, unit, "name");
    siteSetText(site->id, credentialBytes(unit.attribute(QStringLiteral("id"))));
    siteSetText(site->pw, credentialBytes(unit.attribute(QStringLiteral("pw"))));
    readText(site->model, unit, "model");
    readText(site->mac, unit, "mac");
    readText(site->ip, unit, "ip");

    site->port = uint16_t(number(unit, "port"));
    // Counts index the record's fixed arrays: clamp them to what those hold.
    site->camera = siteClampCameraCount(int(std::clamp<qint64>(number(unit, "camera"), -1, KY_MAX_CHANNELS + 1)));
    site->sensor = int(number(unit, "sensor"));
    site->relay = siteClampRelayCount(int(std::clamp<qint64>(number(unit, "relay"), -1, KY_MAX_RELAYS + 1)));
    site->extraDevices = KY_EXTRA_DEVICES;
    site->audio = int(number(unit, "audio"));
    site->text = int(number(unit, "text"));
    site->serial = int(number(unit, "serial"));
    site->micEn = int8_t(number(unit, "micEn"));
    site->speakerEn = int8_t(number(unit, "speakerEn"));
    site->type = int(number(unit, "type"));
    site->report = uint8_t(number(unit, "report"));
    site->protocoltype = uint32_t(number(unit, "protocoltype"));
    site->ssl = uint8_t(number(unit, "ssl"));

    if (!siteAllocCameraNames(*site, site->camera)) {
        KY_WARN << "no memory for the camera names of" << siteText(site->name);
        site->camera = 0;
    }
    // Every child node, whatever its kind, takes the next channel number.
    int n = 1;
    for (QDomNode node = unit.firstChild(); !node.isNull() && n <= site->camera; node = node.nextSibling(), ++n) {
        const QDomElement device = node.toElement();
        if (device.isNull() || device.tagName() != QLatin1String("device"))
            continue;
        const int channel = n - 1;
        const QString name = device.attribute(QStringLiteral("name"));
        siteSetCameraName(*site, channel, name.isEmpty() ? siteDefaultCameraName(channel) : name.toUtf8());
        site->brightness[channel] = int16_t(number(device, "brightness"));
        site->contrast[channel] = int16_t(number(device, "contrast"));
        site->hue[channel] = int16_t(number(device, "hue"));
        const QString saturation = device.attribute(QStringLiteral("saturation"));
        site->saturation[channel] = int8_t(saturation.isEmpty() ? kDefaultSaturation : KYSiteListFile::parseNumber(saturation));
    }
    return site;
}

} // namespace

qint64 KYSiteListFile::parseNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || (text[i].unicode() >= '\t' && text[i].unicode() <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10 - 9;
    qint64 value = 0;
    for (; i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i) {
        if (value < kLimit)
            value = value * 10 + (text[i].unicode() - '0');
    }
    return negative ? -value : value;
}

QString KYSiteListFile::xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c).append(text[++i]);
            continue;
        }
        const bool allowed = u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u <= 0xD7FF)
            || (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            out.append(c);
    }
    return out;
}

bool KYSiteListFile::parse(const QByteArray &content, QList<siteInfo *> *records)
{
    QDomDocument document;
    if (!document.setContent(content, false))
        return false;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("siteinfo"))
        return false;
    for (QDomElement folder = root.firstChildElement(QStringLiteral("folder")); !folder.isNull();
         folder = folder.nextSiblingElement(QStringLiteral("folder"))) {
        const QString folderName = folder.attribute(QStringLiteral("name"));
        for (QDomElement unit = folder.firstChildElement(QStringLiteral("unit")); !unit.isNull();
             unit = unit.nextSiblingElement(QStringLiteral("unit"))) {
            siteInfo *site = readUnit(unit, folderName);
            if (!site) {
                KY_WARN << "no memory for a site record";
                return false;
            }
            records->append(site);
        }
    }
    return true;
}

void KYSiteListFile::writeUnit(QXmlStreamWriter &xml, const siteInfo &site, const QString *name)
{
    xml.writeStartElement(QStringLiteral("unit"));
    xml.writeAttribute(QStringLiteral("uuid"), xmlText(siteTextBytes(site.uuid)));
    xml.writeAttribute(QStringLiteral("name"), xmlText(name ? *name : siteText(site.name)));
    xml.writeAttribute(QStringLiteral("id"), credentialText(siteTextBytes(site.id)));
    xml.writeAttribute(QStringLiteral("pw"), credentialText(siteTextBytes(site.pw)));
    xml.writeAttribute(QStringLiteral("model"), xmlText(siteTextBytes(site.model)));
    xml.writeAttribute(QStringLiteral("mac"), xmlText(siteTextBytes(site.mac)));
    xml.writeAttribute(QStringLiteral("ip"), xmlText(siteTextBytes(site.ip)));
    xml.writeAttribute(QStringLiteral("port"), decimal(site.port));
    xml.writeAttribute(QStringLiteral("camera"), decimal(site.camera));
    xml.writeAttribute(QStringLiteral("sensor"), decimal(site.sensor));
    xml.writeAttribute(QStringLiteral("relay"), decimal(site.relay));
    xml.writeAttribute(QStringLiteral("serial"), decimal(site.serial));
    xml.writeAttribute(QStringLiteral("audio"), decimal(site.audio));
    xml.writeAttribute(QStringLiteral("text"), decimal(site.text));
    xml.writeAttribute(QStringLiteral("speakerEn"), decimal(site.speakerEn));
    xml.writeAttribute(QStringLiteral("micEn"), decimal(site.micEn));
    xml.writeAttribute(QStringLiteral("type"), decimal(site.type));
    xml.writeAttribute(QStringLiteral("report"), decimal(site.report));
    xml.writeAttribute(QStringLiteral("protocoltype"), decimal(site.protocoltype));
    xml.writeAttribute(QStringLiteral("ssl"), decimal(site.ssl));
    const int cameras = siteClampCameraCount(site.camera);
    for (int n = 0; n < cameras; ++n) {
        xml.writeEmptyElement(QStringLiteral("device"));
        xml.writeAttribute(QStringLiteral("name"), xmlText(siteCameraNameBytes(site, n)));
        xml.writeAttribute(QStringLiteral("brightness"), decimal(site.brightness[n]));
        xml.writeAttribute(QStringLiteral("contrast"), decimal(site.contrast[n]));
        xml.writeAttribute(QStringLiteral("hue"), decimal(site.hue[n]));
        xml.writeAttribute(QStringLiteral("saturation"), decimal(site.saturation[n]));
        xml.writeAttribute(QStringLiteral("deinterlace"), decimal(site.deinterlace[n]));
        xml.writeAttribute(QStringLiteral("blur"), decimal(site.blur[n]));
        xml.writeAttribute(QStringLiteral("sharpness"), decimal(site.sharpness[n]));
    }
    xml.writeEndElement();
}

bool KYSiteListFile::writeAddedUnit(QXmlStreamWriter &xml, const QString &name, const KYAddedUnit &unit)
{
    if (size_t(unit.reply.size()) < kReplyMinimumSize) {
        KY_WARN << "discovery reply too short:" << unit.reply.size();
        return false;
    }
    const auto *reply = reinterpret_cast<const uint8_t *>(unit.reply.constData());
    wire::Reader text(unit.reply);
    const auto textAt = [&text](size_t offset, size_t size) {
        text.seek(offset);
        return QString::fromUtf8(text.text(size));
    };
    const int cameras = siteClampCameraCount(wire::readU16BE(reply + kReplyCamera));
    const uint8_t *mac = reply + kReplyMac;
    const QString macText = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                                              mac[4], mac[5]);
    static_assert(kReplyMac + kReplyMacSize <= kReplyMinimumSize, "MAC inside the reply");
    const QByteArray id = siteTextBytes(unit.id.constData(), size_t(unit.id.size()));
    const QByteArray pw = siteTextBytes(unit.pw.constData(), size_t(unit.pw.size()));
    const bool undefinedLogin = id.isEmpty();

    xml.writeStartElement(QStringLiteral("unit"));
    xml.writeAttribute(QStringLiteral("name"), xmlText(name));
    xml.writeAttribute(QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithBraces));
    xml.writeAttribute(QStringLiteral("id"),
                       undefinedLogin ? QString::fromLatin1(KY_UNDEFINED_CREDENTIAL) : QString::fromLatin1(id.toBase64()));
    xml.writeAttribute(QStringLiteral("pw"),
                       undefinedLogin ? QString::fromLatin1(KY_UNDEFINED_CREDENTIAL) : QString::fromLatin1(pw.toBase64()));
    xml.writeAttribute(QStringLiteral("model"), xmlText(textAt(kReplyModel, kReplyModelSize)));
    xml.writeAttribute(QStringLiteral("mac"), macText);
    xml.writeAttribute(QStringLiteral("ip"), xmlText(textAt(kReplyIp, kReplyIpSize)));
    xml.writeAttribute(QStringLiteral("port"), decimal(wire::readU32BE(reply + kReplyPort)));
    xml.writeAttribute(QStringLiteral("camera"), decimal(cameras));
    xml.writeAttribute(QStringLiteral("sensor"), decimal(wire::readU16BE(reply + kReplySensor)));
    xml.writeAttribute(QStringLiteral("relay"), decimal(wire::readU16BE(reply + kReplyRelay)));
    xml.writeAttribute(QStringLiteral("serial"), decimal(wire::readU16BE(reply + kReplySerial)));
    xml.writeAttribute(QStringLiteral("audio"), decimal(wire::readU16BE(reply + kReplyAudio)));
    xml.writeAttribute(QStringLiteral("text"), decimal(wire::readU16BE(reply + kReplyText)));
    xml.writeAttribute(QStringLiteral("speakerEn"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("micEn"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("type"), decimal(wire::readU16BE(reply + kReplyUnitType)));
    xml.writeAttribute(QStringLiteral("report"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("protocoltype"), decimal(wire::readU32BE(reply + kReplyProtocolType)));
    xml.writeAttribute(QStringLiteral("ssl"), decimal(reply[kReplySsl]));
    static const QString zero = QStringLiteral("0");
    for (int n = 0; n < cameras; ++n) {
        xml.writeEmptyElement(QStringLiteral("device"));
        xml.writeAttribute(QStringLiteral("type"), decimal(reply[kReplyChannelTypes + size_t(n)]));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("CAM%1").arg(n + 1));
        for (const char *attribute : {"brightness", "contrast", "hue", "saturation", "deinterlace", "blur", "sharpness"})
            xml.writeAttribute(QLatin1String(attribute), zero);
    }
    xml.writeEndElement();
    return true;
}

QByteArray KYSiteListFile::serialize(const QList<siteInfo *> &records)
{
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("siteinfo"));
    const siteInfo *previous = nullptr;
    for (const siteInfo *site : records) {
        if (!site)
            continue;
        const QByteArray folder = siteTextBytes(site->folder);
        if (!previous || folder != siteTextBytes(previous->folder)) {
            if (previous)
                xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("folder"));
            xml.writeAttribute(QStringLiteral("name"), xmlText(folder));
        }
        writeUnit(xml, *site);
        previous = site;
    }
    if (previous)
        xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return content;
}
