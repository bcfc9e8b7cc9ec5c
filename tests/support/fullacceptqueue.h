#pragma once

#include "platform/unitsocket.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A listener on 127.0.0.1 whose accept queue is full: the kernel drops
// further SYNs, so a connect to it stays pending (the client retries its SYN
// for minutes). Connects that hang, on loopback only.
class FullAcceptQueue
{
public:
    static constexpr uint32_t kLoopback = 0x7F000001;

    FullAcceptQueue()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Fill the queue: connects that complete are queued, the first that
        // does not complete at once shows the queue is full.
        for (int i = 0; i < 8; ++i) {
            auto *filler = new UnitSocket;
            m_fillers.append(filler);
            if (!filler->createForAddress(kLoopback, m_port) || !filler->connectTo(300))
                break;
        }
    }
    ~FullAcceptQueue()
    {
        qDeleteAll(m_fillers);
        ::close(m_fd);
    }
    FullAcceptQueue(const FullAcceptQueue &) = delete;
    FullAcceptQueue &operator=(const FullAcceptQueue &) = delete;

    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    QList<UnitSocket *> m_fillers;
};
