/*
 * Runs one video view on its own thread. A live view and a playback master each keep a connection:
 * connectionAttempt() opens it, receiveLoop() alternates between sending mailbox requests and
 * reading packets, and dispatchPacket() sorts what arrives. Live video goes straight to the
 * decoder, while a master passes its frames to the view registered for the frame's channel. That
 * playback view has no connection and repeats pacingPass(), which empties the queues the master
 * fills and holds pictures back for the sound. Results leave as signals wired by start(), so
 * configure() must come first; g_viewRegistryMutex is taken before m_viewMutex.
 */
#include "common/media/zarimview.h"

#include "platform/log/tracelog.h"
#include "common/unit/zarimclient.h"
#include "common/media/zarimrequestsender.h"
#include "common/wire/wirebytes.h"

#include <QLocale>
#include <QMetaMethod>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t absDiff(uint32_t a, uint32_t b)
{
    // Subtracting the smaller from the larger avoids unsigned wrap-around: 100 and 130 give 30,
    // where 100 - 130 would give 4294967266.
    return a > b ? a - b : b - a;
}

ZarimVideoDecoder::Output outputFor(const ZarimView::Settings &s)
{
    // Self-painting takes precedence, so surfaceKind has no effect on such a view.
    if (s.selfPainting)
        return ZarimVideoDecoder::Output::Rgb888;
    if (s.surfaceKind != 0)
        return ZarimVideoDecoder::Output::Yuyv;
    return ZarimVideoDecoder::Output::I420;
}

// How start() wires the view to its tile.
enum class TileLink { Direct, Queued, Auto, DirectUnlessSelfPainting };
struct TileConnection
{
    const char *signal;   // the view's signal
    const char *receiver; // the tile's slot or signal of that signature
    TileLink link;
};

// Signatures are matched as text at run time. A misspelt name or a changed parameter list still
// compiles, and connectTile() then skips the row without a word.
const TileConnection kTileConnections[] = {
    {"updateVideo(bool)", "updateVideo(bool)", TileLink::DirectUnlessSelfPainting},
    {"updateAudio(QByteArray)", "updateAudio(QByteArray)", TileLink::Queued},
    {"updateMessage()", "updateMessage()", TileLink::DirectUnlessSelfPainting},
    {"updateInfo()", "updateInfo()", TileLink::Auto},
    {"updateConnectionStatus(bool)", "updateConnectionStatus(bool)", TileLink::Auto},
    {"updateSetPlayMode(bool)", "updateSetPlayMode(bool)", TileLink::Auto},
    {"updateNoVideoEvent(bool)", "updateNoVideoEvent(bool)", TileLink::Auto},
    {"updateMotionEvent(bool)", "updateMotionEvent(bool)", TileLink::Auto},
    {"updateSensorEvent(bool)", "updateSensorEvent(bool)", TileLink::Auto},
    {"updatePanicEvent(bool)", "updatePanicEvent(bool)", TileLink::Auto},
    {"updateRecordEvent(int)", "updateRecordEvent(int)", TileLink::Auto},
    {"updateAudioRecordEvent(bool)", "updateAudioRecordEvent(bool)", TileLink::Auto},
    {"updateSize(int,int)", "updateSize(int,int)", TileLink::Queued},
    {"changeSpeed(int)", "playChangeSpeed(int)", TileLink::Direct},
    {"signalPlayTimeUpdate(long)", "playTimeUpdate(long)", TileLink::Queued},
    {"responseMic(bool,bool)", "responseMicTrans(bool,bool)", TileLink::Auto},
    {"setupPbControl(ZarimPlaybackStatus)", "setupPbControl(ZarimPlaybackStatus)", TileLink::Direct},
    // Relayed on this thread, as the speed is: the main window hears a play's
    // lock of its time field before that play's speed, never after a pause
    // it unlocked the field for.
    {"sigSetEnabledPlaybackTimeEdit(bool)", "sigSetEnabledPlaybackTimeEdit(bool)", TileLink::Direct},
    {"sigSmartSearchData(int,int,int,QStringList,QStringList,QStringList,QStringList,QStringList)",
     "sigSmartSearchData(int,int,int,QStringList,QStringList,QStringList,QStringList,QStringList)", TileLink::Auto},
    {"sigSmartSearchJpeg(int,int,int,int,char,int,QByteArray)",
     "sigSmartSearchJpeg(int,int,int,int,char,int,QByteArray)", TileLink::Auto},
};
// Catches a row added or lost by accident; it checks the number of rows only, not that their
// signatures exist.
static_assert(sizeof kTileConnections / sizeof kTileConnections[0] == 20, "a view has 20 signals to its tile");

} // namespace

