#pragma once

#include "platform/unitsocket.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>

// Waits and socket settings of one firmware upload; tests shorten the waits.
struct KYWGUpgradeTiming
{
    static constexpr int kBufferBytes = 4096;
    static constexpr int kIoTimeoutMs = 600000;

    int retryPauseMs = 3000;   // every retry, and the step by which the login wait grows per part
    int connectWaitMs = 10000; // bound of one connect
    UnitSocket::Options socket{kBufferBytes, kIoTimeoutMs};
};

// Loads new firmware into one unit: logs in on a short connection of its
// own, attaches an upload connection to that session, sends each image
// behind an upload request, waits for the unit's verdict, and after the last
// image tells the unit to reboot. Every failed step is retried until it
// succeeds or the worker is stopped.
//
// The creator fills the public fields, connects the two signals (queued),
// calls start() and afterwards only calls stop(). The object deletes itself
// once run() has returned.
class KYWGUpgrade : public QThread
{
    Q_OBJECT

public:
    // endUpgrade results besides the part count (every part loaded) and 0 (stopped).
    static constexpr int kResultFileFailed = -1;    // the firmware file could not be read as checked
    static constexpr int kResultRebootRefused = -2; // every part loaded; the unit refused to reboot

    explicit KYWGUpgrade(bool singleImage, const KYWGUpgradeTiming &timing = KYWGUpgradeTiming());
    ~KYWGUpgrade() override;

    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    // Open for reading, positioned behind the file header (at its start for a
    // single image); the worker closes it when the parts are done.
    std::unique_ptr<QFile> file;
    uint32_t partCount = 0;
    uint32_t channelMask = 0;

    // From the creator's thread: the worker ends at its next look at the flag.
    // It wakes the waits where the unit does nothing (logins, connects, the
    // pauses); an image the unit is receiving or judging is never cut: the
    // stop takes effect after the verdict or the unit's close.
    void stop();
    bool running() const { return m_running.load(); }

signals:
    // value 0: no progress change; otherwise the parts done (the part count once all are).
    void setStatus(const QString &text, int value);
    void endUpgrade(int result);

protected:
    void run() override;
    // Waits ms unless stopped; tests record and shorten it.
    virtual void pause(int ms);

private:
    enum LoginResult { LoginOk = 0, LoginFailed = -1, LoginUserCount = -2, LoginRefused = -3 };
    enum class Verdict { Loaded, Refused, Failed };
    enum class RebootResult { Retry, Done, Dropped, Refused };

    int login();
    bool connectUnit();
    bool openSocket(UnitSocket &socket);
    // One attempt of the retry loop: login, connection, request and image,
    // verdict. True when the unit loaded the image; failures wait before
    // they return.
    bool uploadOnce(uint32_t part, const QByteArray &image, const QByteArray &nameBlock, int loginWait);
    Verdict awaitVerdict();
    RebootResult reboot();
    // Reports the text (unless stopped) and waits the retry pause.
    void retryAfter(const QString &text);
    // Exactly `size` bytes; a failure is logged with the socket's error.
    bool read(UnitSocket &socket, void *buffer, size_t size);
    bool readPast(UnitSocket &socket, uint32_t length);
    bool send(UnitSocket &socket, const QByteArray &bytes);
    void shutAndClose(UnitSocket &socket);
    // The socket stop() may wake while the unit is not working; null: none.
    void setWakeable(UnitSocket *socket);
    bool readImage(uint32_t part, QByteArray *image, QByteArray *nameBlock, bool *reboots);
    void report(const QString &text, int value = 0) { emit setStatus(text, value); }

    const bool m_singleImage;
    const KYWGUpgradeTiming m_timing;
    std::atomic<bool> m_running{true};
    QMutex m_wakeMutex;
    QWaitCondition m_wakeCondition;
    UnitSocket *m_wakeable = nullptr;
    UnitSocket m_uploadSocket;
    UnitSocket m_loginSocket;
    QByteArray m_sessionId;
};
