#pragma once

#include "common/media/zarimaudiodecoder.h"
#include "common/media/zarimeventmarks.h"
#include "common/media/zarimframeheader.h"
#include "common/media/zarimframequeue.h"
#include "common/media/zarimplaybackstatus.h"
#include "common/media/zarimvideodecoder.h"
#include "common/media/zarimviewclock.h"
#include "common/media/zarimviewmailbox.h"
#include "common/media/zarimviewregistry.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"
#include "platform/pollwakeup.h"

#include <QByteArray>
#include <QImage>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

class ZarimClient;

// The worker thread behind one video tile. A live view and the playback
// master hold their own connection to the unit; a playback view has none and
// takes the frames the master hands it. Everything it learns goes to its tile
// by signals; the GUI thread talks to it only through its setters (the
// request mailbox) and reads the accessors below.
class ZarimView : public QThread
{
    Q_OBJECT

public:
    enum class Role { Live, PlaybackMaster, Playback };

    // Settings the tile fills before start().
    struct Settings
    {
        QString host;
        uint16_t port = 0;
        QString user;
        QString password;
        int channel = 0;
        int streamType = ZARIM_STREAM_SECONDARY;
        int surfaceKind = 0;      // the tile's surface: 0 planar, 1 packed, -1 none
        bool selfPainting = false;
        bool live = true;
        bool playbackMaster = false;
        int decoderThreads = 1;
    };

    // Receive buffers: one for a live channel, a bigger one for the master,
    // whose frames of every channel pass through it.
    static constexpr uint32_t kLiveBufferSize = 0x20000;
    static constexpr uint32_t kMasterBufferSize = 0x80000;
    // Playback: a jump further than this flushes the views and opens the
    // window in which late frames of the old position are dropped.
    static constexpr uint32_t kJumpWindowSeconds = 30;
    // A playback tile goes black when its picture is this far (times the
    // speed) from the newest picture of the other tiles.
    static constexpr uint32_t kStaleSeconds = 5;
    // Queue bounds per playback view (coded bytes). Past three quarters of the
    // video bound a picture no longer waits for sound.
    static constexpr qint64 kVideoQueueBytes = 16 * 1024 * 1024;
    static constexpr qint64 kAudioQueueBytes = 2 * 1024 * 1024;
    static constexpr uint32_t kNoAudioChannel = 0x80000000u;
    // Packets a live view or the master takes from its socket per wake before
    // it looks at its mailbox again.
    static constexpr int kPacketsPerWake = 16;

    // site: the tile's copy of the site record (copied here, without names).
    explicit ZarimView(const siteInfo *site, QObject *parent = nullptr);
    ~ZarimView() override;

    void configure(const Settings &settings);
    const Settings &settings() const { return m_settings; }
    Role role() const;
    // Tests step pacing and reconnection with these.
    void setClock(std::shared_ptr<ZarimViewClock> clock);
    void setTimings(const ZarimViewTimings &timings) { m_timings = timings; }

    // Connects the 20 signals to the tile (the parent unless given), sets
    // running and starts the thread.
    void start(QObject *tile = nullptr);
    // Disconnects from the tile and clears running. Without wait the object
    // deletes itself on its own thread once run() returned.
    void stop(bool wait);
    bool isViewRunning() const { return m_running.load(); }

    // ---- read by the tile -------------------------------------------------------
    int channel() const { return m_settings.channel; }
    int streamType() const { return m_streamType.load(); }
    int audioSampleRate() const { return m_audioSampleRate.load(); }
    int audioSampleBits() const { return m_audioSampleBits.load(); }
    bool channelHasAudio() const { return m_channelHasAudio.load(); }
    bool channelHasPtz() const { return m_channelHasPtz.load(); }
    uint32_t packetVersion() const { return m_packetVersion.load(); }
    QString message() const;
    // The decoder holds the picture: picture(), image(), snapshot(), counters.
    const ZarimVideoDecoder &decoder() const { return *m_decoder; }
    bool getLastImage(QImage *out) const { return m_decoder->snapshot(out); }
    bool pictureCleared() const { return m_decoder->pictureCleared(); }
    // The tile blanks the picture (video loss, a new drawing mode).
    void clearPicture();
    // Video frames taken in (live: received; playback: queued) since start.
    int framesReceived() const { return m_framesReceived.load(); }
    // The tile's height for the field drop, and the channel's deinterlace byte
    // (the main window may change it while the view runs).
    void setTileHeight(int height) { m_tileHeight = height; }
    void setFieldDropSetting(int setting) { m_fieldDropSetting = setting; }

