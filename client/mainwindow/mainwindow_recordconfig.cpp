// The record configuration of a unit whose recordings are played back: which
// of the secondary and MJPEG streams it records. The answer narrows the
// stream-level menu, sets the playback window's default stream and falls
// back to Auto where the level names a stream the unit does not record; the
// end of the playback undoes all of it.
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"

#include <QMenu>

namespace {

const QList<QByteArray> kRecordKeys = {"record.dualrecord", "record.jpegrecord"};

} // namespace

void MainWindow::recordConfigLogin(const siteInfo &site)
{
    if (!recordConfigHttp) {
        recordConfigHttp = new KYWebClient(this);
        connect(recordConfigHttp, &KYWebClient::requestFinished, this, &MainWindow::httpCfgRecDone);
    }
    // One query at a time: a new playback drops what the last one left.
    recordConfigHttp->abort();
    recordConfigReadingId = 0;
    recordConfigUuid = siteText(site.uuid);
    recordConfigHttp->setCertificatePins(certificatePins, recordConfigUuid);
    recordConfigHttp->setHost(siteText(site.ip), site.port, site.ssl == KY_SSL_WEB_ONLY);
    recordConfigLoginId = recordConfigHttp->get(cgiLoginPath(siteTextBytes(site.id), siteTextBytes(site.pw)));
}

void MainWindow::httpCfgRecDone(int id, bool error, const QByteArray &body)
{
    const QByteArray reply = cgiReplyText(body);
    // Replies are told apart by their request: a refused login is no
    // answer about the recordings.
    if (id != 0 && id == recordConfigLoginId) {
        recordConfigLoginId = 0;
        KY_LOG << "record config: login reply" << maskedSecret(reply) << "error" << error;
        if (error || reply.isEmpty())
            return;
        if (!cgiIsGranted(reply)) {
            KY_WARN << "record config: the unit refused the web login; the stream levels stay";
            return;
        }
        const QByteArray token = cgiSessionToken(reply);
        recordConfigHttp->abort();
        const siteInfo *site = siteManager ? siteManager->findSite(recordConfigUuid) : nullptr;
        if (!site)
            return;
        // The reading goes over plain HTTP, also after an HTTPS login.
        recordConfigHttp->setHost(siteText(site->ip), site->port, false);
        recordConfigReadingId = recordConfigHttp->get(cgiConfigPath(token, kRecordKeys));
        return;
    }
    if (id == 0 || id != recordConfigReadingId)
        return;
    recordConfigReadingId = 0;
    KY_LOG << "record config: reply" << reply << "error" << error;
    if (error || reply.isEmpty())
        return;
    const int dual = cgiFlagValue(reply, kRecordKeys[0]).value_or(0);
    const int jpeg = cgiFlagValue(reply, kRecordKeys[1]).value_or(0);
    KY_LOG << "dualrecord" << dual << "jpegrecord" << jpeg;
    applyRecordConfig(dual != 0, jpeg != 0);
}

void MainWindow::applyRecordConfig(bool dual, bool jpeg)
{
    savedGlobalResolution = globalResolution;
    recordConfigSavedLevel = true;
    menuResolution->removeAction(actionResSecondary);
    menuResolution->removeAction(actionResMjpeg);
    if (dual)
        menuResolution->addAction(actionResSecondary);
    if (jpeg)
        menuResolution->addAction(actionResMjpeg);
    g_playbackStreamDefault = dual ? GLOBAL_RES_MID : (jpeg ? GLOBAL_RES_LOW : GLOBAL_RES_HIGH);

    bool toAuto = false;
    switch (globalResolution) {
    case GLOBAL_RES_AUTO:
        toAuto = !dual || !jpeg; // Auto is applied again with the new default
        break;
    case GLOBAL_RES_MID:
        toAuto = !dual;
        break;
    case GLOBAL_RES_LOW:
        toAuto = !jpeg;
        break;
    default:
        break; // the primary stream is always recorded
    }
    if (toAuto) {
        // The options keep the operator's level: this is the playback's own.
        KY_LOG << "record config: stream level" << globalResolution << "falls back to Auto";
        applyGlobalRes(GLOBAL_RES_AUTO, false);
    }
}

void MainWindow::restoreRecordConfig()
{
    // A reply that comes after the playback must change nothing.
    if (recordConfigHttp)
        recordConfigHttp->abort();
    recordConfigLoginId = recordConfigReadingId = 0;
    menuResolution->removeAction(actionResSecondary);
    menuResolution->removeAction(actionResMjpeg);
    menuResolution->addAction(actionResSecondary);
    menuResolution->addAction(actionResMjpeg);
    g_playbackStreamDefault = GLOBAL_RES_MID;
    if (recordConfigSavedLevel) {
        globalResolution = savedGlobalResolution;
        recordConfigSavedLevel = false;
    }
    if (globalResolution >= GLOBAL_RES_AUTO)
        applyGlobalRes(std::min(globalResolution, int(GLOBAL_RES_LOW)), false);
}
