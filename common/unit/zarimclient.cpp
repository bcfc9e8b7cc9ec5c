/*
 * Carries one client connection to a unit: it opens the socket, sends request packets and
 * reassembles the replies. createSocket comes before connectSocket; after that readPacket is
 * called repeatedly and keeps a partly read packet between calls. A channel-info payload goes to
 * parseChannelInfo, which fills the channel table and picks streams for each channel. The
 * stream-open requests look their streams up there, and several search and download requests take
 * the unit's channel count from the same payload. Every request leaves through sendPacket.
 */
#include "common/unit/zarimclient.h"

#include "platform/log/tracelog.h"
#include "common/wire/wirebytes.h"

#include <cstdlib>
#include <cstring>

// bufferSlot decides how payloads are stored. With a slot, readPacket allocates and grows
// *bufferSlot itself, and bufferCapacity must be the true size of what the slot already holds.
// Without one, bufferCapacity is the fixed size of the buffer handed to readPacket.
ZarimClient::ZarimClient(uint32_t bufferCapacity, char **bufferSlot, QObject *parent)
    : QObject(parent), m_capacity(bufferCapacity), m_slot(bufferSlot),
      m_sessionId(int(ZARIM_SESSION_ID_SIZE), '\0')
{
}

// Only the connection is ended here; a payload buffer in the slot is not freed and stays with the
// slot's owner.
ZarimClient::~ZarimClient()
{
    closeConnection();
}

void ZarimClient::setSessionId(const QByteArray &sessionId)
{
    m_sessionId = zarim::normalisedSessionId(sessionId);
}

void ZarimClient::resetConnectCount()
{
    m_connectCount = 0;
    m_connectCount2 = 0;
}

// Needed before connectSocket, which fails without an open socket. Dropping the read state keeps
// half a packet of an earlier connection from being continued with bytes of the new one.
void ZarimClient::createSocket()
{
    m_connectCount = 0;
    resetReadState();
    m_socket.create(m_host.toLocal8Bit(), m_port);
}

int ZarimClient::connectSocket()
{
    // Counted before the attempt, so a failure leaves it raised: three failures in a row without
    // createSocket or resetConnectCount between them give 300. Success sets it back to 0.
    m_connectCount += 100;
    if (!m_socket.isOpen() || !m_socket.connectTo(m_connectWait))
        return -1;
    m_connectCount = 0;
    return 1;
}

bool ZarimClient::sendPacket(const QByteArray &packet)
{
    // An empty packet is how a request builder reports that it refused its arguments, as
    // requestCopy shows; the caller sees the same false as for a failed send.
    if (packet.isEmpty() || !m_socket.isOpen())
        return false;
    return m_socket.sendWithin(packet.constData(), size_t(packet.size()), m_sendWaitMs);
}

// The packet is built with the session id held at this moment, so setSessionId has to run first.
bool ZarimClient::requestChannelInfo()
{
    return sendPacket(zarim::attachMessage(m_sessionId));
}

void ZarimClient::resetReadState()
{
    m_remaining = 0;
    m_received = 0;
    m_headerComplete = false;
    m_payloadTarget = nullptr;
}

uint32_t ZarimClient::grownCapacity(uint32_t length)
{
    // The result is above length even on an exact multiple: a length of two steps gives three.
    return (length / kBufferStep) * kBufferStep + kBufferStep;
}

// Reads once towards the current block, header or payload. dest is the start of the block, not the
// write position, because m_received is added here. Returns 1 when the block is complete, 0 when
// more must come and -1 after the connection was closed. If 1000 bytes are due and 600 arrive,
// m_received becomes 600, m_remaining 400 and the result is 0; the next call continues at byte
// 600.
int ZarimClient::receivePart(uint8_t *dest)
{
    const UnitSocket::ReadResult result = m_socket.receive(dest + m_received, size_t(m_remaining));
    switch (result.status) {
    case UnitSocket::ReadStatus::Data:
        if (result.bytes < m_remaining) {
            m_received += int(result.bytes);
            m_remaining -= int(result.bytes);
            return 0;
        }
        m_received = 0;
        m_remaining = 0;
        return 1;
    // Nothing was read, so the counters stay and a later call resumes at the same place.
    case UnitSocket::ReadStatus::Retry:
        return 0;
    case UnitSocket::ReadStatus::Closed:
        KY_WARN << "@ Error: read size is 0.";
        break;
    case UnitSocket::ReadStatus::Error:
        KY_WARN << "@ Error:" << m_socket.error();
        break;
    }
    // Both closed and failed reads end up here. The rest of the packet can't arrive any more, so
    // its partial state goes with the socket.
    m_socket.close(true);
    resetReadState();
    return -1;
}