    // ---- live requests (GUI thread) ---------------------------------------------
    void setStreamType(int type);
    void setMic(bool on) { m_mailbox.setMic(on); }
    void setMicToUnit(bool toUnit) { m_mailbox.setMicToUnit(toUnit); }
    bool micWanted() const { return m_mailbox.micWanted(); }
    void sendMicData(const char *data, int length) { m_mailbox.sendMicData(data, length); }
    void ptzMoveStop() { m_mailbox.ptzMoveStop(); }
    void ptzMenu() { m_mailbox.ptz(ZarimViewMailbox::PtzMenu); }
    void ptzEasyFocus() { m_mailbox.ptz(ZarimViewMailbox::PtzEasyFocus); }
    void ptzHome() { m_mailbox.ptz(ZarimViewMailbox::PtzHome); }
    void ptzAlarm() { m_mailbox.ptz(ZarimViewMailbox::PtzAlarm); }
    void ptzEnter() { m_mailbox.ptz(ZarimViewMailbox::PtzEnter); }
    void ptzEscape() { m_mailbox.ptz(ZarimViewMailbox::PtzEscape); }
    void ptzMoveLeftUp(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzLeftUp, s); }
    void ptzMoveUp(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzUp, s); }
    void ptzMoveRightUp(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzRightUp, s); }
    void ptzMoveLeft(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzLeft, s); }
    void ptzMoveRight(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzRight, s); }
    void ptzMoveLeftDown(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzLeftDown, s); }
    void ptzMoveDown(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzDown, s); }
    void ptzMoveRightDown(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzRightDown, s); }
    void ptzZoomIn(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzZoomIn, s); }
    void ptzZoomOut(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzZoomOut, s); }
    void ptzFocusIn(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzFocusIn, s); }
    void ptzFocusOut(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzFocusOut, s); }
    void ptzIrisIn(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzIrisIn, s); }
    void ptzIrisOut(int s) { m_mailbox.ptzWithSpeed(ZarimViewMailbox::PtzIrisOut, s); }
    void ptzPreset(int number, bool shift) { m_mailbox.ptzPreset(number, shift); }
    void ptzScan(int n) { m_mailbox.ptzWithNumber(ZarimViewMailbox::PtzScan, n); }
    void ptzTour(int n) { m_mailbox.ptzWithNumber(ZarimViewMailbox::PtzTour, n); }
    void ptzPattern(int n) { m_mailbox.ptzWithNumber(ZarimViewMailbox::PtzPattern, n); }
    void ptzOn(int n) { m_mailbox.ptzWithNumber(ZarimViewMailbox::PtzAuxOn, n); }
    void ptzOff(int n) { m_mailbox.ptzWithNumber(ZarimViewMailbox::PtzAuxOff, n); }
    void alarmOutOn(int relay) { m_mailbox.alarmOut(relay, true); }
    void alarmOutOff(int relay) { m_mailbox.alarmOut(relay, false); }
    void requestSmartSearchData(int ch, int from, int to, int interval, bool dst)
    {
        m_mailbox.requestSmartSearchData(ch, from, to, interval, dst);
    }
    void requestSmartSearchJpeg(int ch, int from, int interval, int count, int mode,
                                const uint8_t grid[ZARIM_SMART_GRID_CELLS], bool dst, bool direction)
    {
        m_mailbox.requestSmartSearchJpeg(ch, from, interval, count, mode, grid, dst, direction);
    }

    // ---- playback requests (GUI thread, on the master) ---------------------------
    void playbackFastReverse() { m_mailbox.playback(ZarimViewMailbox::PbFastReverse); }
    void playbackStepReverse() { m_mailbox.playback(ZarimViewMailbox::PbStepReverse); }
    void playbackReverse() { m_mailbox.playback(ZarimViewMailbox::PbReverse); }
    void playbackPause() { m_mailbox.playback(ZarimViewMailbox::PbPause); }
    void playbackForward() { m_mailbox.playback(ZarimViewMailbox::PbForward); }
    void playbackFastForward() { m_mailbox.playback(ZarimViewMailbox::PbFastForward); }
    void playbackStepForward() { m_mailbox.playback(ZarimViewMailbox::PbStepForward); }
    // True when the jump is longer than 30 s (the views were flushed).
    bool requestChangeTime(uint32_t time, int offset, bool dst);
    bool requestChangeTimeDst(uint32_t time) { return requestChangeTime(time, 0, true); }
    void requestPlaybackChannels(const int32_t *table, int count, bool dst)
    {
        m_mailbox.setPlaybackChannels(table, count, dst);
    }
    void setPlaybackAudio(bool on, int channel);
    void setPlaybackAudioDelay(int seconds);
    // The tile's playChangeSpeed slot records the direction here.
    void setPlaybackDirection(bool forward) { m_mailbox.setForward(forward); }
    const ZarimViewMailbox &mailbox() const { return m_mailbox; }
    ZarimViewMailbox &mailbox() { return m_mailbox; }

    // ---- playback view (registry) -----------------------------------------------
    void enableAudio(bool on);
    bool audioEnabled() const { return m_audioEnabled.load(); }
    uint32_t audioChannel() const { return m_audioChannel.load(); }
    uint32_t audioPrebuffer() const { return m_audioPrebuffer.load(); }
    void setAudioPrebuffer(uint32_t bytes) { m_audioPrebuffer = bytes; }
    uint32_t lastShownTime() const { return m_lastShownTime.load(); }
    uint32_t lastFrameTime() const { return m_lastFrameTime.load(); }
    uint32_t jumpFromTime() const { return m_jumpFromTime.load(); }
    int registryChannel() const { return m_registryChannel; }
    std::shared_ptr<ZarimPlaybackPosition> position() const { return m_position; }
    qint64 queuedVideoBytes() const { return m_videoQueue.dataBytes(); }
    qint64 queuedAudioBytes() const { return m_audioQueue.dataBytes(); }
    int queuedVideoFrames() const { return m_videoQueue.count(); }
    int queuedAudioFrames() const { return m_audioQueue.count(); }
    // Called by ZarimViewRegistry::enter under g_viewRegistryMutex.
    void attachToMaster(int channel, ZarimView *master);

    // The master's hand-over of one media frame (header and data as received,
    // header big-endian): to the view registered for its channel, unless a
    // time change waits or the frame belongs to the position before a jump.
    // True when it was handed on.
    bool handOnFrame(const char *frame, size_t length);
    // On the target view, under g_viewRegistryMutex: queues an owned copy.
    bool receiveFrame(const ZarimMediaFrame &frame);
    // One pass of a playback view's pacing loop; returns the pause it asks for.
    int pacingPass();

    // The live dispatch of one received packet (payload in `payload`).
    void dispatchPacket(uint32_t command, const char *payload, size_t length);

