#include "platform/pollwakeup.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

PollWakeup::PollWakeup()
    : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

PollWakeup::~PollWakeup()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PollWakeup::wake()
{
    if (m_fd < 0)
        return;
    const uint64_t one = 1;
    // A full counter (never reached in practice) still reads as signalled.
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool PollWakeup::take()
{
    if (m_fd < 0)
        return false;
    uint64_t count = 0;
    ssize_t n;
    do {
        n = ::read(m_fd, &count, sizeof count);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof count) && count > 0;
}
