/*
 * Keeps an event session with one unit: a login yields a session id, a second connection presents
 * it and subscribes to events, and incoming packets become signals. Without TLS the worker thread
 * does both steps and repeats them after a connection failure. With TLS the login runs on the
 * owner's thread, driven by QSslSocket and timers, and the thread is started once a session id has
 * arrived. Packets go from recvpacket() through received() to a dispatcher, whose effect on the
 * session state decides what is sent next. stopUnit() clears the shared running flag before it
 * wakes the places where the thread may sleep.
 */
#include "common/unit/kyunitcontroller.h"

#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimevents.h"
#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSslCipher>
#include <QSslSocket>
#include <QTimerEvent>

#include <cstring>

namespace {

// Offset in the device-info payload of the motion grid width; the height is the byte after it.
constexpr int kMotionWidthOffset = 224;
// One 32-bit mask per channel plus the trailer makes a subscription payload of 128 * 4 + 8 = 520
// bytes.
constexpr int kEventMaskChannels = 128;
constexpr int kEventMaskTrailer = 8;
constexpr uint32_t kDeviceInfoKind = 2;  // the word the device-info request carries

// The fields of the event session a packet needs at least; shorter payloads
// are padded with zeros so no field of an earlier packet is passed on.
constexpr int kLoginReplySize = int(sizeof(zarimResponseLogin));

QByteArray deviceInfoRequest()
{
    QByteArray payload;
    // The kind word takes 4 bytes of the fixed payload size, so the zeros fill the rest.
    wire::Writer(payload).u32be(kDeviceInfoKind).zeros(ZARIM_DEVICE_INFO_PAYLOAD_SIZE - 4);
    return zarim::packet(ZARIM_CMD_DEVICE_INFO, payload);
}

// The event subscription: every event of every channel.
QByteArray eventSubscription()
{
    QByteArray payload;
    wire::Writer w(payload);
    for (int i = 0; i < kEventMaskChannels; ++i)
        w.u32be(ZARIM_ALL_EVENTS_MASK);
    w.zeros(kEventMaskTrailer);
    return zarim::packet(ZARIM_CMD_EVENT_MASK, payload);
}

// The session id as text: the bytes up to the first NUL of the 40.
QByteArray sessionIdText(const QByteArray &field)
{
    // A field without a NUL is taken whole, so an id that fills it loses no byte.
    const int nul = field.indexOf('\0');
    return nul >= 0 ? field.left(nul) : field;
}

// The result has exactly `size` bytes whatever arrived: a short payload is filled up with zeros, a
// longer one is cut. The dispatchers can therefore read fixed offsets without testing the length
// for each field.
QByteArray padded(const char *payload, int length, int size)
{
    QByteArray copy(size, '\0');
    if (length > 0)
        std::memcpy(copy.data(), payload, size_t(qMin(length, size)));
    return copy;
}

} // namespace

// The controller works from this copy from construction on, so the thread has no need to go back
// to the siteInfo. Two of the ssl settings select the TLS login; any other value selects the plain
// one.
KYUnitSiteCopy KYUnitSiteCopy::fromSite(const siteInfo &site)
{
    KYUnitSiteCopy copy;
    copy.uuid = siteText(site.uuid);
    copy.mac = siteText(site.mac);
    copy.address = siteTextBytes(site.ip);
    copy.user = siteTextBytes(site.id);
    copy.password = siteTextBytes(site.pw);
    copy.port = site.port;
    copy.tls = site.ssl == KY_SSL_PROTOCOL_AND_WEB || site.ssl == KY_SSL_PROTOCOL_ONLY;
    return copy;
}

// A null site gives a default-constructed copy instead of a dereference.
KYUnitController::KYUnitController(const siteInfo *site, const KYUnitControllerTiming &timing)
    : KYUnitController(site ? KYUnitSiteCopy::fromSite(*site) : KYUnitSiteCopy(), timing)
{
}

KYUnitController::KYUnitController(const KYUnitSiteCopy &site, const KYUnitControllerTiming &timing)
    : QThread(nullptr), m_site(site), m_timing(timing)
{
    // The buffer gets its full size once. recvpacket() accepts a payload only up to kPayloadLimit,
    // so an accepted one fits without growing it.
    m_buffer.assign(size_t(kPayloadLimit), 0);
    // The signal is emitted by the worker, while the slot waits for that worker to end and starts
    // a timer of the owner's thread. The queued connection moves the slot to the owner's thread;
    // called directly, the thread would be waiting for itself.
    if (m_site.tls)
        connect(this, &KYUnitController::sigSslRetry, this, &KYUnitController::sslRetry, Qt::QueuedConnection);
}

KYUnitController::~KYUnitController()
{
    stopUnit();
    // stopUnit() only asks the thread to end. The socket may be touched from here only after this
    // wait, because until then the worker still uses it.
    wait();
    if (m_socket.isOpen())
        m_socket.closeAbortively();
    if (m_ssl) {
        disconnectSsl();
    }
    if (m_retryTimer) {
        killTimer(m_retryTimer);
        m_retryTimer = 0;
    }
    disconnect(this, &KYUnitController::sigSslRetry, this, &KYUnitController::sslRetry);
    KY_LOG << "Destroyed" << m_site.address;
}

