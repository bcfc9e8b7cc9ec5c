#pragma once

#include "common/unit/zarimprotocol.h"
#include "common/unit/zarimrequest.h"
#include "platform/unitsocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One channel of the unit as the channel-info reply describes it, with the
// streams chosen for the three roles.
struct ZarimChannel
{
    static constexpr int kNoStream = -1;

    uint8_t channelId = 0;
    uint8_t kept = 0;
    uint8_t ptz = 0;
    uint8_t streamCount = 0;
    uint8_t audio = 0;
    int chosen[ZARIM_STREAM_ROLES] = {kNoStream, kNoStream, kNoStream}; // stream ids, or kNoStream
    std::vector<zarimStreamInfo> streams;
};

// One TCP connection to a unit that attaches to an existing session by its
// session id, learns the unit's channels and sends the stream, playback and
// download requests. It blocks; one owner thread creates, uses and deletes it.
// The receive buffer belongs to the owner: readPacket() may grow it through
// the owner's slot, so the owner always takes the current pointer from there.
class ZarimClient : public QObject
{
    Q_OBJECT

public:
    // The largest payload a unit may announce. The protocol has no limit of
    // its own, but the buffer is sized from the announced length, so a wrong
    // or hostile length must not make us allocate without bound.
    static constexpr uint32_t kDefaultMaxPayload = 8u * 1024u * 1024u;
    static constexpr uint32_t kBufferStep = 1024;
    static constexpr int kDefaultConnectWaitMs = 3000;
    static constexpr int kPollWaitMs = 1;

    ZarimClient(uint32_t bufferCapacity, char **bufferSlot, QObject *parent = nullptr);
    ~ZarimClient() override;

    void setHost(const QString &host) { m_host = host; }
    void setPort(uint16_t port) { m_port = port; }
    void setUser(const QString &user) { m_user = user; }
    void setPassword(const QString &password) { m_password = password; }
    void setConnectWait(int ms) { m_connectWait = ms; }
    // Copied as stored: bytes up to the first NUL, at most 40, the rest zero.
    void setSessionId(const QByteArray &sessionId);
    void resetConnectCount();
    void setMaxPayload(uint32_t bytes) { m_maxPayload = bytes; }
    // Bounds every later send to `ms` in all (negative: no bound), for the
    // last requests of a connection that is being closed.
    void setSendWait(int ms) { m_sendWaitMs = ms; }

    QString host() const { return m_host; }
    uint16_t port() const { return m_port; }
    QByteArray sessionId() const { return m_sessionId; }
    uint32_t bufferCapacity() const { return m_capacity; }
    uint32_t maxPayload() const { return m_maxPayload; }

    void createSocket();
    int connectSocket();
    bool requestChannelInfo();
    // 1: a packet is complete (header copied, payload at the start of the
    // buffer); 0: not yet; -1: the connection is closed or failed.
    int readPacket(uint8_t *header, char *buffer);
    // Rebuilds the unit info and the channel list from a channel-info payload
    // of the given length. Records that run past the length, and channels
    // with ids of 128 or more, are refused; false when anything was refused.
    bool parseChannelInfo(const char *payload, size_t length);
    bool setNonBlocking(int mode);
    int pollSocket(bool *readable, bool *writable);
    // The owner's wait in its receive loop: sleeps until data arrive, there
    // is room for a request it has to send (wantWrite), or another thread
    // signals the wake-up. Results as pollSocket; woken tells the wake-up.
    int waitSocket(bool wantWrite, PollWakeup *wakeup, bool *readable, bool *writable, bool *woken);
    void closeConnection();
    bool isOpen() const { return m_socket.isOpen(); }
    // From any thread: makes a blocked connect wait, read or poll of the
    // owner return at once (the owner still closes and deletes the client).
    void wake() { m_socket.wake(); }

