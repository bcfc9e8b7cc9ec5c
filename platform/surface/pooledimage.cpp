/*
 * Builds QImage objects over SurfaceMemory blocks and ties the life of each block to the image
 * data. copy obtains its target from create and falls back to QImage's own copy where a plain byte
 * copy would not do.
 */
#include "platform/surface/pooledimage.h"

#include <cstring>
#include <memory>

namespace surface {

QImage PooledImage::create(int width, int height, QImage::Format format, SurfaceMemory::Contents contents)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || depth <= 0)
        return QImage();
    // QImage rows start on 4-byte boundaries.
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 31) / 32 * 4;
    // For example, 5 pixels of 24 bits are 120 bits; (120 + 31) / 32 gives 4 words, so a row takes
    // 16 bytes.
    auto memory = std::make_unique<SurfaceMemory>(size_t(bytesPerLine) * size_t(height), contents);
    if (memory->isNull())
        return QImage();
    uint8_t* data = memory->data();
    QImage image(
        data, width, height, bytesPerLine, format, [](void* info) { delete static_cast<SurfaceMemory*>(info); },
        memory.get());
    if (image.isNull())
        return QImage();
    // Only now does the image's cleanup function own the block; on the early return above, the
    // unique_ptr still frees it.
    memory.release();
    return image;
}

QImage PooledImage::copy(const QImage& image)
{
    // Indexed pictures carry a colour table this copy would lose.
    if (image.isNull() || image.colorCount() > 0)
        return image.copy();
    QImage result = create(image.width(), image.height(), image.format(), SurfaceMemory::Contents::Undefined);
    // The block is copied in one piece, which needs equal row lengths; an image over foreign
    // memory may have longer rows.
    if (result.isNull() || result.bytesPerLine() != image.bytesPerLine())
        return image.copy();
    std::memcpy(result.bits(), image.constBits(), size_t(image.sizeInBytes()));
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

} // namespace surface
