#pragma once

#include "common/media/ccoderg723.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimbackup.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

class ZarimClient;

// One stream connection to a unit for one purpose, fixed at construction:
// listening to a camera's sound, or the download (backup) conversation with
// its request mailbox. It attaches to the site's session and never logs in.
// Everything it reports crosses threads as owned values.
class KYSingleControl : public QThread
{
    Q_OBJECT

public:
    enum Mode { SINGLE_CONTROL_AUDIO_IN = 1, SINGLE_CONTROL_BACKUP = 3 };

    static constexpr int kReceiveBufferBytes = 524288;
    static constexpr int kDefaultConnectWaitMs = 5000;
    static constexpr int kStopLogEveryMs = 3000;
    // A request placed just before the owner stops the thread (the stop of a
    // copy on close) still goes out, but never waits longer than this.
    static constexpr int kFinalSendWaitMs = 500;

    // Why the connection ended abnormally (sigConnectionLost).
    enum EndReason {
        EndConnectFailed = 1,   // unit not reachable
        EndAttachFailed = 2,    // the attach message could not be sent
        EndNoChannelInfo = 3,   // closed before the channel info
        EndStreamOpenFailed = 4,
        EndPollFailed = 5,
        EndReadFailed = 6,      // read error or the unit closed the connection
        EndBadReply = 7,        // a copy-data block announcing more than it carries
    };

    KYSingleControl(const siteInfo &site, bool requests, int mode);
    ~KYSingleControl() override;

    void setConnectWaitMs(int ms) { m_connectWaitMs = ms; }

    // Audio mode. False (no thread) when the site copy has no uuid.
    bool startAudioIn();
    // Backup mode, at the given priority.
    bool startOperating(QThread::Priority priority = QThread::NormalPriority);
    // Both stop cooperatively and return once the thread has released its
    // connection; stopping a thread that already ended returns at once.
    // Requests still in the mailbox are sent first, within kFinalSendWaitMs.
    void stopAudioIn();
    void stopOperating();

    // An owner's end of its backup connection: disconnected from `receiver`,
    // stopped (its last requests still sent) and deleted; null afterwards.
    static void release(KYSingleControl *&control, const QObject *receiver);

    bool matchesChannel(const QString &uuid, int channel) const;
    int mode() const { return m_mode; }

    // Request mailbox (backup mode), from the owner's thread.
    void requestBackupQuery(bool which);
    void requestBackupEstimate(uint32_t start, uint32_t end, uint32_t diskId0, uint32_t diskId1,
                               uint32_t channels, uint8_t dstFlags);
    void requestBackupStart(bool start, int fileFormat, uint32_t startTime, uint32_t endTime,
                            uint32_t diskId0, uint32_t diskId1, uint32_t channels, const QString &fileName,
                            bool split, uint32_t splitSize, uint8_t dstFlags);
    void requestBackupEject(uint32_t diskId0, uint32_t diskId1);

signals:
    void startAudio(uint sampleRate, uint sampleBits);
    // 16-bit PCM, a block per audio frame (decoded from ADPCM or G.726, or
    // PCM as it came).
    void playAudio(const QByteArray &pcm);
    // The connection failed while reading (also emitted, after
    // sigConnectionLost, for every other abnormal end, so a download never
    // waits on a connection that is gone).
    void sigReadError();
    void sigConnectionLost(int reason);
    void sigResBackupQuery(const zarimDiskList &disk);
    void sigResBackupEstimate(uint sizeMB);
    void sigResBackupStart(const zarimResponseCopy &status);
    // Connected directly, the receiver writes the block before returning; the
    // block is acknowledged after that.
    void sigResBackupCopyData(const QByteArray &data, uint dataSize, uint fileOffset, uint sequence);

protected:
    void run() override;

private:
    struct Mailbox
    {
        bool queryPending = false;
        bool copyPending = false;
        bool estimatePending = false;
        int typeMask = 2;  // disk query mask, copy type, filter of disk records
        uint32_t channels = 0;
        uint8_t split = 0;
        uint32_t splitSize = 0;
        uint8_t dstFlags = 0;
        uint32_t operation = 0;
        uint32_t startTime = 0;
        uint32_t endTime = 0;
        uint32_t diskId0 = 0;
        uint32_t diskId1 = 0;
        QString fileName;
        uint8_t exe = 0;
    };

    // The sound coder, under the mutex (audio mode).
    virtual bool openAudioDecoder();
    // rate 24: G.726 at 24 kbit/s over the data; 32: one IMA ADPCM frame.
    virtual bool decodeAudio(const char *data, int length, int rate);
    virtual void closeAudioDecoder();

    bool connectingUnit();
    void serveMailbox();
    // After the owner's stop: what the mailbox still holds, with bounded sends.
    void flushMailbox();
    void dispatch(uint32_t command, const char *payload, int length);
    void audioFrame(const char *payload, int length);
    void resBackupQuery(const char *payload, int length);
    bool resBackupCopyData(const char *payload, int length);
    void endAbnormally(EndReason reason);
    void stopThread(int stepMs, bool logWaiting);

    siteInfo m_site;
    const bool m_requests;
    const int m_mode;
    int m_connectWaitMs = kDefaultConnectWaitMs;

    ZarimClient *m_client = nullptr;  // worker thread only
    char *m_buffer = nullptr;         // the client may replace it through its slot
    std::atomic<bool> m_running{false};
    bool m_serving = false;  // in the request loop (under the mutex): a stop lets it flush

    QMutex m_mutex;  // guards the mailbox, the coder and the client pointer for wake()
    std::unique_ptr<CCoderG723> m_coder;
    Mailbox m_box;
    int m_filterMask = 2;  // worker's copy of the type mask for disk records
};
