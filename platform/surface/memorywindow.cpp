/*
 * Puts pictures into an image kept in memory: beginPut hands out a staging buffer, endPut draws it
 * into a client-sized image and publishes a copy of that image on the window. Nothing becomes
 * visible until clientSize has found a non-empty size, because endPut goes by the size remembered
 * there. The stored put width and height tie the two halves of a put together.
 */
#include "platform/surface/memorywindow.h"

#include "platform/surface/applicationwindow.h"
#include "platform/surface/pooledimage.h"

#include <QGuiApplication>
#include <QPainter>

#include <utility>

namespace surface {

std::shared_ptr<MemoryWindow> MemoryWindow::open(WindowId id)
{
    return std::shared_ptr<MemoryWindow>(new MemoryWindow(applicationWindow(id)));
}

MemoryWindow::MemoryWindow(QWindow* window)
    : m_window(window)
{
}

QSize MemoryWindow::clientSize()
{
    // Asked when the bounds are taken (the GUI thread); puts from the stream
    // thread use the size remembered here and never touch the window. In
    // device pixels, as an X11 window's: the native window's own size.
    m_size = m_window ? m_window->size() * m_window->devicePixelRatio() : QSize();
    return m_size;
}

uint8_t* MemoryWindow::beginPut(int width, int height, int* pitch)
{
    if (width <= 0 || height <= 0 || width > kMaxPutDimension || height > kMaxPutDimension)
        return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (m_staging.size() < bytes)
        m_staging = SurfaceMemory(bytes, SurfaceMemory::Contents::Undefined);
    if (m_staging.isNull())
        return nullptr;
    m_putWidth = width;
    m_putHeight = height;
    *pitch = width * 4;
    return m_staging.data();
}

bool MemoryWindow::endPut(int x, int y)
{
    if (m_putWidth <= 0 || m_putHeight <= 0)
        return false;
    const int width = std::exchange(m_putWidth, 0);
    const int height = std::exchange(m_putHeight, 0);
    // With no client area the put counts as done and its picture is dropped.
    if (m_size.isEmpty())
        return true;
    if (m_contents.size() != m_size) {
        QImage resized = PooledImage::create(m_size.width(), m_size.height(), QImage::Format_RGB32);
        if (resized.isNull())
            return false;
        // The old picture stays at the top left after a resize; area gained is black until a put
        // covers it.
        if (!m_contents.isNull()) {
            QPainter painter(&resized);
            painter.drawImage(0, 0, m_contents);
        }
        m_contents = resized;
    }
    const QImage picture(m_staging.data(), width, height, width * 4, QImage::Format_RGB32);
    {
        QPainter painter(&m_contents);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(x, y, picture);
    }
    if (QWindow* window = m_window.data()) {
        // The window gets pixels of its own, so the next put can draw into m_contents while the
        // window's thread still reads these.
        const QImage published = PooledImage::copy(m_contents);
        QMetaObject::invokeMethod(
            window, [window, published] { window->setProperty(kPictureProperty, published); }, Qt::AutoConnection);
    }
    return true;
}

} // namespace surface
