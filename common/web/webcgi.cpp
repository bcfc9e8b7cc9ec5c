/*
 * Builds request paths for a unit's web CGI and picks values out of its line-based replies. The
 * text and flag readers first find a key's position, then read from there, so an absent key gives
 * nullopt while a present but empty one gives an empty value or 0. URL decoding is optional and
 * works only on the value already cut out.
 */
#include "common/web/webcgi.h"

#include <vector>

namespace {

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray urlDecoded(const QByteArray &value)
{
    // A size of 0 passed on would select the decoder's default limit.
    if (value.isEmpty())
        return {};
    // Zero-filled: a malformed escape leaves the decoder's output unterminated.
    // QByteArray data is NUL-terminated, as the decoder expects.
    std::vector<char> buffer(size_t(value.size()) + 1, '\0');
    // The result is not checked: a malformed escape keeps the text before it, so "a%4" gives "a".
    cgiUrlDecode(reinterpret_cast<const unsigned char *>(value.constData()), buffer.data(), int(value.size()));
    return QByteArray(buffer.data()); // up to the first NUL
}

// Token, word and keys are joined without escaping, so callers pass them ready for a query.
QByteArray queryPath(const char *path, const QByteArray &token, const char *word, const QList<QByteArray> &keys)
{
    QByteArray out = path;
    out += '?';
    out += token;
    if (word) {
        out += '&';
        out += word;
    }
    for (const QByteArray &key : keys) {
        out += '&';
        out += key;
    }
    return out;
}

} // namespace

QByteArray cgiReplyText(const QByteArray &body)
{
    const qsizetype nul = body.indexOf('\0');
    return nul >= 0 ? body.left(nul) : body;
}

bool cgiIsGranted(const QByteArray &reply)
{
    return reply.startsWith(KY_CGI_GRANT);
}

QByteArray cgiSessionToken(const QByteArray &reply)
{
    QByteArray rest = reply;
    rest.replace(KY_CGI_GRANT, "");
    qsizetype p = rest.indexOf('&');
    // "GRANT&abc" followed by LF leaves 4 characters and no "&", so p is 3 and the token "abc".
    if (p < 1)
        p = rest.size() - 1;
    return p > 0 ? rest.left(p) : QByteArray();
}

QByteArray cgiLoginPath(const QByteArray &user, const QByteArray &password)
{
    // The Base64 texts go in as they are: a unit reads its query literally
    // and refuses a percent-encoded "+", "/" or "=".
    return "/login.cgi?username=" + user.toBase64() + "&password=" + password.toBase64();
}

QByteArray cgiConfigPath(const QByteArray &token, const QList<QByteArray> &keys)
{
    return queryPath("/config.cgi", token, "get", keys);
}

QByteArray cgiStatusPath(const QByteArray &token, const QList<QByteArray> &keys)
{
    return queryPath("/status.cgi", token, nullptr, keys);
}

QByteArray cgiLineValue(const QByteArray &reply, int from, int length, bool decode)
{
    // length is an end position in the reply, not a count from the value's start: for "a=xyz",
    // from 2 and length 4 give "xy".
    if (from < 0 || length > reply.size())
        length = int(reply.size());
    if (from < 0 || from >= length || reply.at(from) == '\n')
        return {};
    qsizetype end = reply.indexOf('\n', from);
    if (end < 0 || end > length)
        end = length;
    const QByteArray value = reply.mid(from, end - from);
    return decode ? urlDecoded(value) : value;
}

int cgiValueIndex(const QByteArray &reply, const QByteArray &key)
{
    if (key.isEmpty())
        return -1;
    const qsizetype at = reply.indexOf(key + '=');
    return at < 0 ? -1 : int(at + key.size() + 1);
}

std::optional<QByteArray> cgiTextValue(const QByteArray &reply, const QByteArray &key, bool decode)
{
    const int from = cgiValueIndex(reply, key);
    if (from < 0)
        return std::nullopt;
    return cgiLineValue(reply, from, int(reply.size()), decode);
}

std::optional<int> cgiFlagValue(const QByteArray &reply, const QByteArray &key)
{
    const int from = cgiValueIndex(reply, key);
    if (from < 0)
        return std::nullopt;
    // A reply ending right after "key=" puts the index at its size, where there is no character to
    // read.
    if (from >= reply.size())
        return 0;
    const char c = reply.at(from);
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

bool cgiUrlDecode(const unsigned char *src, char *dst, int max)
{
    if (!src || !dst)
        return false;
    if (max <= 0)
        max = KY_CGI_DECODE_DEFAULT_MAX;
    int n = 0;
    // n counts input bytes, so "%41" adds 3 but writes one byte. Each pass adds at least 1, which
    // keeps the output within max bytes plus the NUL.
    while (*src && n < max) {
        if (*src == '+') {
            *dst++ = ' ';
            ++src;
            n += 1;
        } else if (*src == '%') {
            // src[1] is checked before src[2] is read: the text is NUL-terminated.
            const int high = hexDigit(src[1]);
            const int low = high < 0 ? -1 : hexDigit(src[2]);
            // For "%4A" the digits 4 and 10 give 4 * 16 + 10 = 74, the letter "J".
            if (high < 0 || low < 0)
                return false;
            *dst++ = char(high * 16 + low);
            src += 3;
            n += 3;
        } else {
            *dst++ = char(*src++);
            n += 1;
        }
    }
    *dst = '\0';
    return true;
}