// Assembles one packet over as many calls as it takes: 1 for a complete packet, 0 for call again,
// -1 when there is no connection or it was just dropped. The caller's header is written only on 1.
// Between calls that return 0 the payload buffer must not be freed or replaced, since
// m_payloadTarget still points into it.
int ZarimClient::readPacket(uint8_t *header, char *buffer)
{
    if (!m_socket.isOpen()) {
        KY_WARN << "@ Error read.";
        return -1;
    }
    if (!m_headerComplete) {
        // Zero means that no header is under way; any other value is what an earlier partial read
        // left to fetch.
        if (m_remaining == 0)
            m_remaining = int(ZARIM_HEADER_SIZE);
        const int part = receivePart(m_header);
        if (part <= 0)
            return part;
        m_headerComplete = true;
        const uint32_t length = zarim::headerLength(m_header);
        // Tested before any buffer is grown, so an announced length alone can't cause a huge
        // allocation. The connection has to go, because the unread payload would otherwise be
        // taken for the next header.
        if (length > m_maxPayload) {
            KY_WARN << "@ Error: packet length" << length << "is over the limit of" << m_maxPayload
                    << "bytes; connection dropped";
            m_socket.close(true);
            resetReadState();
            return -1;
        }
    }

    // Decoded again from the stored header, because a call that resumes a payload skips the block
    // above. A length of 0 goes straight to the completed packet.
    const uint32_t length = zarim::headerLength(m_header);
    if (length > 0) {
        // Set up once per packet; a resumed call finds the target set and must not reset the
        // counters below.
        if (!m_payloadTarget) {
            if (m_slot) {
                // The second condition covers a slot that is still null or that its owner emptied:
                // it gets a buffer of the known capacity even if the payload would fit.
                if (m_capacity < length || !*m_slot) {
                    const uint32_t capacity = m_capacity < length ? grownCapacity(length) : m_capacity;
                    KY_LOG << "Re Size Buf:" << capacity;
                    // The result goes to a separate pointer because a failed realloc leaves the
                    // old block allocated; *m_slot then still refers to it. With a null slot
                    // realloc acts as malloc, so the owner must release the buffer with free.
                    char *grown = static_cast<char *>(std::realloc(*m_slot, capacity));
                    if (!grown) {
                        KY_WARN << "@ Error: no memory for a payload of" << length << "bytes";
                        m_socket.close(true);
                        resetReadState();
                        return -1;
                    }
                    *m_slot = grown;
                    m_capacity = capacity;
                }
                m_payloadTarget = *m_slot;
            } else {
                // Without a slot the buffer cannot grow: refuse what does not fit.
                if (!buffer || m_capacity < length) {
                    KY_WARN << "@ Error: payload of" << length << "bytes does not fit the buffer of" << m_capacity;
                    m_socket.close(true);
                    resetReadState();
                    return -1;
                }
                m_payloadTarget = buffer;
            }
            m_remaining = int(length);
            m_received = 0;
        }
        const int part = receivePart(reinterpret_cast<uint8_t *>(m_payloadTarget));
        if (part <= 0)
            return part;
    }

    std::memcpy(header, m_header, ZARIM_HEADER_SIZE);
    resetReadState();
    return 1;
}

bool ZarimClient::setNonBlocking(int mode)
{
    return m_socket.setNonBlocking(mode != 0);
}

int ZarimClient::pollSocket(bool *readable, bool *writable)
{
    return m_socket.poll(readable, writable, kPollWaitMs);
}

