#pragma once

#include <QByteArray>

#include <cstdint>

// Text in fixed-size wire and record fields.
namespace wire {

// Length of the longest prefix of bytes, at most limit bytes long, that does
// not end inside a UTF-8 sequence.
inline qsizetype utf8PrefixLength(const QByteArray &bytes, qsizetype limit)
{
    if (limit <= 0)
        return 0;
    if (bytes.size() <= limit)
        return bytes.size();
    qsizetype cut = limit;
    // Back up over continuation bytes to the lead byte of the cut sequence.
    while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// The bytes without a UTF-8 sequence cut off at their end (as a line kept
// up to a bound may end): what is left shows no replacement character there.
inline QByteArray utf8WholePrefix(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    qsizetype lead = size;
    // The last lead byte within a sequence's length of the end.
    while (lead > 0 && size - lead < 4 && (uint8_t(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return bytes;
    const uint8_t first = uint8_t(bytes[lead - 1]);
    const qsizetype need = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    return size - (lead - 1) < need ? bytes.left(lead - 1) : bytes;
}

} // namespace wire
