#include "bonjour/src/bonjourserviceresolver.h"

#include "common/log/tracelog.h"

#include <QSocketNotifier>

BonjourServiceResolver::BonjourServiceResolver(QObject *parent) : QObject(parent) {}

BonjourServiceResolver::~BonjourServiceResolver()
{
    cleanupResolve();
}

void BonjourServiceResolver::cleanupResolve()
{
    if (m_ref) {
        DNSServiceRefDeallocate(m_ref);
        m_ref = nullptr;
    }
    if (m_notifier) {
        KY_LOG << "Delete bonjour socket.";
        m_notifier->setEnabled(false);
        m_notifier->disconnect(this);
        delete m_notifier;
        m_notifier = nullptr;
    }
}

void BonjourServiceResolver::resolveBonjourRecord(const BonjourRecord &record)
{
    if (m_ref) {
        KY_WARN << "resolve in process, aborting";
        return;
    }
    m_record = record;
    const QByteArray name = record.serviceName.toUtf8();
    const QByteArray type = record.registeredType.toUtf8();
    const QByteArray domain = record.replyDomain.toUtf8();
    const DNSServiceErrorType err = DNSServiceResolve(&m_ref, 0, 0, name.constData(), type.constData(),
                                                      domain.constData(), &BonjourServiceResolver::resolveReply, this);
    if (err != kDNSServiceErr_NoError) {
        m_ref = nullptr;
        emit error(err);
        return;
    }
    const int fd = DNSServiceRefSockFD(m_ref);
    if (fd == -1) {
        cleanupResolve();
        emit error(kDNSServiceErr_Invalid);
        return;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BonjourServiceResolver::bonjourSocketReadyRead);
}

void BonjourServiceResolver::bonjourSocketReadyRead()
{
    if (!m_ref)
        return;
    const DNSServiceErrorType err = DNSServiceProcessResult(m_ref);
    if (err != kDNSServiceErr_NoError) {
        // A broken reply stream stays readable: stop watching it.
        cleanupResolve();
        emit error(err);
    }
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