// An empty fingerprint returns the controller to first use: the next certificate presented is
// accepted and pinned. Clearing the refusal lets a lost connection schedule retries again, but no
// connection is started here.
void KYUnitController::setPinnedFingerprint(const QByteArray &sha256)
{
    m_pin = sha256;
    m_certificateRefused = false;
}

// Starts one of two routes: without TLS the thread runs at once and logs in by itself; with TLS
// only the socket is started here, and sslReadyRead() starts the thread after an accepted login. A
// call while either is active does nothing.
void KYUnitController::startUnit()
{
    if (isRunning())
        return;
    // sslRetry() gives up while this is set, so a start after a stop has to clear it.
    m_stopped = false;
    if (m_site.tls) {
        if (m_ssl || m_retryTimer)
            return;  // a TLS login is already under way
        m_certificateRefused = false;
        connectSsl();
        return;
    }
    // Must be set before start(): run() tests it first and would otherwise end at once.
    m_running.store(true);
    start(QThread::InheritPriority);
}

// Asks for the end without waiting for the thread; the destructor does the waiting. The flag is
// cleared before the wake-ups, so a thread that wakes finds it already false.
void KYUnitController::stopUnit()
{
    {
        // Taken while a signal is being emitted from the thread: once this
        // returns, no further signal leaves the controller.
        QMutexLocker emitting(&m_emitMutex);
        m_running.store(false);
    }
    m_socket.wake();
    m_wakeup.wake();
    {
        // pause() tests the flag under this same mutex, so the wake cannot fall between its test
        // and its wait and be lost.
        QMutexLocker locker(&m_pauseMutex);
        m_pauseWake.wakeAll();
    }
    // The TLS route lives on the owner's thread; end it there.
    if (QThread::currentThread() == thread()) {
        // A sigSslRetry already queued may still be delivered after this stop; the flag makes
        // sslRetry() ignore it instead of starting a new timer.
        m_stopped = true;
        if (m_ssl)
            disconnectSsl();
        if (m_retryTimer) {
            killTimer(m_retryTimer);
            m_retryTimer = 0;
        }
    }
}

template <typename Emit> void KYUnitController::emitIfRunning(Emit emitter)
{
    // The mutex stays locked during the emit, so slots connected directly run under it and a
    // stopUnit() on another thread blocks until they return.
    QMutexLocker emitting(&m_emitMutex);
    if (m_running.load())
        emitter();
}

template <typename Emit> void KYUnitController::emitFromDispatcher(Emit emitter)
{
    QMutexLocker emitting(&m_emitMutex);
    // On the worker this is the same test as emitIfRunning(); a message dispatched from any other
    // thread is reported even when the controller is not running.
    if (m_running.load() || QThread::currentThread() != this)
        emitter();
}

// Sleeps for at most `ms`, or less when stopUnit() wakes it. Callers test running() again
// afterwards, so an early return does no harm.
void KYUnitController::pause(int ms)
{
    QMutexLocker locker(&m_pauseMutex);
    if (!m_running.load() || ms <= 0)
        return;
    m_pauseWake.wait(&m_pauseMutex, QDeadlineTimer(ms, Qt::PreciseTimer));
}

void KYUnitController::reportDisconnected(int rc)
{
    emitIfRunning([&] {
        emit unitDisconnected(m_site.uuid, QString::fromLocal8Bit(m_site.address), m_site.port, rc);
    });
}