signals:
    void updateVideo(bool ready);
    void updateAudio(const QByteArray &pcm);
    void updateMessage();
    void updateInfo();
    void updateConnectionStatus(bool connected);
    void updateSetPlayMode(bool playback);
    void updateNoVideoEvent(bool on);
    void updateMotionEvent(bool on);
    void updateSensorEvent(bool on);
    void updatePanicEvent(bool on);
    void updateRecordEvent(int state);
    void updateAudioRecordEvent(bool on);
    void updateSize(int width, int height);
    void changeSpeed(int speed);
    void signalPlayTimeUpdate(long time);
    void responseMic(bool granted, bool toUnit);
    void setupPbControl(const ZarimPlaybackStatus &status);
    void sigSetEnabledPlaybackTimeEdit(bool enabled);
    void sigSmartSearchData(int channel, int dayStart, int interval, const QStringList &motion,
                            const QStringList &alarm, const QStringList &videoLoss, const QStringList &bookmark,
                            const QStringList &textIn);
    void sigSmartSearchJpeg(int word0, int found, int index, int time, char dst, int size, const QByteArray &jpeg);

protected:
    void run() override;

private:
    void connectTile(QObject *tile);
    void disconnectTile();
    void setMessage(const QString &text, bool notify);
    // One connection of a live view or the master; false when stopped meanwhile.
    bool connectionAttempt(ZarimClient &client, char *&buffer);
    void receiveLoop(ZarimClient &client, char *&buffer);
    void resVidFrame(const zarimFrameHeader &header, const char *data, size_t length);
    bool holdsForAudio(const zarimFrameHeader &header) const;
    void resEvent(uint32_t eventWord);
    void emitEvents(const ZarimEventChanges &changes);
    void resMicControl(const char *payload, size_t length);
    void handleAudioFrame(const ZarimMediaFrame &frame);
    void flushQueues();

    Settings m_settings;
    siteInfo m_site;
    std::shared_ptr<ZarimViewClock> m_clock;
    ZarimViewTimings m_timings;
    std::atomic<bool> m_running{false};
    PollWakeup m_wakeup; // ends the receive loop's socket wait: a stop, or a request left in the mailbox
    std::atomic<int> m_framesReceived{0};
    std::atomic<bool> m_stopped{false};
    QVector<QMetaObject::Connection> m_tileConnections;

    std::atomic<int> m_streamType{ZARIM_STREAM_SECONDARY};
    std::atomic<uint32_t> m_packetVersion{ZARIM_PACKET_VERSION};
    std::atomic<int> m_audioSampleRate{0};
    std::atomic<int> m_audioSampleBits{0};
    std::atomic<bool> m_channelHasAudio{false};
    std::atomic<bool> m_channelHasPtz{false};
    std::atomic<int> m_tileHeight{0};
    std::atomic<int> m_fieldDropSetting{ZarimVideoDecoder::kNoFieldDropSetting};

    mutable QMutex m_viewMutex; // message and the audio coder
    QString m_message;
    std::unique_ptr<ZarimVideoDecoder> m_decoder;
    ZarimAudioDecoder m_audioDecoder;
    ZarimEventMarks m_eventMarks;
    ZarimViewMailbox m_mailbox;

    // playback
    int m_registryChannel = -1;
    std::shared_ptr<ZarimPlaybackPosition> m_position;
    ZarimFrameQueue m_videoQueue{kVideoQueueBytes};
    ZarimFrameQueue m_audioQueue{kAudioQueueBytes};
    std::atomic<bool> m_audioEnabled{false};
    std::atomic<uint32_t> m_audioChannel{kNoAudioChannel};
    std::atomic<uint32_t> m_audioPrebuffer{0};
    std::atomic<uint32_t> m_audioClock{0};
    std::atomic<int> m_audioRatioPcm{0};
    std::atomic<int> m_audioRatioCoded{0};
    std::atomic<bool> m_flushRequested{false};
    std::atomic<bool> m_videoOverflow{false}; // frames dropped: wait for a key frame
    std::atomic<uint32_t> m_lastShownTime{0};
    std::atomic<uint32_t> m_lastFrameTime{0};
    std::atomic<uint32_t> m_jumpFromTime{0};
    // Pacing state, the view thread's own.
    std::optional<ZarimMediaFrame> m_heldFrame;
    QString m_dateTimeFormat;
    bool m_audioReady = false;
};
