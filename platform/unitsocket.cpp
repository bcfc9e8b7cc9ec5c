#include "platform/unitsocket.h"

#include "platform/pollwakeup.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

bool isTransient(int err)
{
    return err == EINTR || err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS;
}

bool setFdNonBlocking(int fd, bool on)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

} // namespace

void ignoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

UnitSocket::~UnitSocket()
{
    if (isOpen())
        close(true);
}

bool UnitSocket::create(const QByteArray &host, uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        m_error = EHOSTUNREACH;
        return false;
    }
    const auto *in = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    const uint32_t address = ntohl(in->sin_addr.s_addr);
    freeaddrinfo(found);
    return createForAddress(address, port);
}

bool UnitSocket::createForAddress(uint32_t ipv4HostOrder, uint16_t port)
{
    if (isOpen())
        close(false);
    m_address = ipv4HostOrder;
    m_port = port;
    m_nonBlocking = false;
    m_woken.store(false);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    if (!applyOptions(fd)) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    m_fd.store(fd);
    return true;
}

bool UnitSocket::applyOptions(int fd)
{
    const int bufferBytes = m_options.bufferBytes;
    const int sendBufferBytes = m_options.sendBufferBytes ? m_options.sendBufferBytes : bufferBytes;
    timeval timeout{};
    timeout.tv_sec = m_options.ioTimeoutMs / 1000;
    timeout.tv_usec = (m_options.ioTimeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes) == 0
           && setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes) == 0
           && setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0
           && setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

bool UnitSocket::connectTo(int waitMs)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(m_address);

    // A non-blocking connect bounded by the caller's wait; the kernel's own
    // connect time-out is minutes long.
    if (!setFdNonBlocking(fd, true)) {
        m_error = errno;
        close(false);
        return false;
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
        m_error = errno;
        close(false);
        return false;
    }
    // A wake that came before the connect began found nothing to shut down
    // (or shut down a socket the connect then brought up again): it counts here.
    // One that comes later meets the pending connect, which it ends.
    if (m_woken.load()) {
        m_error = ECANCELED;
        close(false);
        return false;
    }
    if (rc != 0) {
        pollfd entry{fd, POLLOUT, 0};
        do {
            rc = ::poll(&entry, 1, waitMs < 0 ? 0 : waitMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) {
            m_error = rc == 0 ? ETIMEDOUT : errno;
            close(false);
            return false;
        }
        // Writable also means "failed": only SO_ERROR tells a refused connect.
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
            m_error = soError ? soError : errno;
            close(false);
            return false;
        }
    }
    if (!setFdNonBlocking(fd, false)) {
        m_error = errno;
        close(false);
        return false;
    }
    m_nonBlocking = false;
    return true;
}

bool UnitSocket::sendAll(const void *data, size_t size)
{
    return sendWithin(data, size, -1);
}

bool UnitSocket::sendWithin(const void *data, size_t size, int waitMs)
{
    const auto *bytes = static_cast<const char *>(data);
    size_t sent = 0;
    QElapsedTimer waited;
    waited.start();
    while (sent < size) {
        const int fd = m_fd.load();
        if (fd < 0)
            return false;
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        int err = n < 0 ? errno : EPIPE;
        // On a blocking socket would-block means the send time-out ran out.
        if (!m_nonBlocking && (err == EAGAIN || err == EWOULDBLOCK))
            err = ETIMEDOUT;
        if (n < 0 && isTransient(err)) {
            if (waitMs >= 0 && waited.elapsed() >= waitMs) {
                m_error = ETIMEDOUT;
                close(true);
                return false;
            }
            if (err != EINTR) {
                // Do not spin on a full send buffer: wait for room.
                pollfd entry{fd, POLLOUT, 0};
                ::poll(&entry, 1, 1);
            }
            continue;
        }
        m_error = err;
        close(true);
        return false;
    }
    return true;
}

UnitSocket::ReadResult UnitSocket::receive(void *buffer, size_t capacity)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        m_error = EBADF;
        return {ReadStatus::Error, -1};
    }
    const ssize_t n = ::recv(fd, buffer, capacity, 0);
    if (n > 0)
        return {ReadStatus::Data, n};
    if (n == 0)
        return {ReadStatus::Closed, 0};
    const int err = errno;
    if (err == EINTR)
        return {ReadStatus::Retry, -1};
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS) {
        // On a blocking socket this is the receive time-out, which is a failure.
        if (!m_nonBlocking) {
            m_error = ETIMEDOUT;
            return {ReadStatus::Error, -1};
        }
        return {ReadStatus::Retry, -1};
    }
    m_error = err;
    return {ReadStatus::Error, -1};
}

int UnitSocket::poll(bool *readable, bool *writable, int timeoutMs)
{
    WaitFor what;
    what.writable = true;
    what.timeoutMs = timeoutMs;
    return wait(what, readable, writable);
}

int UnitSocket::wait(const WaitFor &what, bool *readable, bool *writable, bool *woken)
{
    if (readable)
        *readable = false;
    if (writable)
        *writable = false;
    if (woken)
        *woken = false;
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    pollfd entries[2] = {{fd, short(POLLIN | (what.writable ? POLLOUT : 0)), 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (what.wakeup && what.wakeup->isValid()) {
        entries[1].fd = what.wakeup->fd();
        count = 2;
    }
    const int rc = ::poll(entries, count, what.timeoutMs < 0 ? -1 : what.timeoutMs);
    if (rc < 0) {
        if (isTransient(errno))
            return 0;
        m_error = errno;
        close(true);
        return -1;
    }
    if (count == 2 && (entries[1].revents & POLLIN)) {
        const bool taken = what.wakeup->take();
        if (woken)
            *woken = taken;
    }
    const short events = entries[0].revents;
    if (events & POLLNVAL) {
        m_error = EBADF;
        close(true);
        return -1;
    }
    // Errors and hang-ups show as readable: the next read reports them, after
    // whatever data is still queued.
    if (readable)
        *readable = (events & (POLLIN | POLLERR | POLLHUP)) != 0;
    if (writable)
        *writable = (events & POLLOUT) != 0;
    return 1;
}

bool UnitSocket::setNonBlocking(bool on)
{
    const int fd = m_fd.load();
    if (fd < 0 || !setFdNonBlocking(fd, on))
        return false;
    m_nonBlocking = on;
    return true;
}

void UnitSocket::close(bool graceful)
{
    std::lock_guard<std::mutex> lock(m_closeMutex);
    const int fd = m_fd.exchange(kNoSocket);
    if (fd < 0)
        return;
    if (graceful) {
        ::shutdown(fd, SHUT_WR);
        ::shutdown(fd, SHUT_RDWR);
        linger option{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    ::close(fd);
}

void UnitSocket::wake()
{
    std::lock_guard<std::mutex> lock(m_closeMutex);
    m_woken.store(true);
    const int fd = m_fd.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

uint16_t UnitSocket::localPort() const
{
    const int fd = m_fd.load();
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}
