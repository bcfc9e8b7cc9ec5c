/*
 * Runs one connection to a unit on a thread of its own, either to receive audio or to serve disk
 * and backup requests. The owner's request methods only fill a mailbox under m_mutex; run
 * connects, polls the socket, sends what the mailbox holds when it can write, and hands each
 * packet to dispatch, which answers by signals. Clearing m_running asks the thread to end, and
 * m_serving tells stopThread whether the request loop has been reached. The client belongs to the
 * thread, which creates and deletes it; other threads touch it only under the mutex.
 */
#include "common/unit/kysinglecontrol.h"

#include "platform/log/tracelog.h"
#include "common/unit/zarimclient.h"
#include "common/unit/zarimprotocol.h"
#include "common/unit/zarimrequest.h"
#include "common/wire/wirebytes.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <new>
#include <cstring>

namespace {

constexpr int kFrameHeaderBytes = 64;
// Offsets into the frame header, each of a 32-bit big-endian word.
constexpr int kFrameKindOffset = 12;
constexpr int kFrameSizeOffset = 24;
constexpr int kEstimateSizeOffset = 8;
constexpr int kStopStepAudioMs = 10;
constexpr int kStopStepBackupMs = 20;
// Not used in any calculation here: the two rates only choose the decoder in decodeAudio.
constexpr int kRateG726 = 24;
constexpr int kRateAdpcm = 32;
// What a stop allows the request loop beyond the final sends before it wakes it.
constexpr int kStopGraceMs = 500;

} // namespace

KYSingleControl::KYSingleControl(const siteInfo &site, bool requests, int mode)
    : QThread(nullptr), m_site(siteCopyWithoutNames(site)), m_requests(requests), m_mode(mode)
{
    // Signals can carry these types over a queued connection to another thread only once they are
    // registered.
    qRegisterMetaType<zarimDiskList>();
    qRegisterMetaType<zarimResponseCopy>();
}

KYSingleControl::~KYSingleControl()
{
    // Cleared before the wake, so the thread finds the stop when its blocking call returns.
    m_running.store(false);
    {
        // run deletes the client under the same mutex, so the pointer tested here is still alive
        // when it is woken.
        QMutexLocker locker(&m_mutex);
        if (m_client)
            m_client->wake();
    }
    // A QThread must not be destroyed while it runs; for a thread never started this returns at
    // once.
    wait();
}

bool KYSingleControl::startAudioIn()
{
    if (siteTextBytes(m_site.uuid).isEmpty()) {
        m_running.store(false);
        return false;
    }
    // Set before the start, because the new thread checks it early and would leave at once if it
    // were still false.
    m_running.store(true);
    start(QThread::TimeCriticalPriority);
    KY_LOG << "Audio In:" << siteText(m_site.name) << "Ch:" << m_site.curChannel;
    return true;
}

bool KYSingleControl::startOperating(QThread::Priority priority)
{
    if (siteTextBytes(m_site.uuid).isEmpty()) {
        m_running.store(false);
        return false;
    }
    m_running.store(true);
    start(priority);
    return true;
}

void KYSingleControl::stopThread(int stepMs, bool logWaiting)
{
    if (!isRunning())
        return;
    m_running.store(false);
    bool serving = false;
    {
        // Breaks a blocking connect wait or channel-info read at once. In the
        // request loop the thread polls briefly and leaves by itself, sending
        // what the mailbox still holds; it is woken only when that overruns.
        QMutexLocker locker(&m_mutex);
        // Read under the mutex together with the client: either the thread is still connecting and
        // is woken now, or it is in the loop and gets time to finish sending.
        serving = m_serving;
        if (!serving && m_client)
            m_client->wake();
    }
    // The wait covers the time allowed for the final sends plus the grace; only after that is the
    // connection broken.
    if (serving && !wait(kFinalSendWaitMs + kStopGraceMs)) {
        QMutexLocker locker(&m_mutex);
        if (m_client)
            m_client->wake();
    }
    QElapsedTimer waited;
    waited.start();
    qint64 nextLog = kStopLogEveryMs;
    // Returns only when the thread has ended, however long that takes. The step merely sets how
    // often the log time is checked.
    while (!wait(stepMs)) {
        if (logWaiting && waited.elapsed() >= nextLog) {
            KY_LOG << "Waiting single control thread stop";
            nextLog += kStopLogEveryMs;
        }
    }
}

