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

} // namespace wire
