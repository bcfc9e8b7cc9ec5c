// ZarimQ: order, byte total, ownership, and one producer against one consumer.

#include "common/unit/zarimq.h"

#include <QThread>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The copy holds exactly strlen bytes and no terminating NUL, so it can only be read together with
// a length. For "adopted" that is 7, the size the test hands to push.
char *heapCopy(const char *text)
{
    const size_t n = std::strlen(text);
    char *p = static_cast<char *>(std::malloc(n));
    std::memcpy(p, text, n);
    return p;
}

// A popped node belongs to the caller: its bytes come from malloc and the node from new, so each
// needs its own way of freeing.
void release(ZarimQNode *node)
{
    if (!node)
        return;
    std::free(node->data);
    delete node;
}

} // namespace

class TestZarimQ : public QObject
{
    Q_OBJECT

private slots:
    void emptyQueue();
    void orderAndTotal();
    void copyKeepsOldBytes();
    void adoptionAndClear();
    void refillAfterEmpty();
    void producerAndConsumer();
};

void TestZarimQ::emptyQueue()
{
    ZarimQ q;
    QVERIFY(q.pop() == nullptr);
    QCOMPARE(q.total(), 0);
    QVERIFY(q.isEmpty());
    char byte = 'x';
    // A refused push must change nothing: neither null data nor a negative size may alter the
    // total or leave a node behind.
    QVERIFY(!q.push(nullptr, 10, true));
    QVERIFY(!q.push(&byte, -1, true));
    QCOMPARE(q.total(), 0);
    QVERIFY(q.pop() == nullptr);
}

void TestZarimQ::orderAndTotal()
{
    ZarimQ q;
    QByteArray a(10, 'a'), b(20, 'b'), c(30, 'c');
    QVERIFY(q.push(a.data(), a.size(), true));
    QVERIFY(q.push(b.data(), b.size(), true));
    QVERIFY(q.push(c.data(), c.size(), true));
    // 10 + 20 + 30 bytes; popping the first buffer must take off exactly its 10 and leave 50.
    QCOMPARE(q.total(), 60);
    ZarimQNode *first = q.pop();
    QVERIFY(first);
    QCOMPARE(first->size, 10);
    QCOMPARE(QByteArray(first->data, first->size), a);
    // A popped node is cut loose from the list, so its owner can't reach nodes that are still
    // queued.
    QVERIFY(first->next == nullptr);
    QCOMPARE(q.total(), 50);
    release(first);
    ZarimQNode *second = q.pop();
    QCOMPARE(QByteArray(second->data, second->size), b);
    release(second);
}

void TestZarimQ::copyKeepsOldBytes()
{
    ZarimQ q;
    char buffer[4] = {'o', 'l', 'd', '!'};
    QVERIFY(q.push(buffer, 4, true));
    // The source is overwritten while the node is still queued, so a push that kept only the
    // pointer would return "new?".
    std::memcpy(buffer, "new?", 4);
    ZarimQNode *node = q.pop();
    QCOMPARE(QByteArray(node->data, node->size), QByteArray("old!"));
    release(node);
}

void TestZarimQ::adoptionAndClear()
{
    // Adopted buffers and copies are all freed by clear and the destructor
    // (the leak checker of the sanitizer build watches this).
    auto *q = new ZarimQ;
    QVERIFY(q->push(heapCopy("adopted"), 7, false));
    QVERIFY(q->push(heapCopy("second"), 6, false));
    char local[3] = {'c', 'p', 'y'};
    QVERIFY(q->push(local, 3, true));
    // 7 and 6 adopted bytes plus 3 copied ones.
    QCOMPARE(q->total(), 16);
    q->clear();
    QCOMPARE(q->total(), 0);
    QVERIFY(q->pop() == nullptr);
    QVERIFY(q->push(heapCopy("left for the destructor"), 23, false));
    delete q;
}

void TestZarimQ::refillAfterEmpty()
{
    ZarimQ q;
    char x[1] = {'x'};
    q.push(x, 1, true);
    release(q.pop());
    QVERIFY(q.isEmpty());
    char y[2] = {'y', 'z'};
    // Two pushes after the drain check that both the new first node and one appended behind it can
    // be reached.
    q.push(y, 2, true);
    q.push(x, 1, true);
    ZarimQNode *node = q.pop();
    QCOMPARE(QByteArray(node->data, node->size), QByteArray("yz"));
    release(node);
    node = q.pop();
    QCOMPARE(QByteArray(node->data, node->size), QByteArray("x"));
    release(node);
    QCOMPARE(q.total(), 0);
}

void TestZarimQ::producerAndConsumer()
{
    // One thread pushes numbered buffers while this one pops them and reads
    // the total: order holds and the total never goes negative.
    ZarimQ q;
    constexpr int kCount = 20000;
    std::atomic<bool> badTotal{false};
    QThread *producer = QThread::create([&q] {
        for (int i = 0; i < kCount; ++i) {
            int value = i;
            // The buffer is a loop local that dies with each pass, so it must be copied.
            q.push(reinterpret_cast<char *>(&value), int(sizeof value), true);
        }
    });
    producer->start();
    int expected = 0;
    while (expected < kCount) {
        if (q.total() < 0)
            badTotal = true;
        ZarimQNode *node = q.pop();
        // Null here only means that the producer has not caught up, so the loop yields and tries
        // again.
        if (!node) {
            QThread::yieldCurrentThread();
            continue;
        }
        int value;
        std::memcpy(&value, node->data, sizeof value);
        QCOMPARE(value, expected);
        ++expected;
        release(node);
    }
    // The thread uses q by reference and must have ended before its QThread is deleted.
    producer->wait();
    delete producer;
    QVERIFY(!badTotal);
    QCOMPARE(q.total(), 0);
}

QTEST_GUILESS_MAIN(TestZarimQ)
#include "tst_zarimq.moc"
