#pragma once

#include <QByteArray>
#include <QString>

struct siteInfo;

// What a unit's login or loss does to its record and its site-tree items:
// camera items, session id, connection status and unit icon. The window that
// calls it reports the system events and closes views by the result.
// GUI thread only.
class KYUnitConnection
{
public:
    // Login results passed with a disconnection.
    static constexpr int kNoReason = 0;
    static constexpr int kLost = -1;
    static constexpr int kLoginRefused = 1;
    static constexpr int kUserCount = 3;

    struct Result
    {
        bool networkOnline = false;   // a "Network Online" system event is due
        bool networkOffline = false;  // a "Network Offline" system event is due (once per loss)
        bool userCountMessage = false; // the "Can't connect to %1 by user count." box is due
        bool sessionReplaced = false; // a stored session id was replaced
    };

    // The unit logged in: a camera item per channel below the camera count
    // (and below 64) that has none yet, the session id stored (bounded to its
    // 40-byte field; an empty one leaves the stored id), status connected,
    // unit icon "Connected".
    static Result connected(siteInfo &site, const QByteArray &sessionId);
    // The unit's session ended with `status`: camera items deleted (last
    // first) and forgotten, session id cleared, status and unit icon by the
    // status (0 keeps the icon and leaves the status 0).
    static Result disconnected(siteInfo &site, int status);
};