// Only write interest and the wakeup are set; the other wait settings keep the defaults of
// WaitFor.
int ZarimClient::waitSocket(bool wantWrite, PollWakeup *wakeup, bool *readable, bool *writable, bool *woken)
{
    UnitSocket::WaitFor what;
    what.writable = wantWrite;
    what.wakeup = wakeup;
    return m_socket.wait(what, readable, writable, woken);
}

void ZarimClient::closeConnection()
{
    if (m_socket.isOpen())
        m_socket.closeAbortively();
    resetReadState();
}

// ---- Channel info --------------------------------------------------------------

bool ZarimClient::parseChannelInfo(const char *payload, size_t length)
{
    // The old table goes first, so even a failed parse leaves none of the earlier channels, and
    // pointers from findChannel or findStream are invalid from here on.
    m_channels.clear();
    std::memset(m_unitInfo, 0, sizeof m_unitInfo);
    if (!payload || length < sizeof(zarimUnitInfo)) {
        KY_WARN << "channel info of" << length << "bytes is shorter than the unit info";
        return false;
    }
    wire::Reader reader(payload, length);
    std::memcpy(m_unitInfo, reader.take(sizeof(zarimUnitInfo)), sizeof m_unitInfo);
    // Read as signed, so a word of 0x80000000 or more counts as no channels, just like 0.
    const auto count = int32_t(wire::readU32BE(m_unitInfo));
    if (count <= 0)
        return true;

    bool clean = true;
    // The loop is bounded by the payload as well as by count: the first record that does not fit
    // ends it with false, and the channels read before it stay in the table.
    for (int32_t index = 0; index < count; ++index) {
        const uint8_t *record = reader.take(sizeof(zarimChannelInfo));
        if (!record) {
            KY_WARN << "channel info: record" << index << "of" << count << "runs past the" << length
                    << "bytes received";
            return false;
        }
        const size_t streamCount = record[3];
        // Taken before the channel id is checked, so that a refused channel's streams are skipped
        // too and the next record is read from its proper start.
        const uint8_t *entries = reader.take(streamCount * sizeof(zarimStreamInfo));
        if (!entries) {
            KY_WARN << "channel info: the" << streamCount << "streams of channel" << int(record[0])
                    << "run past the" << length << "bytes received";
            return false;
        }
        if (record[0] >= ZARIM_MAX_CHANNELS) {
            KY_WARN << "channel info: channel id" << int(record[0]) << "refused";
            // A refused id costs only its own channel; the rest is still parsed, but the result is
            // false.
            clean = false;
            continue;
        }
        ZarimChannel channel;
        channel.channelId = record[0];
        channel.kept = record[1];
        channel.ptz = record[2];
        channel.streamCount = record[3];
        channel.audio = record[4];
        channel.streams.resize(streamCount);
        if (streamCount > 0)
            std::memcpy(channel.streams.data(), entries, streamCount * sizeof(zarimStreamInfo));
        chooseStreams(channel);
        m_channels.push_back(std::move(channel));
    }
    return clean;
}

// Finds the best enabled stream of one kind that has all bits of mask; a mask of 0 accepts any
// capabilities. The exclusions are compared by address, so they must point into this same
// channel's streams. Returns null when nothing fits.
const zarimStreamInfo *ZarimClient::selectStream(const ZarimChannel &channel, uint8_t kind, uint32_t mask,
                                                 const zarimStreamInfo *exclude1, const zarimStreamInfo *exclude2)
{
    const zarimStreamInfo *choice = nullptr;
    for (const zarimStreamInfo &entry : channel.streams) {
        if (!entry.enabled() || entry.kind() != kind || &entry == exclude1 || &entry == exclude2)
            continue;
        if ((entry.capabilities() & mask) != mask)
            continue;
        // A later entry wins only if it is higher in both ranks. After word 5, byte 2, an entry
        // with 9 and 2 is passed over, while 9 and 3 replaces it; on ties the earlier entry stays.
        if (!choice)
            choice = &entry;
        else if (entry.rankWord() > choice->rankWord() && entry.rankByte() > choice->rankByte())
            choice = &entry;
    }
    return choice;
}

