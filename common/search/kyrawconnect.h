#pragma once

#include "common/search/kythumbnailreader.h"
#include "platform/pollwakeup.h"
#include "platform/unitsocket.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

// Codes of sigError.
enum {
    KY_RAW_ERROR_MEMORY = 1,  // a buffer could not be allocated
    KY_RAW_ERROR_CONNECT = 2, // host lookup, socket or connect failed
    KY_RAW_ERROR_POLL = 3,    // waiting on the socket failed (the socket is closed)
    KY_RAW_ERROR_SEND = 4,    // sending the request failed
    KY_RAW_ERROR_RECV = 5     // receiving failed
};

// A one-shot worker that opens a plain TCP connection to a unit's web port,
// sends one prepared HTTP request and receives the reply: in parsing mode
// through the thumbnail reader (pictures come out as sigGetJpeg), otherwise
// block by block as sigRead. One object per request: the owner creates it,
// starts it, hands the request over once started() arrives, and deletes it
// when the reply is over or failed.
//
// The thread sleeps on its socket and a wake-up: data to read, the request to
// send, or a stop. stopOperating() ends a connect in progress too, and returns
// only after run() has ended.
class KYRawConnect : public QThread
{
    Q_OBJECT

public:
    static constexpr int kSendBufferBytes = 0x20000;    // SO_SNDBUF
    static constexpr int kReceiveBufferBytes = 0x100000; // SO_RCVBUF
    static constexpr int kIoTimeoutMs = 180000;          // SO_SNDTIMEO, SO_RCVTIMEO
    static constexpr int kDefaultTimeoutMs = 5000;       // connect bound until the owner sets one

    // bufferSize: the receive buffer, and the largest picture taken.
    explicit KYRawConnect(int bufferSize);
    ~KYRawConnect() override;

    // Set by the owner before startOperating().
    bool parseMultipart = false;
    QString ip;
    quint16 port = 0;
    int timeout = kDefaultTimeoutMs; // bounds the connect, in ms

    // Starts the thread; a thread still running is stopped instead (and
    // left stopped), as a finished object is never started again.
    void startOperating(QThread::Priority priority);
    // Stops the thread and waits for run() to end; at once when it never ran.
    void stopOperating();
    // The request to send (owner's thread). Returns size.
    int setTxData(const char *data, int size);

    // The reader's status, shared with the owner.
    int previewState() const { return m_reader.status(); }
    // Sets it and tells it through sigChangeStatePreview (owner's thread).
    void setPreviewState(int state);
    // Pictures taken from the reply; the rest are read past and logged.
    void setPictureLimit(int count) { m_reader.setPictureLimit(count); }

    // The worker's steps (worker thread; public for tests).
    bool doConnect();
    // 1 with the flags (both false after a wake-up), 0 on an interrupted
    // wait, -1 when the socket failed and has been closed.
    int pollSocket(bool *readable, bool *writable);
    void doMsgParsing(const char *data, int size);

signals:
    void sigError(int code);
    // Raw mode: one received block.
    void sigRead(const QByteArray &block);
    void sigSetWaitTimer(int seconds);
    void sigChangeStatePreview(int state);
    void sigGetJpeg(const QByteArray &jpeg, const QDateTime &time, bool dst);
    // The unit closed the connection before the reply was complete.
    void sigPeerClosed();

protected:
    void run() override;

private:
    bool sendPending();
    bool receiveBlock();
    bool stopping() const { return m_stopRequested.load(); }

    KYThumbnailReader m_reader;
    std::unique_ptr<char[]> m_rxBuf;
    int m_rxBufSize = 0;
    QMutex m_txMutex;
    QByteArray m_txBuf; // under m_txMutex
    int m_txLen = 0;    // under m_txMutex; 0: nothing to send
    UnitSocket m_socket;
    PollWakeup m_wakeup;
    std::atomic<bool> m_stopRequested{false};
};
