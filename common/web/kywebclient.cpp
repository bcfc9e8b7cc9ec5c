#include "common/web/kywebclient.h"

#include "platform/log/tracelog.h"
#include "common/unit/kycertificatepins.h"
#include "common/web/kyreplylinecut.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

// A reply's data is taken in pieces of at most this, through one buffer.
constexpr qint64 kPieceBytes = 16 * 1024;

// Path of a request without its query: the query carries tokens and credentials.
QByteArray loggablePath(const QByteArray &pathAndQuery)
{
    const qsizetype q = pathAndQuery.indexOf('?');
    return q < 0 ? pathAndQuery : pathAndQuery.left(q) + "?" + maskedSecret(pathAndQuery.mid(q + 1)).toUtf8();
}

} // namespace

KYWebClient::KYWebClient(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

KYWebClient::~KYWebClient()
{
    abort();
}

void KYWebClient::setHost(const QString &host, quint16 port, bool https)
{
    m_host = host;
    m_port = port;
    m_https = https;
}

void KYWebClient::setLineLimit(int lineBytes)
{
    m_lineCut = lineBytes > 0 ? std::make_unique<KYReplyLineCut>(lineBytes) : nullptr;
}

void KYWebClient::setCertificatePins(KYCertificatePins *pins, const QString &siteUuid)
{
    m_pins = pins;
    m_siteUuid = siteUuid;
}

int KYWebClient::get(const QByteArray &pathAndQuery)
{
    const int id = m_nextId++;
    m_queue.append(Request{id, m_host, m_port, m_https, pathAndQuery});
    startNext();
    return id;
}

void KYWebClient::abort()
{
    m_queue.clear();
    ++m_generation;
    m_failing = false;
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool KYWebClient::isBusy() const
{
    return m_reply != nullptr || m_failing || !m_queue.isEmpty();
}

void KYWebClient::startNext()
{
    if (m_reply || m_failing || m_queue.isEmpty())
        return;
    const Request request = m_queue.takeFirst();
    m_currentId = request.id;
    m_refused = false;

    QUrl url;
    url.setScheme(request.https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(request.host);
    url.setPort(request.port);
    const qsizetype q = request.pathAndQuery.indexOf('?');
    url.setPath(QString::fromLatin1(q < 0 ? request.pathAndQuery : request.pathAndQuery.left(q)));
    if (q >= 0)
        url.setQuery(QString::fromLatin1(request.pathAndQuery.mid(q + 1)), QUrl::StrictMode);
    if (request.host.isEmpty() || !url.isValid()) {
        KY_WARN << "web request without a valid address:" << request.host << request.port;
        // Reported like any failed request, after the caller's call returned;
        // the queue waits for that report, and an abort cancels it.
        const int id = request.id;
        const quint64 generation = m_generation;
        m_failing = true;
        QMetaObject::invokeMethod(
            this, [this, id, generation] {
                if (generation != m_generation)
                    return;
                m_failing = false;
                emit requestFinished(id, true, QByteArray());
                startNext();
            },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    KY_LOG << "web GET" << (request.https ? "https" : "http") << request.host << request.port
           << loggablePath(request.pathAndQuery);
    m_reply = m_manager->get(networkRequest);
    connect(m_reply, &QNetworkReply::finished, this, &KYWebClient::finished);
    if (m_lineCut) {
        m_lineCut->take(); // nothing of an earlier reply
        // The network side waits while this much is unread: each arrival
        // is a small piece, whatever the GUI thread was busy with.
        m_reply->setReadBufferSize(kPieceBytes * 4);
        connect(m_reply, &QNetworkReply::readyRead, this, [this, reply = m_reply] {
            if (reply == m_reply)
                readPieces(reply);
        });
    }
    if (request.https) {
        connect(m_reply, &QNetworkReply::sslErrors, this, &KYWebClient::sslErrors);
        connect(m_reply, &QNetworkReply::encrypted, this, &KYWebClient::encrypted);
    }
}

void KYWebClient::readPieces(QNetworkReply *reply)
{
    char piece[kPieceBytes];
    qint64 read = 0;
    while ((read = reply->read(piece, kPieceBytes)) > 0)
        m_lineCut->feed(piece, read);
}

void KYWebClient::finished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    m_reply = nullptr;
    const bool error = reply->error() != QNetworkReply::NoError || m_refused;
    QByteArray body;
    if (!error && m_lineCut) {
        readPieces(reply); // what arrived since the last piece
        body = m_lineCut->take();
    } else if (!error) {
        body = reply->readAll();
    }
    if (error) {
        // Not errorString(): Qt puts the whole URL, query and all, into some of them.
        KY_WARN << "web request failed:" << reply->error() << "HTTP status"
                << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    reply->deleteLater();
    const int id = m_currentId;
    // The queue moves on after the report, so a handler that aborts and
    // queues anew is served in its order.
    emit requestFinished(id, error, body);
    startNext();
}

QByteArray KYWebClient::presentedDigest(const QList<QSslError> &errors) const
{
    QSslCertificate certificate;
    if (m_reply)
        certificate = m_reply->sslConfiguration().peerCertificate();
    for (int i = 0; certificate.isNull() && i < errors.size(); ++i)
        certificate = errors.at(i).certificate();
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

void KYWebClient::sslErrors(const QList<QSslError> &errors)
{
    if (!m_reply || sender() != m_reply)
        return;
    const QByteArray presented = presentedDigest(errors);
    if (!m_pins || presented.isEmpty()) {
        KY_WARN << "web TLS: certificate not accepted (no pin store or no certificate)";
        return;
    }
    const QByteArray expected = m_pins->fingerprint(m_siteUuid);
    if (!expected.isEmpty() && expected != presented) {
        KY_WARN << "web TLS: the unit's certificate changed; refused" << presented.toHex();
        m_refused = true;
        emit certificateRefused(m_siteUuid, expected, presented);
        return;
    }
    // The pinned certificate, or the first one a site shows: its own errors
    // (self-signed, host name) are expected of a unit.
    m_reply->ignoreSslErrors(errors);
}

void KYWebClient::encrypted()
{
    if (!m_reply || sender() != m_reply)
        return;
    const QByteArray presented = presentedDigest({});
    const QByteArray expected = m_pins ? m_pins->fingerprint(m_siteUuid) : QByteArray();
    if (!expected.isEmpty()) {
        if (expected != presented) {
            // A certificate that passed the system's checks but is not the pinned one.
            KY_WARN << "web TLS: the unit's certificate changed; refused" << presented.toHex();
            m_refused = true;
            emit certificateRefused(m_siteUuid, expected, presented);
            m_reply->abort();
        }
        return;
    }
    if (m_pins && !presented.isEmpty()) {
        if (m_pins->setFingerprint(m_siteUuid, presented))
            emit certificatePinned(m_siteUuid, presented);
        else
            KY_WARN << "web TLS: certificate pin could not be stored";
    }
}
