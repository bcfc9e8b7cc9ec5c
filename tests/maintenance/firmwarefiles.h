#pragma once

// Firmware files written by the tests from the layout (little-endian header
// words, 80-byte part headers), and the emulator's "UPGRADE {json}" records.

#include "common/unit/zarimfirmware.h"
#include "common/wire/wirebytes.h"
#include "tests/sites/testfiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

struct FirmwarePart
{
    QByteArray name;  // into the name block, NUL-padded
    QByteArray image;
};

inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

inline QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// 204-byte header (magic, an unread word, the part count, 192 unread bytes),
// then each part: name block, 32 unread bytes, size, 12 unread bytes, image.
// `partCount` < 0 writes the real count.
inline QByteArray firmwareFile(const QList<FirmwarePart> &parts, qint64 partCount = -1,
                               quint32 magic = ZARIM_FIRMWARE_MAGIC)
{
    QByteArray out(int(ZARIM_FIRMWARE_FILE_HEADER_SIZE), '\x5A');
    wire::writeU32LE(out.data(), magic);
    wire::writeU32LE(out.data() + ZARIM_FIRMWARE_PART_COUNT_OFFSET,
                     quint32(partCount < 0 ? parts.size() : partCount));
    for (const FirmwarePart &part : parts) {
        QByteArray header(int(ZARIM_FIRMWARE_PART_HEADER_SIZE), '\x77');
        QByteArray name = part.name.left(int(ZARIM_FIRMWARE_NAME_SIZE) - 1);
        name.append(int(ZARIM_FIRMWARE_NAME_SIZE) - name.size(), '\0');
        header.replace(0, name.size(), name);
        wire::writeU32LE(header.data() + ZARIM_FIRMWARE_PART_SIZE_OFFSET, quint32(part.image.size()));
        out += header + part.image;
    }
    return out;
}

// The emulator's records of uploads and reboots, in order.
inline QList<QJsonObject> upgradeRecords(const QString &log, const QString &event = QString())
{
    QList<QJsonObject> records;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String("UPGRADE {"));
        if (at < 0)
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line.mid(at + 8).toUtf8()).object();
        if (event.isEmpty() || record.value(QStringLiteral("event")).toString() == event)
            records << record;
    }
    return records;
}
