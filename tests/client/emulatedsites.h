#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

inline QByteArray emulatedUuid(int index)
{
    return "{e0000000-0000-4000-8000-00000000000" + QByteArray::number(index + 1) + "}";
}

// The index in the emulator's --units order of the unit with this uuid (the
// index its pictures name), -1 for none of them.
inline int emulatedIndex(const QByteArray &uuid)
{
    constexpr int kUnits = 9; // the uuids' last digit
    for (int i = 0; i < kUnits; ++i)
        if (uuid == emulatedUuid(i))
            return i;
    return -1;
}

// A site list (remotesite.xml) naming the units of an emulator's ready line,
// in one folder "Emulated", logging in with the emulator's default account.
// Unit i gets the uuid {e0000000-0000-4000-8000-00000000000<i+1>}.
inline QByteArray emulatedSiteList(const QJsonArray &units)
{
    const QByteArray credential = QByteArray("admin").toBase64();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<siteinfo>\n    <folder name=\"Emulated\">\n";
    const char *const names[] = {"Lobby DVR", "Yard DVR"};
    for (int i = 0; i < units.size() && i < 2; ++i) {
        const QJsonObject unit = units[i].toObject();
        const int cameras = unit.value(QStringLiteral("cameras")).toInt();
        xml += "        <unit uuid=\"" + emulatedUuid(i) + "\" name=\"" + names[i] + "\" id=\"" + credential +
               "\" pw=\"" + credential + "\" model=\"EMU-DVR16\" mac=\"00:1a:2b:3c:4d:5e\" ip=\"127.0.0.1\" port=\"" +
               QByteArray::number(unit.value(QStringLiteral("port")).toInt()) + "\" camera=\"" +
               QByteArray::number(cameras) +
               "\" sensor=\"4\" relay=\"2\" serial=\"0\" audio=\"1\" text=\"0\" speakerEn=\"1\" micEn=\"1\" "
               "type=\"256\" report=\"1\" protocoltype=\"0\" ssl=\"0\">\n";
        for (int c = 0; c < cameras; ++c)
            xml += "            <device name=\"CAM" + QByteArray::number(c + 1) + "\"/>\n";
        xml += "        </unit>\n";
    }
    xml += "    </folder>\n</siteinfo>\n";
    return xml;
}
