#pragma once

#include <QByteArray>
#include <QDateTime>

// Stands in the prepared thumbnail request for the web session token until
// the request is sent.
constexpr char KY_SID_PLACEHOLDER[] = "<<--SID-->>";

// The raw HTTP request for a unit's thumbnails: one picture every `interval`
// seconds from `start`, `count` of them, of channel `channel` (counted from
// 1). The token placeholder is the first query item. The text is what real
// units accept, byte for byte, the header "Connnection" spelt as they spell it.
QByteArray thumbnailRequestText(int channel, const QDateTime &start, bool startDst, const QDateTime &end,
                                int interval, int count, const QByteArray &host, quint16 port);
// The request with the session token in place of the placeholder.
QByteArray thumbnailRequestWithToken(const QByteArray &request, const QByteArray &token);
// The count a prepared request asks for; 0 when it names none.
int thumbnailRequestCount(const QByteArray &request);