// Fills the three roles in order, each falling back to weaker choices, with later roles avoiding
// the streams already taken. With one video stream fit for primary and one JPEG stream, primary is
// the video and secondary the JPEG; no other JPEG is left for the still, so it shares the
// secondary's.
void ZarimClient::chooseStreams(ZarimChannel &channel)
{
    const auto video = [&channel](uint32_t mask, const zarimStreamInfo *ex1, const zarimStreamInfo *ex2) {
        return selectStream(channel, ZARIM_STREAM_KIND_VIDEO, mask, ex1, ex2);
    };
    const auto jpeg = [&channel](const zarimStreamInfo *ex1, const zarimStreamInfo *ex2) {
        return selectStream(channel, ZARIM_STREAM_KIND_JPEG, 0, ex1, ex2);
    };

    const zarimStreamInfo *primary = video(ZARIM_STREAM_CAP_PRIMARY, nullptr, nullptr);
    if (!primary)
        primary = video(ZARIM_STREAM_CAP_SECONDARY, nullptr, nullptr);
    if (!primary)
        primary = video(ZARIM_STREAM_CAP_SECONDARY_LOW, nullptr, nullptr);
    if (!primary)
        primary = jpeg(nullptr, nullptr);

    const zarimStreamInfo *secondary = video(ZARIM_STREAM_CAP_SECONDARY, primary, nullptr);
    if (!secondary)
        secondary = video(ZARIM_STREAM_CAP_SECONDARY_LOW, primary, nullptr);
    if (!secondary)
        secondary = jpeg(primary, nullptr);
    // Sharing the primary is the last resort. If there is no primary either, no stream matched at
    // all and all three roles end up as kNoStream.
    if (!secondary)
        secondary = primary;

    const zarimStreamInfo *still = jpeg(primary, secondary);
    if (!still)
        still = secondary;

    // The order is the meaning of streamType in findStream, which uses it as the index into
    // chosen. Ids are stored rather than pointers, so the choice does not depend on where the
    // channel is moved afterwards.
    const zarimStreamInfo *roles[ZARIM_STREAM_ROLES] = {primary, secondary, still};
    for (int role = 0; role < ZARIM_STREAM_ROLES; ++role)
        channel.chosen[role] = roles[role] ? roles[role]->streamId() : ZarimChannel::kNoStream;
}

const ZarimChannel *ZarimClient::findChannel(int channelId) const
{
    // If the payload listed a channel id twice, the first entry is the one found.
    for (const ZarimChannel &channel : m_channels) {
        if (channel.channelId == channelId)
            return &channel;
    }
    return nullptr;
}

// Turns a role into the stream chosen for it. Null covers a role out of range, an unknown channel
// and a role without a stream. The pointer leads into the channel table and lasts until the next
// parseChannelInfo.
const zarimStreamInfo *ZarimClient::findStream(int channelId, int streamType) const
{
    if (streamType < 0 || streamType >= ZARIM_STREAM_ROLES)
        return nullptr;
    const ZarimChannel *channel = findChannel(channelId);
    if (!channel || channel->chosen[streamType] == ZarimChannel::kNoStream)
        return nullptr;
    for (const zarimStreamInfo &entry : channel->streams) {
        if (entry.streamId() == channel->chosen[streamType])
            return &entry;
    }
    return nullptr;
}

bool ZarimClient::hasPtz(int channelId) const
{
    const ZarimChannel *channel = findChannel(channelId);
    return channel && channel->ptz != 0;
}

bool ZarimClient::hasAudio(int channelId) const
{
    const ZarimChannel *channel = findChannel(channelId);
    return channel && channel->audio != 0;
}

uint32_t ZarimClient::audioSampleRate() const
{
    return wire::readU32BE(m_unitInfo + 12);
}

uint32_t ZarimClient::audioSampleBits() const
{
    return wire::readU32BE(m_unitInfo + 8);
}

// The count the unit announced, which can differ from the number of channels stored, for example
// after a refused id. It reads 0 until channel info was parsed.
uint32_t ZarimClient::unitChannelCount() const
{
    return wire::readU32BE(m_unitInfo);
}

// ---- Live control ---------------------------------------------------------------

