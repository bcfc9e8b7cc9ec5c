#include "bonjour/src/bonjourservicebrowser.h"

#include "platform/log/tracelog.h"

BonjourServiceBrowser::BonjourServiceBrowser(QObject *parent) : QObject(parent)
{
    connect(&m_watch, &BonjourServiceWatch::readyRead, this, &BonjourServiceBrowser::bonjourSocketReadyRead);
}

BonjourServiceBrowser::~BonjourServiceBrowser() = default;

void BonjourServiceBrowser::browse(const QString &serviceType)
{
    m_watch.release();
    m_records.clear();
    const QByteArray type = serviceType.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType err =
        DNSServiceBrowse(&ref, 0, 0, type.constData(), nullptr, &BonjourServiceBrowser::browseReply, this);
    if (err != kDNSServiceErr_NoError) {
        emit error(err);
        return;
    }
    if (!m_watch.watch(ref))
        emit error(kDNSServiceErr_Invalid);
}

void BonjourServiceBrowser::bonjourSocketReadyRead()
{
    const DNSServiceErrorType err = m_watch.processResult();
    if (err != kDNSServiceErr_NoError) {
        // The daemon went away or the reply stream broke.
        KY_WARN << "DNS-SD browse stopped, error" << err;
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
