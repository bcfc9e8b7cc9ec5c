#pragma once

#include "platform/pollwakeup.h"
#include "platform/unitsocket.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSslError>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <vector>

class QSslSocket;
struct siteInfo;

// What a controller keeps of its site; copied once at construction, never
// read from the site record again.
struct KYUnitSiteCopy
{
    QString uuid;
    QString mac;          // as the site record holds it, compared case-sensitively
    QByteArray address;   // host name or dotted IPv4 address
    QByteArray user;      // local 8-bit text
    QByteArray password;  // local 8-bit text
    quint16 port = 0;
    bool tls = false;     // security mode 1 or 2: log in over TLS first

    static KYUnitSiteCopy fromSite(const siteInfo &site);
};

// The controller's time constants. The defaults are the ones units expect;
// tests inject shorter ones.
struct KYUnitControllerTiming
{
    int keepAlivePeriodMs = 30000;  // a keep-alive when this much has passed since the last send step
    int keepAliveLimit = 10;        // unanswered keep-alives before the session is dropped
    int reconnectPauseMs = 3000;    // pause before a new plain attempt; also the TLS retry timer
    int readPauseMs = 1;            // after each read, and after a transient wait error
    int connectWaitMs = 10000;      // bound on one TCP connect
    int tlsHandshakeMs = 30000;     // bound on a TLS login (handshake and reply); then retried
};

// One unit's control session: the login (plain on the controller's thread,
// TLS on the owner's thread), the long-lived event session with its
// keep-alives and reconnection, and the dispatcher that turns the unit's
// pushed messages into signals. Every signal carries owned values.
class KYUnitController : public QThread
{
    Q_OBJECT

public:
    // Result codes of unitDisconnected.
    static constexpr int kResultFailed = -1;      // network failure, closed, keep-alive limit
    static constexpr int kResultRefused = 1;      // the unit refused the login
    static constexpr int kResultUserCount = 3;    // refused: the unit's user count is exhausted

    static constexpr int kPayloadLimit = 32768;   // largest payload the event session keeps
    static constexpr int kMaxDisks = 64;          // disk states in a record status
    static constexpr int kMaxCameras = 64;        // channels a site can hold
    static constexpr int kMaxRelays = 4;          // relay outputs a site can hold
    static constexpr int kRelayStatusBytes = 16;
    static constexpr int kDeviceInfoBytes = 226;
    static constexpr int kEventHeadBytes = 24;
    static constexpr int kRecordStatusBytes = 148;
    static constexpr int kCredentialField = 32;   // user name and password fields of the login

    explicit KYUnitController(const KYUnitSiteCopy &site,
                              const KYUnitControllerTiming &timing = KYUnitControllerTiming());
    // Copies what it needs of the record; the record is never read again.
    explicit KYUnitController(const siteInfo *site,
                              const KYUnitControllerTiming &timing = KYUnitControllerTiming());
    ~KYUnitController() override;

    // Owner's thread. A TLS site starts its TLS login, a plain site its thread.
    void startUnit();
    // Owner's thread. Stops cooperatively and returns at once: clears the
    // running flag, wakes the socket wait and any pause. No signal follows it.
    // Whoever deletes the controller waits for the thread first (the
    // destructor does).
    void stopUnit();

    // TLS certificate pin of the site: the SHA-256 digest of the certificate
    // accepted before, empty when none was accepted yet. Set before startUnit.
    void setPinnedFingerprint(const QByteArray &sha256);
    QByteArray pinnedFingerprint() const { return m_pin; }

    const KYUnitSiteCopy &site() const { return m_site; }
    QByteArray sessionId() const { return m_sessionId; }

    // The dispatcher: one complete packet of the event session, its reply
    // code and payload. Runs on the controller's thread; public for tests.
    void received(uint32_t code, const char *payload, int length);
    int keepAliveCount() const { return m_keepAliveCount; }
    bool subscriptionDue() const { return m_state == SessionState::SubscriptionDue; }

