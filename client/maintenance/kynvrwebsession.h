#pragma once

#include "common/maintenance/kynvrstatus.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class KYCertificatePins;
class KYWebClient;
class QWidget;
struct siteInfo;

// The web conversation of the NVR dialogs: the login to the NVR's web
// interface with its reply timer, and the NVR status query. While a login
// waits for its reply the dialog is disabled and the wait cursor shows. A
// failed request, each reply period without a login reply and a refused
// certificate are warned about here, one warning at a time.
//
// The login goes over HTTPS when the site's security mode is 4 (the unit's
// certificate pinned on first use, a changed one refused); the status query
// and the set-up pages that follow go over plain HTTP on the same port, as
// the units serve them, so the session token then travels in the clear.
// Everything runs on the GUI thread.
class KYNvrWebSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReplyTimeoutMs = 8000;

    // `dialog` owns the session; `site` is read at every request and must
    // outlive it; `pins` may be null (no HTTPS then).
    KYNvrWebSession(QWidget *dialog, const siteInfo *site, KYCertificatePins *pins);
    ~KYNvrWebSession() override;

    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }

    // A new login; the previous client goes with whatever it had pending.
    void login();
    // After an accepted login: the status query, over plain HTTP.
    void queryStatus();

    QByteArray sessionToken() const { return m_sessionToken; }
    bool isWaitingForLogin() const { return m_replyTimerId != 0; }

    // A reply that is "denied" as a whole, in any letter case.
    static bool isDenied(const QByteArray &reply);

    // A modal warning with the product's title, shown on the next pass of
    // the event loop, unless one of this session is still open.
    void warnOnce(const QString &text);

signals:
    // A login or status request ended: a reply (empty ones too) or a failure.
    void replied();
    // The login reply began with "GRANT&"; the token is kept.
    void loginGranted();
    // Any other login reply.
    void loginRefused(const QByteArray &reply);
    void statusReceived(const QByteArray &reply);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void requestFinished(int id, bool error, const QByteArray &body);
    void setBusy(bool busy);
    void stopReplyTimer();
    QString siteName() const;
    QString noResponseText() const;

    QPointer<QWidget> m_dialog;
    const siteInfo *m_site;
    KYCertificatePins *m_pins;
    KYWebClient *m_http = nullptr;
    int m_loginRequestId = -1;
    int m_statusRequestId = -1;
    QByteArray m_sessionToken;
    int m_replyTimerId = 0;
    int m_replyTimeoutMs = kReplyTimeoutMs;
    bool m_busy = false;
    bool m_certificateRefused = false;
    bool m_warningOpen = false;
};
