#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace surface {

// A memory device context with its bitmap: a 32-bit picture (blue, green,
// red, unused) that starts black, one selected font and a text colour, with
// transparent text backgrounds.
class MemoryDc
{
public:
    enum TextFlag {
        SingleLine = 0x1,
        VCenter = 0x2,
        EndEllipsis = 0x4,
        AlignRight = 0x8,
    };

    // Null for an empty or oversized bitmap, or when memory runs out.
    static std::unique_ptr<MemoryDc> create(int width, int height);

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    const QImage& image() const { return m_image; }

    // Fills with black; the rectangle is clipped to the bitmap.
    void fillBlack(const QRect& rect);
    // ORs a 32-bit picture (top row first) into the bitmap at (x, y): where
    // the bitmap is black the picture shows, a zero pixel changes nothing.
    void paintOr(const uint8_t* bits, int width, int height, int x, int y);

    void selectFont(const QFont& font) { m_font = font; }
    const QFont& font() const { return m_font; }
    void setTextColor(const QColor& colour) { m_textColour = colour; }

    // Draws text into rect on one line; the flags place and shorten it.
    void drawText(const QRect& rect, const QString& text, int flags);
    // The rectangle the text takes when drawn from rect's left edge.
    QRect measureText(const QRect& rect, const QString& text) const;

    static constexpr int kMaxDimension = 16384;

private:
    explicit MemoryDc(QImage image) : m_image(std::move(image)) {}

    QImage m_image;
    QFont m_font;
    QColor m_textColour = Qt::black;
};

} // namespace surface
