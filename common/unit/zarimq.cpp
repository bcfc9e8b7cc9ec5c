/*
 * Passes byte buffers between threads as a singly linked list: push appends at the tail, pop
 * detaches the head, and clear empties the whole list. The mutex covers just the pointer and total
 * updates, while copying, allocating and freeing stay outside it.
 */
#include "common/unit/zarimq.h"

#include <cstdlib>
#include <cstring>

ZarimQ::~ZarimQ()
{
    clear();
}

bool ZarimQ::push(char *data, int size, bool copy)
{
    // On false, a buffer offered for adoption still belongs to the caller.
    if (!data || size < 0)
        return false;
    char *owned = data;
    if (copy) {
        // malloc(0) may return null; keep one byte so an empty buffer still queues.
        owned = static_cast<char *>(std::malloc(size > 0 ? size_t(size) : 1));
        if (!owned)
            return false;
        std::memcpy(owned, data, size_t(size));
    }
    auto *node = new ZarimQNode;
    node->size = size;
    node->data = owned;

    QMutexLocker lock(&m_mutex);
    if (!m_head) {
        m_head = node;
        m_tail = node;
    } else {
        m_tail->next = node;
        m_tail = node;
    }
    m_total += size;
    return true;
}

ZarimQNode *ZarimQ::pop()
{
    QMutexLocker lock(&m_mutex);
    ZarimQNode *node = m_head;
    if (!node)
        return nullptr;
    m_head = node->next;
    if (!m_head)
        m_tail = nullptr;
    m_total -= node->size;
    // Cut the link, since the consumer may delete this node while its old successor is still
    // queued.
    node->next = nullptr;
    return node;
}

void ZarimQ::clear()
{
    ZarimQNode *node;
    {
        QMutexLocker lock(&m_mutex);
        node = m_head;
        m_head = nullptr;
        m_tail = nullptr;
        m_total = 0;
    }
    // Freed outside the lock: the nodes are no longer reachable.
    while (node) {
        ZarimQNode *next = node->next;
        std::free(node->data);
        delete node;
        node = next;
    }
}

int ZarimQ::total() const
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

bool ZarimQ::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_head == nullptr;
}
