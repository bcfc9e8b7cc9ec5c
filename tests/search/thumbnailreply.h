#pragma once

#include <QByteArray>
#include <QList>

// Thumbnail replies written by hand from the reply's layout: a head naming
// the boundary, parts of a file name, a size and the picture, and the end.
namespace thumbnailreply {

inline QByteArray head(const QByteArray &id)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=thumbnail" + id +
           "\r\nConnection: close\r\n\r\n";
}

// One part: boundary, headers with the file name and the length, picture, CR LF.
inline QByteArray part(const QByteArray &id, const QByteArray &timeText, const QByteArray &jpeg,
                       const QByteArray &lengthLine = QByteArray())
{
    const QByteArray length = lengthLine.isNull() ? "Content-Length: " + QByteArray::number(jpeg.size())
                                                  : lengthLine;
    return "--thumbnail" + id + "\r\nContent-Type: image/jpeg\r\nContent-Disposition: inline; filename=ch01_" +
           timeText + ".jpg\r\n" + length + "\r\n" + jpeg + "\r\n";
}

inline QByteArray end(const QByteArray &id)
{
    return "--thumbnail" + id + "--\r\n";
}

// Picture-like bytes: a JPEG start, then bytes that include CR, LF, "-" and
// NUL, so nothing in a picture may be taken for a marker or a line end.
inline QByteArray picture(int size, char seed)
{
    QByteArray bytes(size, '\0');
    const char mix[] = {'\r', '\n', '-', '\0', 'x', '=', '_', char(0xFF)};
    for (int i = 0; i < size; ++i)
        bytes[i] = i % 7 == 3 ? mix[(i + seed) % 8] : char(seed + i * 31);
    if (size >= 2) {
        bytes[0] = char(0xFF);
        bytes[1] = char(0xD8);
    }
    return bytes;
}

} // namespace thumbnailreply
