/*
 * Runs the playback control connection to a unit on its own thread. Callers leave requests in a
 * mailbox guarded by m_mailbox, one slot per kind, so a newer request replaces an older one still
 * waiting. run() connects, attach() performs the opening exchange, and serve() alternates between
 * sendPending(), which empties the mailbox, and dispatch(), which turns replies into signals. The
 * signals reach the receiver through queued connections made in startCtrl(). When a connection
 * ends, run() pauses and opens another until stopCtrl() clears m_running.
 */
#include "common/playback/zarimpbctrl.h"

#include "platform/log/tracelog.h"
#include "common/playback/zarimcalendarreply.h"
#include "common/playback/zarimeventlogreply.h"
#include "common/playback/zarimtextsearchreply.h"
#include "common/unit/zarimclient.h"
#include "common/unit/zarimrequest.h"
#include "common/wire/wirebytes.h"

#include <QDate>
#include <QDateTime>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QTimeZone>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr size_t kTextControl = 4;

// The receive buffer: allocated with the C allocator because the client
// grows it with realloc through its slot.
class ReceiveBuffer
{
public:
    explicit ReceiveBuffer(size_t bytes) : m_data(static_cast<char *>(std::malloc(bytes))) {}
    ~ReceiveBuffer() { std::free(m_data); }
    ReceiveBuffer(const ReceiveBuffer &) = delete;
    ReceiveBuffer &operator=(const ReceiveBuffer &) = delete;
    // Hands out the address of the pointer, so a block moved by realloc is the one freed at the
    // end. Code must read the pointer through the slot again after a packet was received.
    char **slot() { return &m_data; }

private:
    char *m_data;
};

int64_t dayStartOf(int64_t time)
{
    // For a negative time the remainder is negative too, so a day is added to it and the result
    // still rounds down to midnight.
    const int64_t rest = time % kSecondsPerDay;
    return time - (rest < 0 ? rest + kSecondsPerDay : rest);
}

// The four signals and the receiver's members they reach.
struct Route
{
    const char *signal;
    const char *member;
    bool record; // disconnected again by stopCtrl()
};
// Signatures are looked up as text at run time. One that does not match the declared signal or
// member still compiles, and its route is then left unconnected with just a log line.
const Route kRoutes[] = {
    {"recordEventLogUpdated(int,QByteArray,uint,int)", "recordEventLogUpdated(int,QByteArray,uint,int)", true},
    {"recordDayInfoUpdated(bool,QByteArray,int)", "recordDayInfoUpdated(bool,QByteArray,int)", true},
    {"recordYearInfoUpdated(QByteArray)", "recordYearInfoUpdated(QByteArray)", true},
    {"resTextSearch(zarimResponseTextSearch,QByteArray)", "resTextSearch(zarimResponseTextSearch,QByteArray)",
     false},
};

} // namespace

ZarimPbCtrl::ZarimPbCtrl(const siteInfo *site, QObject *receiver)
    : QThread(receiver), m_receiver(receiver), m_site(site ? siteCopyWithoutNames(*site) : siteInfo{})
{
    // A queued connection stores copies of the arguments, which Qt can do for this type only once
    // it is registered under the name the signature uses.
    qRegisterMetaType<zarimResponseTextSearch>("zarimResponseTextSearch");
}

ZarimPbCtrl::~ZarimPbCtrl()
{
    // Both branches wait, because a QThread must not be destroyed while its thread is still
    // running.
    if (m_running.load())
        stopCtrl(true);
    else
        wait(); // a stop without waiting may still be winding down
}