void KYSingleControl::stopAudioIn()
{
    stopThread(kStopStepAudioMs, false);
}

void KYSingleControl::stopOperating()
{
    stopThread(kStopStepBackupMs, true);
}

void KYSingleControl::release(KYSingleControl *&control, const QObject *receiver)
{
    if (!control)
        return;
    // Cut off first, so nothing emitted while the thread stops reaches a receiver that has already
    // let go.
    QObject::disconnect(control, nullptr, receiver, nullptr);
    control->stopOperating();
    delete control;
    // The pointer is taken by reference, so the owner's own variable becomes null and a second
    // release does nothing.
    control = nullptr;
}

bool KYSingleControl::matchesChannel(const QString &uuid, int channel) const
{
    return uuid == siteText(m_site.uuid) && channel == m_site.curChannel;
}

// ---------------------------------------------------------------- mailbox

void KYSingleControl::requestBackupQuery(bool which)
{
    // Only marks the request; the thread sends it when the socket can next be written. A second
    // query before that replaces the first, as there is one slot and no queue.
    QMutexLocker locker(&m_mutex);
    // The mask goes out with the request and later filters the reply in resBackupQuery.
    m_box.typeMask = which ? 2 : 4;
    m_box.queryPending = true;
}

void KYSingleControl::requestBackupEstimate(uint32_t start, uint32_t end, uint32_t diskId0, uint32_t diskId1,
                                            uint32_t channels, uint8_t dstFlags)
{
    QMutexLocker locker(&m_mutex);
    m_box.startTime = start;
    m_box.endTime = end;
    m_box.diskId0 = diskId0;
    m_box.diskId1 = diskId1;
    m_box.channels = channels;
    m_box.dstFlags = dstFlags;
    m_box.estimatePending = true;
}

void KYSingleControl::requestBackupStart(bool start, int fileFormat, uint32_t startTime, uint32_t endTime,
                                         uint32_t diskId0, uint32_t diskId1, uint32_t channels,
                                         const QString &fileName, bool split, uint32_t splitSize,
                                         uint8_t dstFlags)
{
    QMutexLocker locker(&m_mutex);
    // A false start is sent as operation 4, the stop of a copy.
    m_box.operation = start ? 1 : 4;
    // Format 0 gives type 2 without exe, format 1 gives type 2 with exe, and format 2 gives type 3
    // without exe.
    m_box.typeMask = fileFormat == 2 ? 3 : 2;
    m_box.exe = fileFormat == 1 ? 1 : 0;
    m_box.startTime = startTime;
    m_box.endTime = endTime;
    m_box.diskId0 = diskId0;
    m_box.diskId1 = diskId1;
    m_box.channels = channels;
    m_box.fileName = fileName;
    m_box.split = split ? 1 : 0;
    m_box.splitSize = splitSize;
    m_box.dstFlags = dstFlags;
    m_box.copyPending = true;
}

void KYSingleControl::requestBackupEject(uint32_t diskId0, uint32_t diskId1)
{
    QMutexLocker locker(&m_mutex);
    // An eject travels in the copy slot as operation 5, so serveMailbox sends it through
    // requestCopy like a start or stop.
    m_box.operation = 5;
    m_box.typeMask = 2;
    m_box.exe = 0;
    m_box.diskId0 = diskId0;
    m_box.diskId1 = diskId1;
    m_box.copyPending = true;
}

