#include "platform/udpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ipv4(uint32_t addressHostOrder, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(addressHostOrder);
    return address;
}

} // namespace

UdpSocket::~UdpSocket()
{
    close();
    const int wakeFd = m_wakeFd.exchange(kNoSocket);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

bool UdpSocket::ensureWakeChannel()
{
    if (m_wakeFd.load() >= 0)
        return true;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        m_error = errno;
        return false;
    }
    m_wakeFd.store(wakeFd);
    return true;
}

bool UdpSocket::open(bool broadcast)
{
    close();
    if (!ensureWakeChannel())
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    const int on = 1;
    if (broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    m_fd.store(fd);
    return true;
}

bool UdpSocket::setReuseAddress()
{
    const int fd = m_fd.load();
    const int on = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        m_error = fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool UdpSocket::bind(uint32_t addressHostOrder, uint16_t port)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        m_error = EBADF;
        return false;
    }
    const sockaddr_in address = ipv4(addressHostOrder, port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

bool UdpSocket::sendTo(const void *data, size_t size, uint32_t addressHostOrder, uint16_t port)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        m_error = EBADF;
        return false;
    }
    const sockaddr_in address = ipv4(addressHostOrder, port);
    ssize_t sent;
    do {
        sent = ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
                        sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        m_error = errno;
        return false;
    }
    if (size_t(sent) != size) {
        m_error = EMSGSIZE;
        return false;
    }
    return true;
}

UdpSocket::ReceiveResult UdpSocket::receive(void *buffer, size_t capacity, int timeoutMs)
{
    const int fd = m_fd.load();
    if (fd < 0) {
        m_error = EBADF;
        return {ReceiveStatus::Error, -1, 0, 0};
    }
    pollfd entries[2] = {{fd, POLLIN, 0}, {m_wakeFd.load(), POLLIN, 0}};
    int rc;
    do {
        rc = ::poll(entries, 2, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        m_error = errno;
        return {ReceiveStatus::Error, -1, 0, 0};
    }
    if (rc == 0)
        return {ReceiveStatus::Timeout, 0, 0, 0};
    if (entries[1].revents & POLLIN)
        return {ReceiveStatus::Woken, 0, 0, 0};
    if (entries[0].revents & POLLNVAL) {
        m_error = EBADF;
        return {ReceiveStatus::Error, -1, 0, 0};
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the result the datagram's real length, so a datagram
    // longer than the buffer is never taken for one that fits.
    ssize_t n;
    do {
        n = ::recvfrom(fd, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                       reinterpret_cast<sockaddr *>(&from), &fromLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {ReceiveStatus::Timeout, 0, 0, 0};
        m_error = errno;
        return {ReceiveStatus::Error, -1, 0, 0};
    }
    return {ReceiveStatus::Data, n, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
}

bool UdpSocket::waitForWake(int timeoutMs)
{
    const int wakeFd = m_wakeFd.load();
    if (wakeFd < 0)
        return false;
    pollfd entry{wakeFd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (entry.revents & POLLIN);
}

void UdpSocket::wake()
{
    const int wakeFd = m_wakeFd.load();
    if (wakeFd < 0)
        return;
    const uint64_t one = 1;
    // The counter only has to become non-zero; a full counter is already that.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void UdpSocket::drainWake()
{
    const int wakeFd = m_wakeFd.load();
    if (wakeFd < 0)
        return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
}

void UdpSocket::close()
{
    const int fd = m_fd.exchange(kNoSocket);
    if (fd >= 0)
        ::close(fd);
    drainWake();
}

uint16_t UdpSocket::localPort() const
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
