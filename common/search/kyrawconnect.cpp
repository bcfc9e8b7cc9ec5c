/*
 * Runs one socket connection on a worker thread: it connects, sends the request the owner has
 * stored and passes on what comes back, either through the thumbnail reader or as raw blocks. The
 * owner and the worker meet in a single request slot under m_txMutex, and a wake makes the poll
 * notice a change. Stopping is a flag plus wakes; the worker tests the flag again after blocking
 * steps, so a requested stop is not reported as an error. The address, timeout and parse mode are
 * read without a lock, so set them before starting.
 */
#include "common/search/kyrawconnect.h"

#include "platform/log/tracelog.h"

#include <new>

KYRawConnect::KYRawConnect(int bufferSize)
    : m_reader(bufferSize)
{
    // With nothrow a failed allocation gives a null pointer, which run() tests before it touches
    // the socket.
    m_rxBuf.reset(new (std::nothrow) char[size_t(std::max(bufferSize, 1))]);
    if (m_rxBuf) {
        m_rxBufSize = bufferSize;
        KY_LOG << "malloc rxBuf & txBuf. size:0x" << QByteArray::number(bufferSize, 16).constData();
    } else {
        KY_WARN << "Cannot allocate the receive buffer of" << bufferSize << "bytes";
    }
    // The reader runs on the worker: its reports go out from there, queued
    // to the owner.
    connect(&m_reader, &KYThumbnailReader::sigSetWaitTimer, this, &KYRawConnect::sigSetWaitTimer,
            Qt::DirectConnection);
    connect(&m_reader, &KYThumbnailReader::sigChangeStatePreview, this, &KYRawConnect::sigChangeStatePreview,
            Qt::DirectConnection);
    connect(&m_reader, &KYThumbnailReader::sigGetJpeg, this, &KYRawConnect::sigGetJpeg, Qt::DirectConnection);
}

KYRawConnect::~KYRawConnect()
{
    // The worker uses the socket, the buffer and the reader, so run() must have returned before
    // these members are destroyed.
    stopOperating();
}

void KYRawConnect::startOperating(QThread::Priority priority)
{
    if (isRunning()) {
        KY_LOG << "Still Raw Connection running...";
        stopOperating();
        return;
    }
    // Cleared before start(): run() tests the flag before connecting and would return at once on
    // the value left by an earlier stop.
    m_stopRequested.store(false);
    start(priority);
}

void KYRawConnect::stopOperating()
{
    if (!isRunning())
        return;
    KY_LOG << "Quit Raw Connection Thread.";
    // Set before the wakes, so that a worker roused by either of them already finds the stop
    // request.
    m_stopRequested.store(true);
    m_wakeup.wake();
    // Also ends a connect in progress: the GUI thread never waits out its bound.
    m_socket.wake();
    wait();
}

int KYRawConnect::setTxData(const char *data, int size)
{
    {
        QMutexLocker lock(&m_txMutex);
        // One slot, not a queue: a request the worker has not taken yet is replaced. The bytes are
        // copied, so the caller may release its data on return.
        m_txBuf = QByteArray(data, size);
        m_txLen = size;
    }
    // The current wait may have begun without asking for writability; the wake makes the loop look
    // at m_txLen again.
    m_wakeup.wake();
    return size;
}

void KYRawConnect::setPreviewState(int state)
{
    m_reader.setStatus(state);
    emit sigChangeStatePreview(state);
}

