#include "client/maintenance/kynvrwebsession.h"

#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

KYNvrWebSession::KYNvrWebSession(QWidget *dialog, const siteInfo *site, KYCertificatePins *pins)
    : QObject(dialog), m_dialog(dialog), m_site(site), m_pins(pins)
{
}

KYNvrWebSession::~KYNvrWebSession()
{
    stopReplyTimer();
    // The cursor is the application's: it must not outlive the dialog.
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

QString KYNvrWebSession::siteName() const
{
    return siteText(m_site->name);
}

QString KYNvrWebSession::noResponseText() const
{
    return tr("No response from \"%1\"").arg(siteName());
}

bool KYNvrWebSession::isDenied(const QByteArray &reply)
{
    return reply.toLower() == "denied";
}

void KYNvrWebSession::setBusy(bool busy)
{
    if (m_dialog)
        m_dialog->setEnabled(!busy);
    // One cursor per wait, however often a login is asked for meanwhile.
    if (busy != m_busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        m_busy = busy;
    }
}

void KYNvrWebSession::stopReplyTimer()
{
    if (m_replyTimerId != 0)
        killTimer(m_replyTimerId);
    m_replyTimerId = 0;
}

void KYNvrWebSession::login()
{
    setBusy(true);
    stopReplyTimer();
    if (m_http) {
        m_http->disconnect(this);
        m_http->abort();
        m_http->deleteLater();
    }
    m_http = new KYWebClient(this);
    connect(m_http, &KYWebClient::requestFinished, this, &KYNvrWebSession::requestFinished);
    connect(m_http, &KYWebClient::certificateRefused, this, [this] { m_certificateRefused = true; });
    m_certificateRefused = false;
    m_loginRequestId = -1;
    m_statusRequestId = -1;
    m_sessionToken.clear();

    m_http->setCertificatePins(m_pins, siteText(m_site->uuid));
    m_http->setHost(siteText(m_site->ip), m_site->port, m_site->ssl == KY_SSL_WEB_ONLY);
    m_loginRequestId = m_http->get(cgiLoginPath(siteTextBytes(m_site->id), siteTextBytes(m_site->pw)));
    m_replyTimerId = startTimer(m_replyTimeoutMs);
}

void KYNvrWebSession::queryStatus()
{
    if (!m_http)
        return;
    // A late report of the login is ignored from here on.
    m_loginRequestId = -1;
    m_http->abort();
    // Plain HTTP also after an HTTPS login: the units serve their CGI so.
    m_http->setHost(siteText(m_site->ip), m_site->port, false);
    m_statusRequestId = m_http->get(KYNvrStatusReply::requestPath(m_sessionToken));
}

void KYNvrWebSession::requestFinished(int id, bool error, const QByteArray &body)
{
    const bool isLogin = id == m_loginRequestId;
    if (!isLogin && id != m_statusRequestId)
        return;
    stopReplyTimer();
    setBusy(false);
    emit replied();
    if (error) {
        KY_WARN << "Error http:" << (isLogin ? "login" : "status") << siteName() << siteText(m_site->ip)
                << m_site->port;
        warnOnce(m_certificateRefused
                     ? tr("The web certificate of \"%1\" has changed; the login was refused.").arg(siteName())
                     : noResponseText());
        return;
    }
    const QByteArray reply = cgiReplyText(body);
    if (reply.isEmpty()) {
        KY_LOG << "Empty response http string." << siteName() << siteText(m_site->ip);
        return;
    }
    if (!isLogin) {
        KY_LOG << reply;
        emit statusReceived(reply);
        return;
    }
    // The login reply carries the session token.
    KY_LOG << maskedSecret(reply);
    if (!cgiIsGranted(reply)) {
        emit loginRefused(reply);
        return;
    }
    m_sessionToken = cgiSessionToken(reply);
    emit loginGranted();
}

void KYNvrWebSession::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_replyTimerId) {
        QObject::timerEvent(event);
        return;
    }
    // The request stays: a late reply is still taken, and every further
    // period without one warns again.
    KY_LOG << "No response nvr channel info." << siteName() << siteText(m_site->ip);
    setBusy(false);
    warnOnce(noResponseText());
}

void KYNvrWebSession::warnOnce(const QString &text)
{
    if (m_warningOpen)
        return;
    m_warningOpen = true;
    // Not inside the web client's report: the box runs an event loop of its own.
    QTimer::singleShot(0, this, [this, text] {
        const QPointer<KYNvrWebSession> self(this);
        QMessageBox::warning(m_dialog, QString::fromLatin1(KY_PRODUCT_NAME), text, QMessageBox::Ok);
        if (self)
            m_warningOpen = false;
    });
}
