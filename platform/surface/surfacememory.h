#pragma once

#include <cstddef>
#include <cstdint>

namespace surface {

// Zeroed, SIMD-aligned pixel memory of one surface (what video memory is to
// the adapter). Owns its block; move-only. A freed block waits in a bounded
// process-wide pool for the next surface it can hold: tiles make and drop
// surfaces of the same few sizes on every show, resize and new window, and a
// fresh large block costs page faults and, unmapped again, a TLB shoot-down
// on every core, which crawls on a loaded machine.
class SurfaceMemory
{
public:
    enum class Contents { Zeroed, Undefined };

    SurfaceMemory() = default;
    // Undefined contents are for a caller that writes every byte itself.
    explicit SurfaceMemory(size_t bytes, Contents contents = Contents::Zeroed);
    ~SurfaceMemory();
    SurfaceMemory(SurfaceMemory&& other) noexcept;
    SurfaceMemory& operator=(SurfaceMemory&& other) noexcept;
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool isNull() const { return m_data == nullptr; }

    // Rows are aligned so the converters can use their vector paths.
    static constexpr int kPitchAlignment = 64;
    static int alignedPitch(int bytes) { return (bytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment; }

    // Most bytes the pool keeps in blocks nobody uses (the surfaces of a few
    // windows of tiles), and the most a reused block may exceed its request by.
    static constexpr size_t kMaxPooledBytes = size_t(64) << 20;
    static constexpr size_t kMaxReuseFactor = 2;
    // Bytes now waiting in the pool.
    static size_t pooledBytes();

private:
    void release();

    // What was allocated; m_data is its first aligned byte.
    void* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    // What the block holds; at least m_size.
    size_t m_capacity = 0;
};

} // namespace surface
