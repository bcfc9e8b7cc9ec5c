#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <cstdint>

// Replies of the download conversation, parsed out of the receive buffer into
// owned values so they may cross threads.

// Copy states and errors of zarimResponseCopy.
enum : uint32_t {
    ZARIM_COPY_STATE_INIT = 1,
    ZARIM_COPY_STATE_START = 2,
    ZARIM_COPY_STATE_PROGRESS = 3,
    ZARIM_COPY_STATE_FAIL = 4,
    ZARIM_COPY_STATE_STOP = 5,
    ZARIM_COPY_STATE_COMPLETE = 6,
    ZARIM_COPY_STATE_FIXATING = 7,
    ZARIM_COPY_STATE_NEXT_DISK = 8,
    ZARIM_COPY_STATE_DISK_ACTION = 9,
    ZARIM_COPY_STATE_DISK_ACTION_FAIL = 10,
    ZARIM_COPY_STATE_TIMEOUT = 11,
};
enum : uint32_t {
    ZARIM_COPY_ERROR_SYSTEM = 1,
    ZARIM_COPY_ERROR_FILE_EXISTS = 2,
    ZARIM_COPY_ERROR_FILE_CREATION = 3,
    ZARIM_COPY_ERROR_NO_SPACE = 4,
    ZARIM_COPY_ERROR_DATA = 5,
    ZARIM_COPY_ERROR_WRITE = 6,
    ZARIM_COPY_ERROR_IN_PROGRESS = 7,
    ZARIM_COPY_ERROR_NO_DISK = 8,
    ZARIM_COPY_ERROR_INVALID_DISK = 9,
    ZARIM_COPY_ERROR_INVALID_TIME = 10,
    ZARIM_COPY_ERROR_INVALID_REQUEST = 11,
};

// One record of the unit's disk list (176 bytes on the wire).
struct zarimDiskList
{
    static constexpr int kSize = 176;

    uint32_t typeBits = 0;
    uint32_t diskId0 = 0;
    uint32_t diskId1 = 0;
    QByteArray diskName;   // 8-bit text, at most 31 bytes
    QByteArray modelName;  // 8-bit text, at most 63 bytes
    uint32_t recordStart = 0;
    uint32_t recordEnd = 0;
    uint32_t keptWord = 0;  // the word the download utility keeps beside the size
    uint32_t sizeMB = 0;
    QByteArray wire;        // the record as it arrived, 176 bytes

    // Parses one record of exactly kSize bytes.
    static zarimDiskList parse(const char *record);
    // The records of a disk-info payload: as many as the count announces and
    // the payload holds whole; *truncated tells when the count said more.
    static QList<zarimDiskList> parseList(const char *payload, int length, bool *truncated = nullptr);
};

// A copy status reply (16 bytes on the wire).
struct zarimResponseCopy
{
    static constexpr int kSize = 16;

    uint32_t state = 0;
    uint32_t remainingTime = 0;  // seconds
    uint32_t progress = 0;       // percent
    uint32_t errorCode = 0;      // low byte: a ZARIM_COPY_ERROR_* value

    uint8_t error() const { return uint8_t(errorCode & 0xFF); }
    // Shorter payloads read as zeros in the missing words.
    static zarimResponseCopy parse(const char *payload, int length);
};

// The head of a copy-data block; data follows at kDataOffset.
struct zarimResponseCopyData
{
    static constexpr int kDataOffset = 64;

    uint32_t dataSize = 0;
    uint32_t fileOffset = 0;
    uint32_t sequence = 0;

    // False when the payload is shorter than the head or than the data it announces.
    static bool parse(const char *payload, int length, zarimResponseCopyData *out);
};

Q_DECLARE_METATYPE(zarimDiskList)
Q_DECLARE_METATYPE(zarimResponseCopy)
