#pragma once

// Small helpers for driving the library through its C header: frames of
// known content, an offscreen window of a chosen size, and snapshots read
// back as images.

#include "renderer/ferrow.h"

#include <QByteArray>
#include <QImage>
#include <QWindow>

#include <functional>
#include <memory>

namespace ferrowtest {

// Releases a handle when the test leaves the scope.
struct HandleDeleter
{
    void operator()(FerrowObject* handle) const { ReleaseFerrow(handle); }
};
using Handle = std::unique_ptr<FerrowObject, HandleDeleter>;

inline Handle makeHandle(int index = 0)
{
    return Handle(CreateFerrow(index));
}

// A window whose client area holds the picture at 1:1 between the two bars.
inline std::unique_ptr<QWindow> makeWindow(int width, int height)
{
    auto window = std::make_unique<QWindow>();
    window->resize(width, height);
    window->create();
    return window;
}

inline FerrowWindow windowId(const QWindow& window)
{
    return FerrowWindow(window.winId());
}

// I420 frame whose samples come from the functions (x, y in luma pixels;
// chroma taken at the top-left luma pixel of its 2 x 2 block).
inline QByteArray i420Frame(int width, int height, const std::function<int(int, int)>& y,
                            const std::function<int(int, int)>& u, const std::function<int(int, int)>& v)
{
    const int cw = width / 2;
    const int ch = height / 2;
    QByteArray frame(width * height + 2 * cw * ch, '\0');
    auto* p = reinterpret_cast<unsigned char*>(frame.data());
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            p[row * width + col] = static_cast<unsigned char>(y(col, row));
    unsigned char* pu = p + width * height;
    unsigned char* pv = pu + cw * ch;
    for (int row = 0; row < ch; ++row) {
        for (int col = 0; col < cw; ++col) {
            pu[row * cw + col] = static_cast<unsigned char>(u(col * 2, row * 2));
            pv[row * cw + col] = static_cast<unsigned char>(v(col * 2, row * 2));
        }
    }
    return frame;
}

inline QByteArray uniformI420(int width, int height, int y, int u, int v)
{
    return i420Frame(width, height, [y](int, int) { return y; }, [u](int, int) { return u; },
                     [v](int, int) { return v; });
}

inline QByteArray uniformYuy2(int width, int height, int y, int u, int v)
{
    QByteArray frame(width * height * 2, '\0');
    for (int i = 0; i + 3 < frame.size(); i += 4) {
        frame[i] = char(y);
        frame[i + 1] = char(u);
        frame[i + 2] = char(y);
        frame[i + 3] = char(v);
    }
    return frame;
}

// YUY2 frame of grey levels from the function, neutral chroma.
inline QByteArray greyYuy2(int width, int height, const std::function<int(int, int)>& y)
{
    QByteArray frame(width * height * 2, '\0');
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            frame[(row * width + col) * 2] = char(y(col, row));
            frame[(row * width + col) * 2 + 1] = char(128);
        }
    }
    return frame;
}

inline const unsigned char* bytes(const QByteArray& frame)
{
    return reinterpret_cast<const unsigned char*>(frame.constData());
}

// GetImage at 32 bits per pixel as an image; null when GetImage failed.
inline QImage snapshot(FerrowHandle handle, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0);
    if (!GetImage(handle, width, height, image.bits()))
        return QImage();
    return image;
}

inline QRgb rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

inline bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace ferrowtest