    // "%02x:..." of six bytes; the unit's MAC as the site record keeps it.
    static QString macText(const uint8_t *mac);

signals:
    void unitConnected(const QString &uuid, const QByteArray &sessionId);
    void unitDisconnected(const QString &uuid, const QString &address, ushort port, int rc);
    // text: a copy of a login/logout user name, null otherwise.
    void unitEventReceived(const QString &uuid, int channel, uint time, unsigned char dst,
                           uint eventWord, const QByteArray &text);
    void unitRecordEventReceived(const QString &uuid, unsigned char recording, unsigned char diskCount,
                                 unsigned char activeDisk, const QList<quint16> &diskStates,
                                 uint recordStart, uint recordEnd, uint recordFlags);
    void unitRelayEventReceived(const QString &uuid, const QByteArray &relayStates);
    void unitTextIn(const QString &uuid, int channel, uint time, unsigned char dst, int length,
                    const QByteArray &text);
    void unitInfoChanged(const QString &uuid, const QString &mac, const QByteArray &model,
                         int totalVideo, int totalAudio, int totalSensor, int totalRelay);
    // The session gave up for good (a refused login); the owner deletes it.
    void disconnectedUnit(KYUnitController *controller);
    void sigGetDevInfo(const QString &uuid, int swVer, int hwVer, const QString &modelName);
    void sigGetDvrInfo(const QString &uuid, int totalV, int totalA, int totalS, int totalR,
                       char motionW, char motionH);
    void sigSslRetry();

    // TLS pinning. The first certificate a site shows is accepted and
    // reported here so the owner can keep it; a later, different one is
    // refused: the controller stays idle until it is started again.
    void sslCertificatePinned(const QString &uuid, const QByteArray &sha256);
    void sslCertificateRefused(const QString &uuid, const QByteArray &expectedSha256,
                               const QByteArray &presentedSha256, const QString &reason);

protected:
    void run() override;
    void timerEvent(QTimerEvent *event) override;

private slots:
    void sslStateChanged(QAbstractSocket::SocketState state);
    void sslEncrypted();
    void sslErrors(const QList<QSslError> &errors);
    void sslReadyRead();
    void sslRetry();

private:
    enum class SessionState { HelloDue, Header, Payload, Discard, SubscriptionDue };
    enum class ReadStep { Nothing, Progress, Failed };

    int login();
    bool openSession();
    void pollLoop();
    int waitTimeout(bool sendDue, qint64 sinceSend) const;
    ReadStep recvpacket();
    void afterDispatch();
    void resetSession();

    void dispatchDeviceInfo(const char *payload, int length);
    void dispatchEvent(const char *payload, int length);
    void dispatchRecordStatus(const char *payload, int length);
    void dispatchRelayStatus(const char *payload, int length);

    // Sleeps up to ms, returns early when the controller is stopped.
    void pause(int ms);
    bool running() const { return m_running.load(); }
    // Emits only while running, so nothing follows stopUnit.
    template <typename Emit> void emitIfRunning(Emit emitter);
    // The dispatcher's emissions: suppressed after a stop on the controller's
    // own thread; a caller on another thread (a test) always gets them.
    template <typename Emit> void emitFromDispatcher(Emit emitter);
    void reportDisconnected(int rc);

    void connectSsl();
    void disconnectSsl();
    void armHandshakeGuard(bool on);
    bool checkPin(const QByteArray &presented, QString *reason);
    void refuseCertificate(const QByteArray &presented, const QString &reason);

    QByteArray loginRequest() const;
    bool credentialsFit() const;

    const KYUnitSiteCopy m_site;
    const KYUnitControllerTiming m_timing;

    std::atomic<bool> m_running{false};
    PollWakeup m_wakeup;  // ends the event session's socket wait (stop)
    QRecursiveMutex m_emitMutex;
    QMutex m_pauseMutex;
    QWaitCondition m_pauseWake;

    QByteArray m_sessionId;  // at most 40 bytes, up to the first NUL

    // Event session, controller thread only.
    UnitSocket m_socket;
    SessionState m_state = SessionState::HelloDue;
    uint32_t m_command = 0;
    int m_received = 0;
    int m_remaining = 0;
    int64_t m_discardLeft = 0;
    int m_keepAliveCount = 0;
    std::vector<char> m_buffer;

    // TLS route, owner's thread only.
    QSslSocket *m_ssl = nullptr;
    int m_sslState = -1;
    int m_retryTimer = 0;
    int m_handshakeTimer = 0;
    QByteArray m_pin;
    bool m_certificateRefused = false;
    bool m_stopped = false;  // stopUnit was called; a queued retry does nothing
};
