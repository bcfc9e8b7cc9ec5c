#pragma once

// Firmware upload on the units' framing: the firmware file's layout (its
// header words are little-endian, a file format) and the three messages of an
// upgrade, the upload request with its verdict and the system command that
// reboots a unit (big-endian, like the rest of the protocol).

#include "common/unit/zarimprotocol.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// ---- Firmware file -------------------------------------------------------------

constexpr uint32_t ZARIM_FIRMWARE_MAGIC = 0xFADEFACE; // bytes CE FA DE FA at the start of the file

// The first 204 bytes of a firmware file with headers.
struct firmwareFileHeader
{
    uint8_t magic[4];     // ZARIM_FIRMWARE_MAGIC, little-endian
    uint8_t unread1[4];
    uint8_t partCount[4]; // little-endian
    uint8_t unread2[192];
};
static_assert(sizeof(firmwareFileHeader) == 204, "firmware file header is 204 bytes");
constexpr size_t ZARIM_FIRMWARE_FILE_HEADER_SIZE = sizeof(firmwareFileHeader);
constexpr size_t ZARIM_FIRMWARE_PART_COUNT_OFFSET = 8;

constexpr size_t ZARIM_FIRMWARE_NAME_SIZE = 32;

// In front of each image of a firmware file with headers.
struct firmwarePartHeader
{
    uint8_t nameBlock[ZARIM_FIRMWARE_NAME_SIZE]; // sent to the unit unchanged
    uint8_t unread1[32];
    uint8_t size[4];                             // image bytes that follow, little-endian
    uint8_t unread2[12];
};
static_assert(sizeof(firmwarePartHeader) == 80, "firmware part header is 80 bytes");
constexpr size_t ZARIM_FIRMWARE_PART_HEADER_SIZE = sizeof(firmwarePartHeader);
constexpr size_t ZARIM_FIRMWARE_PART_SIZE_OFFSET = 64;

// An image is held whole in memory while the unit takes it: larger files are
// refused before anything is sent.
constexpr qint64 ZARIM_FIRMWARE_MAX_IMAGE = qint64(256) * 1024 * 1024;

// ---- Upload request, verdict and system command ------------------------------------

constexpr size_t ZARIM_FIRMWARE_UPLOAD_PAYLOAD_SIZE = 36; // name block and image size; the image is not counted

struct zarimRequestFirmwareUpload
{
    zarimPacketHeader header;
    uint8_t nameBlock[ZARIM_FIRMWARE_NAME_SIZE];
    uint8_t imageSize[4];
};
static_assert(sizeof(zarimRequestFirmwareUpload) == 68, "firmware upload request is 68 bytes");
static_assert(sizeof(zarimRequestFirmwareUpload) == ZARIM_HEADER_SIZE + ZARIM_FIRMWARE_UPLOAD_PAYLOAD_SIZE,
              "upload payload size");

// The upload verdict and the system command's answer: a header and a result word.
struct zarimResponseResult
{
    zarimPacketHeader header;
    uint8_t result[4]; // 0: done
};
static_assert(sizeof(zarimResponseResult) == 36, "result reply is 36 bytes");
constexpr size_t ZARIM_RESULT_SIZE = 4;

constexpr size_t ZARIM_SYSTEM_PAYLOAD_SIZE = 544;
struct zarimRequestSystem
{
    zarimPacketHeader header;
    uint8_t command[ZARIM_SYSTEM_PAYLOAD_SIZE]; // NUL-terminated command text, zero after it
};
static_assert(sizeof(zarimRequestSystem) == 576, "system command is 576 bytes");

constexpr char ZARIM_SYSTEM_REBOOT[] = "reboot";
constexpr uint32_t ZARIM_RES_SYSTEM = ZARIM_CMD_SYSTEM | ZARIM_REPLY_BIT;
static_assert(ZARIM_RES_FIRMWARE_UPLOAD == (ZARIM_CMD_FIRMWARE_UPLOAD | ZARIM_REPLY_BIT), "reply rule");

// Single-image mode: the name the client makes up for the image, and the
// sub-unit name that asks an NVR to pass the image on to the units of the
// channels in the mask (bit n-1 for channel n; bit 31 alone selects nothing).
constexpr char ZARIM_FIRMWARE_NAME[] = "Firmware";
constexpr char ZARIM_FIRMWARE_SUB_SUFFIX[] = "_SUB";
constexpr size_t ZARIM_FIRMWARE_MASK_OFFSET = 16;
constexpr uint32_t ZARIM_CHANNEL_MASK_TOP_BIT = 0x80000000u;
// Units whose protocol type lies in 0x200..0x2FF take a single image without headers.
constexpr uint32_t ZARIM_SINGLE_IMAGE_PROTOCOL = 2;

namespace zarim {

// True for the protocol types 0x200 to 0x2FF.
bool isSingleImageProtocol(int protocolType);

// The 32-byte name block of single-image mode: "Firmware", or "Firmware_SUB"
// with the whole mask big-endian at bytes 16..19 when the mask has a bit
// other than bit 31.
QByteArray singleImageNameBlock(uint32_t channelMask);
// Whether that name block names sub-units (the unit itself is then not rebooted).
bool namesSubUnits(uint32_t channelMask);

// The 68-byte upload request; empty unless the name block has 32 bytes.
QByteArray firmwareUploadRequest(const QByteArray &nameBlock, uint32_t imageSize);
// The 576-byte system command; empty when the text does not fit with its NUL.
QByteArray systemCommand(const QByteArray &text);

// Readers of the file's little-endian words.
uint32_t firmwarePartCount(const uint8_t *fileHeader);
uint32_t firmwarePartImageSize(const uint8_t *partHeader);
QByteArray firmwarePartNameBlock(const uint8_t *partHeader);

// What is wrong with a firmware file, if anything.
enum class FirmwareFault {
    None,
    Unreadable,   // missing, not a file, or cannot be opened or read
    Empty,        // single image of 0 bytes
    TooLarge,     // an image above ZARIM_FIRMWARE_MAX_IMAGE
    TooShort,     // fewer bytes than the 204-byte file header
    NoMagic,      // the first word is not ZARIM_FIRMWARE_MAGIC
    NoParts,      // a part count of 0
    PartOutside   // a part header or image runs past the end of the file
};

struct FirmwareCheck
{
    FirmwareFault fault = FirmwareFault::Unreadable;
    uint32_t partCount = 0; // parts to upload (1 for a single image)
    uint32_t faultPart = 0; // the part (from 0) of PartOutside and TooLarge
    bool ok() const { return fault == FirmwareFault::None; }
};

// Checks the whole file before anything is sent: for a single image that it
// is readable, not empty and not above the size limit; for a file with
// headers that it holds the header, the magic and at least one part, and
// that every part header and image lies within the file (and no image is
// above the limit). Reads only headers, never the images.
FirmwareCheck checkFirmwareFile(const QString &path, bool singleImage);

// True when the file's first little-endian word is ZARIM_FIRMWARE_MAGIC (a
// file shorter than four bytes, or one that cannot be read, is not).
bool hasFirmwareMagic(const QString &path);

} // namespace zarim
