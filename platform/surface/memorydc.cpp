#include "platform/surface/memorydc.h"

#include "platform/surface/pooledimage.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstring>

namespace surface {

std::unique_ptr<MemoryDc> MemoryDc::create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    QImage image = PooledImage::create(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    return std::unique_ptr<MemoryDc>(new MemoryDc(std::move(image)));
}

void MemoryDc::fillBlack(const QRect& rect)
{
    const QRect area = rect.normalized().intersected(m_image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memset(m_image.scanLine(y) + size_t(area.left()) * 4, 0, size_t(area.width()) * 4);
}

void MemoryDc::paintOr(const uint8_t* bits, int width, int height, int x, int y)
{
    const QRect area = QRect(x, y, width, height).intersected(m_image.rect());
    for (int row = area.top(); row <= area.bottom(); ++row) {
        uint8_t* target = m_image.scanLine(row) + size_t(area.left()) * 4;
        const uint8_t* source = bits + (size_t(row - y) * width + size_t(area.left() - x)) * 4;
        for (int i = 0; i < area.width() * 4; ++i)
            target[i] |= source[i];
    }
}

void MemoryDc::drawText(const QRect& rect, const QString& text, int flags)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QFontMetrics metrics(m_font);
    const QString shown = (flags & EndEllipsis) ? metrics.elidedText(text, Qt::ElideRight, rect.width()) : text;
    int alignment = (flags & AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
    alignment |= (flags & VCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    if (flags & SingleLine)
        alignment |= Qt::TextSingleLine;
    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(m_textColour);
    painter.setClipRect(rect);
    painter.drawText(rect, alignment, shown);
}

QRect MemoryDc::measureText(const QRect& rect, const QString& text) const
{
    const QFontMetrics metrics(m_font);
    return QRect(rect.left(), rect.top(), metrics.horizontalAdvance(text), rect.height());
}

} // namespace surface
