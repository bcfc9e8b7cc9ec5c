#include "bonjour/src/bonjourserviceresolver.h"

#include "platform/log/tracelog.h"

BonjourServiceResolver::BonjourServiceResolver(QObject *parent) : QObject(parent)
{
    connect(&m_watch, &BonjourServiceWatch::readyRead, this, &BonjourServiceResolver::bonjourSocketReadyRead);
}

BonjourServiceResolver::~BonjourServiceResolver() = default;

void BonjourServiceResolver::cleanupResolve()
{
    if (m_watch.isActive())
        KY_LOG << "Delete bonjour socket.";
    m_watch.release();
}

void BonjourServiceResolver::resolveBonjourRecord(const BonjourRecord &record)
{
    if (m_watch.isActive()) {
        KY_WARN << "resolve in process, aborting";
        return;
    }
    m_record = record;
    const QByteArray name = record.serviceName.toUtf8();
    const QByteArray type = record.registeredType.toUtf8();
    const QByteArray domain = record.replyDomain.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType err = DNSServiceResolve(&ref, 0, 0, name.constData(), type.constData(),
                                                      domain.constData(), &BonjourServiceResolver::resolveReply, this);
    if (err != kDNSServiceErr_NoError) {
        emit error(err);
        return;
    }
    if (!m_watch.watch(ref))
        emit error(kDNSServiceErr_Invalid);
}

void BonjourServiceResolver::bonjourSocketReadyRead()
{
    const DNSServiceErrorType err = m_watch.processResult();
    if (err != kDNSServiceErr_NoError)
        emit error(err);
}

void DNSSD_API BonjourServiceResolver::resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t,
                                                    DNSServiceErrorType errorCode, const char *, const char *,
                                                    uint16_t, uint16_t txtLen, const unsigned char *txtRecord,
                                                    void *context)
{
    auto *self = static_cast<BonjourServiceResolver *>(context);
    if (errorCode != kDNSServiceErr_NoError) {
        emit self->error(errorCode);
        return;
    }
    const QByteArray txt = txtRecord && txtLen > 0
                               ? QByteArray(reinterpret_cast<const char *>(txtRecord), int(txtLen))
                               : QByteArray();
    emit self->bonjourRecordResolved(self, txt);
}