bool ZarimClient::requestStreamOpen(int channelId, int streamType, uint32_t entryWord, bool video, bool audio,
                                    uint32_t openWord, uint32_t packetVersion)
{
    // Fails until channel info has been parsed. A match also makes the narrowing of channelId
    // below harmless, since stored ids are single bytes.
    const zarimStreamInfo *stream = findStream(channelId, streamType);
    if (!stream)
        return false;
    ZarimRequest::StreamOpenArgs args;
    args.channelId = uint8_t(channelId);
    args.entryWord = entryWord;
    args.video = video;
    args.audio = audio;
    args.openWord = openWord;
    args.packetVersion = packetVersion;
    return sendPacket(ZarimRequest::streamOpen(args, *stream));
}

bool ZarimClient::requestMultiStreamOpen(const uint8_t *channelIds, int count, uint8_t streamByte,
                                         uint32_t openWord)
{
    // Only the first channel is looked up; the other ids go to the builder as given.
    if (!channelIds || count <= 0 || !findStream(channelIds[0], ZARIM_STREAM_PRIMARY))
        return false;
    return sendPacket(ZarimRequest::multiStreamOpen(channelIds, count, streamByte, openWord));
}

bool ZarimClient::requestStreamChange(uint32_t channelId, uint32_t streamType, uint32_t mode, bool flag)
{
    return sendPacket(ZarimRequest::streamChange(channelId, streamType, mode, flag));
}

bool ZarimClient::requestPtzControl(const zarimRequestPtz &block)
{
    return sendPacket(ZarimRequest::ptzControl(block));
}

bool ZarimClient::requestRelayControl(const uint8_t block[ZARIM_RELAY_PAYLOAD_SIZE])
{
    KY_LOG << "Req relay:" << int(block[0]) << "on:" << int(block[1]);
    return sendPacket(ZarimRequest::relayControl(block));
}

bool ZarimClient::requestMicControl(int32_t channelId, bool on)
{
    return sendPacket(ZarimRequest::micControl(channelId, on));
}

bool ZarimClient::sendAudioFrame(int32_t channelId, const char *audio, int count)
{
    return sendPacket(ZarimRequest::audioFrame(channelId, audio, count));
}

bool ZarimClient::requestEventMask(uint32_t channelId)
{
    return sendPacket(ZarimRequest::eventMask(channelId));
}

// ---- Playback and search -----------------------------------------------------------

bool ZarimClient::requestPlaybackControl(uint32_t control, uint32_t speed, uint32_t direction, uint32_t value)
{
    return sendPacket(ZarimRequest::playbackControl(control, speed, direction, value));
}

bool ZarimClient::requestPlaybackChannel(uint32_t control, uint32_t value)
{
    return sendPacket(ZarimRequest::playbackChannel(control, value));
}

bool ZarimClient::requestChangeTime(uint32_t newTime, int32_t offsetSeconds, bool dst)
{
    // Used for the log line alone; the builder gets the signed offset itself. An offset of -30 is
    // logged as a backward jump, 0 or more as a forward one.
    const uint32_t control = offsetSeconds < 0 ? ZARIM_PB_JUMP_BACK : ZARIM_PB_JUMP;
    KY_LOG << "Request changing PB time:" << newTime << "DST" << (dst ? "true" : "false") << "scale:"
           << offsetSeconds << "Control:0x" + QByteArray::number(control, 16);
    return sendPacket(ZarimRequest::changeTime(newTime, offsetSeconds, dst));
}

bool ZarimClient::requestMultiPlaybackControl(const int32_t *table, int count, bool audioOn, int audioChannel,
                                              bool dst)
{
    if (audioOn && audioChannel >= 0 && audioChannel < count)
        KY_LOG << "< requestMultiPlaybackControl Audio ch:" << audioChannel;
    return sendPacket(ZarimRequest::multiPlaybackControl(table, count, audioOn, audioChannel, dst));
}

bool ZarimClient::requestRecordInfo(uint32_t start, uint32_t end, uint32_t timeUnit, bool dstFlag)
{
    KY_LOG << "record info request" << start << end << timeUnit << (dstFlag ? "true" : "false");
    // The unit's channel count is part of the request, so channel info has to be parsed before
    // this; the same holds for requestEventLog, requestEstimate and requestCopy.
    return sendPacket(ZarimRequest::recordInfo(start, end, timeUnit, dstFlag, unitChannelCount()));
}

