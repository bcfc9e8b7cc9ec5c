#pragma once

#include "platform/surface/nativewindow.h"
#include "platform/surface/surfacememory.h"

#include <QImage>
#include <QPointer>
#include <QWindow>


namespace surface {

// The presenting target of a window that is not an X11 window (offscreen
// platform, tests): an image of the window's client area. After every put
// the image is published on the window as the property kPictureProperty
// (a QImage of format RGB32), set on the window's own thread.
class MemoryWindow : public NativeWindow
{
public:
    static constexpr const char* kPictureProperty = "tessivPresentedPicture";

    // The window is looked up among the application's windows by its id; an
    // id that names none gives a target without a client area.
    static std::shared_ptr<MemoryWindow> open(WindowId id);

    QSize clientSize() override;
    uint8_t* beginPut(int width, int height, int* pitch) override;
    bool endPut(int x, int y) override;

    QImage contents() const { return m_contents; }

private:
    explicit MemoryWindow(QWindow* window);

    QPointer<QWindow> m_window;
    QSize m_size;
    QImage m_contents;
    // Grown only: the caller fills every byte of a put.
    SurfaceMemory m_staging;
    int m_putWidth = 0;
    int m_putHeight = 0;
};

} // namespace surface
