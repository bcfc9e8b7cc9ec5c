// A unit's own set-up from the site tree: "Setup Menu" logs in to the unit's
// web interface and opens its set-up page in the set-up page window (an NVR
// gets its set-up menu dialog instead), a camera's "Setup Menu" opens the
// camera's page in the desktop's browser, and "Upgrade" starts a firmware
// upgrade (the NVR upgrade dialog for an NVR).
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/kysetupmessage.h"
#include "client/setup/kysiteconfigpage.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTreeWidget>
#include <QUrl>

namespace {

constexpr char kSetupPagePath[] = "/tessiv_config.html";

// The unit's own pages are plain HTTP at its address and port, also when
// its web login goes over HTTPS. Built with QUrl's parts, so an IPv6
// address comes out bracketed.
QUrl unitPage(const siteInfo &site, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(siteText(site.ip));
    url.setPort(site.port);
    url.setPath(path);
    return url;
}

} // namespace

void MainWindow::connectWebSetupSignals()
{
    webConfigHttp = new KYWebClient(this);
    connect(webConfigHttp, &KYWebClient::requestFinished, this, &MainWindow::httpConfigDone);
    connect(ui->actionSiteConfig, &QAction::triggered, this, &MainWindow::startSiteConfig);
    connect(actionChannelSetup, &QAction::triggered, this, &MainWindow::slotNvrChSiteConfig);
    connect(actionUpgrade, &QAction::triggered, this, &MainWindow::remoteSiteUpgrade);
}

void MainWindow::startSiteConfig(bool)
{
    remoteSiteSetup(0);
}

void MainWindow::remoteSiteSetup()
{
    remoteSiteSetup(0);
}

void MainWindow::slotNvrChSiteConfig()
{
    QTreeWidgetItem *camera = ui->treeRSite->currentItem();
    const QTreeWidgetItem *unit = camera ? camera->parent() : nullptr;
    remoteSiteSetup(unit ? unit->indexOfChild(camera) + 1 : 0);
}

void MainWindow::remoteSiteSetup(int index)
{
    QTreeWidgetItem *item = ui->treeRSite->currentItem();
    if (!item) {
        KYSetupMessage::warning(tr("Please select a site."), this);
        return;
    }
    // A folder stands for its first site.
    if (!item->parent() && item->childCount() > 0) {
        item = item->child(0);
        ui->treeRSite->setCurrentItem(item);
    }
    siteInfo *site = siteManager->findSite(item->data(0, KY_ITEM_ROLE_UUID).toString());
    if (!site) {
        KYSetupMessage::critical(tr("Not Found Site Information.\nPlease Site Setup Again."), this);
        return;
    }
    if (index > 0) {
        const QUrl page = unitPage(*site, QStringLiteral("/ch%1/index.html").arg(index));
        KY_LOG << "camera page" << page.toString();
        QDesktopServices::openUrl(page);
        return;
    }
    if (site->type == KY_UNIT_TYPE_NVR) {
        runNvrSetupMenu(site);
        return;
    }
    // One set-up login at a time: a new one drops the one still waiting.
    webConfigHttp->abort();
    webConfigUuid = siteText(site->uuid);
    webConfigHttp->setCertificatePins(certificatePins, webConfigUuid);
    webConfigHttp->setHost(siteText(site->ip), site->port, site->ssl == KY_SSL_WEB_ONLY);
    webConfigLoginId = webConfigHttp->get(cgiLoginPath(siteTextBytes(site->id), siteTextBytes(site->pw)));
    webConfigSiteName = siteText(site->name);
    webConfigUrl = unitPage(*site, QLatin1String(kSetupPagePath)).toString() + QLatin1Char('?');
}

void MainWindow::httpConfigDone(int id, bool error, const QByteArray &body)
{
    // Only the reply of the login asked last counts.
    if (id == 0 || id != webConfigLoginId)
        return;
    webConfigLoginId = 0;
    const QByteArray reply = cgiReplyText(body);
    if (error || reply.isEmpty()) {
        KY_WARN << "set-up login to" << webConfigSiteName << "got no answer";
        return;
    }
    if (!cgiIsGranted(reply)) {
        KY_WARN << "set-up login to" << webConfigSiteName << "refused";
        KYSetupMessage::warning(tr("Login failed."), this);
        return;
    }
    const QByteArray token = cgiSessionToken(reply);
    // The page address carries the session token: logged masked.
    KY_LOG << "Site config:" << webConfigSiteName << (webConfigUrl + maskedSecret(token));
    const QString url = webConfigUrl + QString::fromLatin1(token);
    delete siteConfigDialog;
    siteConfigDialog = KYSiteConfigPage::create(this);
    if (!siteConfigDialog) {
        KY_WARN << "this program has no set-up page window";
        return;
    }
    siteConfigDialog->setCertificatePins(certificatePins, webConfigUuid);
    siteConfigDialog->loadUrl(webConfigSiteName, url);
    siteConfigDialog->show();
}

void MainWindow::remoteSiteUpgrade()
{
    const QTreeWidgetItem *item = ui->treeRSite->currentItem();
    if (!item) {
        KYSetupMessage::warning(tr("Please select a site."), this);
        return;
    }
    siteInfo *site = siteManager->findSite(item->data(0, KY_ITEM_ROLE_UUID).toString());
    if (!site) {
        KYSetupMessage::critical(tr("Not Found Site Information.\nPlease Upgrade Again."), this);
        return;
    }
    if (site->type == KY_UNIT_TYPE_NVR) {
        runNvrUpgrade(site);
        return;
    }
    const QString extension = site->type == KY_UNIT_TYPE_IPCAM ? QStringLiteral("img") : QStringLiteral("bin");
    const QString start = lastUpgradeFile.isEmpty() ? QDir::homePath() : lastUpgradeFile;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Upgrade File"), start, tr("Upgrade File (*.%1);;All Files (*.*)").arg(extension));
    if (path.isEmpty())
        return;
    lastUpgradeFile = path;
    upgradeUnit(site, path);
}