void ZarimPbCtrl::startCtrl()
{
    // The flag alone is not enough: after a stop without waiting it is already false while the
    // thread may still be finishing.
    if (m_running.load() || isRunning())
        return;
    m_recordConnections.clear();
    if (QObject *receiver = m_receiver.data()) {
        const QMetaObject *own = metaObject();
        const QMetaObject *theirs = receiver->metaObject();
        for (const Route &route : kRoutes) {
            const int from = own->indexOfSignal(QMetaObject::normalizedSignature(route.signal).constData());
            const int to = theirs->indexOfMethod(QMetaObject::normalizedSignature(route.member).constData());
            if (from < 0 || to < 0) {
                KY_LOG << "receiver has no" << route.member << "; not connected";
                continue;
            }
            // The signals are emitted on the control thread. Queuing them makes the receiver's
            // members run in the receiver's own thread, which needs a running event loop.
            const QMetaObject::Connection c =
                connect(this, own->method(from), receiver, theirs->method(to), Qt::QueuedConnection);
            if (route.record)
                m_recordConnections.append(c);
        }
    }
    // The flag is raised before the thread starts, as run() tests it first and would otherwise
    // leave at once.
    m_running.store(true);
    start(QThread::InheritPriority);
}

void ZarimPbCtrl::stopCtrl(bool wait)
{
    // Cutting the record routes first keeps further calendar and event log results from the
    // receiver while the thread winds down. The text search route stays connected.
    for (const QMetaObject::Connection &c : std::as_const(m_recordConnections))
        disconnect(c);
    m_recordConnections.clear();
    {
        // The flag changes under the mutex that pause() holds while testing it. Without that, the
        // wake could fall between the test and the wait, and the stop would sit out the whole
        // delay.
        QMutexLocker lock(&m_pauseMutex);
        m_running.store(false);
        m_pauseWake.wakeAll();
    }
    // The client is woken after the flag was cleared, so the thread finds the stop when it next
    // tests the flag.
    wakeClient();
    if (wait) {
        QThread::wait();
        return;
    }
    // Without waiting, the object deletes itself once the thread is done, so the caller must not
    // use its pointer after this call.
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    if (!isRunning())
        deleteLater(); // never started, or already done: no finished() will come
}

// ---- Mailbox --------------------------------------------------------------------

void ZarimPbCtrl::mark(Mark &m)
{
    // The caller holds m_mailbox. The sequence is shared by all kinds of request, which lets
    // sendPending() tell which of two was asked for first.
    ++m.asked;
    m.order = ++m_sequence;
}

void ZarimPbCtrl::markSent(Mark &m, uint64_t asked)
{
    // Records the count that was copied for sending, not the current one. If request 3 was copied
    // and a fourth arrives during the send, sent becomes 3 while asked is 4, so the newer request
    // is not lost.
    if (asked > m.sent)
        m.sent = asked;
}

bool ZarimPbCtrl::requestDayInfo(int year, int month, int day, bool dst)
{
    const QDate date(year, month, day);
    if (!date.isValid()) {
        KY_WARN << "day calendar for an invalid date" << year << month << day << "not requested";
        return false;
    }
    // Midnight is taken in UTC because unit times are counted that way; the PC's own zone would
    // shift the day. 2 January 1970 gives 86400.
    const int64_t time = date.startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
    QMutexLocker lock(&m_mailbox);
    m_dayTime = time;
    m_dayDst = dst;
    mark(m_dayMark);
    return true;
}

bool ZarimPbCtrl::requestEventLog(int fromSec, int toSec, int requestId, bool dst)
{
    QMutexLocker lock(&m_mailbox);
    // The range is given in seconds of the day last asked for with requestDayInfo(), so that call
    // has to come first. With a day time of 86400, seconds 3600 to 7200 become 90000 to 93600.
    if (m_dayTime <= 0)
        return false;
    const int64_t dayStart = dayStartOf(m_dayTime);
    m_logFrom = dayStart + fromSec;
    m_logTo = dayStart + toSec;
    m_logRequestId = requestId;
    m_logDst = dst;
    mark(m_logMark);
    return true;
}

void ZarimPbCtrl::stopEventLog()
{
    QMutexLocker lock(&m_mailbox);
    // The zero range serves twice: it goes out as a request of its own, and dispatch() reads it as
    // no search running and drops replies still on their way.
    m_logFrom = 0;
    m_logTo = 0;
    mark(m_logMark);
}

void ZarimPbCtrl::setYearInfoStart(int64_t start)
{
    QMutexLocker lock(&m_mailbox);
    // Storing the start sends nothing. It has to be set before requestYearInfo(), which marks the
    // request as due with whatever start is stored then.
    m_yearStart = start;
}

