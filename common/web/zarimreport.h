#pragma once

#include "common/web/webpolltiming.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class KYCertificatePins;
class KYWebClient;
struct siteInfo;

// One status report: a block of text per site marked for the report, read
// from each connected unit's web interface (time sync, dynamic DNS, identity,
// recording and disk health).
//
// The object, its web client and every reply live on the GUI thread; run()
// only hands each site's login to the GUI thread, polls the completion flag
// and appends the blocks. The sites are a snapshot taken by the constructor
// (on the GUI thread), so the worker never reads the registry's records.
// When run() has ended, setReport(this) is emitted on the GUI thread; the
// receiver owns the report from then on.
class ZarimReport : public QThread
{
    Q_OBJECT

public:
    // What the report needs of a site, copied when the report is made.
    struct Site
    {
        QString uuid;
        QString name;
        QString ip;
        quint16 port = 0;
        QByteArray id;
        QByteArray pw;
        uint8_t ssl = 0;
        bool connected = false; // the unit's camera items are in the site tree
    };

    // The parts of one site's block, filled from its replies.
    struct Sections
    {
        int ddnsUse = 0;
        int recordOn = 0;
        int videoType = 0;
        QString mac;
        QString network;
        QString information;
        QString system;
    };

    // Disks a status reply is read for; a unit holds no more.
    static constexpr int kMaxDisks = 64;

    ZarimReport(bool withInformation, bool withSystem, const QList<siteInfo *> &sites,
                KYCertificatePins *pins = nullptr, const KYWebPollTiming &timing = KYWebPollTiming());
    ~ZarimReport() override;

    // The report text; complete once the thread has finished.
    QString text() const { return m_text; }
    // Asks the worker to stop at its next look (the program is ending); the
    // text then holds what was finished.
    void requestStop() { m_stop.store(true); }

    // The sites of the list marked for the report, in list order.
    static QList<Site> snapshot(const QList<siteInfo *> &sites);
    // "[Site Name : ...]" up to "Connection : ".
    static QString siteHeader(const Site &site);
    // An empty block: "- Information" and "- System" titles only.
    static Sections freshSections();
    // Takes a reading reply ("/config.cgi") or the status reply ("/status.cgi").
    static void readReading(const QByteArray &reply, bool withInformation, bool withSystem, Sections *sections);
    static void readStatus(const QByteArray &reply, bool withInformation, bool withSystem, Sections *sections);
    // The whole block of a site whose replies came (connection "Success").
    QString successBlock(const Site &site, const Sections &sections) const;
    // The block of a site that is not connected, refused the login or did not answer.
    static QString failBlock(const Site &site);

signals:
    void setReport(ZarimReport *report);

protected:
    void run() override;

private slots:
    void startLogin(int index);
    void httpDone(int id, bool error, const QByteArray &body);
    void setReport();

private:
    enum class Outcome { Pending, Complete, Refused, Failed };

    // The end of the current site's exchange; the worker reads it next.
    void settle(Outcome outcome);

    const bool m_withInformation;
    const bool m_withSystem;
    const QList<Site> m_sites;
    KYCertificatePins *m_pins; // the main window's store; used on the GUI thread only
    const KYWebPollTiming m_timing;
    KYWebClient *m_http;
    QString m_text;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};

    // Shared between the worker and the reply handler.
    QMutex m_mutex;
    int m_current = -1; // index of the site being read, -1 none
    Outcome m_outcome = Outcome::Pending;
    Sections m_sections;
    int m_loginId = 0;
    int m_readingId = 0;
    int m_statusId = 0;
};
