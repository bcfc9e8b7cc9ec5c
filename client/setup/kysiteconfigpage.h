#pragma once

#include <QDialog>
#include <QString>

class KYCertificatePins;

// The unit web set-up page dialog as the main window opens it. The dialog
// itself (KYSiteConfig) lives in a library of its own, the only one that
// links the web engine; the program registers its maker at start-up, so the
// main window's library and its tests never load the engine.
class KYSiteConfigPage : public QDialog
{
    Q_OBJECT

public:
    using Maker = KYSiteConfigPage *(*)(QWidget *parent);
    static void setMaker(Maker maker);
    // A new dialog, or null when the program registered no maker.
    static KYSiteConfigPage *create(QWidget *parent);

    // The certificate a page of the site may show over HTTPS: the site's pin.
    virtual void setCertificatePins(KYCertificatePins *pins, const QString &siteUuid) = 0;
    // Shows the site's name and starts loading the address; returns at once.
    virtual void loadUrl(const QString &siteName, const QString &url) = 0;

protected:
    explicit KYSiteConfigPage(QWidget *parent) : QDialog(parent) {}
};
