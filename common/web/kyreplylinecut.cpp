/*
 * Trims a reply body fed in pieces. A piece may break off inside a line, because the bytes seen in
 * the current line and the ended flag carry over between feeds until take resets both.
 */
#include "common/web/kyreplylinecut.h"

#include <algorithm>
#include <cstring>
#include <utility>

KYReplyLineCut::KYReplyLineCut(int lineBytes) : m_lineBytes(std::max(lineBytes, 0)) {}

void KYReplyLineCut::feed(const char *data, qsizetype size)
{
    if (m_ended || !data || size <= 0)
        return;
    if (const void *nul = std::memchr(data, '\0', size_t(size))) {
        size = static_cast<const char *>(nul) - data;
        m_ended = true;
    }
    const char *const end = data + size;
    while (data < end) {
        const void *found = std::memchr(data, '\n', size_t(end - data));
        const char *lineEnd = found ? static_cast<const char *>(found) : end;
        const qsizetype length = lineEnd - data;
        // With a limit of 4, "abc" then "def" leaves room for 1 byte, so "abcd" is kept.
        const qsizetype room = std::max<qsizetype>(m_lineBytes - m_lineSeen, 0);
        m_kept.append(data, std::min(length, room));
        m_lineSeen += length;
        if (!found)
            break;
        m_kept.append('\n');
        m_lineSeen = 0;
        data = lineEnd + 1;
    }
}

QByteArray KYReplyLineCut::take()
{
    m_lineSeen = 0;
    m_ended = false;
    return std::exchange(m_kept, QByteArray());
}
