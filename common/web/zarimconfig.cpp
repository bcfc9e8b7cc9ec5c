#include "common/web/zarimconfig.h"

#include "platform/log/tracelog.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"
#include "common/wire/wiretext.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace {

constexpr int kDstNumbers = 10;
constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerMinute = 60;
// Digits beyond this value cannot be any field of a rule; reading stops
// growing the number there, so a long run of digits stays a bounded value.
constexpr qint64 kNumberCeiling = qint64(1) << 40;
// What of a refused rule goes to the log.
constexpr int kLoggedRuleBytes = 80;
constexpr char kDstKey[] = "sysinfo.dst.info";

// The ten numbers "%d.%d...." read like sscanf would (blanks before a number,
// a sign, digits; numbers after the first mismatch stay 0), but each held in
// 64 bits and bounded, so no text can overflow it.
void readDstNumbers(const QByteArray &text, qint64 numbers[kDstNumbers])
{
    for (int i = 0; i < kDstNumbers; ++i)
        numbers[i] = 0;
    const QByteArray trimmed = text.trimmed();
    const char *p = trimmed.constData();
    const char *end = p + trimmed.size();
    for (int i = 0; i < kDstNumbers; ++i) {
        if (i > 0) {
            if (p == end || *p != '.')
                return;
            ++p;
        }
        while (p != end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        if (p == end || !std::isdigit(static_cast<unsigned char>(*p)))
            return;
        qint64 value = 0;
        for (; p != end && std::isdigit(static_cast<unsigned char>(*p)); ++p)
            value = std::min(kNumberCeiling, value * 10 + (*p - '0'));
        numbers[i] = negative ? -value : value;
    }
}

// The end of daylight saving as the site record keeps it.
struct DstRule
{
    int endMonth = 0;
    int endDay = 0;
    int endTime = 0;
    int bias = 0;
};

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// The rule of the ten numbers as they were read (the first five are not
// used), or nothing when a field of the record cannot hold it: the end time
// (hour x 3600 + minute x 60), or the end of the repeated stretch (end time
// plus shift), past the range of an int. A month, day or hour outside the
// calendar is kept as read: it names no stretch of any day.
std::optional<DstRule> dstRuleOf(const qint64 numbers[kDstNumbers])
{
    const qint64 month = numbers[5];
    const qint64 day = numbers[6];
    const qint64 endTime = numbers[7] * kSecondsPerHour + numbers[8] * kSecondsPerMinute;
    const qint64 bias = numbers[9];
    if (!fitsInt(month) || !fitsInt(day) || !fitsInt(endTime) || !fitsInt(bias) || !fitsInt(endTime + bias))
        return std::nullopt;
    DstRule rule;
    rule.endMonth = int(month);
    rule.endDay = int(day);
    rule.endTime = int(endTime);
    rule.bias = int(bias);
    return rule;
}

} // namespace

// A kept line holds the longest key asked for (the rule's; sizeof counts its
// "=" in place of the terminator) and a name's every kept byte as "%XX".
static_assert(ZarimConfig::kReplyLineBytes >= int(sizeof kDstKey) + 3 * KY_CAMERA_NAME_SLOT,
              "a kept reply line holds a key and a whole name slot of escapes");

ZarimConfig::ZarimConfig(KYSiteManager *sites, const QString &uuid, KYCertificatePins *pins,
                         const ZarimConfigTiming &timing)
    : m_sites(sites), m_uuid(uuid), m_timing(timing), m_http(new KYWebClient(this))
{
    m_http->setCertificatePins(pins, uuid);
    m_http->setLineLimit(kReplyLineBytes);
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

bool ZarimConfig::applyReading(const QByteArray &reply, siteInfo &site)
{
    bool changed = false;
    const int cameras = siteClampCameraCount(site.camera);
    for (int ch = 0; ch < cameras; ++ch) {
        const QByteArray prefix = "cam.ch" + QByteArray::number(ch);
        if (const auto read = cgiTextValue(reply, prefix + ".name", true)) {
            // The record keeps what its slot holds; the tree shows the name
            // as read. A name longer than the slot thus differs from the
            // record on every read. The read itself is bounded by the reply
            // line the client keeps, so a name of megabytes costs no more.
            if (*read != siteCameraNameBytes(site, ch)) {
                if (siteSetCameraName(site, ch, *read))
                    changed = true;
                else
                    KY_WARN << "no camera-name slot for channel" << ch;
                QTreeWidgetItem *item = site.channelItems[ch];
                const QString shown = QString::fromUtf8(wire::utf8WholePrefix(*read));
                if (item && item->text(0) != shown)
                    item->setText(0, shown);
            }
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
        const QByteArray text = reply.mid(from);
        qint64 numbers[kDstNumbers];
        readDstNumbers(text, numbers);
        if (const auto rule = dstRuleOf(numbers)) {
            site.dstEndMonth = rule->endMonth;
            site.dstEndDay = rule->endDay;
            site.dstEndTime = rule->endTime;
            site.dstBias = rule->bias;
        } else {
            // The record cannot hold it: the rule the site had stays.
            KY_WARN << "daylight-saving rule of" << siteText(site.name) << "not applied, its times do not fit:"
                    << cgiLineValue(text, 0, int(text.size()), false).left(kLoggedRuleBytes);
        }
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
