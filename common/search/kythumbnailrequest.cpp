/*
 * Prepares the thumbnail request as plain bytes before a session token is known. The text is built
 * around a marker, the marker is swapped for the token in a copy, and the picture count can be
 * read back from either form.
 */
#include "common/search/kythumbnailrequest.h"

namespace {

// "y2012m02d22h10m00s00" of a wall-clock date and time.
QByteArray requestTime(const QDateTime &t)
{
    // The quoted letters are literal text to Qt; unquoted, m, d, h and s would be read as format
    // fields.
    return t.toString(QStringLiteral("'y'yyyy'm'MM'd'dd'h'HH'm'mm's'ss")).toLatin1();
}

} // namespace

QByteArray thumbnailRequestText(int channel, const QDateTime &start, bool startDst, const QDateTime &end,
                                int interval, int count, const QByteArray &host, quint16 port)
{
    QByteArray text = "GET /getthumbnail.cgi?";
    text += KY_SID_PLACEHOLDER;
    text += "&ch=" + QByteArray::number(channel);
    // Only the start time can carry the daylight-saving mark, and it does so through the key's
    // name.
    text += (startDst ? "&stime.dst=" : "&stime=") + requestTime(start);
    text += "&etime=" + requestTime(end);
    text += "&interval=" + QByteArray::number(interval);
    text += "&count=" + QByteArray::number(count);
    text += " HTTP/1.1\r\n";
    text += "Host: " + host + ":" + QByteArray::number(port) + "\r\n";
    text += "Connnection: keep-alive\r\n";
    text += "\r\n";
    return text;
}

QByteArray thumbnailRequestWithToken(const QByteArray &request, const QByteArray &token)
{
    QByteArray text = request;
    // Works on a copy, so the prepared request keeps its marker and can be used again with another
    // token.
    return text.replace(KY_SID_PLACEHOLDER, token);
}

int thumbnailRequestCount(const QByteArray &request)
{
    const int at = request.indexOf("&count=");
    if (at < 0)
        return 0;
    int value = 0;
    // 7 is the length of "&count=". Digits are taken only while the value is below 1000000, so the
    // result cannot pass 9999999 and the int cannot overflow.
    for (int i = at + 7; i < request.size() && request[i] >= '0' && request[i] <= '9' && value < 1000000; ++i)
        value = value * 10 + (request[i] - '0');
    return value;
}
