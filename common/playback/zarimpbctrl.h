#pragma once

#include "common/playback/zarimresponsetextsearch.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

class ZarimClient;

// The playback control thread: runs the searches of remote playback on one
// unit over a stream connection of its own — the year calendar (hours of a
// year), the day calendar (minutes of a day, per channel), the recorded event
// log and the recorded text search.
//
// Requests are a mailbox: each request call (GUI thread) stores its fields
// and marks them pending under one lock; the thread sends what is pending
// whenever the socket is writable and emits one signal per recognised reply.
// A request stays pending until it went out whole: one that was marked while
// the connection was down, or whose send failed, goes out on the next
// connection. Every signal carries owned copies.
class ZarimPbCtrl : public QThread
{
    Q_OBJECT

public:
    // Waits and sizes of the thread; the defaults are the unit's, tests
    // shorten them.
    struct Timings
    {
        int reconnectDelayMs = 1000;   // after a failed attempt or a lost connection
        int connectWaitMs = 3000;      // bound of one connect
        int idleSleepMs = 10;          // nothing readable
        int turnSleepMs = 1;           // after a packet, an incomplete read or an empty poll
        uint32_t bufferBytes = 524288; // receive buffer; the client may grow it
    };

    ZarimPbCtrl(const siteInfo *site, QObject *receiver);
    ~ZarimPbCtrl() override;

    // Before startCtrl().
    void setTimings(const Timings &timings) { m_timings = timings; }
    const Timings &timings() const { return m_timings; }

    // Connects the signals to the receiver's members of the same names where
    // it has them (queued), sets running and starts the thread.
    void startCtrl();
    // Disconnects the three record signals from the receiver (the text-search
    // signal stays), clears running and wakes a blocked read. wait = true
    // blocks until run() has returned; false lets the object delete itself
    // once run() has returned.
    void stopCtrl(bool wait);
    bool isCtrlRunning() const { return m_running.load(); }

    // Day calendar of that date (00:00:00 at UTC offset 0). False for a date
    // that does not exist; nothing is marked then.
    bool requestDayInfo(int year, int month, int day, bool dst);
    // Events of the requested day between its start + fromSec and + toSec.
    // False, marking nothing, while no day was requested.
    bool requestEventLog(int fromSec, int toSec, int requestId, bool dst);
    // Tells the unit to stop sending events; later event-log replies are dropped.
    void stopEventLog();
    void setYearInfoStart(int64_t start);
    void requestYearInfo(int64_t end);
    // Keywords: their first 31 bytes. `combination` is keyword 2, used only
    // when combinationIndex is not ZARIM_TEXT_SEARCH_NONE. Null keywords are none.
    void requestTextSearch(int searchId, uint channelMask, int64_t from, int64_t to, const char *find,
                           const char *combination, int combinationIndex, bool caseSensitive, bool dst);
    void cancelTextSearch();

    // The stored text-search block as it goes on the wire (tests, the dialog's export).
    zarimRequestTextSearch textRequest() const;
    // Connection attempts made so far (tests).
    int connectionAttempts() const { return m_attempts.load(); }

signals:
    // count entries of 16 bytes (big-endian as received, see zarimEventLogEntry);
    // state 0 = last reply of the search; sid = the echoed request id.
    void recordEventLogUpdated(int count, const QByteArray &entries, uint state, int sid);
    // cells: 1440 minutes x channelCount record-type bytes, minute 0 first.
    void recordDayInfoUpdated(bool dst, const QByteArray &cells, int channelCount);
    // The whole reply payload (time unit, status, start at 24, channel count
    // at 28), holding 32 + 8928 x channel count bytes.
    void recordYearInfoUpdated(const QByteArray &payload);
    // text holds exactly reply.length bytes.
    void resTextSearch(const zarimResponseTextSearch &reply, const QByteArray &text);

protected:
    void run() override;

private:
    // One request kind in the mailbox: `asked` counts the requests made,
    // `sent` the one that last went out whole; pending while they differ.
    struct Mark
    {
        uint64_t asked = 0;
        uint64_t sent = 0;
        uint64_t order = 0; // mailbox sequence of the latest request
        bool pending() const { return asked != sent; }
    };

    // What one writable turn sends, taken under the lock.
    struct Outgoing
    {
        bool year = false, day = false, log = false, text = false, cancel = false;
        uint64_t yearAsk = 0, dayAsk = 0, logAsk = 0, textAsk = 0, cancelAsk = 0;
        bool cancelFirst = false;
        int64_t yearStart = 0, yearEnd = 0;
        int64_t dayStart = 0;
        bool dayDst = false;
        int64_t logFrom = 0, logTo = 0;
        int32_t logRequestId = 0;
        bool logDst = false;
        zarimRequestTextSearch textBlock{};
        zarimRequestTextSearch cancelBlock{};
    };

    bool attach(ZarimClient &client, char **buffer);
    void serve(ZarimClient &client, char **buffer);
    void sendPending(ZarimClient &client);
    void dispatch(ZarimClient &client, const uint8_t *header, const char *payload);
    // Sleeps ms, or less when stopCtrl() is called meanwhile.
    void pause(int ms);
    void setClient(ZarimClient *client);
    void wakeClient();
    void mark(Mark &m);
    static void markSent(Mark &m, uint64_t asked);

    QPointer<QObject> m_receiver;
    QList<QMetaObject::Connection> m_recordConnections;
    std::atomic<bool> m_running{false};
    Timings m_timings;
    siteInfo m_site; // whole copy, without camera names

    // Mailbox, guarded by m_mailbox.
    mutable QMutex m_mailbox;
    uint64_t m_sequence = 0;
    Mark m_dayMark, m_yearMark, m_logMark, m_textMark, m_cancelMark;
    int64_t m_dayTime = 0;
    int64_t m_yearStart = 0;
    int64_t m_yearEnd = 0;
    int64_t m_logFrom = 0;
    int64_t m_logTo = 0;
    int32_t m_logRequestId = 0;
    // One daylight-saving flag per request kind: a flag shared by the day and
    // the event-log request would send the second with the first one's flag.
    bool m_dayDst = false;
    bool m_logDst = false;
    zarimRequestTextSearch m_textRequest{};
    zarimRequestTextSearch m_cancelRequest{};

    // The connection of the current attempt; the pointer is guarded so that
    // stopCtrl() can wake it from the GUI thread.
    QMutex m_clientMutex;
    ZarimClient *m_client = nullptr;

    QMutex m_pauseMutex;
    QWaitCondition m_pauseWake;
    std::atomic<int> m_attempts{0};
};
