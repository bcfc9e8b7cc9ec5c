/*
 * Puts a virtual interface in front of the unit requests so that callers do not depend on a live
 * connection. ZarimClientSender implements it by passing each call straight to the ZarimClient it
 * was built on, arguments in the same order, and handing back that client's bool. It keeps no
 * state besides the reference, so it adds no queueing, retry or locking.
 */
#pragma once

#include "common/unit/zarimclient.h"
#include "common/unit/zarimprotocol.h"

#include <cstdint>

// The requests a view's mailbox sends, as an interface: the view hands it its
// ZarimClient; tests hand it a recorder.
class ZarimRequestSender
{
public:
    // Virtual so that an implementation can be destroyed through a pointer to the interface.
    virtual ~ZarimRequestSender() = default;
    virtual bool requestStreamChange(uint32_t channelId, uint32_t streamType, uint32_t mode, bool flag) = 0;
    virtual bool requestPtzControl(const zarimRequestPtz &block) = 0;
    // The array parameter decays to a pointer, so the compiler does not check that the caller's
    // block has that many bytes.
    virtual bool requestRelayControl(const uint8_t block[ZARIM_RELAY_PAYLOAD_SIZE]) = 0;
    virtual bool requestMicControl(int32_t channelId, bool on) = 0;
    virtual bool sendAudioFrame(int32_t channelId, const char *audio, int count) = 0;
    virtual bool requestSmartSearchData(uint32_t channelId, uint32_t from, uint32_t to, uint32_t interval,
                                        bool dst) = 0;
    // The grid decays to a pointer like the relay block. The start, interval, count and mode share
    // one type, so swapped arguments still compile.
    virtual bool requestSmartSearchJpeg(uint32_t channelId, uint32_t from, uint32_t interval, uint32_t count,
                                        uint32_t mode, const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst,
                                        uint8_t direction) = 0;
    virtual bool requestPlaybackControl(uint32_t control, uint32_t speed, uint32_t direction, uint32_t value) = 0;
    virtual bool requestChangeTime(uint32_t newTime, int32_t offsetSeconds, bool dst) = 0;
    // The table's length travels separately in count because a pointer carries none.
    virtual bool requestMultiPlaybackControl(const int32_t *table, int count, bool audioOn, int audioChannel,
                                             bool dst) = 0;
    virtual bool requestPlaybackChannel(uint32_t control, uint32_t value) = 0;
};

// The sender over a live connection.
class ZarimClientSender : public ZarimRequestSender
{
public:
    // Explicit, so a ZarimClient does not silently turn into a sender; the client is referenced,
    // not copied.
    explicit ZarimClientSender(ZarimClient &client) : m_client(client) {}
    bool requestStreamChange(uint32_t c, uint32_t t, uint32_t m, bool f) override
    {
        return m_client.requestStreamChange(c, t, m, f);
    }
    bool requestPtzControl(const zarimRequestPtz &b) override { return m_client.requestPtzControl(b); }
    bool requestRelayControl(const uint8_t b[ZARIM_RELAY_PAYLOAD_SIZE]) override
    {
        return m_client.requestRelayControl(b);
    }
    bool requestMicControl(int32_t c, bool on) override { return m_client.requestMicControl(c, on); }
    bool sendAudioFrame(int32_t c, const char *a, int n) override { return m_client.sendAudioFrame(c, a, n); }
    bool requestSmartSearchData(uint32_t c, uint32_t f, uint32_t t, uint32_t i, bool d) override
    {
        return m_client.requestSmartSearchData(c, f, t, i, d);
    }
    bool requestSmartSearchJpeg(uint32_t c, uint32_t f, uint32_t i, uint32_t n, uint32_t m,
                                const uint8_t g[ZARIM_SMART_GRID_CELLS], bool d, uint8_t dir) override
    {
        return m_client.requestSmartSearchJpeg(c, f, i, n, m, g, d, dir);
    }
    bool requestPlaybackControl(uint32_t c, uint32_t s, uint32_t d, uint32_t v) override
    {
        return m_client.requestPlaybackControl(c, s, d, v);
    }
    bool requestChangeTime(uint32_t t, int32_t o, bool d) override { return m_client.requestChangeTime(t, o, d); }
    bool requestMultiPlaybackControl(const int32_t *t, int n, bool a, int ac, bool d) override
    {
        return m_client.requestMultiPlaybackControl(t, n, a, ac, d);
    }
    bool requestPlaybackChannel(uint32_t c, uint32_t v) override { return m_client.requestPlaybackChannel(c, v); }

private:
    // Not owned: the client must outlive this sender, because every override calls through this
    // reference.
    ZarimClient &m_client;
};
