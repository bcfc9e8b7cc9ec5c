#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Byte-order helpers for every wire field. The units' binary protocol is
// big-endian; a few records (the version check) are little-endian.
namespace wire {

inline uint16_t readU16BE(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return uint16_t((uint16_t(b[0]) << 8) | b[1]);
}
inline uint32_t readU32BE(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline uint64_t readU64BE(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return (uint64_t(readU32BE(b)) << 32) | readU32BE(b + 4);
}
inline uint16_t readU16LE(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return uint16_t(b[0] | (uint16_t(b[1]) << 8));
}
inline uint32_t readU32LE(const void *p)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

inline void writeU16BE(void *p, uint16_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void writeU32BE(void *p, uint32_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}
inline void writeU64BE(void *p, uint64_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    writeU32BE(b, uint32_t(v >> 32));
    writeU32BE(b + 4, uint32_t(v));
}
inline void writeU16LE(void *p, uint16_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void writeU32LE(void *p, uint32_t v)
{
    auto *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Reads fields from a received payload, never past its end. Each read checks
// the length first; once a read fails the reader stays failed and returns
// zeros, so a parser can read a record and test ok() once at the end.
class Reader
{
public:
    Reader(const void *data, size_t size) : m_data(static_cast<const uint8_t *>(data)), m_size(size) {}
    explicit Reader(const QByteArray &bytes)
        : Reader(bytes.constData(), size_t(bytes.size()))
    {
    }

    bool ok() const { return m_ok; }
    size_t position() const { return m_pos; }
    size_t remaining() const { return m_ok ? m_size - m_pos : 0; }
    bool has(size_t n) const { return m_ok && n <= m_size - m_pos; }

    bool skip(size_t n) { return take(n) != nullptr; }
    bool seek(size_t position)
    {
        if (!m_ok || position > m_size)
            return m_ok = false;
        m_pos = position;
        return true;
    }
    uint8_t u8()
    {
        const uint8_t *p = take(1);
        return p ? *p : 0;
    }
    uint16_t u16be()
    {
        const uint8_t *p = take(2);
        return p ? readU16BE(p) : 0;
    }
    uint32_t u32be()
    {
        const uint8_t *p = take(4);
        return p ? readU32BE(p) : 0;
    }
    uint64_t u64be()
    {
        const uint8_t *p = take(8);
        return p ? readU64BE(p) : 0;
    }
    uint16_t u16le()
    {
        const uint8_t *p = take(2);
        return p ? readU16LE(p) : 0;
    }
    uint32_t u32le()
    {
        const uint8_t *p = take(4);
        return p ? readU32LE(p) : 0;
    }
    // Copies n bytes out; an empty array when they are not all there.
    QByteArray bytes(size_t n)
    {
        const uint8_t *p = take(n);
        return p ? QByteArray(reinterpret_cast<const char *>(p), int(n)) : QByteArray();
    }
    // A fixed-size text field: the bytes up to the first NUL within n bytes,
    // never reading past n (the field need not be terminated).
    QByteArray text(size_t n)
    {
        const uint8_t *p = take(n);
        if (!p)
            return {};
        const void *nul = std::memchr(p, 0, n);
        const size_t length = nul ? size_t(static_cast<const uint8_t *>(nul) - p) : n;
        return QByteArray(reinterpret_cast<const char *>(p), int(length));
    }
    const uint8_t *take(size_t n)
    {
        if (!has(n)) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t *p = m_data + m_pos;
        m_pos += n;
        return p;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Appends fields to a message being built.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) {}

    Writer &u8(uint8_t v)
    {
        m_out.append(char(v));
        return *this;
    }
    Writer &u16be(uint16_t v)
    {
        char b[2];
        writeU16BE(b, v);
        m_out.append(b, 2);
        return *this;
    }
    Writer &u32be(uint32_t v)
    {
        char b[4];
        writeU32BE(b, v);
        m_out.append(b, 4);
        return *this;
    }
    Writer &u64be(uint64_t v)
    {
        char b[8];
        writeU64BE(b, v);
        m_out.append(b, 8);
        return *this;
    }
    Writer &u16le(uint16_t v)
    {
        char b[2];
        writeU16LE(b, v);
        m_out.append(b, 2);
        return *this;
    }
    Writer &u32le(uint32_t v)
    {
        char b[4];
        writeU32LE(b, v);
        m_out.append(b, 4);
        return *this;
    }
    Writer &zeros(size_t n)
    {
        m_out.append(int(n), '\0');
        return *this;
    }
    Writer &bytes(const QByteArray &b)
    {
        m_out.append(b);
        return *this;
    }
    // A fixed-size text field: the text cut to n bytes (n - 1 when it must
    // stay NUL-terminated), the rest zero.
    Writer &text(const QByteArray &t, size_t n, bool terminated = true)
    {
        const size_t room = terminated && n > 0 ? n - 1 : n;
        const size_t used = qMin(size_t(t.size()), room);
        m_out.append(t.constData(), int(used));
        return zeros(n - used);
    }
    int size() const { return int(m_out.size()); }

private:
    QByteArray &m_out;
};

} // namespace wire