void KYSingleControl::serveMailbox()
{
    Mailbox box;
    {
        // The box is copied and its marks cleared in one hold of the lock; sending happens
        // afterwards, so the owner never waits for the network to place a request.
        QMutexLocker locker(&m_mutex);
        box = m_box;
        m_box.queryPending = m_box.estimatePending = m_box.copyPending = false;
    }
    // The send results are not checked here: a failed send closes the
    // connection, which the next poll reports.
    if (box.queryPending) {
        // Stored before the request leaves, since the reply is filtered by it.
        m_filterMask = box.typeMask;
        m_client->requestDiskInfo(uint32_t(box.typeMask));
    }
    if (box.estimatePending)
        m_client->requestEstimate(box.startTime, box.endTime, box.channels, box.diskId0, box.diskId1,
                                  box.dstFlags);
    if (box.copyPending) {
        ZarimRequest::CopyArgs args;
        args.operation = box.operation;
        args.copyType = uint32_t(box.typeMask);
        args.start = box.startTime;
        args.end = box.endTime;
        args.channelMask = box.channels;
        args.diskId0 = box.diskId0;
        args.diskId1 = box.diskId1;
        // A long local path goes out cut to its field; the local file keeps it whole.
        args.fileName = ZarimRequest::copyFileName(box.fileName);
        if (args.fileName.size() < box.fileName.toLocal8Bit().size())
            KY_LOG << "copy file name cut to" << args.fileName.size() << "bytes for the unit";
        args.exe = box.exe != 0;
        args.split = box.split != 0;
        args.splitSize = box.splitSize;
        args.dstFlags = box.dstFlags;
        if (!m_client->requestCopy(args) && m_client->isOpen()) {
            // Refused before sending (a file name holding a NUL): the waiting
            // download learns of it as a failed copy.
            zarimResponseCopy refused;
            refused.state = ZARIM_COPY_STATE_FAIL;
            refused.errorCode = ZARIM_COPY_ERROR_INVALID_REQUEST;
            emit sigResBackupStart(refused);
        }
    }
}

void KYSingleControl::flushMailbox()
{
    {
        // With nothing waiting, the closing thread skips the log line and the changed send wait.
        QMutexLocker locker(&m_mutex);
        if (!m_box.queryPending && !m_box.estimatePending && !m_box.copyPending)
            return;
    }
    KY_LOG << "Sending the requests left before the connection closes";
    // Bounds the last sends; stopThread counts on the same limit before it breaks the connection.
    m_client->setSendWait(kFinalSendWaitMs);
    serveMailbox();
}

// ---------------------------------------------------------------- thread

bool KYSingleControl::connectingUnit()
{
    // Set up completely before it is published in m_client, so another thread never sees a
    // half-prepared client.
    auto *client = new ZarimClient(kReceiveBufferBytes, &m_buffer);
    client->setHost(siteText(m_site.ip));
    client->setPort(m_site.port);
    client->setUser(siteText(m_site.id));
    client->setPassword(siteText(m_site.pw));
    client->setConnectWait(m_connectWaitMs);
    client->setSessionId(QByteArray(m_site.sid, KY_SID_SIZE));
    {
        QMutexLocker locker(&m_mutex);
        m_client = client;
    }
    // A stop that came before the client was published had nothing to wake, so the flag is checked
    // once more before the blocking connect.
    if (!m_running.load())
        return false;
    client->createSocket();
    if (client->connectSocket() < 0) {
        KY_WARN << "SingleControl Destination not found";
        endAbnormally(EndConnectFailed);
        return false;
    }
    if (!client->requestChannelInfo()) {
        KY_WARN << "SingleControl Connection closed 1";
        endAbnormally(EndAttachFailed);
        return false;
    }
    uint8_t header[ZARIM_HEADER_SIZE];
    int rc = 0;
    // Zero means no complete packet yet, so it tries again each millisecond until a packet, an
    // error or a stop.
    while (m_running.load() && (rc = client->readPacket(header, m_buffer)) == 0)
        QThread::msleep(1);
    // A stop also lands here with rc at 0; endAbnormally then stays silent because m_running is
    // already false.
    if (rc <= 0) {
        KY_WARN << "SingleControl Connection closed 2";
        endAbnormally(EndNoChannelInfo);
        return false;
    }
    client->parseChannelInfo(m_buffer, zarim::headerLength(header));
    // The sample rate and bits are known only once the channel info has been parsed.
    if (m_mode == SINGLE_CONTROL_AUDIO_IN)
        emit startAudio(client->audioSampleRate(), client->audioSampleBits());
    return true;
}

void KYSingleControl::endAbnormally(EndReason reason)
{
    // A stop asked by the owner is not an abnormal end.
    if (!m_running.load())
        return;
    // Clearing the flag ends the loop in run and lets only the first failure report: a later call
    // finds it false and returns.
    m_running.store(false);
    emit sigConnectionLost(int(reason));
    emit sigReadError();
}

