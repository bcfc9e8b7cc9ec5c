#include "bonjour/src/bonjourservicewatch.h"

#include <QSocketNotifier>

BonjourServiceWatch::BonjourServiceWatch(QObject *parent) : QObject(parent) {}

BonjourServiceWatch::~BonjourServiceWatch()
{
    release();
}

bool BonjourServiceWatch::watch(DNSServiceRef ref)
{
    release();
    m_ref = ref;
    const int fd = DNSServiceRefSockFD(m_ref);
    if (fd == -1) {
        release();
        return false;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BonjourServiceWatch::readyRead);
    return true;
}

DNSServiceErrorType BonjourServiceWatch::processResult()
{
    if (!m_ref)
        return kDNSServiceErr_NoError;
    const DNSServiceErrorType err = DNSServiceProcessResult(m_ref);
    if (err != kDNSServiceErr_NoError)
        release();
    return err;
}

void BonjourServiceWatch::release()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_ref) {
        DNSServiceRefDeallocate(m_ref);
        m_ref = nullptr;
    }
}
