#pragma once

// A wake-up that another thread signals to end a socket wait early (a stop,
// or a request left for the waiting thread), on an eventfd. It stays
// signalled until the waiting thread takes it, so a signal sent while that
// thread was busy is not lost. One thread takes; any thread may signal.
class PollWakeup
{
public:
    PollWakeup();
    ~PollWakeup();
    PollWakeup(const PollWakeup &) = delete;
    PollWakeup &operator=(const PollWakeup &) = delete;

    // False when the system gave no descriptor; waits then only time out.
    bool isValid() const { return m_fd >= 0; }
    // The descriptor to wait on for reading; -1 when not valid.
    int fd() const { return m_fd; }

    // Any thread; async-signal-safe.
    void wake();
    // The waiting thread: clears the signal; true when there was one.
    bool take();

private:
    int m_fd = -1;
};
