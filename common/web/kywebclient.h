#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

#include <memory>

class KYCertificatePins;
class KYReplyLineCut;
class QNetworkAccessManager;
class QNetworkReply;

// One job's client for a unit's web interface: GET requests served one after
// another in the order given, each reported by requestFinished with its id,
// an error flag and the body. Lives and is used on one thread (the GUI thread).
//
// HTTPS: the unit's self-signed certificate is pinned on first use (SHA-256
// of the certificate, kept per site uuid in the certificate pin store shared
// with the binary TLS login) and a different one is refused. TLS errors are
// never ignored for a certificate other than the pinned one, and never at all
// without a pin store.
class KYWebClient : public QObject
{
    Q_OBJECT

public:
    explicit KYWebClient(QObject *parent = nullptr);
    ~KYWebClient() override;

    // The host the following requests go to; requests already queued keep theirs.
    void setHost(const QString &host, quint16 port, bool https);
    bool isHttps() const { return m_https; }
    // Certificate pins for HTTPS; `siteUuid` is the key of the site's pin.
    void setCertificatePins(KYCertificatePins *pins, const QString &siteUuid);

    // Bodies keep at most `lineBytes` of each line, taken as they arrive, and
    // end at a NUL byte (0: whole bodies, the default). For a job that reads
    // only the start of each line: a unit's reply of megabytes then costs
    // the GUI thread no more than small pieces.
    void setLineLimit(int lineBytes);

    // Queues a GET of the path with its query (already encoded); returns its id.
    int get(const QByteArray &pathAndQuery);
    // Drops the queued requests and stops the running one; none of them is reported.
    void abort();
    bool isBusy() const;

signals:
    void requestFinished(int id, bool error, const QByteArray &body);
    // A certificate was pinned for the site (first HTTPS contact).
    void certificatePinned(const QString &siteUuid, const QByteArray &sha256);
    // The unit showed another certificate than the pinned one; the request failed.
    void certificateRefused(const QString &siteUuid, const QByteArray &expectedSha256,
                            const QByteArray &presentedSha256);

private:
    struct Request
    {
        int id;
        QString host;
        quint16 port;
        bool https;
        QByteArray pathAndQuery;
    };

    void startNext();
    void readPieces(QNetworkReply *reply);
    void finished();
    void sslErrors(const QList<QSslError> &errors);
    void encrypted();
    QByteArray presentedDigest(const QList<QSslError> &errors) const;

    QNetworkAccessManager *m_manager;
    KYCertificatePins *m_pins = nullptr; // the owner's store; outlives the client
    QString m_siteUuid;
    QString m_host;
    quint16 m_port = 0;
    bool m_https = false;
    int m_nextId = 1;
    QList<Request> m_queue;
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<KYReplyLineCut> m_lineCut; // the running reply's kept lines, with a line limit
    int m_currentId = 0;
    bool m_refused = false;
    bool m_failing = false;      // a request without a valid address waits for its report
    quint64 m_generation = 0;    // bumped by abort(): cancels that report
};