bool ZarimClient::requestEventLog(int64_t start, int64_t end, uint32_t requestId, bool dst)
{
    // A stop is a special pair of start and end, not a separate request: the test changes only the
    // log text and both cases are sent alike.
    if (ZarimRequest::isEventLogStop(start, end))
        KY_LOG << "< requestEventLog stop";
    else
        KY_LOG << "< requestEventLog " << start << " ~ " << end << "dst" << (dst ? "true" : "false");
    return sendPacket(ZarimRequest::eventLog(start, end, requestId, dst, unitChannelCount()));
}

bool ZarimClient::requestTextSearch(const zarimRequestTextSearch &block)
{
    return sendPacket(ZarimRequest::textSearch(block));
}

bool ZarimClient::requestSmartSearchData(uint32_t channelId, uint32_t from, uint32_t to, uint32_t interval,
                                         bool dst)
{
    KY_LOG << "Request Smart Search Data. Ch" << channelId << "from" << from << "to" << to << "interval"
           << interval << "Dst" << dst;
    return sendPacket(ZarimRequest::smartSearchData(channelId, from, to, interval, dst));
}

bool ZarimClient::requestSmartSearchJpeg(uint32_t channelId, uint32_t from, uint32_t interval, uint32_t count,
                                         uint32_t mode, const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst,
                                         uint8_t direction)
{
    KY_LOG << "Request Smart Search Jpeg. Ch" << channelId << "from" << from << "interval" << interval << "count"
           << count << "Dst" << dst << "dir" << int(direction) << "mode" << mode;
    const QByteArray packet =
        ZarimRequest::smartSearchJpeg(channelId, from, interval, count, mode, grid, dst, direction);
    // The area words are read back from the finished packet to log what is really sent. They begin
    // 20 bytes into the payload, so word 2 lies at payload byte 28; zero words are left out of the
    // log.
    constexpr size_t kArea = ZARIM_HEADER_SIZE + 20;
    for (size_t i = 0; i < ZARIM_SMART_AREA_WORDS; ++i) {
        const uint32_t word = wire::readU32BE(packet.constData() + kArea + 4 * i);
        if (word != 0)
            KY_LOG << "\tMotion Setting. index:" << i << "Value: 0x" + QByteArray::number(word, 16);
    }
    return sendPacket(packet);
}

// ---- Download ------------------------------------------------------------------------

bool ZarimClient::requestDiskInfo(uint32_t diskTypeMask)
{
    KY_LOG << "type:" << diskTypeMask;
    return sendPacket(ZarimRequest::diskInfo(diskTypeMask));
}

bool ZarimClient::requestEstimate(uint32_t start, uint32_t end, uint32_t channelMask, uint32_t diskId0,
                                  uint32_t diskId1, uint8_t dstFlags)
{
    KY_LOG << "requestEstimate. ch:" << channelMask << "id0:" << diskId0 << "id1:" << diskId1 << "dst:" << int(dstFlags);
    return sendPacket(
        ZarimRequest::estimate(start, end, channelMask, diskId0, diskId1, dstFlags, unitChannelCount()));
}

bool ZarimClient::requestCopy(const ZarimRequest::CopyArgs &a)
{
    KY_LOG << "type(" << a.copyType << ") cmd(" << a.operation << ") ch(" << a.channelMask << ") id0(" << a.diskId0
           << ") id1(" << a.diskId1 << ")"
           << "Split:" << (a.split ? "true" : "false") << "Split size;" << a.splitSize;
    const QByteArray packet = ZarimRequest::copy(a, unitChannelCount());
    // The warning is what tells this case apart, as sendPacket returns false for the empty packet
    // just as it does for a failed send.
    if (packet.isEmpty())
        KY_WARN << "copy refused: the file name does not fit its" << ZARIM_COPY_FILE_NAME_FIELD << "byte field";
    return sendPacket(packet);
}

bool ZarimClient::requestCopyAck(uint32_t sequence)
{
    return sendPacket(ZarimRequest::copyAck(sequence));
}
