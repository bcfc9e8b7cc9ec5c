#pragma once

#include <cstddef>
#include <cstdint>

namespace surface {

// Zeroed, SIMD-aligned pixel memory of one surface (what video memory is to
// the adapter). Owns its block; move-only.
class SurfaceMemory
{
public:
    SurfaceMemory() = default;
    explicit SurfaceMemory(size_t bytes);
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

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace surface
