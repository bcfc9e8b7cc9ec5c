#pragma once

#include "bonjour/src/bonjourrecord.h"
#include "bonjour/src/bonjourservicewatch.h"

#include <QList>
#include <QObject>

#include <dns_sd.h>

// Keeps the current list of instances of one service type. The library's
// socket is watched; its callbacks run in this object's thread.
class BonjourServiceBrowser : public QObject
{
    Q_OBJECT
public:
    explicit BonjourServiceBrowser(QObject *parent = nullptr);
    ~BonjourServiceBrowser() override;

    // Browses in all domains on all interfaces. Failures are emitted as error().
    void browse(const QString &serviceType);
    QList<BonjourRecord> currentRecords() const { return m_records; }
    bool isBrowsing() const { return m_watch.isActive(); }

signals:
    void currentBonjourRecordsChanged(const QList<BonjourRecord> &list);
    void error(DNSServiceErrorType err);

private slots:
    void bonjourSocketReadyRead();

private:
    static void DNSSD_API browseReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                      DNSServiceErrorType errorCode, const char *serviceName,
                                      const char *regType, const char *replyDomain, void *context);
    BonjourServiceWatch m_watch;
    QList<BonjourRecord> m_records;
};
