/*
 * Turns a list of sites into one text, a success or fail block for each, by logging in to the
 * connected units one after another and reading two CGI replies from each. The worker loop in
 * run() publishes the current site under m_mutex, queues startLogin() to the GUI thread and sleeps
 * until m_done is set or its polls run out. There httpDone() moves the exchange from login to
 * reading to status, filling m_sections, and settle() closes it. The reading must be taken before
 * the status, because readStatus() builds on values that readReading() stored.
 */
#include "common/web/zarimreport.h"

#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"

#include <QMutexLocker>
#include <QTreeWidgetItem>

namespace {

const QList<QByteArray> kReadingKeys = {"sysinfo.ntp.enclient", "sysinfo.ntp.status", "ddns.use", "record.lastrec",
                                        "sysinfo.model",        "sysinfo.name",       "sysinfo.swver",
                                        "sysinfo.hwver",        "sysinfo.videotype",  "sysinfo.mac"};
const QList<QByteArray> kStatusKeys = {"status.ddns",   "status.lastupdate",   "status.poweron",
                                       "status.fsstate", "status.system.event", "status.disklist"};

constexpr char kNotSync[] = "Not Sync."; // the unit's own words: compared, never translated
constexpr int kDdnsRegistered = 2;       // "status.ddns" from this value on: registered
constexpr int kFahrenheitZero = 32;

// A missing key and an empty value both give an empty string here, so callers that must drop the
// whole line for a missing key test cgiValueIndex() first.
QString valueText(const QByteArray &reply, const QByteArray &key, bool decode)
{
    return QString::fromUtf8(cgiTextValue(reply, key, decode).value_or(QByteArray()));
}

// A number in a text value: trimmed, decimal, 0 when it is none.
int number(const QByteArray &value)
{
    // toInt() rejects the whole text for trailing letters or a value past int, so "12x" gives 0,
    // not 12.
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// The snapshot is taken here, before start(), so later changes to a site's record do not reach
// this report.
ZarimReport::ZarimReport(bool withInformation, bool withSystem, const QList<siteInfo *> &sites,
                         KYCertificatePins *pins, const KYWebPollTiming &timing)
    : m_withInformation(withInformation),
      m_withSystem(withSystem),
      m_sites(snapshot(sites)),
      m_pins(pins),
      m_timing(timing),
      m_http(new KYWebClient(this))
{
    connect(m_http, &KYWebClient::requestFinished, this, &ZarimReport::httpDone);
    // finished() is emitted from the worker thread while this object belongs to the GUI thread, so
    // the slot is delivered queued and runs there. qOverload<>() picks the slot without arguments,
    // as the signal shares its name.
    connect(this, &QThread::finished, this, qOverload<>(&ZarimReport::setReport));
}

// The thread must have ended before this runs, as destroying a QThread that is still running
// aborts the program.
ZarimReport::~ZarimReport()
{
    m_http->abort();
}

// Null and unmarked records are skipped, so an index into the result, such as m_current, is not an
// index into the list passed in.
QList<ZarimReport::Site> ZarimReport::snapshot(const QList<siteInfo *> &sites)
{
    QList<Site> out;
    for (const siteInfo *record : sites) {
        if (!record || !record->report)
            continue;
        Site site;
        site.uuid = siteText(record->uuid);
        site.name = siteText(record->name);
        site.ip = siteText(record->ip);
        site.port = record->port;
        site.id = siteTextBytes(record->id);
        site.pw = siteTextBytes(record->pw);
        site.ssl = record->ssl;
        // Camera items exist only while the unit is connected.
        site.connected = record->treeItem && record->treeItem->childCount() > 0;
        out.append(site);
    }
    return out;
}

// The text stops after "Connection : " without a line break; successBlock() and failBlock()
// complete that line.
QString ZarimReport::siteHeader(const Site &site)
{
    return QStringLiteral("[Site Name : %1]\n- Network\nIP Address : %2 Port : %3\nConnection : ")
        .arg(site.name, site.ip)
        .arg(site.port);
}

// The numeric fields start at 0, and that decides lines for keys the unit leaves out: without
// "ddns.use" the block says DDNS is not used, without "record.lastrec" that there is no record
// fault, and without "sysinfo.videotype" NTSC.
ZarimReport::Sections ZarimReport::freshSections()
{
    Sections sections;
    sections.information = tr("\n- Information\n");
    sections.system = tr("\n- System\n");
    return sections;
}

QString ZarimReport::successBlock(const Site &site, const Sections &sections) const
{
    QString block = siteHeader(site) + tr("Success\n") + sections.network;
    if (m_withInformation)
        block += sections.information;
    if (m_withSystem)
        block += sections.system;
    return block + QStringLiteral("\n\n");
}

// Takes no sections, so whatever was read before a failure is dropped rather than shown half
// filled.
QString ZarimReport::failBlock(const Site &site)
{
    return siteHeader(site) + tr("Fail\n\n");
}

// Writes some lines at once and keeps ddnsUse, recordOn, videoType and mac for readStatus(), which
// needs them to choose or place its own lines.
void ZarimReport::readReading(const QByteArray &reply, bool withInformation, bool withSystem, Sections *s)
{
    if (const auto ntp = cgiFlagValue(reply, "sysinfo.ntp.enclient")) {
        QString sync = QStringLiteral("Not Used");
        if (*ntp != 0) {
            // Only the first 9 bytes of the value are compared, the length of "Not Sync." without
            // its terminator, so text after them does not matter. Other values count as success;
            // with the status key missing, the line stays "Not Used".
            const int at = cgiValueIndex(reply, "sysinfo.ntp.status");
            if (at >= 0)
                sync = reply.mid(at, int(sizeof kNotSync) - 1) == kNotSync ? QStringLiteral("Fail")
                                                                            : QStringLiteral("Success");
        }
        s->network += QStringLiteral("Time Sync : %1\n").arg(sync);
    }
    if (const auto ddns = cgiFlagValue(reply, "ddns.use"))
        s->ddnsUse = *ddns;
    if (withInformation) {
        if (cgiValueIndex(reply, "sysinfo.model") >= 0)
            s->information += QStringLiteral("Model : %1\n").arg(valueText(reply, "sysinfo.model", true));
        if (cgiValueIndex(reply, "sysinfo.name") >= 0)
            s->information += QStringLiteral("Site Name : %1\n").arg(valueText(reply, "sysinfo.name", true));
        if (cgiValueIndex(reply, "sysinfo.swver") >= 0)
            s->information += QStringLiteral("F/W Ver. : %1\n").arg(valueText(reply, "sysinfo.swver", false));
        if (cgiValueIndex(reply, "sysinfo.hwver") >= 0)
            s->information += QStringLiteral("H/W Ver. : %1\n").arg(valueText(reply, "sysinfo.hwver", false));
        if (const auto video = cgiFlagValue(reply, "sysinfo.videotype"))
            s->videoType = *video;
        if (cgiValueIndex(reply, "sysinfo.mac") >= 0)
            s->mac = valueText(reply, "sysinfo.mac", false);
    }
    if (withSystem) {
        if (const auto record = cgiFlagValue(reply, "record.lastrec")) {
            s->recordOn = *record;
            s->system += QStringLiteral("Record : %1\n").arg(*record ? QStringLiteral("On") : QStringLiteral("Off"));
        }
    }
}

// Appends to the sections readReading() began. A "status.ddns" of 1 reads Fail and 2 reads
// Success; text that is no number counts as 0, thus Fail.
void ZarimReport::readStatus(const QByteArray &reply, bool withInformation, bool withSystem, Sections *s)
{
    if (s->ddnsUse == 0) {
        s->network += QStringLiteral("DDNS Reg. : Not Used\n");
    } else if (const auto ddns = cgiTextValue(reply, "status.ddns", false)) {
        s->network += QStringLiteral("DDNS Reg. : %1\n")
                          .arg(number(*ddns) < kDdnsRegistered ? QStringLiteral("Fail") : QStringLiteral("Success"));
    }
    if (withInformation) {
        if (cgiValueIndex(reply, "status.lastupdate") >= 0)
            s->information += QStringLiteral("Last Updated : %1\n").arg(valueText(reply, "status.lastupdate", false));
        if (cgiValueIndex(reply, "status.poweron") >= 0)
            s->information += QStringLiteral("Power-on Time : %1\n").arg(valueText(reply, "status.poweron", false));
        s->information += QStringLiteral("Video Type : %1\n").arg(s->videoType ? QStringLiteral("PAL")
                                                                               : QStringLiteral("NTSC"));
        s->information += QStringLiteral("MAC Address : %1\n").arg(s->mac);
    }
    if (!withSystem)
        return;
    // With recording off the state of the file system is not looked at. Otherwise the flag is
    // inverted: 0 means a fault, any other value none.
    if (s->recordOn == 0) {
        s->system += QStringLiteral("Record Fault : No\n");
    } else if (const auto fault = cgiFlagValue(reply, "status.fsstate")) {
        s->system += QStringLiteral("Record Fault : %1\n").arg(*fault == 0 ? QStringLiteral("Yes")
                                                                           : QStringLiteral("No"));
    }
    // Both lines come from one event text searched for lower-case words, so a single value can
    // report a fan and a disk failure together.
    if (const auto event = cgiTextValue(reply, "status.system.event", false)) {
        s->system += QStringLiteral("Fan Fail : %1\n").arg(event->contains("fan") ? QStringLiteral("Yes")
                                                                                  : QStringLiteral("No"));
        s->system += QStringLiteral("HDD Fail : %1\n").arg(event->contains("bad") ? QStringLiteral("Yes")
                                                                                  : QStringLiteral("No"));
    }
    QString temperature = tr("HDD Temperature : ");
    QString smart = tr("\nHDD SMART : ");
    QString bad = tr("\nHDD Bad : ");
    // Disks are numbered from 0 without gaps: the first missing name ends the list, so disk.name0
    // and disk.name2 alone give one disk.
    for (int n = 0;; ++n) {
        const QByteArray index = QByteArray::number(n);
        const auto name = cgiTextValue(reply, "disk.name" + index, false);
        if (!name)
            break;
        // Tested after the name was found, so a unit with exactly 64 disks ends at the missing
        // disk.name64 without a warning.
        if (n == kMaxDisks) {
            KY_WARN << "status report: the unit lists more than" << kMaxDisks << "disks; the rest is left out";
            break;
        }
        const QString diskName = QString::fromUtf8(*name);
        const QString separator = n > 0 ? QStringLiteral(",") : QString();
        if (const auto temp = cgiTextValue(reply, "disk.temp" + index, false)) {
            temperature += separator + diskName;
            if (*temp == "N/A") {
                temperature += QStringLiteral("(N/A)");
            } else {
                // 40 gives 40 * 9 / 5 + 32 = 104, shown as "(104F/40C)". A value that is no number
                // becomes 0 and shows as "(32F/0C)".
                const int celsius = number(*temp);
                // C x 1.8 cut towards zero, then 32 added (-7 C reads 20 F);
                // in whole numbers, so no rounding of 1.8 can move it.
                const qint64 fahrenheit = qint64(celsius) * 9 / 5 + kFahrenheitZero;
                temperature += QStringLiteral("(%1F/%2C)").arg(fahrenheit).arg(celsius);
            }
        }
        if (const auto value = cgiTextValue(reply, "disk.smart" + index, false))
            smart += separator + QStringLiteral("%1(%2)").arg(diskName, QString::fromUtf8(*value));
        if (const auto value = cgiTextValue(reply, "disk.bad" + index, false))
            bad += separator + QStringLiteral("%1(%2)").arg(diskName, QString::fromUtf8(*value));
    }
    // The three titles are written even when no disk was listed.
    s->system += temperature + smart + bad + QStringLiteral("\n");
}

// Runs on the worker thread and is the sole writer of m_text, which has no lock; hence text() is
// for use after the thread has finished.
void ZarimReport::run()
{
    for (int i = 0; i < m_sites.size() && !m_stop.load(); ++i) {
        const Site &site = m_sites.at(i);
        if (!site.connected) {
            m_text += failBlock(site);
            continue;
        }
        {
            // The state is reset before the login is queued. Clearing m_done afterwards could wipe
            // out the end of a quick exchange, and the worker would then wait its full time.
            QMutexLocker lock(&m_mutex);
            m_current = i;
            m_outcome = Outcome::Pending;
            m_sections = freshSections();
            m_done.store(false);
        }
        QMetaObject::invokeMethod(this, "startLogin", Qt::QueuedConnection, Q_ARG(int, i));
        // The wait includes the time the queued call spends in the GUI event loop. By default it
        // is 100 polls of 300 ms for each site, and an answer is noticed up to one interval late.
        for (int n = 0; n < m_timing.pollLimit && !m_done.load() && !m_stop.load(); ++n)
            QThread::msleep(unsigned(m_timing.pollIntervalMs));

        Outcome outcome;
        Sections sections;
        {
            // From here on the handler leaves this site alone.
            QMutexLocker lock(&m_mutex);
            m_current = -1;
            // The outcome decides, not m_done: an exchange that completes between the last poll
            // and this lock still counts as a success.
            outcome = m_outcome;
            sections = m_sections;
        }
        if (outcome == Outcome::Complete) {
            m_text += successBlock(site, sections);
            continue;
        }
        if (outcome == Outcome::Pending && !m_stop.load())
            KY_WARN << "status report: no reply from" << site.name << "within"
                    << m_timing.pollLimit * m_timing.pollIntervalMs << "ms";
        // Refused, failed and unanswered sites get the same block. After a stop request an
        // unfinished site also ends here, while the sites behind it get no block at all.
        m_text += failBlock(site);
    }
    // Late replies are ignored from now on.
    m_done.store(true);
}

void ZarimReport::startLogin(int index)
{
    QMutexLocker lock(&m_mutex);
    // The worker may have given up on this site before the GUI thread reached the call; m_current
    // is then -1 or a later index, and no login is sent.
    if (index != m_current || index < 0 || index >= m_sites.size())
        return;
    const Site &site = m_sites.at(index);
    // A site that timed out may have left its request in the client, since run() does not cancel
    // it.
    m_http->abort();
    m_http->setCertificatePins(m_pins, site.uuid);
    m_http->setHost(site.ip, site.port, site.ssl == KY_SSL_WEB_ONLY);
    // Zero means no request; httpDone() ignores id 0, so these cannot match until the login is
    // granted.
    m_readingId = m_statusId = 0;
    m_loginId = m_http->get(cgiLoginPath(site.id, site.pw));
}

// The caller holds m_mutex, which is not recursive, so nothing called from here may lock it again.
// Once the outcome is no longer Pending, httpDone() ignores further replies for this site.
void ZarimReport::settle(Outcome outcome)
{
    m_outcome = outcome;
    m_loginId = m_readingId = m_statusId = 0;
    m_http->abort();
    // Set last: the worker reads the sections once it sees the flag.
    m_done.store(true);
}

void ZarimReport::httpDone(int id, bool error, const QByteArray &body)
{
    QMutexLocker lock(&m_mutex);
    // Drops replies that arrive between sites or after the current one has been settled.
    if (m_current < 0 || id == 0 || m_outcome != Outcome::Pending)
        return;
    const Site &site = m_sites.at(m_current);
    const QByteArray reply = cgiReplyText(body);
    // Replies are told apart by their request, never by what they say: a
    // refusal is no reading, a reading without its first key no status.
    if (id == m_loginId) {
        if (error || !cgiIsGranted(reply)) {
            KY_WARN << "status report: web login to" << site.name << (error ? "failed" : "refused");
            settle(error ? Outcome::Failed : Outcome::Refused);
            return;
        }
        const QByteArray token = cgiSessionToken(reply);
        KY_LOG << "status report: login to" << site.name << "granted, token" << maskedSecret(token);
        // The readings go over plain HTTP, also after an HTTPS login.
        m_http->abort();
        m_http->setHost(site.ip, site.port, false);
        // Both requests are queued together, the reading first. The status reply alone completes
        // the site, so this order must be kept: with the status first, the block would be built
        // from the starting zeros.
        m_readingId = m_http->get(cgiConfigPath(token, kReadingKeys));
        m_statusId = m_http->get(cgiStatusPath(token, kStatusKeys));
    } else if (id == m_readingId) {
        if (error) {
            KY_WARN << "status report: reading of" << site.name << "failed";
            settle(Outcome::Failed);
            return;
        }
        // The outcome stays Pending here, so the worker keeps waiting for the status reply.
        readReading(reply, m_withInformation, m_withSystem, &m_sections);
    } else if (id == m_statusId) {
        if (error) {
            KY_WARN << "status report: status of" << site.name << "failed";
            settle(Outcome::Failed);
            return;
        }
        readStatus(reply, m_withInformation, m_withSystem, &m_sections);
        settle(Outcome::Complete);
    }
}

void ZarimReport::setReport()
{
    // Keep this the last statement, since the receiver owns the report and may delete it.
    emit setReport(this);
}
