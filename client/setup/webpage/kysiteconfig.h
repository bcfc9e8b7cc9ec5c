#pragma once

#include "client/setup/kysiteconfigpage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class KYCertificatePins;
class QWebEngineCertificateError;
class QWebEngineProfile;

namespace Ui {
class KYSiteConfig;
}

// "Setup Menu": a unit's own set-up pages in an embedded web view, after the
// main window's web login made the address with the session token. The
// unit's pages are scripted, so they run in a web engine. The view keeps
// nothing on disk (an off-the-record profile: the token address, cookies
// and cache live in memory only). A page the unit redirects to HTTPS loads
// only when its certificate is the site's pinned one. Closing the dialog
// stops a load and hides it; the main window keeps it until the next login.
class KYSiteConfig : public KYSiteConfigPage
{
    Q_OBJECT

public:
    explicit KYSiteConfig(QWidget *parent = nullptr);
    ~KYSiteConfig() override;

    // The web engine's start-up rules, before the application object exists:
    // shared OpenGL contexts, no sandbox when running as root (the engine
    // refuses root with one), no GPU process and a software-drawn view where
    // the display offers no direct rendering (Xvfb, remote displays) or there
    // is no X display.
    // Returns what it changed, for the trace log once it exists.
    static QStringList prepareEngine();
    // For KYSiteConfigPage::setMaker.
    static KYSiteConfigPage *make(QWidget *parent);

    void setCertificatePins(KYCertificatePins *pins, const QString &siteUuid) override;
    void loadUrl(const QString &siteName, const QString &url) override;

    QWebEngineProfile *profile() const { return m_profile; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void certificateError(const QWebEngineCertificateError &error);

    Ui::KYSiteConfig *ui;
    QWebEngineProfile *m_profile;
    KYCertificatePins *m_pins = nullptr;
    QString m_siteUuid;
};
