#include "common/web/zarimconfig.h"

#include "common/log/tracelog.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"

#include <QTreeWidgetItem>

#include <cstdio>

namespace {

constexpr int kDstNumbers = 10;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
constexpr char kDstKey[] = "sysinfo.dst.info";

// "%d.%d...." read like sscanf: numbers after the first mismatch stay 0.
void readDstRule(const QByteArray &text, int numbers[kDstNumbers])
{
    for (int i = 0; i < kDstNumbers; ++i)
        numbers[i] = 0;
    const QByteArray trimmed = text.trimmed();
    std::sscanf(trimmed.constData(), "%d.%d.%d.%d.%d.%d.%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2],
                &numbers[3], &numbers[4], &numbers[5], &numbers[6], &numbers[7], &numbers[8], &numbers[9]);
}

} // namespace

ZarimConfig::ZarimConfig(KYSiteManager *sites, const QString &uuid, KYCertificatePins *pins,
                         const ZarimConfigTiming &timing)
    : m_sites(sites), m_uuid(uuid), m_timing(timing), m_http(new KYWebClient(this))
{
    m_http->setCertificatePins(pins, uuid);
    connect(m_http, &KYWebClient::requestFinished, this, &ZarimConfig::httpDone);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

ZarimConfig::~ZarimConfig()
{
    m_http->abort();
}

QList<QByteArray> ZarimConfig::readingKeys(int cameras)
{
    QList<QByteArray> keys;
    const int count = siteClampCameraCount(cameras);
    for (int ch = 0; ch < count; ++ch) {
        keys.append("cam.ch" + QByteArray::number(ch) + ".name");
        keys.append("cam.ch" + QByteArray::number(ch) + ".active");
    }
    keys.append(kDstKey);
    return keys;
}

QByteArray ZarimConfig::storedName(const QByteArray &name)
{
    char slot[KY_CAMERA_NAME_SLOT];
    siteSetText(slot, sizeof slot, name);
    return siteTextBytes(slot, sizeof slot);
}

bool ZarimConfig::applyReading(const QByteArray &reply, siteInfo &site)
{
    bool changed = false;
    const int cameras = siteClampCameraCount(site.camera);
    for (int ch = 0; ch < cameras; ++ch) {
        const QByteArray prefix = "cam.ch" + QByteArray::number(ch);
        if (const auto name = cgiTextValue(reply, prefix + ".name", true)) {
            // Compared as the slot keeps it: a long name must not count as
            // changed on every read.
            if (storedName(*name) != siteCameraNameBytes(site, ch)) {
                if (siteSetCameraName(site, ch, *name))
                    changed = true;
                else
                    KY_WARN << "no camera-name slot for channel" << ch;
            }
            QTreeWidgetItem *item = site.channelItems[ch];
            const QString shown = QString::fromUtf8(*name);
            if (item && item->text(0) != shown)
                item->setText(0, shown);
        }
        const auto active = cgiFlagValue(reply, prefix + ".active");
        if (active && *active == 0) {
            if (!site.noVideo[ch])
                changed = true;
            site.noVideo[ch] = 1;
            KYSiteIcons::setItemIcon(site.channelItems[ch], KYSiteIcons::cameraDisconnectedPath());
        }
    }
    const int from = cgiValueIndex(reply, kDstKey);
    if (from >= 0) {
        // The rest of the reply after the key: the unit ends its reply with the rule.
        int numbers[kDstNumbers];
        readDstRule(reply.mid(from), numbers);
        site.dstEndMonth = numbers[5];
        site.dstEndDay = numbers[6];
        site.dstEndTime = numbers[7] * kSecondsPerHour + numbers[8] * kSecondsPerMinute;
        site.dstBias = numbers[9];
    }
    return changed;
}

void ZarimConfig::run()
{
    QMetaObject::invokeMethod(this, "startLogin", Qt::QueuedConnection);
    for (int n = 0; n < m_timing.pollLimit && !m_done.load(); ++n)
        QThread::msleep(unsigned(m_timing.pollIntervalMs));
    m_done.store(true);
    if (m_changed.load())
        emit setConfig(m_uuid);
}

void ZarimConfig::startLogin()
{
    if (m_done.load())
        return;
    siteInfo *site = m_sites ? m_sites->findSite(m_uuid) : nullptr;
    if (!site) {
        KY_WARN << "camera names: no site" << m_uuid;
        m_done.store(true);
        return;
    }
    const bool https = site->ssl == KY_SSL_WEB_ONLY;
    m_http->setHost(siteText(site->ip), site->port, https);
    m_http->get(cgiLoginPath(siteTextBytes(site->id), siteTextBytes(site->pw)));
}

void ZarimConfig::httpDone(int /*id*/, bool error, const QByteArray &body)
{
    if (m_done.load())
        return;
    const QByteArray reply = cgiReplyText(body);
    if (error || reply.isEmpty())
        return;
    siteInfo *site = m_sites ? m_sites->findSite(m_uuid) : nullptr;
    if (!site) {
        m_done.store(true);
        return;
    }
    if (cgiIsGranted(reply)) {
        const QByteArray token = cgiSessionToken(reply);
        KY_LOG << "camera names: login granted, token" << maskedSecret(token);
        // The requests after a login go over plain HTTP to the same host and
        // port, also after an HTTPS login: units serve their CGI pages there,
        // some of them only there.
        m_http->abort();
        m_http->setHost(siteText(site->ip), site->port, false);
        m_http->get(cgiConfigPath(token, readingKeys(site->camera)));
        return;
    }
    if (applyReading(reply, *site))
        m_changed.store(true);
    // Set last: the worker reads the result only after this.
    m_done.store(true);
}
