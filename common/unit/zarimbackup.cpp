/*
 * Decodes replies of the download conversation: disk-list records, copy status and the head of a
 * copy-data block. The parsers read big-endian words at fixed offsets into plain values, so the
 * results outlive the receive buffer. Functions that take a length check it; the single-record
 * parser relies on its caller for that.
 */
#include "common/unit/zarimbackup.h"

#include "common/wire/wirebytes.h"

#include <cstring>

zarimDiskList zarimDiskList::parse(const char *record)
{
    zarimDiskList d;
    wire::Reader r(record, kSize);
    r.skip(4);
    d.typeBits = r.u32be();
    d.diskId0 = r.u32be();
    d.diskId1 = r.u32be();
    d.diskName = r.text(32);
    d.modelName = r.text(64);
    d.recordStart = r.u32be();
    d.recordEnd = r.u32be();
    r.skip(16);
    d.keptWord = r.u32be();
    d.sizeMB = r.u32be();
    d.wire = QByteArray(record, kSize);
    return d;
}

QList<zarimDiskList> zarimDiskList::parseList(const char *payload, int length, bool *truncated)
{
    QList<zarimDiskList> list;
    if (truncated)
        *truncated = false;
    if (length < 4) {
        if (truncated)
            *truncated = length != 0;
        return list;
    }
    const uint32_t count = wire::readU32BE(payload);
    // Only whole records count: after the count word, 366 bytes hold two of 176, so an announced
    // count of 3 yields two records and sets *truncated.
    const uint32_t whole = uint32_t((length - 4) / kSize);
    const uint32_t used = qMin(count, whole);
    if (truncated)
        *truncated = count > whole;
    for (uint32_t i = 0; i < used; ++i)
        list.append(parse(payload + 4 + size_t(i) * kSize));
    return list;
}

zarimResponseCopy zarimResponseCopy::parse(const char *payload, int length)
{
    char block[kSize] = {};
    if (length > 0)
        std::memcpy(block, payload, size_t(qMin(length, kSize)));
    zarimResponseCopy c;
    c.state = wire::readU32BE(block);
    c.remainingTime = wire::readU32BE(block + 4);
    c.progress = wire::readU32BE(block + 8);
    c.errorCode = wire::readU32BE(block + 12);
    return c;
}

bool zarimResponseCopyData::parse(const char *payload, int length, zarimResponseCopyData *out)
{
    if (length < kDataOffset)
        return false;
    wire::Reader r(payload, size_t(length));
    out->dataSize = r.u32be();
    out->fileOffset = r.u32be();
    out->sequence = r.u32be();
    // The fields are already filled when this fails. A 1064-byte payload allows a dataSize of up
    // to 1000.
    return out->dataSize <= uint32_t(length - kDataOffset);
}