ZarimView::ZarimView(const siteInfo *site, QObject *parent)
    : QThread(parent)
    , m_clock(std::make_shared<ZarimViewClock>())
    , m_decoder(std::make_unique<ZarimVideoDecoder>())
    , m_position(std::make_shared<ZarimPlaybackPosition>())
    , m_dateTimeFormat(QLocale::system().dateTimeFormat(QLocale::ShortFormat))
{
    // Qt can carry a custom type through a queued connection only once the type is registered.
    qRegisterMetaType<ZarimPlaybackStatus>();
    // The mailbox keeps a way to signal m_wakeup, so a request left by another thread interrupts
    // the socket wait in receiveLoop().
    m_mailbox.setWakeup(&m_wakeup);
    // Without a site each field reads as zero; a master then has no cameras and cannot open a
    // stream.
    std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
    if (site) {
        m_site = siteCopyWithoutNames(*site);
        const int current = m_site.curChannel;
        // curChannel indexes the deinterlace array, so a value outside it leaves the field drop
        // setting at its default.
        if (current >= 0 && current < KY_MAX_CHANNELS)
            m_fieldDropSetting = m_site.deinterlace[current];
    }
}

ZarimView::~ZarimView()
{
    // A view deleted while still registered must not stay reachable by the master.
    ZarimViewRegistry::leave(this);
    // The thread must have ended before the members are destroyed, because run() uses them to its
    // last line.
    if (isRunning())
        stop(true);
    QMutexLocker lock(&m_viewMutex);
    m_audioDecoder.close();
}

// Replaces the decoder without a lock, so call it before start() and before another thread reads
// the picture. A decoderThreads value of 0 or less becomes 1.
void ZarimView::configure(const Settings &settings)
{
    m_settings = settings;
    m_streamType = settings.streamType;
    m_decoder = std::make_unique<ZarimVideoDecoder>(outputFor(settings), std::max(1, settings.decoderThreads));
}

ZarimView::Role ZarimView::role() const
{
    // playbackMaster is tested first and wins even when live is set as well.
    if (m_settings.playbackMaster)
        return Role::PlaybackMaster;
    return m_settings.live ? Role::Live : Role::Playback;
}