QString KYUnitController::macText(const uint8_t *mac)
{
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// ---------------------------------------------------------------- login

bool KYUnitController::credentialsFit() const
{
    // The fields hold 31 bytes and a NUL; a longer name or password would go
    // out cut short, so the login is not attempted at all.
    return m_site.user.size() < kCredentialField && m_site.password.size() < kCredentialField;
}

QByteArray KYUnitController::loginRequest() const
{
    return zarim::loginRequest(m_site.user, m_site.password);
}

// Returns 0 with m_sessionId set, or one of the kResult codes. The connection serves this one
// exchange and is closed before the result is examined; openSession() then makes a new one for the
// events.
int KYUnitController::login()
{
    if (!credentialsFit()) {
        KY_WARN << "User name or password longer than" << kCredentialField - 1 << "bytes; not sent to"
                << m_site.address;
        return kResultRefused;
    }
    if (!m_socket.create(m_site.address, m_site.port))
        return kResultFailed;
    if (!m_socket.connectTo(m_timing.connectWaitMs))
        return kResultFailed;
    // A stop that came while the socket was not connected yet could not wake it.
    if (!running())
        return kResultFailed;
    const QByteArray request = loginRequest();
    if (!m_socket.sendAll(request.constData(), size_t(request.size())))
        return kResultFailed;

    uint8_t reply[kLoginReplySize];
    int have = 0;
    // TCP may deliver the reply in pieces, so reading goes on until the fixed size is complete. A
    // Retry is repeated only while the controller runs; an error, a close by the unit or a stop
    // fails the login.
    while (have < kLoginReplySize) {
        const UnitSocket::ReadResult r = m_socket.receive(reply + have, size_t(kLoginReplySize - have));
        if (r.status == UnitSocket::ReadStatus::Data) {
            have += int(r.bytes);
            continue;
        }
        if (r.status == UnitSocket::ReadStatus::Retry && running())
            continue;
        m_socket.closeAbortively();
        return kResultFailed;
    }
    m_socket.close(false);

    zarim::LoginReply parsed;
    zarim::parseLoginReply(reply, sizeof reply, &parsed);
    // A full user count has its own code for the owner, but run() treats it like a refusal and
    // does not try again.
    if (parsed.status == ZARIM_LOGIN_USER_COUNT)
        return kResultUserCount;
    if (parsed.status != ZARIM_LOGIN_OK)
        return kResultRefused;
    m_sessionId = sessionIdText(parsed.sessionId);
    return 0;
}

// ---------------------------------------------------------------- event session

void KYUnitController::run()
{
    // Without TLS each pass logs in afresh and then holds one event session, with a pause before
    // the next pass. With TLS the session id was stored before the thread started, so the loop
    // makes one pass and leaves the next login to the owner's thread.
    bool refused = false;
    while (running()) {
        if (!m_site.tls) {
            m_sessionId.clear();
            const int rc = login();
            // A stop also makes login() fail, so it is tested before the result is taken for a
            // connection failure.
            if (!running())
                break;
            if (rc != 0) {
                reportDisconnected(rc);
                // Only a connection failure is worth repeating. Any other non-zero result is the
                // unit's answer, or credentials that do not fit, and would come back the same, so
                // the thread ends.
                if (rc == kResultFailed) {
                    pause(m_timing.reconnectPauseMs);
                    continue;
                }
                refused = true;
                break;
            }
        }
        if (!openSession()) {
            if (m_socket.isOpen())
                m_socket.close(false);
            reportDisconnected(kResultFailed);
            if (m_site.tls)
                break;
            pause(m_timing.reconnectPauseMs);
            continue;
        }
        pollLoop();
        if (m_socket.isOpen())
            m_socket.closeAbortively();
        if (m_site.tls)
            break;
        pause(m_timing.reconnectPauseMs);
    }

    if (m_socket.isOpen())
        m_socket.closeAbortively();
    if (m_site.tls) {
        // The last act of the thread. After a stop neither of these signals goes out, so no retry
        // is scheduled and the owner is not asked to delete the controller.
        emitIfRunning([&] { emit sigSslRetry(); });
    } else if (refused) {
        // The owner deletes the controller on receipt (it also clears the
        // site's controller link, on its own thread).
        emitIfRunning([&] { emit disconnectedUnit(this); });
    }
}

// On failure the socket may be left open; run() closes it. The socket becomes non-blocking only
// after the connect, because from then on pollLoop() does its waiting in a single place.
bool KYUnitController::openSession()
{
    if (!m_socket.create(m_site.address, m_site.port))
        return false;
    if (!m_socket.connectTo(m_timing.connectWaitMs))
        return false;
    return running() && m_socket.setNonBlocking(true);
}

void KYUnitController::resetSession()
{
    // With nothing remaining to read and HelloDue set, recvpacket() leaves the socket alone until
    // the hello has been sent.
    m_keepAliveCount = 0;
    m_received = 0;
    m_remaining = 0;
    m_discardLeft = 0;
    m_command = 0;
    m_state = SessionState::HelloDue;
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
}

// How long the event session may sleep on its socket: until the socket has
// data, room for a send that is due, a stop, or the next keep-alive falls due.
int KYUnitController::waitTimeout(bool sendDue, qint64 sinceSend) const
{
    // Past the keep-alive limit the next pass without data drops the session.
    if (m_keepAliveCount >= m_timing.keepAliveLimit)
        return m_timing.readPauseMs;
    if (sendDue)
        return -1;  // until there is room to send (or data)
    // A keep-alive is due once more than the period has passed.
    const qint64 untilDue = m_timing.keepAlivePeriodMs - sinceSend + 1;
    // The extra millisecond matches the strict comparison in pollLoop(), where a keep-alive falls
    // due only after more than the period. With a period of 10000 ms and 4000 ms gone the wait is
    // 6001 ms; waking at exactly 10000 would find nothing due yet.
    return int(qBound<qint64>(0, untilDue, qint64(m_timing.keepAlivePeriodMs) + 1));
}

// Runs one event session until it fails or is stopped. Each pass sleeps on the socket, sends what
// the state calls for if there is room, then takes at most one read step. Failures are reported
// here; closing a socket still open is left to run().
void KYUnitController::pollLoop()
{
    resetSession();
    // Time since the last hello, subscription or keep-alive.
    QElapsedTimer keepAliveClock;
    keepAliveClock.start();

    while (running() && m_socket.isOpen()) {
        const bool keepAliveDue = keepAliveClock.elapsed() > m_timing.keepAlivePeriodMs;
        const bool sendDue = m_state == SessionState::HelloDue || m_state == SessionState::SubscriptionDue
                             || keepAliveDue;
        UnitSocket::WaitFor what;
        // Room to send is asked for only when something is due. An idle socket is nearly always
        // writable, so asking every time would end each wait at once.
        what.writable = sendDue;
        what.timeoutMs = waitTimeout(sendDue, keepAliveClock.elapsed());
        what.wakeup = &m_wakeup;
        bool readable = false;
        bool writable = false;
        const int polled = m_socket.wait(what, &readable, &writable);
        // A stop also ends the wait, so it is tested before the poll result and is not reported as
        // a lost connection.
        if (!running())
            return;
        if (polled < 0) {
            reportDisconnected(kResultFailed);
            return;
        }
        if (polled == 0) {
            pause(m_timing.readPauseMs);
            continue;
        }

        if (writable) {
            bool sent = true;
            switch (m_state) {
            case SessionState::HelloDue: {
                // The hello presents the session id from the login on this new connection. The
                // device-info request goes out with it, and its reply is what moves the session on
                // to the subscription.
                QByteArray out = zarim::hello(m_sessionId);
                out += deviceInfoRequest();
                sent = m_socket.sendAll(out.constData(), size_t(out.size()));
                m_state = SessionState::Header;
                m_remaining = int(ZARIM_HEADER_SIZE);
                keepAliveClock.restart();
                break;
            }
            case SessionState::SubscriptionDue: {
                // Reached only after a device-info message was dispatched. The record status is
                // requested in the same send, and the unit counts as connected only once both have
                // gone out.
                QByteArray out = eventSubscription();
                out += zarim::packet(ZARIM_CMD_RECORD_STATUS, QByteArray());
                sent = m_socket.sendAll(out.constData(), size_t(out.size()));
                m_state = SessionState::Header;
                m_remaining = int(ZARIM_HEADER_SIZE);
                keepAliveClock.restart();
                if (sent) {
                    const QByteArray sid = m_sessionId;
                    emitIfRunning([&] { emit unitConnected(m_site.uuid, sid); });
                }
                break;
            }
            default:
                if (keepAliveClock.elapsed() > m_timing.keepAlivePeriodMs) {
                    keepAliveClock.restart();
                    const QByteArray out = zarim::packet(ZARIM_CMD_KEEP_ALIVE, QByteArray());
                    sent = m_socket.sendAll(out.constData(), size_t(out.size()));
                    // Counts keep-alives sent since the unit last answered one; received() sets it
                    // back to zero.
                    ++m_keepAliveCount;
                }
                break;
            }
            if (!sent) {
                reportDisconnected(kResultFailed);
                return;
            }
        }

        if (readable) {
            const ReadStep step = recvpacket();
            if (step == ReadStep::Failed) {
                KY_WARN << "KYUnitController::read error " << m_socket.error() << "IP:" << m_site.address;
                m_socket.closeAbortively();
                reportDisconnected(kResultFailed);
                return;
            }
            // Data came in, so the keep-alive limit is not tested in this pass. The short pause
            // paces the reading, and a stop cuts it short.
            if (step == ReadStep::Progress) {
                pause(m_timing.readPauseMs);
                continue;
            }
            // Readable, yet nothing to read now (a would-block, or a send
            // step still waiting for room): do not spin on it.
            if (!writable)
                pause(m_timing.readPauseMs);
        }

        // Nothing was read: the session sleeps on its socket again, unless the
        // unit left too many keep-alives unanswered.
        if (m_keepAliveCount < m_timing.keepAliveLimit)
            continue;
        KY_WARN << "Timeout KeepAlive:" << m_site.address << "Timeout(sec):"
                << (m_timing.keepAliveLimit * m_timing.keepAlivePeriodMs) / 1000;
        m_socket.closeAbortively();
        reportDisconnected(kResultFailed);
        return;
    }
}

// Takes one step of the incoming stream. m_remaining is what the current header, payload or
// discarded piece still lacks, and m_received is where the next bytes go. A 300-byte payload
// arriving as 200 and 100 takes two calls: the first leaves 100 remaining and returns Progress,
// the second dispatches it.
KYUnitController::ReadStep KYUnitController::recvpacket()
{
    if (m_remaining <= 0)
        return ReadStep::Nothing;  // hello or subscription due: nothing is read yet
    // Asking for no more than m_remaining keeps the read from running into the next packet, whose
    // header must start at the beginning of the buffer.
    const UnitSocket::ReadResult r = m_socket.receive(m_buffer.data() + m_received, size_t(m_remaining));
    if (r.status == UnitSocket::ReadStatus::Retry)
        return ReadStep::Nothing;
    if (r.status != UnitSocket::ReadStatus::Data)
        return ReadStep::Failed;
    m_received += int(r.bytes);
    m_remaining -= int(r.bytes);
    if (m_remaining > 0)
        return ReadStep::Progress;

    switch (m_state) {
    case SessionState::Header: {
        // Both words are big-endian: the payload length at byte 4 of the header and the command at
        // byte 8.
        const uint32_t length = wire::readU32BE(m_buffer.data() + 4);
        m_command = wire::readU32BE(m_buffer.data() + 8);
        m_received = 0;
        if (length > uint32_t(kPayloadLimit)) {
            KY_WARN << "@ Abnormal Packet payload:0x" + QByteArray::number(m_command, 16)
                    << "size:0x" + QByteArray::number(length, 16);
            KY_WARN << "@ Abnormal Packet size:0x" + QByteArray::number(length, 16);
            // Read past it in buffer-sized pieces; it is never stored whole.
            m_state = SessionState::Discard;
            // Held in 64 bits because an announced length can go up to 4294967295, which an int
            // cannot hold. A length of kPayloadLimit + 10 is read as one full piece and a last one
            // of 10 bytes.
            m_discardLeft = int64_t(length);
            m_remaining = int(qMin<int64_t>(m_discardLeft, kPayloadLimit));
            return ReadStep::Progress;
        }
        // An empty message is dispatched at once. Waiting for a payload with m_remaining at 0
        // would stop all reading, since recvpacket() takes 0 as nothing to read yet. The buffer
        // still holds the header here, so the handlers have to go by the length.
        if (length == 0) {
            received(m_command, m_buffer.data(), 0);
            afterDispatch();
            return ReadStep::Progress;
        }
        std::memset(m_buffer.data(), 0, length);
        m_state = SessionState::Payload;
        m_remaining = int(length);
        return ReadStep::Progress;
    }
    case SessionState::Payload:
        received(m_command, m_buffer.data(), m_received);
        afterDispatch();
        return ReadStep::Progress;
    case SessionState::Discard:
        m_discardLeft -= m_received;
        // Each discarded piece overwrites the one before it from the start of the buffer.
        m_received = 0;
        if (m_discardLeft > 0) {
            m_remaining = int(qMin<int64_t>(m_discardLeft, kPayloadLimit));
        } else {
            m_state = SessionState::Header;
            m_remaining = int(ZARIM_HEADER_SIZE);
        }
        return ReadStep::Progress;
    default:
        return ReadStep::Nothing;
    }
}

// Prepares for the next header, unless the dispatcher has just asked for the subscription. In that
// case the state is kept and m_remaining stays 0, so nothing more is read until pollLoop() has
// sent it.
void KYUnitController::afterDispatch()
{
    m_received = 0;
    if (m_state == SessionState::SubscriptionDue) {
        m_remaining = 0;
        return;
    }
    m_state = SessionState::Header;
    m_remaining = int(ZARIM_HEADER_SIZE);
    std::memset(m_buffer.data(), 0, ZARIM_HEADER_SIZE);
}

// ---------------------------------------------------------------- dispatcher

void KYUnitController::received(uint32_t code, const char *payload, int length)
{
    if (length < 0)
        length = 0;
    switch (code) {
    case ZARIM_RES_DEVICE_INFO:
        dispatchDeviceInfo(payload, length);
        break;
    case ZARIM_RES_EVENT:
        dispatchEvent(payload, length);
        break;
    case ZARIM_RES_RECORD_STATUS:
        dispatchRecordStatus(payload, length);
        break;
    case ZARIM_RES_RELAY_STATUS:
        dispatchRelayStatus(payload, length);
        break;
    // The unit's answer carries the same command code as the request. Only this message resets the
    // count; other traffic does not.
    case ZARIM_CMD_KEEP_ALIVE:
        m_keepAliveCount = 0;
        break;
    // Unknown commands are dropped; their payload has already been read, so the stream stays in
    // step.
    default:
        break;
    }
}

void KYUnitController::dispatchDeviceInfo(const char *payload, int length)
{
    if (length < kDeviceInfoBytes)
        KY_WARN << "Short device info:" << length << "bytes from" << m_site.address;
    // A short message is still reported, with its absent fields as zero.
    const QByteArray info = padded(payload, length, kDeviceInfoBytes);
    wire::Reader r(info);
    const uint32_t swVersion = r.u32be();
    const uint32_t hwVersion = r.u32be();
    const QByteArray model = r.text(32);  // a name filling all 32 bytes is taken whole
    const uint8_t *mac = r.take(6);
    const QString macString = macText(mac);
    // The MAC ends at byte 46 (4 + 4 + 32 + 6). The fields used next lie at fixed offsets with
    // gaps between them, so each group is reached by a seek.
    r.seek(52);
    const uint8_t *ip = r.take(4);
    r.seek(60);
    const uint32_t port = r.u32be();
    r.seek(176);
    // Counts are kept within what a site can hold.
    const uint32_t rawVideo = r.u32be();
    const uint32_t rawAudio = r.u32be();
    const uint32_t rawSensor = r.u32be();
    const uint32_t rawRelay = r.u32be();
    // The limit is applied before the conversion to int: 0xFFFFFFFF becomes kMaxCameras, whereas
    // converted first it would turn negative and pass the limit.
    const int totalVideo = int(qMin<uint32_t>(rawVideo, kMaxCameras));
    const int totalAudio = int(qMin<uint32_t>(rawAudio, kMaxCameras));
    const int totalSensor = int(qMin<uint32_t>(rawSensor, kMaxCameras));
    const int totalRelay = int(qMin<uint32_t>(rawRelay, kMaxRelays));
    r.seek(kMotionWidthOffset);
    const char motionW = char(r.u8());
    const char motionH = char(r.u8());

    KY_LOG << "sw_version" << swVersion << "hw_version" << hwVersion << "model_name" << model << "mac"
           << macString << "ip" << QString::asprintf("%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]) << "port"
           << port;
    KY_LOG << "total_video" << rawVideo << "total_audio" << rawAudio << "total_sensor" << rawSensor
           << "total_relay" << rawRelay;
    KY_LOG << "SID" << maskedSecret(m_sessionId);

    const QString uuid = m_site.uuid;
    emitFromDispatcher([&] {
        // The comparison is on text. macText() writes lower-case pairs with colons, such as
        // 00:1a:2b:3c:4d:5e, so the same address stored in another notation counts as changed.
        if (macString != m_site.mac)
            emit unitInfoChanged(uuid, macString, model, totalVideo, totalAudio, totalSensor, totalRelay);
        emit sigGetDevInfo(uuid, int(swVersion), int(hwVersion), QString::fromLocal8Bit(model));
        emit sigGetDvrInfo(uuid, totalVideo, totalAudio, totalSensor, totalRelay, motionW, motionH);
    });
    // Makes the subscription due; afterDispatch() sees this state and holds back reading until it
    // is sent.
    m_state = SessionState::SubscriptionDue;
}

void KYUnitController::dispatchEvent(const char *payload, int length)
{
    // Unlike the status messages, a short event is dropped rather than padded, since zeros would
    // pass for a real channel, time and event word.
    if (length < kEventHeadBytes) {
        KY_WARN << "Event message too short:" << length << "bytes from" << m_site.address;
        return;
    }
    wire::Reader r(payload, size_t(length));
    const int channel = int(r.u32be());
    const uint32_t word = r.u32be();
    int textLength = int(r.u32be());
    r.seek(17);
    const unsigned char dst = r.u8();
    r.seek(20);
    const uint32_t time = r.u32be();
    // The text never reaches past the payload.
    if (textLength < 0)
        textLength = 0;
    textLength = qMin(textLength, length - kEventHeadBytes);
    const QByteArray raw(payload + kEventHeadBytes, textLength);

    QByteArray loginText;
    if ((word & (ZARIM_EVENT_LOGIN | ZARIM_EVENT_LOGOUT)) && textLength > 0) {
        const int nul = raw.indexOf('\0');
        loginText = nul >= 0 ? raw.left(nul) : raw;
        // Receivers can tell the two cases apart: null means the event brought no login text,
        // empty means it brought text that starts with a NUL.
        if (loginText.isNull())
            loginText = QByteArray("");
    }
    const QString uuid = m_site.uuid;
    emitFromDispatcher([&] {
        emit unitEventReceived(uuid, channel, time, dst, word, loginText);
        // A text-in event is reported twice, first as a plain event and then with its raw bytes,
        // in which any NULs are kept.
        if ((word & ZARIM_EVENT_TEXT_IN) && textLength > 0)
            emit unitTextIn(uuid, channel, time, dst, textLength, raw);
    });
}

void KYUnitController::dispatchRecordStatus(const char *payload, int length)
{
    if (length < kRecordStatusBytes)
        KY_WARN << "Short record status:" << length << "bytes from" << m_site.address;
    const QByteArray status = padded(payload, length, kRecordStatusBytes);
    wire::Reader r(status);
    const unsigned char recording = r.u8();
    r.skip(1);
    const unsigned char activeDisk = r.u8();
    const unsigned char announced = r.u8();
    // The array holds 64 states; a larger count is clamped to it.
    const unsigned char diskCount = qMin<unsigned char>(announced, kMaxDisks);
    QList<quint16> states;
    states.reserve(diskCount);
    for (int i = 0; i < diskCount; ++i)
        states.append(r.u16be());
    // The times lie at a fixed offset whatever the disk count. With 2 disks the reader stands at 4
    // + 2 * 2 = 8 after the loop, so it has to jump.
    r.seek(136);
    const uint32_t start = r.u32be();
    const uint32_t end = r.u32be();
    const uint32_t flags = r.u32be();
    const QString uuid = m_site.uuid;
    emitFromDispatcher([&] {
        emit unitRecordEventReceived(uuid, recording, diskCount, activeDisk, states, start, end, flags);
    });
}

void KYUnitController::dispatchRelayStatus(const char *payload, int length)
{
    const QByteArray states = padded(payload, length, kRelayStatusBytes);
    const QString uuid = m_site.uuid;
    emitFromDispatcher([&] { emit unitRelayEventReceived(uuid, states); });
}

// ---------------------------------------------------------------- TLS login

void KYUnitController::connectSsl()
{
    m_sessionId.clear();
    // m_sslState follows one login attempt: -1 before connecting, 0 while connecting and in the
    // handshake, 1 once the login request is written, 2 when the attempt is decided and must not
    // be retried by a state change.
    m_sslState = -1;
    m_ssl = new QSslSocket(this);
    connect(m_ssl, &QSslSocket::stateChanged, this, &KYUnitController::sslStateChanged);
    connect(m_ssl, &QSslSocket::encrypted, this, &KYUnitController::sslEncrypted);
    connect(m_ssl, &QSslSocket::sslErrors, this, &KYUnitController::sslErrors);
    connect(m_ssl, &QSslSocket::readyRead, this, &KYUnitController::sslReadyRead);
    m_ssl->connectToHostEncrypted(QString::fromLocal8Bit(m_site.address), m_site.port, QIODevice::ReadWrite);
    m_sslState = 0;
    // The guard runs on past the handshake until disconnectSsl() disarms it, so it covers the
    // login reply as well.
    armHandshakeGuard(true);
    KY_LOG << "Connect to SSL Unit:" << m_site.address << m_site.port;
}

// The old timer is killed first, so at most one guard exists. A handshake time of 0 or less turns
// the guard off.
void KYUnitController::armHandshakeGuard(bool on)
{
    if (m_handshakeTimer) {
        killTimer(m_handshakeTimer);
        m_handshakeTimer = 0;
    }
    if (on && m_timing.tlsHandshakeMs > 0)
        m_handshakeTimer = startTimer(m_timing.tlsHandshakeMs);
}

void KYUnitController::disconnectSsl()
{
    armHandshakeGuard(false);
    if (m_ssl) {
        // The signals are cut before abort(); otherwise its change to UnconnectedState would reach
        // sslStateChanged() and could start a retry. deleteLater() is needed because this is also
        // called from slots the socket itself is running.
        disconnect(m_ssl, nullptr, this, nullptr);
        m_ssl->abort();
        m_ssl->deleteLater();
        m_ssl = nullptr;
    }
    if (m_retryTimer) {
        killTimer(m_retryTimer);
        m_retryTimer = 0;
    }
    KY_LOG << "Disconnect to SSL Unit:" << m_site.address << m_site.port;
}

// Decides on the SHA-256 digest of the certificate and fills `reason` only when it refuses. A
// missing certificate is refused even on first use, when no pin is set.
bool KYUnitController::checkPin(const QByteArray &presented, QString *reason)
{
    if (presented.isEmpty()) {
        *reason = QStringLiteral("The unit presented no certificate.");
        return false;
    }
    if (m_pin.isEmpty())
        return true;  // first use: accepted and pinned once the session is encrypted
    if (presented == m_pin)
        return true;
    *reason = QStringLiteral("The unit's certificate has changed since it was first accepted.");
    return false;
}

void KYUnitController::refuseCertificate(const QByteArray &presented, const QString &reason)
{
    KY_WARN << "TLS certificate refused:" << m_site.address << m_site.port << reason << "presented SHA-256"
            << presented.toHex(':') << "pinned" << m_pin.toHex(':');
    m_certificateRefused = true;
    // This also kills the retry timer, so no further attempt follows until startUnit() is called
    // again.
    disconnectSsl();
    emit sslCertificateRefused(m_site.uuid, m_pin, presented, reason);
}

void KYUnitController::sslErrors(const QList<QSslError> &errors)
{
    if (!m_ssl)
        return;
    // Units carry self-signed certificates: the trust errors of the
    // certificate itself are accepted only for the certificate pinned to this
    // site (or on first use). Anything else ends the attempt.
    static const QList<QSslError::SslError> trustErrors = {
        QSslError::SelfSignedCertificate,        QSslError::SelfSignedCertificateInChain,
        QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToVerifyFirstCertificate,
        QSslError::UnableToGetIssuerCertificate, QSslError::CertificateUntrusted,
        QSslError::HostNameMismatch,             QSslError::CertificateExpired,
        QSslError::CertificateNotYetValid,       QSslError::InvalidCaCertificate,
        QSslError::CertificateRejected};
    const QByteArray presented = m_ssl->peerCertificate().isNull()
                                     ? QByteArray()
                                     : m_ssl->peerCertificate().digest(QCryptographicHash::Sha256);
    QString reason;
    // The pin is checked before the single errors, so a changed certificate is refused whatever
    // the errors are.
    if (!checkPin(presented, &reason)) {
        refuseCertificate(presented, reason);
        return;
    }
    for (const QSslError &error : errors) {
        if (!trustErrors.contains(error.error())) {
            refuseCertificate(presented, error.errorString());
            return;
        }
        // An error may concern another certificate of the chain; the pin says nothing about that
        // one, so the exemption does not extend to it.
        if (!error.certificate().isNull()
            && error.certificate().digest(QCryptographicHash::Sha256) != presented) {
            refuseCertificate(presented, QStringLiteral("Certificate error on another certificate: ")
                                             + error.errorString());
            return;
        }
    }
    // Reached only when each error in the list has passed; the handshake then goes on and
    // sslEncrypted() checks the pin again.
    m_ssl->ignoreSslErrors(errors);
}

void KYUnitController::sslStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState) {
        // A refused certificate or a decided login closes the socket on purpose. Any other loss of
        // the connection leads to a new attempt after the pause.
        if (m_certificateRefused || m_sslState == 2)
            return;
        if (m_retryTimer)
            killTimer(m_retryTimer);
        m_retryTimer = startTimer(m_timing.reconnectPauseMs, Qt::PreciseTimer);
    } else if (state == QAbstractSocket::ClosingState) {
        // abort() skips the orderly close, and the change to UnconnectedState it causes comes back
        // to this slot and starts the retry timer.
        if (m_ssl)
            m_ssl->abort();
    }
}