void KYRawConnect::run()
{
    // An allocation failure at construction is told now that the owner listens.
    if (!m_rxBuf) {
        emit sigError(KY_RAW_ERROR_MEMORY);
        return;
    }
    if (stopping())
        return;
    if (!doConnect()) {
        if (!stopping()) {
            KY_WARN << "@ Error sock" << strerror(m_socket.error());
            emit sigError(KY_RAW_ERROR_CONNECT);
        }
        return;
    }
    if (!m_socket.setNonBlocking(true)) {
        if (!stopping())
            emit sigError(KY_RAW_ERROR_POLL);
        m_socket.closeAbortively();
        return;
    }
    while (!stopping()) {
        bool readable = false, writable = false;
        const int polled = pollSocket(&readable, &writable);
        // Tested before the poll result, so a wait ended by stopOperating() is not taken for a
        // poll failure.
        if (stopping())
            break;
        if (polled < 0) {
            emit sigError(KY_RAW_ERROR_POLL);
            break;
        }
        if (polled == 0)
            continue;
        if (writable && !sendPending()) {
            if (!stopping())
                emit sigError(KY_RAW_ERROR_SEND);
            break;
        }
        if (readable && !receiveBlock())
            break;
    }
    m_socket.closeAbortively();
}

bool KYRawConnect::doConnect()
{
    UnitSocket::Options options;
    options.bufferBytes = kReceiveBufferBytes;
    options.sendBufferBytes = kSendBufferBytes;
    options.ioTimeoutMs = kIoTimeoutMs;
    m_socket.setOptions(options);
    // A failed create() and a failed connect look the same to run(), which reports both as
    // KY_RAW_ERROR_CONNECT.
    if (!m_socket.create(ip.toLocal8Bit(), port))
        return false;
    KY_LOG << "Create Socket - sock:" << m_socket.fd() << "ip:" << ip << "port:" << port << "timeout:" << timeout;
    return m_socket.connectTo(timeout);
}

int KYRawConnect::pollSocket(bool *readable, bool *writable)
{
    UnitSocket::WaitFor what;
    {
        QMutexLocker lock(&m_txMutex);
        // Writability is asked for only while a request waits: an idle socket is nearly always
        // writable, and the loop would spin.
        what.writable = m_txLen > 0;
    }
    what.wakeup = &m_wakeup;
    return m_socket.wait(what, readable, writable);
}

bool KYRawConnect::sendPending()
{
    QByteArray request;
    {
        QMutexLocker lock(&m_txMutex);
        if (m_txLen == 0)
            return true;
        request = m_txBuf.left(m_txLen);
        // Emptied before the send and under the lock, so a request stored while this one goes out
        // sets the length again and is sent on a later turn.
        m_txLen = 0;
    }
    // Continues a send the socket took only part of until all is out.
    if (m_socket.sendAll(request.constData(), size_t(request.size())))
        return true;
    KY_WARN << "@ Error: send" << strerror(m_socket.error());
    return false;
}

bool KYRawConnect::receiveBlock()
{
    const UnitSocket::ReadResult result = m_socket.receive(m_rxBuf.get(), size_t(m_rxBufSize));
    switch (result.status) {
    case UnitSocket::ReadStatus::Data:
        if (parseMultipart)
            doMsgParsing(m_rxBuf.get(), int(result.bytes));
        else
            emit sigRead(QByteArray(m_rxBuf.get(), int(result.bytes)));
        return true;
    case UnitSocket::ReadStatus::Retry:
        return true;
    case UnitSocket::ReadStatus::Closed:
        // A unit that closes before the end of its reply ends the request;
        // after a complete reply there is nothing to tell.
        if (!stopping() && (!parseMultipart || m_reader.status() != KY_PREVIEW_STATE_DONE)) {
            KY_LOG << "Connection closed by the unit. Preview Status:" << m_reader.status();
            emit sigPeerClosed();
        }
        return false;
    case UnitSocket::ReadStatus::Error:
        if (!stopping()) {
            KY_WARN << "@ Error:" << m_socket.error();
            emit sigError(KY_RAW_ERROR_RECV);
        }
        return false;
    }
    return false;
}

// Gets one block as it was received; a stream keeps no message bounds, so a block may end in the
// middle of a part.
void KYRawConnect::doMsgParsing(const char *data, int size)
{
    m_reader.parse(data, size);
}
