#pragma once

#include "common/web/webpolltiming.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

class KYCertificatePins;
class KYSiteManager;
class KYWebClient;
struct siteInfo;

// How long a read waits for the unit: polls of the completion flag.
using ZarimConfigTiming = KYWebPollTiming;

// One read of a unit's camera names, camera active states and daylight-saving
// rule through its web interface. The object lives on the GUI thread (its web
// client and every write to the record and the tree happen there); run() only
// starts the login there, waits for the completion flag and emits.
//
// The site is named by its uuid and looked up in the registry whenever it is
// needed: a record may be replaced while the read waits.
//
// Starters connect setConfig queued and finished() to deleteLater() (the
// constructor does the latter itself), then call start().
class ZarimConfig : public QThread
{
    Q_OBJECT

public:
    // Bytes of each reply line the read keeps: a key, its "=" and a whole
    // name slot of escapes ("%XX" a byte), with room to spare. A longer line
    // (a name of megabytes) costs no more than that.
    static constexpr int kReplyLineBytes = 1024;

    ZarimConfig(KYSiteManager *sites, const QString &uuid, KYCertificatePins *pins = nullptr,
                const ZarimConfigTiming &timing = ZarimConfigTiming());
    ~ZarimConfig() override;

    QString uuid() const { return m_uuid; }
    bool isDone() const { return m_done.load(); }
    bool hasChanged() const { return m_changed.load(); }

    // The channel keys and the rule key of the reading request.
    static QList<QByteArray> readingKeys(int cameras);
    // Takes a reading reply into the record and its camera items; returns
    // whether a camera name or a camera's active state changed. The record
    // keeps what a name's slot holds (63 bytes, never ending inside a UTF-8
    // sequence); a changed name's item shows the whole name as read.
    static bool applyReading(const QByteArray &reply, siteInfo &site);

signals:
    // A camera name or active state changed; the receiver looks the site up.
    void setConfig(const QString &uuid);

protected:
    void run() override;

private slots:
    void startLogin();
    void httpDone(int id, bool error, const QByteArray &body);

private:
    QPointer<KYSiteManager> m_sites;
    QString m_uuid;
    ZarimConfigTiming m_timing;
    KYWebClient *m_http;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_changed{false};
};