void KYUnitController::sslEncrypted()
{
    if (!m_ssl)
        return;
    const QSslCipher cipher = m_ssl->sessionCipher();
    KY_LOG << QStringLiteral("\"%1, %2 (%3/%4)\"")
                  .arg(cipher.authenticationMethod(), cipher.name())
                  .arg(cipher.usedBits())
                  .arg(cipher.supportedBits());
    // The pin holds also when the certificate raised no error at all.
    const QByteArray presented = m_ssl->peerCertificate().digest(QCryptographicHash::Sha256);
    QString reason;
    if (!checkPin(presented, &reason)) {
        refuseCertificate(presented, reason);
        return;
    }
    if (m_pin.isEmpty()) {
        m_pin = presented;
        KY_LOG << "TLS certificate pinned for" << m_site.address << presented.toHex(':');
        emit sslCertificatePinned(m_site.uuid, presented);
    }
    // Limits the login request to one per attempt; the step to 1 is also what lets sslReadyRead()
    // accept data.
    if (m_sslState == 0) {
        if (!credentialsFit()) {
            KY_WARN << "User name or password longer than" << kCredentialField - 1 << "bytes; not sent to"
                    << m_site.address;
            m_sslState = 2;
            disconnectSsl();
            // Emitted directly rather than through emitIfRunning(): this is the owner's thread,
            // and m_running is not set during a TLS login.
            emit unitDisconnected(m_site.uuid, QString::fromLocal8Bit(m_site.address), m_site.port,
                                  kResultRefused);
            return;
        }
        m_ssl->write(loginRequest());
        m_sslState = 1;
    }
}