void ZarimPbCtrl::requestYearInfo(int64_t end)
{
    QMutexLocker lock(&m_mailbox);
    m_yearEnd = end;
    mark(m_yearMark);
}

void ZarimPbCtrl::requestTextSearch(int searchId, uint channelMask, int64_t from, int64_t to, const char *find,
                                    const char *combination, int combinationIndex, bool caseSensitive, bool dst)
{
    ZarimRequest::TextSearchArgs args;
    args.searchId = uint32_t(searchId);
    args.dst = dst;
    args.channelMask = channelMask;
    args.from = uint32_t(from);
    args.to = uint32_t(to);
    args.ignoreCase = !caseSensitive;
    args.combination = uint32_t(combinationIndex);
    if (find)
        args.keyword1 = QByteArray(find);
    // A second word without a combination mode is left out of the block.
    if (combination && combinationIndex != int(ZARIM_TEXT_SEARCH_NONE))
        args.keyword2 = QByteArray(combination);
    // The block is built before the lock is taken, so the control thread is held up just for the
    // copy.
    const zarimRequestTextSearch block = ZarimRequest::textSearchBlock(args);
    QMutexLocker lock(&m_mailbox);
    m_textRequest = block;
    mark(m_textMark);
}

void ZarimPbCtrl::cancelTextSearch()
{
    QMutexLocker lock(&m_mailbox);
    // The stop reuses the last search's block, so its other fields still describe that search. A
    // start that has not gone out yet shares this block and is sent as a stop as well.
    wire::writeU32BE(m_textRequest.bytes + kTextControl, ZARIM_SEARCH_STOP);
    // The cancel keeps its own copy: a new search asked before the cancel goes
    // out must not turn the cancel into a second start of the new search.
    m_cancelRequest = m_textRequest;
    mark(m_cancelMark);
}

zarimRequestTextSearch ZarimPbCtrl::textRequest() const
{
    QMutexLocker lock(&m_mailbox);
    return m_textRequest;
}

// ---- Thread -----------------------------------------------------------------------

void ZarimPbCtrl::pause(int ms)
{
    QMutexLocker lock(&m_pauseMutex);
    // The flag is tested under the mutex stopCtrl() uses, so a stop either prevents the wait or
    // ends it early.
    if (m_running.load() && ms > 0)
        m_pauseWake.wait(&m_pauseMutex, QDeadlineTimer(ms));
}

void ZarimPbCtrl::setClient(ZarimClient *client)
{
    QMutexLocker lock(&m_clientMutex);
    m_client = client;
}

void ZarimPbCtrl::wakeClient()
{
    // Holding the mutex during wake() keeps the client alive, since run() must take the same mutex
    // to withdraw the pointer before it destroys the client.
    QMutexLocker lock(&m_clientMutex);
    if (m_client)
        m_client->wake();
}

void ZarimPbCtrl::run()
{
    // One buffer serves all connections of the thread. It is declared outside the loop so that it
    // outlives each client that holds its slot.
    ReceiveBuffer buffer(m_timings.bufferBytes);
    if (!*buffer.slot()) {
        KY_WARN << "no memory for the receive buffer of" << m_timings.bufferBytes << "bytes";
        return;
    }
    while (m_running.load()) {
        m_attempts.fetch_add(1);
        {
            auto client = std::make_unique<ZarimClient>(m_timings.bufferBytes, buffer.slot());
            client->setHost(siteText(m_site.ip));
            client->setPort(m_site.port);
            client->setUser(siteText(m_site.id));
            client->setPassword(siteText(m_site.pw));
            client->setConnectWait(m_timings.connectWaitMs);
            client->setSessionId(siteSessionId(m_site));
            client->resetConnectCount();
            // The client is published before attach(), so a stop can reach it during connecting
            // too.
            setClient(client.get());
            if (attach(*client, buffer.slot()))
                serve(*client, buffer.slot());
            // The pointer is withdrawn while the client still exists; after the block ends,
            // wakeClient() would otherwise call into a destroyed object.
            setClient(nullptr);
            client->closeConnection();
        }
        if (!m_running.load())
            break;
        pause(m_timings.reconnectDelayMs);
    }
}