// A null clock is ignored because run() uses m_clock without checking it. The swap takes no lock,
// so it belongs before start().
void ZarimView::setClock(std::shared_ptr<ZarimViewClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

QString ZarimView::message() const
{
    QMutexLocker lock(&m_viewMutex);
    return m_message;
}

void ZarimView::setMessage(const QString &text, bool notify)
{
    {
        QMutexLocker lock(&m_viewMutex);
        m_message = text;
    }
    // Emitted after the lock is released: a directly connected slot runs inside this call and may
    // read message(), which takes the same lock.
    if (notify)
        emit updateMessage();
}

// ---- life -------------------------------------------------------------------------

void ZarimView::start(QObject *tile)
{
    zarimInitDecoders();
    connectTile(tile ? tile : parent());
    // Both flags are set before the thread starts; otherwise run() could find m_running still
    // false and leave its loop at once.
    m_stopped = false;
    m_running = true;
    QThread::start(QThread::InheritPriority);
}

// With wait true the call returns after the thread has ended and the caller still owns the view.
// With wait false the view deletes itself, and the caller must not use the pointer afterwards.
void ZarimView::stop(bool wait)
{
    if (!wait) {
        // Connected before isRunning() is tested, so a thread ending in between is still noticed.
        // If both paths ask for the deletion, Qt carries it out once.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        if (!isRunning())
            deleteLater(); // finished already, or never started
    }
    // The tile may go away before the thread does, so its links are cut first. The finished
    // connection is not in m_tileConnections and survives this.
    disconnectTile();
    m_stopped = true;
    m_running = false;
    // Must follow the clearing of m_running, so that a thread woken from its socket wait sees the
    // new value and leaves. A pause in sleepMs() is not cut short by this; the flag is seen after
    // it.
    m_wakeup.wake();
    if (wait)
        QThread::wait();
}

void ZarimView::connectTile(QObject *tile)
{
    // Drops the links of an earlier start(), which would otherwise deliver each signal twice.
    disconnectTile();
    if (!tile)
        return;
    const QMetaObject *mine = metaObject();
    const QMetaObject *theirs = tile->metaObject();
    for (const TileConnection &c : kTileConnections) {
        // Normalising makes both sides comparable to the form in which the meta-object stores
        // signatures, without stray spaces or const references.
        const int signalIndex = mine->indexOfSignal(QMetaObject::normalizedSignature(c.signal).constData());
        const int receiverIndex = theirs->indexOfMethod(QMetaObject::normalizedSignature(c.receiver).constData());
        if (signalIndex < 0 || receiverIndex < 0)
            continue; // the tile does not take this one
        Qt::ConnectionType type = Qt::AutoConnection;
        switch (c.link) {
        case TileLink::Direct:
            type = Qt::DirectConnection;
            break;
        case TileLink::Queued:
            type = Qt::QueuedConnection;
            break;
        case TileLink::DirectUnlessSelfPainting:
            // Signals from run() are emitted on the view's thread. A direct link runs the tile's
            // slot right there, while an automatic one queues it to the thread the tile lives in,
            // where a widget has to paint.
            type = m_settings.selfPainting ? Qt::AutoConnection : Qt::DirectConnection;
            break;
        case TileLink::Auto:
            break;
        }
        m_tileConnections << connect(this, mine->method(signalIndex), tile, theirs->method(receiverIndex), type);
    }
}

void ZarimView::disconnectTile()
{
    for (const QMetaObject::Connection &c : std::as_const(m_tileConnections))
        disconnect(c);
    m_tileConnections.clear();
}

// ---- thread body --------------------------------------------------------------------

void ZarimView::run()
{
    const Role myRole = role();
    char *buffer = nullptr;
    uint32_t capacity = 0;
    if (myRole == Role::Live) {
        capacity = kLiveBufferSize;
    } else {
        // Playback roles report themselves connected straight away; a live view does so only when
        // receiveLoop() begins. A plain playback view leaves capacity at 0 and gets no receive
        // buffer.
        emit updateConnectionStatus(true);
        emit updateSetPlayMode(true);
        if (myRole == Role::PlaybackMaster)
            capacity = kMasterBufferSize;
    }
    if (capacity)
        buffer = static_cast<char *>(std::malloc(capacity));
    setMessage(QString(), true);

    std::unique_ptr<ZarimClient> client;
    if (myRole == Role::Playback) {
        while (m_running.load())
            m_clock->sleepMs(pacingPass());
        // Frames the master queued before m_stopped was set may still be waiting here; they must
        // not be shown by a later start().
        flushQueues();
        m_heldFrame.reset();
    } else if (buffer) {
        while (m_running.load()) {
            // The old client goes before the new one is built, so two clients never share the
            // buffer.
            client.reset();
            client = std::make_unique<ZarimClient>(capacity, &buffer);
            if (connectionAttempt(*client, buffer) && m_running.load())
                m_clock->sleepMs(m_timings.reconnectPauseMs);
            // The client was given the address of the buffer pointer and could replace the block,
            // so the size is read back for the next client along with the pointer.
            capacity = client->bufferCapacity();
        }
    } else {
        KY_WARN << "no memory for the receive buffer";
    }

    clearPicture();
    {
        QMutexLocker lock(&m_viewMutex);
        m_message.clear();
    }
    // The client refers to the buffer, so it is closed and destroyed before the buffer is freed.
    if (client) {
        client->closeConnection();
        client.reset();
    }
    std::free(buffer);
}

// Makes one connection and serves it until it ends: connect, request the channel info, wait for
// the reply, open the stream, receive. Returns false only when the view was stopped while waiting
// for the reply; each other outcome returns true, which makes run() pause before the next try.
bool ZarimView::connectionAttempt(ZarimClient &client, char *&buffer)
{
    const bool live = role() == Role::Live;
    if (live) {
        emit updateConnectionStatus(false);
        emit updateSetPlayMode(false);
    }
    client.setHost(m_settings.host);
    client.setPort(m_settings.port);
    client.setUser(m_settings.user);
    client.setPassword(m_settings.password);
    client.resetConnectCount();
    client.setConnectWait(m_timings.connectWaitMs);
    client.setSessionId(siteSessionId(m_site));
    setMessage(tr("Connecting..."), true);

    client.createSocket();
    if (client.connectSocket() != 1) {
        setMessage(tr("Destination not found"), true);
        return true;
    }
    if (!client.requestChannelInfo()) {
        setMessage(tr("Connection closed"), true);
        return true;
    }
    uint8_t header[ZARIM_HEADER_SIZE];
    int got = 0;
    // A result of 0 means no complete packet yet, so the loop pauses and asks again. m_running is
    // checked on each round, since a silent peer would otherwise keep stop(true) waiting.
    while ((got = client.readPacket(header, buffer)) == 0) {
        if (!m_running.load())
            return false;
        m_clock->sleepMs(m_timings.firstReadPauseMs);
    }
    if (got < 0) {
        setMessage(tr("Connection closed"), true);
        return true;
    }
    const uint32_t length = zarim::headerLength(header);
    // A partly refused reply is only logged; the attempt continues with what the client could
    // read.
    if (!client.parseChannelInfo(buffer, length))
        KY_WARN << "channel info partly refused";
    m_audioSampleRate = int(client.audioSampleRate());
    m_audioSampleBits = int(client.audioSampleBits());
    const uint32_t version = zarim::headerVersion(header);
    m_packetVersion = version;
    if (version != ZARIM_PACKET_VERSION)
        KY_LOG << "packet version:" << version;
    m_channelHasAudio = client.hasAudio(m_settings.channel);
    m_channelHasPtz = client.hasPtz(m_settings.channel);
    emit updateInfo();
    setMessage(QString(), false);

    bool opened = false;
    if (live) {
        opened = client.requestStreamOpen(m_settings.channel, m_streamType.load(), 0, true, false, 0, version);
        // Units of the old version report events in separate messages that must be asked for.
        // Newer ones carry them in the frame header, where resVidFrame() picks them up.
        if (opened && version == ZARIM_PACKET_VERSION_OLD)
            opened = client.requestEventMask(uint32_t(m_settings.channel));
    } else {
        // The clamp keeps the loop inside ids and the result countable: 4 cameras give the ids 0,
        // 1, 2 and 3. With none, no request is sent and the attempt counts as failed.
        const int cameras = std::clamp(m_site.camera, 0, ZARIM_VIEW_REGISTRY_SIZE);
        uint8_t ids[ZARIM_VIEW_REGISTRY_SIZE];
        for (int i = 0; i < cameras; ++i)
            ids[i] = uint8_t(i);
        opened = cameras > 0 && client.requestMultiStreamOpen(ids, cameras, uint8_t(m_streamType.load()), 0);
    }
    // Set without a notice because the updateMessage() below announces either outcome.
    if (!opened)
        setMessage(tr("Connection closed"), false);
    emit updateMessage();
    if (!opened)
        return true;

    receiveLoop(client, buffer);
    // Still running here means the connection broke, so the last picture must not stay up as if it
    // were current. After a stop, run() does the clearing.
    if (m_running.load()) {
        clearPicture();
        setMessage(tr("Connection closed"), true);
    }
    return true;
}

void ZarimView::receiveLoop(ZarimClient &client, char *&buffer)
{
    // Event marks left over from the previous connection are taken back before new ones can
    // arrive.
    emit updateNoVideoEvent(false);
    emit updateMotionEvent(false);
    emit updateSensorEvent(false);
    emit updatePanicEvent(false);
    emit updateRecordEvent(-1);
    emit updateConnectionStatus(true);
    m_mailbox.resetTalkForNewConnection();
    m_mailbox.resetPlaybackForNewConnection();
    client.setNonBlocking(1);

    const bool live = role() == Role::Live;
    ZarimClientSender sender(client);
    uint8_t header[ZARIM_HEADER_SIZE];
    // The thread sleeps on its socket until data arrive, a request is left
    // in the mailbox (the setters signal the wake-up) or the view is stopped.
    // Requests left while there was no connection go out first.
    bool sendDue = true;
    while (m_running.load()) {
        bool readable = false;
        bool writable = false;
        bool woken = false;
        const int polled = client.waitSocket(sendDue, &m_wakeup, &readable, &writable, &woken);
        if (woken)
            sendDue = true;
        if (polled == 0) {
            // Keeps the loop from spinning when the wait returns with nothing to do.
            m_clock->sleepMs(m_timings.busyPauseMs);
            continue;
        }
        if (polled < 0 || !m_running.load())
            break;
        if (writable && sendDue) {
            // Cleared before sending, so a request left during the send raises the wake-up again
            // and gets its own turn.
            sendDue = false;
            if (live) {
                m_mailbox.sendLive(sender, {m_settings.channel, m_streamType.load()});
            } else if (m_mailbox.playbackPending()) {
                m_mailbox.sendPlayback(
                    sender, m_site.camera,
                    [this](int speed) {
                        // The size of the speed goes to the position shared with the attached
                        // views, while the signal keeps the sign: -4 is stored as 4 and emitted as
                        // -4, and 0 is stored as 1.
                        m_position->speed = std::max(1, std::abs(speed));
                        emit changeSpeed(speed);
                    },
                    [this] { emit sigSetEnabledPlaybackTimeEdit(false); });
            }
        }
        if (!readable)
            continue;
        // What has arrived is taken at once, a bounded number of packets per
        // wake so that a busy stream does not hold requests back.
        for (int n = 0; n < kPacketsPerWake && m_running.load(); ++n) {
            const int got = client.readPacket(header, buffer);
            // Back in connectionAttempt(), a return with m_running still set is reported as a
            // closed connection.
            if (got < 0)
                return;
            if (got == 0)
                break;
            dispatchPacket(zarim::headerCommand(header), buffer, zarim::headerLength(header));
        }
    }
}

// ---- dispatch -----------------------------------------------------------------------

void ZarimView::dispatchPacket(uint32_t command, const char *payload, size_t length)
{
    switch (command) {
    case ZARIM_RES_EVENT: {
        // Later versions deliver events with each frame, so handling this message too would report
        // them twice.
        if (m_packetVersion.load() != ZARIM_PACKET_VERSION_OLD)
            return;
        wire::Reader reader(payload, length);
        const uint32_t eventChannel = reader.u32be();
        const uint32_t word = reader.u32be();
        // One check after both reads is enough: a payload under 8 bytes fails it, and neither word
        // is used.
        if (!reader.ok()) {
            KY_WARN << "event message of" << length << "bytes is too short";
            return;
        }
        if (eventChannel == uint32_t(m_settings.channel))
            resEvent(word);
        return;
    }
    case ZARIM_RES_SMART_SEARCH_DATA: {
        ZarimSmartSearchData data;
        if (!ZarimSmartSearchData::parse(payload, length, &data)) {
            KY_WARN << "smart-search statistics of" << length << "bytes refused";
            return;
        }
        emit sigSmartSearchData(data.channel, data.dayStart, data.interval, data.lists[0], data.lists[1],
                                data.lists[2], data.lists[3], data.lists[4]);
        return;
    }
    case ZARIM_RES_SMART_SEARCH_JPEG: {
        ZarimSmartSearchJpeg jpeg;
        if (!ZarimSmartSearchJpeg::parse(payload, length, &jpeg)) {
            KY_WARN << "smart-search picture of" << length << "bytes refused: its size does not fit";
            return;
        }
        emit sigSmartSearchJpeg(jpeg.word0, jpeg.found, jpeg.index, jpeg.time, jpeg.dst, int(jpeg.jpeg.size()),
                                jpeg.jpeg);
        return;
    }
    case ZARIM_RES_MIC_CONTROL:
        resMicControl(payload, length);
        return;
    case ZARIM_FRAME_EVENT:
        KY_LOG << "ZARIM_FRAME_EVENT";
        return;
    case ZARIM_RES_STREAM_FRAME:
    case ZARIM_RES_STREAM_FRAME2: {
        // A master neither decodes nor counts the frame; handOnFrame() parses it again as an owned
        // copy that can be queued.
        if (role() == Role::PlaybackMaster) {
            handOnFrame(payload, length);
            return;
        }
        zarimFrameHeader header;
        QString error;
        if (!zarimFrameHeader::parse(payload, length, header, &error)) {
            KY_WARN << "media frame refused:" << error;
            return;
        }
        if (!header.isVideo())
            return;
        // Only the text is shown for a covert channel; its data never reach the decoder.
        if (header.isCovert()) {
            setMessage(tr("Covert"), true);
            return;
        }
        ++m_framesReceived;
        resVidFrame(header, payload + zarimFrameHeader::kSize, header.size);
        return;
    }
    case ZARIM_RES_PLAYBACK_STATUS: {
        ZarimPlaybackStatus status;
        if (!ZarimPlaybackStatus::parse(payload, length, &status)) {
            KY_WARN << "playback status of" << length << "bytes is shorter than" << ZarimPlaybackStatus::kMinSize;
            return;
        }
        // The mailbox knows which requests are still on their way, so the receiver of the signal
        // can ignore a pause report that a newer request has overtaken.
        status.pauseOutdated = m_mailbox.pauseReportOutdated(status.state == ZarimPlaybackStatus::kStatePaused);
        emit setupPbControl(status);
        return;
    }
    default:
        return;
    }
}

void ZarimView::resMicControl(const char *payload, size_t length)
{
    wire::Reader reader(payload, length);
    const uint32_t value = reader.u32be();
    if (!reader.ok()) {
        KY_WARN << "talk reply of" << length << "bytes is too short";
        return;
    }
    bool wanted = false;
    // The mailbox decides whether this view is still waiting for an answer; a reply nobody waits
    // for ends here without a signal.
    const auto [granted, toUnit] = m_mailbox.micReply(value, &wanted);
    if (wanted) {
        emit responseMic(granted, toUnit);
        KY_LOG << "<< responseMic channel(" << (toUnit ? -1 : m_settings.channel) << ") ok(" << value << ")";
    }
}

// ---- video ----------------------------------------------------------------------------

void ZarimView::resVidFrame(const zarimFrameHeader &header, const char *data, size_t length)
{
    const bool playback = role() == Role::Playback;
    // Many frames share one second, so the time text and the position signal are renewed only when
    // the second changes.
    if (header.time != m_lastFrameTime.load()) {
        setMessage(zarimFrameTimeText(header.time, header.dst == 1, m_dateTimeFormat), false);
        m_lastFrameTime = header.time;
        if (playback) {
            // Kept twice: as this view's own time and as the newest time of all views sharing the
            // position. pacingPass() compares the two to find a view that has fallen behind.
            m_lastShownTime = header.time;
            m_position->lastShownTime = header.time;
            emit signalPlayTimeUpdate(long(header.time));
        }
    }
    const ZarimVideoDecoder::Result result =
        m_decoder->decodeFrame(header, reinterpret_cast<const uint8_t *>(data), length,
                               m_fieldDropSetting.load(), m_tileHeight.load());
    if (result.codingChanged)
        KY_LOG << (header.isH264() ? "video type changed : h264" : "video type changed : jpeg");
    if (result.sizeChanged)
        emit updateSize(m_decoder->width(), m_decoder->height());
    using S = ZarimVideoDecoder::Status;
    // These frames leave before the event handling, so their event word is not reported either.
    // Waiting for a key frame is normal after a reopen and is not logged.
    if (result.status == S::WaitingForKey || result.status == S::Rejected) {
        if (result.status == S::Rejected)
            KY_WARN << "video frame refused:" << result.error;
        return;
    }
    // Events are reported before a decoding failure is looked at, because the header's event word
    // does not depend on the picture data.
    if (playback)
        emitEvents(m_eventMarks.holdPlayback(header.eventWord, m_clock->nowSeconds()));
    else if (m_packetVersion.load() > ZARIM_PACKET_VERSION_OLD)
        resEvent(header.eventWord);
    if (result.status == S::DecodeError || result.status == S::NoDecoder)
        KY_WARN << "video frame not decoded:" << result.error;
    if (result.hasPicture())
        emit updateVideo(true);
}

void ZarimView::resEvent(uint32_t eventWord)
{
    emitEvents(ZarimEventMarks::liveEvents(eventWord));
}

void ZarimView::emitEvents(const ZarimEventChanges &changes)
{
    // The record value is passed on as a number; the others are reduced to on or off.
    for (const ZarimEventChange &c : changes) {
        switch (c.signal) {
        case ZarimEventSignal::Record:
            emit updateRecordEvent(c.value);
            break;
        case ZarimEventSignal::Motion:
            emit updateMotionEvent(c.value != 0);
            break;
        case ZarimEventSignal::Sensor:
            emit updateSensorEvent(c.value != 0);
            break;
        case ZarimEventSignal::Panic:
            emit updatePanicEvent(c.value != 0);
            break;
        case ZarimEventSignal::NoVideo:
            emit updateNoVideoEvent(c.value != 0);
            break;
        case ZarimEventSignal::AudioRecord:
            emit updateAudioRecordEvent(c.value != 0);
            break;
        }
    }
}

void ZarimView::clearPicture()
{
    m_decoder->clearPicture();
}

void ZarimView::setStreamType(int type)
{
    // Stored before the mailbox is told, because that wakes the thread, which then reads
    // m_streamType to build the request.
    m_streamType = type;
    m_mailbox.setStreamChange();
}

// ---- playback: master side ----------------------------------------------------------------

bool ZarimView::handOnFrame(const char *frame, size_t length)
{
    ZarimMediaFrame owned;
    QString error;
    // The payload lies in the receive buffer, which the next packet overwrites, so the frame needs
    // its own bytes before it goes into a queue. The length is capped because the conversion to
    // int could otherwise turn negative.
    if (!frame || !ZarimMediaFrame::fromBytes(QByteArray(frame, int(std::min<size_t>(length, INT_MAX))), owned,
                                              &error)) {
        KY_WARN << "media frame refused:" << error;
        return false;
    }
    const uint32_t time = owned.header.time;
    // Held across the lookup and the push, so the target cannot leave the registry in between, and
    // so that requestChangeTime() changes its state as one step as seen from here.
    QMutexLocker lock(&g_viewRegistryMutex);
    // Until the time change has been sent, whatever arrives still belongs to the old position.
    if (m_mailbox.timeChangePending())
        return false;
    const uint32_t jumpFrom = m_jumpFromTime.load();
    // Drops frames still in transit after a jump. Jumping from 1000 to a far 5000 leaves
    // m_jumpFromTime at 1000: a frame of 1001 is refused, and the first one of about 5000 passes
    // and resets the mark to 0, which means no jump is pending.
    if (jumpFrom != 0 && absDiff(time, jumpFrom) < kJumpWindowSeconds)
        return false;
    if (owned.header.channel >= uint32_t(ZARIM_VIEW_REGISTRY_SIZE))
        return false;
    ZarimView *target = ZarimViewRegistry::viewLocked(int(owned.header.channel));
    if (!target)
        return false;
    target->receiveFrame(owned);
    m_lastFrameTime = time;
    m_jumpFromTime = 0;
    return true;
}

// Returns true when the move is long enough to count as a jump. A shorter move keeps the queued
// frames and lets playback run on to the new time.
bool ZarimView::requestChangeTime(uint32_t time, int offset, bool dst)
{
    QMutexLocker lock(&g_viewRegistryMutex);
    m_mailbox.setTimeChange(time, offset, dst);
    const uint32_t last = m_lastFrameTime.load();
    bool jumped = false;
    if (absDiff(time, last) > kJumpWindowSeconds) {
        m_jumpFromTime = last;
        for (ZarimView *view : g_viewRegistry) {
            // Only a flag is set, because the held frame and the sound state belong to the view's
            // own thread; pacingPass() does the flushing there.
            if (view)
                view->m_flushRequested = true;
        }
        jumped = true;
    }
    // The target counts as the last time at once, so a second request made before a frame arrives
    // is measured from it.
    m_lastFrameTime = time;
    return jumped;
}

void ZarimView::setPlaybackAudio(bool on, int channel)
{
    // Read before it is overwritten below: switching off silences the channel recorded by the
    // previous call, not the one passed in.
    const uint32_t previous = m_audioChannel.load();
    m_mailbox.setAudioChannel(on, channel);
    m_audioEnabled = on;
    {
        QMutexLocker lock(&g_viewRegistryMutex);
        if (on) {
            if (ZarimView *view = ZarimViewRegistry::viewLocked(channel))
                view->enableAudio(true);
        } else if (previous < uint32_t(ZARIM_VIEW_REGISTRY_SIZE)) {
            if (ZarimView *view = ZarimViewRegistry::viewLocked(int(previous))) {
                view->m_audioPrebuffer = 0;
                view->enableAudio(false);
            }
        }
    }
    // A channel of -1 is stored as 4294967295, which the range checks against the registry size
    // turn away.
    m_audioChannel = uint32_t(channel);
}

void ZarimView::setPlaybackAudioDelay(int seconds)
{
    QMutexLocker lock(&g_viewRegistryMutex);
    const uint32_t channel = m_audioChannel.load();
    if (!m_audioEnabled.load() || channel >= uint32_t(ZARIM_VIEW_REGISTRY_SIZE))
        return;
    ZarimView *view = ZarimViewRegistry::viewLocked(int(channel));
    if (!view)
        return;
    const uint32_t rate = uint32_t(std::max(0, m_audioSampleRate.load()));
    // The amount is in decoded bytes, two per sample, and pacingPass() compares it with the queued
    // sound. At a rate of 8000, 3 seconds give 48000 bytes; 0 or less gives 8000. The rate is the
    // one reported on the master's connection, so this must be called on the master.
    view->m_audioPrebuffer = seconds > 0 ? rate * 2u * uint32_t(seconds) : rate;
}

// ---- playback: view side --------------------------------------------------------------------

void ZarimView::attachToMaster(int channel, ZarimView *master)
{
    m_registryChannel = channel;
    // From here on the views of one master share its speed and newest shown time. The pointer is
    // swapped without a lock, so attach before start().
    if (master)
        m_position = master->m_position;
}

void ZarimView::enableAudio(bool on)
{
    // Set before the queue is emptied, so that receiveFrame() already turns new sound away.
    m_audioEnabled = on;
    {
        QMutexLocker lock(&m_viewMutex);
        if (on)
            m_audioDecoder.open();
        else
            m_audioDecoder.close();
    }
    if (!on) {
        m_audioQueue.clear();
        // Zero means that no sound has been played yet; an old time would mislead holdsForAudio()
        // when sound is switched on again.
        m_audioClock = 0;
    }
}

bool ZarimView::receiveFrame(const ZarimMediaFrame &frame)
{
    // Called on the master's thread, possibly while this view is ending; a frame queued after the
    // stop would find no one to take it.
    if (m_stopped.load())
        return false;
    const zarimFrameHeader &h = frame.header;
    if (h.isVideo()) {
        if (m_videoOverflow.load()) {
            // After an overflow only a picture that decodes on its own restarts the queue.
            if (h.isH264() && !h.isKey())
                return false;
            m_videoOverflow = false;
        }
        if (!m_videoQueue.push(frame)) {
            // Later H.264 pictures build on the lost one, so they are refused too until a key
            // frame arrives.
            m_videoOverflow = true;
            KY_WARN << "playback video queue of channel" << h.channel << "is full; waiting for a key frame";
            return false;
        }
        ++m_framesReceived;
        return true;
    }
    if (h.isAudio()) {
        // Worked out even while sound is off, so that the ratio is known as soon as it is switched
        // on.
        if (m_audioRatioPcm.load() == 0) {
            const ZarimAudioDecoder::Ratio ratio = ZarimAudioDecoder::ratioFor(h.kind);
            if (ratio.isValid()) {
                // Stored before the PCM part, while pacingPass() loads them the other way round,
                // so a non-zero PCM value is never paired with a missing coded one.
                m_audioRatioCoded = ratio.coded;
                m_audioRatioPcm = ratio.pcm;
            }
        }
        // Sound of a channel whose sound is off would only wait in the queue.
        if (!m_audioEnabled.load())
            return false;
        if (!m_audioQueue.push(frame)) {
            KY_WARN << "playback sound queue of channel" << h.channel << "is full; block dropped";
            return false;
        }
        return true;
    }
    return false;
}

// True while the picture must wait for the sound to catch up. With the clock at 100 a picture of
// 102 waits until a sound block of 102 or later is handled, provided 2 seconds lie within the jump
// window. A clock of 0 holds the picture until the first block.
bool ZarimView::holdsForAudio(const zarimFrameHeader &header) const
{
    const uint32_t clock = m_audioClock.load();
    if (!m_audioEnabled.load() || clock >= header.time)
        return false;
    // A picture far ahead of the sound belongs to another position (frames
    // sent before a jump or a play request took effect): it is not waited for.
    if (clock != 0 && header.time - clock > kJumpWindowSeconds)
        return false;
    // A channel whose sound stopped must not hold its pictures without end.
    return m_videoQueue.dataBytes() < kVideoQueueBytes / 4 * 3;
}

void ZarimView::flushQueues()
{
    m_videoQueue.clear();
    m_audioQueue.clear();
}

void ZarimView::handleAudioFrame(const ZarimMediaFrame &frame)
{
    QByteArray pcm;
    {
        QMutexLocker lock(&m_viewMutex);
        // Moved on before decoding, so a damaged block still releases the pictures waiting for its
        // time.
        m_audioClock = frame.header.time;
        QString error;
        if (!m_audioDecoder.decode(frame.header.kind, frame.data, &pcm, &error)) {
            KY_WARN << "sound block not decoded:" << error;
            return;
        }
    }
    if (!pcm.isEmpty())
        emit updateAudio(pcm);
}

// One step of playback: at most one sound block and one picture. Returns the pause in milliseconds
// before the next step, the short one if something was handled.
int ZarimView::pacingPass()
{
    if (m_flushRequested.load()) {
        flushQueues();
        m_decoder->close(); // the next H.264 picture waits for a key frame
        m_audioReady = false;
        m_audioClock = 0;
        m_heldFrame.reset();
        m_flushRequested = false;
        return m_timings.pacingIdlePauseMs;
    }
    bool work = false;

    if (!m_audioReady) {
        const int pcm = m_audioRatioPcm.load();
        const int coded = m_audioRatioCoded.load();
        if (pcm > 0 && coded > 0) {
            // Dividing first counts whole coded units only. With a ratio of 1 coded to 2 PCM
            // bytes, 4000 queued bytes make 8000, which does not exceed a prebuffer of 8000; 4001
            // make 8002 and start the sound.
            const qint64 decoded = m_audioQueue.dataBytes() / coded * pcm;
            if (decoded > qint64(m_audioPrebuffer.load()))
                m_audioReady = true;
        }
    }
    if (m_audioReady) {
        std::optional<ZarimMediaFrame> sound = m_audioQueue.pop();
        if (!sound) {
            // The sound ran dry, so the prebuffer has to fill again before it resumes; otherwise
            // each late block would cause a gap.
            m_audioReady = false;
        } else {
            handleAudioFrame(*sound);
            work = true;
        }
    }

    bool queueWasEmpty = false;
    // A picture that has to wait stays here between passes, ahead of the queue, so the order is
    // kept.
    if (!m_heldFrame) {
        m_heldFrame = m_videoQueue.pop();
        queueWasEmpty = !m_heldFrame;
    }
    if (m_heldFrame && !holdsForAudio(m_heldFrame->header)) {
        resVidFrame(m_heldFrame->header, m_heldFrame->data.constData(), size_t(m_heldFrame->data.size()));
        m_heldFrame.reset();
        work = true;
    }

    const uint32_t mine = m_lastShownTime.load();
    if (queueWasEmpty && !m_heldFrame && mine != 0) {
        const uint32_t newest = m_position->lastShownTime.load();
        // Recorded time passes faster at higher speed, so the permitted lag grows with it: at
        // speed 4 a view may be four times kStaleSeconds behind the newest one before it goes
        // blank.
        const uint32_t speed = uint32_t(std::max(1, m_position->speed.load()));
        if (absDiff(mine, newest) > kStaleSeconds * speed) {
            setMessage(QString(), false);
            m_decoder->resetCounters();
            clearPicture();
            emit updateVideo(false);
            m_eventMarks.clearMarks();
            // Zero disables this test until another picture time is shown, so the blanking happens
            // once and not on each idle pass.
            m_lastShownTime = 0;
        }
    }
    return work ? m_timings.busyPauseMs : m_timings.pacingIdlePauseMs;
}
