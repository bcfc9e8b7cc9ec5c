#pragma once

#include <QMutex>

// One queued buffer. Once popped, the caller owns it: the data goes back with
// free(), the node with delete.
struct ZarimQNode
{
    int size = 0;
    char *data = nullptr;
    ZarimQNode *next = nullptr;
};

// First-in first-out queue of byte buffers between one producer thread and
// one consumer thread. Every field, the byte total included, is read and
// changed only under the queue's own mutex.
class ZarimQ
{
public:
    ZarimQ() = default;
    virtual ~ZarimQ();
    ZarimQ(const ZarimQ &) = delete;
    ZarimQ &operator=(const ZarimQ &) = delete;

    // A null pointer or a negative size is ignored. copy: the queue keeps its
    // own malloc()ed copy; otherwise it adopts the caller's malloc()ed buffer.
    // Returns false when nothing was queued (ignored input, or the copy could
    // not be allocated).
    bool push(char *data, int size, bool copy);
    ZarimQNode *pop();
    void clear();

    // Bytes queued right now.
    int total() const;
    bool isEmpty() const;

private:
    mutable QMutex m_mutex;
    int m_total = 0;
    ZarimQNode *m_head = nullptr;
    ZarimQNode *m_tail = nullptr;
};