void KYUnitController::sslReadyRead()
{
    if (!m_ssl || m_sslState != 1)
        return;
    // A partial reply stays in the socket's buffer, and readyRead comes again when more arrives.
    if (m_ssl->bytesAvailable() < kLoginReplySize)
        return;
    const QByteArray reply = m_ssl->read(kLoginReplySize);
    zarim::LoginReply parsed;
    zarim::parseLoginReply(reinterpret_cast<const uint8_t *>(reply.constData()), size_t(reply.size()), &parsed);
    m_sslState = 2;
    disconnectSsl();
    if (parsed.status == ZARIM_LOGIN_OK) {
        // The session id and the running flag must both be in place before start(), since run()
        // uses them without logging in itself.
        m_sessionId = sessionIdText(parsed.sessionId);
        m_running.store(true);
        start(QThread::InheritPriority);
    } else {
        emit unitDisconnected(m_site.uuid, QString::fromLocal8Bit(m_site.address), m_site.port,
                              parsed.status == ZARIM_LOGIN_USER_COUNT ? kResultUserCount : kResultRefused);
    }
}

void KYUnitController::sslRetry()
{
    if (m_stopped)
        return;
    m_running.store(false);
    // The worker emits the signal just before it returns from run(), so this wait is short. It
    // must have ended before the next login, because start() does nothing on a thread that is
    // still running.
    wait();
    if (m_ssl)
        disconnectSsl();
    if (m_retryTimer)
        killTimer(m_retryTimer);
    m_retryTimer = startTimer(m_timing.reconnectPauseMs, Qt::PreciseTimer);
}

