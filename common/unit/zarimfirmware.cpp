/*
 * Builds the messages of a unit upgrade and checks firmware files before they are used. The
 * 32-byte name block for firmwareUploadRequest() comes from singleImageNameBlock() for a bare
 * image, or from firmwarePartNameBlock() for a part of a file with headers. File words are read
 * little-endian, while the mask and image size go out big-endian. The functions share no state;
 * bad input yields an empty array, false or a FirmwareFault, and the pointer readers rely on the
 * caller to pass a complete header.
 */
#include "common/unit/zarimfirmware.h"

#include "common/wire/wirebytes.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace zarim {

bool isSingleImageProtocol(int protocolType)
{
    // The cast turns a negative type into a large number, which cannot match. 0x2FF >> 8 is 2,
    // 0x300 >> 8 is 3.
    return (uint32_t(protocolType) >> 8) == ZARIM_SINGLE_IMAGE_PROTOCOL;
}

bool namesSubUnits(uint32_t channelMask)
{
    return (channelMask & ~ZARIM_CHANNEL_MASK_TOP_BIT) != 0;
}

QByteArray singleImageNameBlock(uint32_t channelMask)
{
    QByteArray block(int(ZARIM_FIRMWARE_NAME_SIZE), '\0');
    QByteArray name = ZARIM_FIRMWARE_NAME;
    if (namesSubUnits(channelMask)) {
        name += ZARIM_FIRMWARE_SUB_SUFFIX;
        // The mask goes in whole: 0x80000001 passes the test through bit 0 and is written with bit
        // 31 still set.
        wire::writeU32BE(block.data() + ZARIM_FIRMWARE_MASK_OFFSET, channelMask);
    }
    // Both sizeof values count a NUL, hence the -1: 9 + 5 - 1 = 13 bytes, within the 16 before the
    // mask.
    static_assert(sizeof(ZARIM_FIRMWARE_NAME) + sizeof(ZARIM_FIRMWARE_SUB_SUFFIX) - 1 <= ZARIM_FIRMWARE_MASK_OFFSET,
                  "the sub-unit name and its NUL end before the mask");
    std::memcpy(block.data(), name.constData(), size_t(name.size()));
    return block;
}

QByteArray firmwareUploadRequest(const QByteArray &nameBlock, uint32_t imageSize)
{
    if (size_t(nameBlock.size()) != ZARIM_FIRMWARE_NAME_SIZE)
        return {};
    QByteArray payload;
    wire::Writer(payload).bytes(nameBlock).u32be(imageSize);
    return packet(ZARIM_CMD_FIRMWARE_UPLOAD, payload);
}

QByteArray systemCommand(const QByteArray &text)
{
    // The longest text is 543 bytes, which leaves one for the NUL; an inner NUL would end the
    // command early.
    if (size_t(text.size()) >= ZARIM_SYSTEM_PAYLOAD_SIZE || text.contains('\0'))
        return {};
    QByteArray payload;
    wire::Writer(payload).text(text, ZARIM_SYSTEM_PAYLOAD_SIZE);
    return packet(ZARIM_CMD_SYSTEM, payload);
}

uint32_t firmwarePartCount(const uint8_t *fileHeader)
{
    return wire::readU32LE(fileHeader + ZARIM_FIRMWARE_PART_COUNT_OFFSET);
}

uint32_t firmwarePartImageSize(const uint8_t *partHeader)
{
    return wire::readU32LE(partHeader + ZARIM_FIRMWARE_PART_SIZE_OFFSET);
}

QByteArray firmwarePartNameBlock(const uint8_t *partHeader)
{
    return QByteArray(reinterpret_cast<const char *>(partHeader), int(ZARIM_FIRMWARE_NAME_SIZE));
}

FirmwareCheck checkFirmwareFile(const QString &path, bool singleImage)
{
    // The fault starts as Unreadable, so the early returns that set nothing report that.
    FirmwareCheck check;
    QFile file(path);
    // A folder opens for reading on Linux, and a device has no size.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return check;
    const qint64 size = file.size();

    if (singleImage) {
        check.partCount = 1;
        check.fault = size == 0                           ? FirmwareFault::Empty
                      : size > ZARIM_FIRMWARE_MAX_IMAGE ? FirmwareFault::TooLarge
                                                        : FirmwareFault::None;
        return check;
    }

    uint8_t header[ZARIM_FIRMWARE_FILE_HEADER_SIZE];
    const qint64 got = file.read(reinterpret_cast<char *>(header), qint64(sizeof header));
    if (got < 0)
        return check;
    if (got < qint64(sizeof header)) {
        check.fault = FirmwareFault::TooShort;
        return check;
    }
    if (wire::readU32LE(header) != ZARIM_FIRMWARE_MAGIC) {
        check.fault = FirmwareFault::NoMagic;
        return check;
    }
    check.partCount = firmwarePartCount(header);
    if (check.partCount == 0) {
        check.fault = FirmwareFault::NoParts;
        return check;
    }
    // Each step moves at least one part header on, so a hostile count ends
    // at the end of the file.
    qint64 position = qint64(sizeof header);
    for (uint32_t part = 0; part < check.partCount; ++part) {
        // Set before the checks, so each failure return below names its part.
        check.faultPart = part;
        uint8_t partHeader[ZARIM_FIRMWARE_PART_HEADER_SIZE];
        if (size - position < qint64(sizeof partHeader)) {
            check.fault = FirmwareFault::PartOutside;
            return check;
        }
        if (!file.seek(position) || file.read(reinterpret_cast<char *>(partHeader), qint64(sizeof partHeader))
                                         != qint64(sizeof partHeader)) {
            check.fault = FirmwareFault::Unreadable;
            return check;
        }
        // Widened to 64 bits, so sizes from 0x80000000 up stay positive in the comparisons.
        const qint64 image = firmwarePartImageSize(partHeader);
        position += qint64(sizeof partHeader);
        // Subtracting keeps position at or below size. In a 384-byte file the first image starts
        // at 204 + 80 = 284, so 100 bytes fit and 101 do not. Bytes after the last part are
        // accepted.
        if (image > size - position) {
            check.fault = FirmwareFault::PartOutside;
            return check;
        }
        if (image > ZARIM_FIRMWARE_MAX_IMAGE) {
            check.fault = FirmwareFault::TooLarge;
            return check;
        }
        position += image;
    }
    // The loop leaves the last part's index here.
    check.faultPart = 0;
    check.fault = FirmwareFault::None;
    return check;
}

bool hasFirmwareMagic(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    uint8_t header[ZARIM_FIRMWARE_FILE_HEADER_SIZE] = {};
    const qint64 got = file.read(reinterpret_cast<char *>(header), qint64(sizeof header));
    // Four bytes are enough here, though checkFirmwareFile() reports such a file as TooShort.
    return got >= 4 && wire::readU32LE(header) == ZARIM_FIRMWARE_MAGIC;
}

} // namespace zarim
