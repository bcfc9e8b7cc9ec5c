#pragma once

#include <QObject>

#include <dns_sd.h>

class QSocketNotifier;

// One DNS-SD request: its reference and the watch on the library's socket.
// The owner connects readyRead() to a slot that calls processResult(); the
// request's reply callbacks then run in the owner's thread. Releasing
// deallocates the reference and stops the watch.
class BonjourServiceWatch : public QObject
{
    Q_OBJECT

public:
    explicit BonjourServiceWatch(QObject *parent = nullptr);
    ~BonjourServiceWatch() override;

    // Takes over the reference of a request that started without error.
    // False (reference released) when the library gives it no socket.
    bool watch(DNSServiceRef ref);
    // Reads the waiting replies. A failure releases the request: a broken
    // reply stream stays readable and would spin the event loop.
    DNSServiceErrorType processResult();
    void release();
    bool isActive() const { return m_ref != nullptr; }

signals:
    void readyRead();

private:
    DNSServiceRef m_ref = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
