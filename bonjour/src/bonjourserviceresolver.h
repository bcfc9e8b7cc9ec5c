#pragma once

#include "bonjour/src/bonjourrecord.h"
#include "bonjour/src/bonjourservicewatch.h"

#include <QByteArray>
#include <QObject>

#include <dns_sd.h>

// Resolves one service instance and delivers its TXT record. The reference
// stays open until the resolver is destroyed, so a later change of the TXT
// record is delivered again.
class BonjourServiceResolver : public QObject
{
    Q_OBJECT
public:
    explicit BonjourServiceResolver(QObject *parent = nullptr);
    ~BonjourServiceResolver() override;

    void resolveBonjourRecord(const BonjourRecord &record);
    BonjourRecord record() const { return m_record; }
    bool isResolving() const { return m_watch.isActive(); }

signals:
    // The TXT record as an owned copy of its bytes.
    void bonjourRecordResolved(BonjourServiceResolver *resolver, const QByteArray &txtRecord);
    void error(DNSServiceErrorType err);

public slots:
    void cleanupResolve();

private slots:
    void bonjourSocketReadyRead();

private:
    static void DNSSD_API resolveReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char *fullName,
                                       const char *hostTarget, uint16_t port, uint16_t txtLen,
                                       const unsigned char *txtRecord, void *context);

    BonjourServiceWatch m_watch;
    BonjourRecord m_record;
};