void KYUnitController::timerEvent(QTimerEvent *event)
{
    if (m_handshakeTimer != 0 && event->timerId() == m_handshakeTimer) {
        // A unit that takes the connection but never finishes the handshake
        // or the login reply: give up on this attempt; the closed socket
        // schedules the retry.
        armHandshakeGuard(false);
        KY_WARN << "TLS login timed out:" << m_site.address << m_site.port;
        if (m_ssl)
            m_ssl->abort();
        return;
    }
    // Timers that are not ours go to the base class.
    if (event->timerId() != m_retryTimer || m_retryTimer == 0) {
        QThread::timerEvent(event);
        return;
    }
    KY_LOG << "Re-try connect to SSL Unit:" << m_site.address << m_site.port;
    // QObject timers repeat, so this one is killed to give a single attempt.
    killTimer(m_retryTimer);
    m_retryTimer = 0;
    // After a failed attempt the socket object is still there with its signals connected and is
    // used again; after a finished login it was released, and connectSsl() builds a new one.
    if (m_ssl) {
        m_ssl->connectToHostEncrypted(QString::fromLocal8Bit(m_site.address), m_site.port, QIODevice::ReadWrite);
        m_sslState = 0;
        armHandshakeGuard(true);
    } else {
        connectSsl();
    }
}
