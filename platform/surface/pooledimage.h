#pragma once

#include "platform/surface/surfacememory.h"

#include <QImage>

namespace surface {

// Window-sized pictures in surface memory: the block goes back to the pool
// with the last copy of the image, so pictures remade on every show, resize
// or put cost no fresh pages.
class PooledImage
{
public:
    // Null for an empty size or when memory runs out.
    static QImage create(int width, int height, QImage::Format format,
                         SurfaceMemory::Contents contents = SurfaceMemory::Contents::Zeroed);
    // A deep copy of image (a null image for a null one); without its text keys.
    static QImage copy(const QImage& image);
};

} // namespace surface