    bool hasPtz(int channelId) const;
    bool hasAudio(int channelId) const;
    uint32_t audioSampleRate() const;
    uint32_t audioSampleBits() const;
    uint32_t unitChannelCount() const;
    const std::vector<ZarimChannel> &channels() const { return m_channels; }
    const ZarimChannel *findChannel(int channelId) const;
    const zarimStreamInfo *findStream(int channelId, int streamType) const;

    static const zarimStreamInfo *selectStream(const ZarimChannel &channel, uint8_t kind, uint32_t mask,
                                               const zarimStreamInfo *exclude1, const zarimStreamInfo *exclude2);
    // The three searches of the stream choice, stored as stream ids.
    static void chooseStreams(ZarimChannel &channel);
    // The growth rule: the length rounded down to 1024, plus 1024.
    static uint32_t grownCapacity(uint32_t length);

    // Live control.
    bool requestStreamOpen(int channelId, int streamType, uint32_t entryWord, bool video, bool audio,
                           uint32_t openWord, uint32_t packetVersion);
    bool requestMultiStreamOpen(const uint8_t *channelIds, int count, uint8_t streamByte, uint32_t openWord);
    bool requestStreamChange(uint32_t channelId, uint32_t streamType, uint32_t mode, bool flag);
    bool requestPtzControl(const zarimRequestPtz &block);
    bool requestRelayControl(const uint8_t block[ZARIM_RELAY_PAYLOAD_SIZE]);
    bool requestMicControl(int32_t channelId, bool on);
    bool sendAudioFrame(int32_t channelId, const char *audio, int count);
    bool requestEventMask(uint32_t channelId);

    // Playback and search.
    bool requestPlaybackControl(uint32_t control, uint32_t speed, uint32_t direction, uint32_t value);
    bool requestPlaybackChannel(uint32_t control, uint32_t value);
    bool requestChangeTime(uint32_t newTime, int32_t offsetSeconds, bool dst);
    bool requestMultiPlaybackControl(const int32_t *table, int count, bool audioOn, int audioChannel, bool dst);
    bool requestRecordInfo(uint32_t start, uint32_t end, uint32_t timeUnit, bool dstFlag);
    bool requestEventLog(int64_t start, int64_t end, uint32_t requestId, bool dst);
    bool requestTextSearch(const zarimRequestTextSearch &block);
    bool requestSmartSearchData(uint32_t channelId, uint32_t from, uint32_t to, uint32_t interval, bool dst);
    bool requestSmartSearchJpeg(uint32_t channelId, uint32_t from, uint32_t interval, uint32_t count, uint32_t mode,
                                const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst, uint8_t direction);

    // Download.
    bool requestDiskInfo(uint32_t diskTypeMask);
    bool requestEstimate(uint32_t start, uint32_t end, uint32_t channelMask, uint32_t diskId0, uint32_t diskId1,
                         uint8_t dstFlags);
    bool requestCopy(const ZarimRequest::CopyArgs &args);
    bool requestCopyAck(uint32_t sequence);

private:
    // The send loop: every byte out, or the connection closed abortively.
    bool sendPacket(const QByteArray &packet);
    // One receive into dest; 1 when the current part is complete, 0 while
    // bytes are missing, -1 after closing the connection.
    int receivePart(uint8_t *dest);
    void resetReadState();

    UnitSocket m_socket;
    QString m_host;
    int m_remaining = 0;
    int m_received = 0;
    uint32_t m_capacity = 0;
    char **m_slot = nullptr;
    uint16_t m_port = 0;
    QString m_user;
    QString m_password;
    int m_connectWait = kDefaultConnectWaitMs;
    int m_connectCount = 0;
    int m_connectCount2 = 0;
    bool m_headerComplete = false;
    uint8_t m_header[ZARIM_HEADER_SIZE] = {};
    uint8_t m_unitInfo[sizeof(zarimUnitInfo)] = {};
    std::vector<ZarimChannel> m_channels;
    QByteArray m_sessionId;
    uint32_t m_maxPayload = kDefaultMaxPayload;
    int m_sendWaitMs = -1;
    char *m_payloadTarget = nullptr; // where the current payload is being received
};
