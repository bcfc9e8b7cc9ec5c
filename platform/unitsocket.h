#pragma once

#include <QByteArray>

class PollWakeup;

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/types.h>

// One blocking-or-non-blocking TCP socket to a unit, on POSIX sockets.
// It gives the unit connections what they need of a socket: buffers and
// time-outs set at creation, a connect bounded by the caller's wait, a write
// loop that retries transient results, a short poll, and the abortive close.
// One owner thread uses it; wake() may be called from any other thread to
// make a blocked read or poll return.
class UnitSocket
{
public:
    static constexpr int kBufferBytes = 65536;        // SO_SNDBUF and SO_RCVBUF
    static constexpr int kIoTimeoutMs = 180000;       // SO_SNDTIMEO and SO_RCVTIMEO

    // Buffer sizes and time-outs a connection sets on its socket; the unit
    // connections keep the defaults, the upgrade and version-check
    // connections ask for their own.
    struct Options {
        int bufferBytes = kBufferBytes;     // SO_RCVBUF, and SO_SNDBUF unless set below
        int ioTimeoutMs = kIoTimeoutMs;
        int sendBufferBytes = 0;            // SO_SNDBUF when not 0
    };

    enum class ReadStatus {
        Data,    // bytes arrived
        Closed,  // the peer closed the connection (a read of 0 bytes)
        Retry,   // interrupted, or nothing there yet on a non-blocking socket
        Error    // any other failure; error() holds errno (ETIMEDOUT after the receive time-out)
    };
    struct ReadResult {
        ReadStatus status;
        ssize_t bytes;
    };

    UnitSocket() = default;
    explicit UnitSocket(const Options &options) : m_options(options) {}
    ~UnitSocket();
    UnitSocket(const UnitSocket &) = delete;
    UnitSocket &operator=(const UnitSocket &) = delete;

    // Resolves host (name or dotted IPv4) to its first IPv4 address and creates
    // the TCP socket with its buffers and time-outs. False leaves no socket.
    bool create(const QByteArray &host, uint16_t port);
    // Same for a local IPv4 address already known (tests, discovery results).
    bool createForAddress(uint32_t ipv4HostOrder, uint16_t port);

    // Connects within waitMs. Success leaves the socket in blocking mode.
    // A refused or timed-out connect closes the socket and returns false, and
    // so does a wake() from another thread, also one that came after create()
    // but before the connect began.
    bool connectTo(int waitMs);

    // Writes every byte; interrupted and would-block results are retried at
    // once. Any other failure closes the socket abortively and returns false.
    // Never raises SIGPIPE.
    bool sendAll(const void *data, size_t size);
    // The same within waitMs in all (a negative wait: no bound): a peer that
    // takes nothing for that long closes the socket abortively (ETIMEDOUT).
    // The last words of a connection that is being closed use it, so a stuck
    // peer cannot hold the closing thread.
    bool sendWithin(const void *data, size_t size, int waitMs);

    ReadResult receive(void *buffer, size_t capacity);

    // Waits at most timeoutMs for the socket. Returns 1 with the two flags set
    // (both may be false), 0 on an interrupted wait, -1 when no socket is open
    // or after closing it abortively on any other failure (hang-up included
    // only when nothing is left to read).
    int poll(bool *readable, bool *writable, int timeoutMs);

    // A wait that sleeps until there is something to do: data (or an error)
    // to read, room to send when the caller has something to send, a wake-up
    // from another thread, or the time-out (-1: none). Returns as poll();
    // woken tells that the wake-up was signalled (it is taken).
    struct WaitFor {
        bool writable = false;
        int timeoutMs = -1;
        PollWakeup *wakeup = nullptr;
    };
    int wait(const WaitFor &what, bool *readable, bool *writable, bool *woken = nullptr);

    bool setNonBlocking(bool on);
    bool isNonBlocking() const { return m_nonBlocking; }

    // graceful: shut down sending, then both directions, linger 0, close.
    // Otherwise a plain close. Either way the socket is gone afterwards.
    void close(bool graceful);
    // The abortive close the write loop and poll use on failure.
    void closeAbortively() { close(true); }

    // From any thread: shut the connection down so a blocked read, poll or
    // connect returns at once. The owner still closes the socket. A wake
    // holds until the next create().
    void wake();

    // Takes effect at the next create().
    void setOptions(const Options &options) { m_options = options; }
    const Options &options() const { return m_options; }

    bool isOpen() const { return m_fd.load() >= 0; }
    int fd() const { return m_fd.load(); }
    int error() const { return m_error; }

    // For tests and peers: the local port the socket is bound to, 0 if none.
    uint16_t localPort() const;

private:
    bool applyOptions(int fd);

    static constexpr int kNoSocket = -1;
    std::atomic<int> m_fd{kNoSocket};
    std::mutex m_closeMutex; // close() against wake() from another thread
    std::atomic<bool> m_woken{false};
    Options m_options;
    uint32_t m_address = 0;  // host order
    uint16_t m_port = 0;
    bool m_nonBlocking = false;
    int m_error = 0;
};

// Ignores SIGPIPE for the whole process: a write to a closed peer must come
// back as an error, never end the program. Safe to call more than once.
void ignoreBrokenPipeSignal();