bool ZarimPbCtrl::attach(ZarimClient &client, char **buffer)
{
    client.createSocket();
    if (client.connectSocket() != 1)
        return false;
    // A stop that came while connecting found no connection to wake.
    if (!m_running.load() || !client.requestChannelInfo())
        return false;
    uint8_t header[ZARIM_HEADER_SIZE];
    int got = 0;
    // A result of 0 means no packet is ready yet, and a negative one ends the attempt. The flag is
    // tested in between so that a silent unit cannot hold up a stop.
    while ((got = client.readPacket(header, *buffer)) == 0) {
        if (!m_running.load())
            return false;
        QThread::msleep(uint(m_timings.turnSleepMs));
    }
    if (got < 0 || !m_running.load())
        return false;
    // Whatever its code, the first packet is the channel information.
    if (!client.parseChannelInfo(*buffer, zarim::headerLength(header)))
        KY_WARN << "channel information of" << zarim::headerLength(header) << "bytes read only in part";
    // The socket turns non-blocking once the opening exchange is over. From here serve() polls it
    // and sleeps between turns.
    client.setNonBlocking(1);
    return true;
}

void ZarimPbCtrl::serve(ZarimClient &client, char **buffer)
{
    uint8_t header[ZARIM_HEADER_SIZE];
    // Returning, whether for a stop or a failed poll or read, gives control back to run(), which
    // closes the connection.
    while (m_running.load()) {
        bool readable = false;
        bool writable = false;
        const int polled = client.pollSocket(&readable, &writable);
        if (polled < 0)
            return;
        if (polled == 0) {
            QThread::msleep(uint(m_timings.turnSleepMs));
            continue;
        }
        // Sending comes before the readable test, so requests also go out while the unit has
        // nothing to say.
        if (writable)
            sendPending(client);
        if (!readable) {
            QThread::msleep(uint(m_timings.idleSleepMs));
            continue;
        }
        const int got = client.readPacket(header, *buffer);
        if (got < 0)
            return;
        if (got > 0)
            dispatch(client, header, *buffer);
        QThread::msleep(uint(m_timings.turnSleepMs));
    }
}

void ZarimPbCtrl::sendPending(ZarimClient &client)
{
    // Requests are copied under the lock and sent after it is released, so a slow send does not
    // block callers filling the mailbox. The asked counts are copied along for markSent().
    Outgoing o;
    {
        QMutexLocker lock(&m_mailbox);
        if ((o.year = m_yearMark.pending())) {
            o.yearAsk = m_yearMark.asked;
            o.yearStart = m_yearStart;
            o.yearEnd = m_yearEnd;
        }
        if ((o.day = m_dayMark.pending())) {
            o.dayAsk = m_dayMark.asked;
            o.dayStart = dayStartOf(m_dayTime);
            o.dayDst = m_dayDst;
        }
        if ((o.log = m_logMark.pending())) {
            o.logAsk = m_logMark.asked;
            o.logFrom = m_logFrom;
            o.logTo = m_logTo;
            o.logRequestId = m_logRequestId;
            o.logDst = m_logDst;
        }
        if ((o.text = m_textMark.pending())) {
            o.textAsk = m_textMark.asked;
            o.textBlock = m_textRequest;
        }
        if ((o.cancel = m_cancelMark.pending())) {
            o.cancelAsk = m_cancelMark.asked;
            o.cancelBlock = m_cancelRequest;
        }
        // Text and cancel go out in the order they were asked for.
        o.cancelFirst = o.text && o.cancel && m_cancelMark.order < m_textMark.order;
    }
    if (!(o.year || o.day || o.log || o.text || o.cancel))
        return;

    const auto sent = [this](Mark &m, uint64_t asked) {
        QMutexLocker lock(&m_mailbox);
        markSent(m, asked);
    };
    // A request is marked as sent only if the client call succeeded. After a failure its mark is
    // unchanged, and a later turn tries it again.
    if (o.year && client.requestRecordInfo(uint32_t(o.yearStart), uint32_t(o.yearEnd), ZARIM_CALENDAR_TIMEUNIT_HOUR,
                                           true))
        sent(m_yearMark, o.yearAsk);
    // The range runs from midnight to the next midnight, one full day of 86400 seconds.
    if (o.day && client.requestRecordInfo(uint32_t(o.dayStart), uint32_t(o.dayStart + kSecondsPerDay),
                                          ZARIM_CALENDAR_TIMEUNIT_MINUTE, o.dayDst))
        sent(m_dayMark, o.dayAsk);
    if (o.log && client.requestEventLog(o.logFrom, o.logTo, uint32_t(o.logRequestId), o.logDst))
        sent(m_logMark, o.logAsk);
    if (o.cancelFirst && client.requestTextSearch(o.cancelBlock))
        sent(m_cancelMark, o.cancelAsk);
    if (o.text && client.requestTextSearch(o.textBlock))
        sent(m_textMark, o.textAsk);
    if (o.cancel && !o.cancelFirst && client.requestTextSearch(o.cancelBlock))
        sent(m_cancelMark, o.cancelAsk);
}

