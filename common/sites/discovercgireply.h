#pragma once

#include "common/sites/discoverinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// A unit's answer to "/discover.cgi?ZARIM" (plain HTTP, no login): key=value
// lines describing the unit, read into the same record the LAN search makes
// of a broadcast reply, so a unit found by address is added like one found
// on the LAN.
class DiscoverCgiReply
{
public:
    // The request's path and query.
    static QByteArray requestPath();
    // Longest address text the record's 128-byte field holds with its NUL.
    static constexpr int kMaxHostBytes = int(discovery::reply::kIpSize) - 1;

    // What a reply gave besides the record.
    struct Result
    {
        bool accepted = false;      // "MAGIC=" was exactly "ZARIM"
        QString name;               // trimmed "systemname=" value
        QString model;              // trimmed "modelname=" value
        QList<QByteArray> lines;    // the lines read, in order
    };

    // Reads the body into `unit` (zeroed first; a body without a line leaves
    // it untouched): the unit's values, the host and port asked, the security
    // mode from the two mode keys and, when the reply is accepted, a new uuid. Lines are cut at each LF (a CR stays in
    // the line); a line is taken by the first key it begins with; a later
    // line of the same key wins. Texts longer than their field are cut at a
    // character boundary; "video.type" channels outside 1..64 are ignored.
    static Result read(const QByteArray &body, const QByteArray &host, uint16_t port, discoverInfo *unit);

    // The lines of a body: up to its first NUL, cut at each LF; a last line
    // without LF counts only when it is not blank.
    static QList<QByteArray> lines(const QByteArray &body);

    // Up to four version parts separated by dots; a missing part repeats
    // the last one present ("1.2" gives 1, 2, 2, 2).
    static void versionParts(const QByteArray &text, uint8_t parts[4]);
    // Six hexadecimal bytes separated by ":", read as the version parts are.
    static void macBytes(const QByteArray &text, uint8_t mac[6]);
};
