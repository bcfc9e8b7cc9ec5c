#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// Names one DNS-SD service instance. The texts travel to and from the
// library as UTF-8.
class BonjourRecord
{
public:
    BonjourRecord() = default;
    BonjourRecord(const QString &name, const QString &type, const QString &domain)
        : serviceName(name), registeredType(type), replyDomain(domain)
    {
    }
    BonjourRecord(const char *name, const char *type, const char *domain)
        : serviceName(QString::fromUtf8(name)), registeredType(QString::fromUtf8(type)),
          replyDomain(QString::fromUtf8(domain))
    {
    }

    bool operator==(const BonjourRecord &other) const
    {
        return serviceName == other.serviceName && registeredType == other.registeredType
               && replyDomain == other.replyDomain;
    }
    bool operator!=(const BonjourRecord &other) const { return !(*this == other); }

    QString serviceName;
    QString registeredType;
    QString replyDomain;
};

inline size_t qHash(const BonjourRecord &record, size_t seed = 0)
{
    return qHashMulti(seed, record.serviceName, record.registeredType, record.replyDomain);
}

Q_DECLARE_METATYPE(BonjourRecord)
