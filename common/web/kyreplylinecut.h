#pragma once

#include <QByteArray>

// A reply body taken in as its pieces arrive, keeping only the first
// `lineBytes` bytes of each line (the LF that ends a line is kept) and
// nothing from the first NUL byte on, where a reply's text ends anyway. A
// reader that needs only the start of each line keeps a reply of megabytes
// in a few kilobytes, and each arriving piece costs no more than its own
// length: no copy of the whole body is ever made.
class KYReplyLineCut
{
public:
    explicit KYReplyLineCut(int lineBytes);

    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &piece) { feed(piece.constData(), piece.size()); }
    // What was kept so far; the cut starts again empty.
    QByteArray take();

private:
    qsizetype m_lineBytes;
    qsizetype m_lineSeen = 0; // bytes of the current line so far
    bool m_ended = false;     // a NUL arrived
    QByteArray m_kept;
};