void KYSingleControl::run()
{
    // malloc answers a lack of memory with null, which the branch at the end reports as a failed
    // connection.
    m_buffer = static_cast<char *>(std::malloc(kReceiveBufferBytes));

    if (m_buffer && connectingUnit()) {
        bool open = true;
        if (m_requests && m_mode == SINGLE_CONTROL_AUDIO_IN) {
            closeAudioDecoder();
            openAudioDecoder();
            if (!m_client->requestStreamOpen(m_site.curChannel, ZARIM_STREAM_PRIMARY, 0, 0, 1, 0, 0)) {
                KY_WARN << "SingleControl stream open failed, Ch:" << m_site.curChannel;
                endAbnormally(EndStreamOpenFailed);
                // Skips the loop but not the clean-up below, which has to run on every way out.
                open = false;
            }
        }
        if (open) {
            // The handshake is over; from here a read or send must not hold up the loop, which
            // also has to notice a stop.
            m_client->setNonBlocking(1);
            QMutexLocker locker(&m_mutex);
            // From now on stopThread lets the loop leave by itself and does not break the
            // connection at once.
            m_serving = true;
        }
        uint8_t header[ZARIM_HEADER_SIZE];
        bool failed = false;
        while (open && m_running.load()) {
            bool readable = false;
            bool writable = false;
            const int polled = m_client->pollSocket(&readable, &writable);
            if (polled == 0) {
                // The short sleep keeps an idle connection from using a whole processor core.
                QThread::msleep(1);
                continue;
            }
            if (polled < 0) {
                KY_WARN << "SingleControl poll failed";
                endAbnormally(EndPollFailed);
                failed = true;
                break;
            }
            // Requests go out before the read, so a steady stream of incoming packets cannot hold
            // them back.
            if (writable && m_requests)
                serveMailbox();
            if (!readable) {
                QThread::msleep(1);
                continue;
            }
            const int rc = m_client->readPacket(header, m_buffer);
            // Part of a packet has arrived; the next pass goes on reading.
            if (rc == 0) {
                QThread::msleep(1);
                continue;
            }
            if (rc < 0) {
                KY_WARN << "@ Error readPacket:" << rc;
                endAbnormally(EndReadFailed);
                failed = true;
                break;
            }
            // A bad reply may clear m_running in here, which ends the loop at its next check.
            dispatch(zarim::headerCommand(header), m_buffer, int(zarim::headerLength(header)));
            QThread::msleep(1);
        }
        // The owner stopped the thread: a stop of a copy placed just before
        // must still reach the unit, or it copies on into a closed connection.
        if (open && !failed && m_requests && m_mode == SINGLE_CONTROL_BACKUP && m_client->isOpen())
            flushMailbox();
    } else if (!m_buffer) {
        KY_WARN << "SingleControl out of memory";
        endAbnormally(EndConnectFailed);
    }

    {
        // Deleted and nulled under the mutex, because stopThread and the destructor wake the
        // client through this pointer.
        QMutexLocker locker(&m_mutex);
        m_serving = false;
        if (m_client) {
            m_client->closeConnection();
            delete m_client;
            m_client = nullptr;
        }
    }
    if (m_mode == SINGLE_CONTROL_AUDIO_IN)
        closeAudioDecoder();
    // Freed after the client is gone, since the client was given this buffer.
    std::free(m_buffer);
    m_buffer = nullptr;
    KY_LOG << "Finished Single Control thread";
}

void KYSingleControl::dispatch(uint32_t command, const char *payload, int length)
{
    switch (command) {
    case ZARIM_CMD_KEEP_ALIVE:
        KY_LOG << "Response Keep Alive";
        break;
    case ZARIM_RES_STREAM_FRAME:
    case ZARIM_RES_STREAM_FRAME2:
        if (m_mode == SINGLE_CONTROL_AUDIO_IN)
            audioFrame(payload, length);
        break;
    case ZARIM_RES_DISK_INFO:
        resBackupQuery(payload, length);
        break;
    case ZARIM_RES_COPY:
        emit sigResBackupStart(zarimResponseCopy::parse(payload, length));
        break;
    case ZARIM_RES_ESTIMATE:
        // The size is four bytes at offset 8, so a reply needs at least 12 bytes.
        if (length >= kEstimateSizeOffset + 4)
            emit sigResBackupEstimate(wire::readU32BE(payload + kEstimateSizeOffset));
        else
            KY_WARN << "Short estimate reply:" << length;
        break;
    case ZARIM_RES_COPY_DATA:
        if (!resBackupCopyData(payload, length))
            endAbnormally(EndBadReply);
        break;
    default:
        break;
    }
}

