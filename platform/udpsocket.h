#pragma once

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/types.h>

// One IPv4 datagram socket on POSIX sockets, for the LAN broadcasts units
// answer. The owner thread opens, binds, sends and receives; wake() may be
// called from any other thread to make a blocked receive return at once
// (closing a socket alone does not wake a thread blocked on it). A wake stays
// pending until the socket is closed, so a wake that comes before the owner
// starts waiting is not lost.
class UdpSocket
{
public:
    enum class ReceiveStatus {
        Data,     // a datagram arrived; bytes is its full length (may exceed the buffer)
        Timeout,  // nothing arrived within the wait
        Woken,    // wake() was called
        Error     // any other failure; error() holds errno
    };
    struct ReceiveResult {
        ReceiveStatus status;
        ssize_t bytes;          // full datagram length, also when it was cut to the buffer
        uint32_t fromAddress;   // sender, host order
        uint16_t fromPort;
    };

    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    // Creates the socket, with SO_BROADCAST when asked. False leaves no socket.
    bool open(bool broadcast);
    // Lets other sockets of this host bind the same port (SO_REUSEADDR), as
    // every receiver of a unit's broadcast replies must. Call before bind().
    bool setReuseAddress();
    // Binds to an IPv4 address (host order, 0 for any) and port (0 picks one).
    // On failure the socket stays open; error() tells why (EACCES for a
    // privileged port, EADDRINUSE when another socket holds it).
    bool bind(uint32_t addressHostOrder, uint16_t port);
    // Sends one whole datagram; false (with error()) on any failure or a short send.
    bool sendTo(const void *data, size_t size, uint32_t addressHostOrder, uint16_t port);
    // Waits at most timeoutMs (-1 without limit) for a datagram or a wake.
    // The datagram is cut to capacity; bytes still reports its full length,
    // so an oversized datagram is told apart from one that fits.
    ReceiveResult receive(void *buffer, size_t capacity, int timeoutMs);
    // Waits up to timeoutMs for a wake only; true when woken.
    bool waitForWake(int timeoutMs);

    // From any thread: make a blocked receive or waitForWake return Woken.
    void wake();
    // Closes the socket and drops a pending wake. Call from the owner thread
    // once no receive is in progress.
    void close();

    bool isOpen() const { return m_fd.load() >= 0; }
    int fd() const { return m_fd.load(); }
    int error() const { return m_error; }
    uint16_t localPort() const;

private:
    bool ensureWakeChannel();
    void drainWake();

    static constexpr int kNoSocket = -1;
    std::atomic<int> m_fd{kNoSocket};
    std::atomic<int> m_wakeFd{kNoSocket}; // eventfd, lives as long as the object
    int m_error = 0;
};
