#include "bonjour/src/bonjourservicebrowser.h"

#include "common/log/tracelog.h"

#include <QSocketNotifier>

BonjourServiceBrowser::BonjourServiceBrowser(QObject *parent) : QObject(parent) {}

BonjourServiceBrowser::~BonjourServiceBrowser()
{
    release();
}

void BonjourServiceBrowser::release()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->disconnect(this);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_ref) {
        DNSServiceRefDeallocate(m_ref);
        m_ref = nullptr;
    }
}

void BonjourServiceBrowser::browse(const QString &serviceType)
{
    release();
    m_records.clear();
    const QByteArray type = serviceType.toUtf8();
    const DNSServiceErrorType err =
        DNSServiceBrowse(&m_ref, 0, 0, type.constData(), nullptr, &BonjourServiceBrowser::browseReply, this);
    if (err != kDNSServiceErr_NoError) {
        m_ref = nullptr;
        emit error(err);
        return;
    }
    const int fd = DNSServiceRefSockFD(m_ref);
    if (fd == -1) {
        release();
        emit error(kDNSServiceErr_Invalid);
        return;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BonjourServiceBrowser::bonjourSocketReadyRead);
}

void BonjourServiceBrowser::bonjourSocketReadyRead()
{
    if (!m_ref)
        return;
    const DNSServiceErrorType err = DNSServiceProcessResult(m_ref);
    if (err != kDNSServiceErr_NoError) {
        // The daemon went away or the reply stream broke: the socket would
        // stay readable and spin the event loop, so stop watching it.
        KY_WARN << "DNS-SD browse stopped, error" << err;
        release();
        emit error(err);
    }
}

void DNSSD_API BonjourServiceBrowser::browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t,
                                                  DNSServiceErrorType errorCode, const char *serviceName,
                                                  const char *regType, const char *replyDomain, void *context)
{
    auto *self = static_cast<BonjourServiceBrowser *>(context);
    if (errorCode != kDNSServiceErr_NoError) {
        emit self->error(errorCode);
        return;
    }
    const BonjourRecord record(serviceName, regType, replyDomain);
    if (flags & kDNSServiceFlagsAdd) {
        if (!self->m_records.contains(record))
            self->m_records.append(record);
    } else {
        self->m_records.removeAll(record);
    }
    if (!(flags & kDNSServiceFlagsMoreComing))
        emit self->currentBonjourRecordsChanged(self->m_records);
}