void KYSingleControl::audioFrame(const char *payload, int length)
{
    // Without a full header the words below would be read past the packet; it also keeps the
    // subtraction further down from going negative.
    if (length < kFrameHeaderBytes)
        return;
    const uint32_t kind = wire::readU32BE(payload + kFrameKindOffset);
    const uint32_t size = wire::readU32BE(payload + kFrameSizeOffset);
    if (!(kind & ZARIM_FRAME_AUDIO))
        return;
    // The data never reaches past the packet.
    if (size > uint32_t(length - kFrameHeaderBytes)) {
        // A packet of 264 bytes leaves 200 for data, so an announced 201 is dropped.
        KY_WARN << "Audio frame announces" << size << "bytes, carries" << length - kFrameHeaderBytes;
        return;
    }
    const char *data = payload + kFrameHeaderBytes;
    QByteArray pcm;
    {
        QMutexLocker locker(&m_mutex);
        if (kind & (ZARIM_AUDIO_ADPCM_32K | ZARIM_AUDIO_G723_24K)) {
            // If both coding bits are set, the 24K one decides.
            const int rate = (kind & ZARIM_AUDIO_G723_24K) ? kRateG726 : kRateAdpcm;
            if (decodeAudio(data, int(size), rate)) {
                // The output is fetched before freeBuffer lets go of it.
                pcm = m_coder->outputBytes();
                m_coder->freeBuffer();
            }
        } else if (kind & ZARIM_AUDIO_PCM) {
            // Makes a copy of its own, because the receive buffer is overwritten by the next
            // packet while a queued receiver may still need the sound.
            pcm = QByteArray(data, int(size));
        }
    }
    // A frame with no coding bit, or one the coder could not take, is dropped.
    if (!pcm.isEmpty())
        emit playAudio(pcm);
}

bool KYSingleControl::openAudioDecoder()
{
    QMutexLocker locker(&m_mutex);
    // Gives null and not an exception when memory runs out. The audio goes on without a decoder:
    // coded frames are then dropped, while PCM still plays.
    m_coder.reset(new (std::nothrow) CCoderG723);
    if (!m_coder) {
        KY_WARN << "Audiocodec not found";
        return false;
    }
    return true;
}

bool KYSingleControl::decodeAudio(const char *data, int length, int rate)
{
    // Called with the mutex held.
    if (!m_coder || length <= 0)
        return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data);
    // Rate 24 goes to the 24K decoder and any other to the ADPCM one.
    if (rate == kRateG726)
        m_coder->decode24(bytes, size_t(length));
    else
        m_coder->decodeAdpcmFrame(bytes, size_t(length));
    // No output counts as failure, and the caller drops the frame.
    return m_coder->outputSize() != 0;
}

void KYSingleControl::closeAudioDecoder()
{
    QMutexLocker locker(&m_mutex);
    m_coder.reset();
}

void KYSingleControl::resBackupQuery(const char *payload, int length)
{
    bool truncated = false;
    // A cut-off list is still used as far as its records go; only a warning tells of the rest.
    const QList<zarimDiskList> disks = zarimDiskList::parseList(payload, length, &truncated);
    if (truncated)
        KY_WARN << "Disk list announces more records than it carries; using" << disks.size();
    for (const zarimDiskList &disk : disks) {
        // A disk passes when it shares a bit with the mask of the last query: type bits 6 match
        // mask 2, type bits 4 do not. With no match, no signal is sent at all.
        if (disk.typeBits & uint32_t(m_filterMask))
            emit sigResBackupQuery(disk);
    }
}

bool KYSingleControl::resBackupCopyData(const char *payload, int length)
{
    zarimResponseCopyData head;
    if (!zarimResponseCopyData::parse(payload, length, &head)) {
        KY_WARN << "Copy data block announces more than it carries:" << head.dataSize << "of"
                << length - zarimResponseCopyData::kDataOffset;
        // dispatch turns this into the end of the connection, and the block is not acknowledged.
        return false;
    }
    const QByteArray data(payload + zarimResponseCopyData::kDataOffset, int(head.dataSize));
    // A direct connection runs the receiver's slot before emit returns. With a queued one the
    // acknowledgement would leave before the block is written.
    emit sigResBackupCopyData(data, head.dataSize, head.fileOffset, head.sequence);
    // The receiver has written the block (direct connection): acknowledge it.
    m_client->requestCopyAck(head.sequence);
    return true;
}