void ZarimPbCtrl::dispatch(ZarimClient &client, const uint8_t *header, const char *payload)
{
    const uint32_t command = zarim::headerCommand(header);
    const size_t length = zarim::headerLength(header);
    switch (command) {
    case ZARIM_RES_RECORD_INFO: {
        ZarimCalendarReply reply;
        // A day reply is sized with the channel count the client holds, which is why attach() asks
        // for the channel information first. The calendar bytes are copies, so the next packet may
        // overwrite the buffer while the signal is still queued.
        switch (reply.parse(payload, length, client.unitChannelCount())) {
        case ZarimCalendarReply::Kind::Day:
            KY_LOG << "resCalendar ZARIM_CALENDAR_TIMEUNIT_MINUTE";
            emit recordDayInfoUpdated(reply.dst(), reply.cells(), reply.channelCount());
            break;
        case ZarimCalendarReply::Kind::Year:
            KY_LOG << "resCalendar ZARIM_CALENDAR_TIMEUNIT_HOUR";
            emit recordYearInfoUpdated(reply.payload());
            break;
        case ZarimCalendarReply::Kind::Invalid:
            KY_WARN << "calendar reply of" << length << "bytes dropped:" << reply.error();
            break;
        case ZarimCalendarReply::Kind::Ignored:
            break;
        }
        break;
    }
    case ZARIM_RES_TEXT_SEARCH: {
        ZarimTextSearchReply reply;
        if (!reply.parse(payload, length)) {
            KY_WARN << "text search reply of" << length << "bytes is shorter than its head; dropped";
            break;
        }
        if (reply.textCut())
            KY_WARN << "text search reply announces more text than its" << length << "bytes; cut to"
                    << reply.record().length;
        if (reply.matchCleared())
            KY_WARN << "text search reply: a match outside the text was cleared";
        emit resTextSearch(reply.record(), reply.text());
        break;
    }
    case ZARIM_RES_EVENT_LOG: {
        {
            // The lock covers just the test of the range; the break leaves the whole case, and the
            // reply is not even parsed.
            QMutexLocker lock(&m_mailbox);
            if (m_logFrom == 0 && m_logTo == 0)
                break; // no search running
        }
        ZarimEventLogReply reply;
        if (!reply.parse(payload, length)) {
            KY_WARN << "event log reply of" << length << "bytes is shorter than its head; dropped";
            break;
        }
        if (reply.countCut())
            KY_WARN << "event log reply announces" << reply.announcedCount() << "entries but holds"
                    << reply.count();
        // The search id goes along because a late reply to an earlier search passes the range test
        // once a new search was asked for, and the receiver needs it to tell them apart.
        emit recordEventLogUpdated(reply.count(), reply.entries(), reply.state(), int(reply.searchId()));
        KY_LOG << "> resEvtLog  count:" << reply.count();
        break;
    }
    default:
        break;
    }
}
