#include "common/sites/kysitemanager.h"

#include "common/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kyprivatefile.h"
#include "common/sites/kysitelistfile.h"

#include <QIcon>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMinimumUuidLength = 11; // shorter uuid texts in a set-up tree are invalid
constexpr QChar kAddedUnitPrefix = QLatin1Char('n');

const char kFolderIcon[] = ":/img/dvr_cam/folderClose.png";
const char kCameraIcon[] = ":/img/dvr_cam/camConnected.png";

Qt::ItemFlags unitFlags(int mode)
{
    if (mode == KY_FILL_TREE_REPORT)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

Qt::ItemFlags folderFlags(int mode)
{
    if (mode == KY_FILL_TREE_REPORT)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void assertOwnThread(const QObject *object)
{
    Q_ASSERT_X(QThread::currentThread() == object->thread(), "KYSiteManager",
               "records are written on the registry's thread only");
    Q_UNUSED(object);
}

} // namespace

KYSiteManager::KYSiteManager(QObject *parent)
    : QObject(parent)
{
}

KYSiteManager::~KYSiteManager()
{
    for (siteInfo *site : std::as_const(m_sites))
        siteDeleteRecord(site);
    for (siteInfo *site : std::as_const(m_retired))
        siteDeleteRecord(site);
}

void KYSiteManager::clearList()
{
    m_retired.append(m_sites);
    m_sites.clear();
}

siteInfo *KYSiteManager::findSite(const QString &uuid) const
{
    const QByteArray key = uuid.toUtf8();
    for (siteInfo *site : m_sites) {
        if (siteTextBytes(site->uuid) == key)
            return site;
    }
    return nullptr;
}

bool KYSiteManager::isSiteNameUsed(const QString &uuid, const QString &name) const
{
    const QByteArray uuidKey = uuid.toUtf8();
    const QByteArray nameKey = name.toUtf8();
    return std::any_of(m_sites.cbegin(), m_sites.cend(), [&](const siteInfo *site) {
        return siteTextBytes(site->uuid) != uuidKey && siteTextBytes(site->name) == nameKey;
    });
}

int KYSiteManager::maxSiteNameLength() const
{
    int longest = 0;
    for (const siteInfo *site : m_sites)
        longest = std::max(longest, int(siteText(site->name).size()));
    return longest;
}

void KYSiteManager::renameFolder(const QByteArray &oldName, const QByteArray &newName)
{
    for (siteInfo *site : std::as_const(m_sites)) {
        if (siteTextBytes(site->folder) == oldName)
            siteSetText(site->folder, newName);
    }
}

void KYSiteManager::saveColorControl(siteInfo *copy)
{
    if (!copy)
        return;
    siteInfo *site = findSite(siteText(copy->uuid));
    const int c = copy->curChannel;
    if (!site || c < 0 || c >= KY_MAX_CHANNELS)
        return;
    site->brightness[c] = copy->brightness[c];
    site->contrast[c] = copy->contrast[c];
    site->hue[c] = copy->hue[c];
    site->saturation[c] = copy->saturation[c];
    copy->brightnessSaved[c] = copy->brightness[c];
    copy->contrastSaved[c] = copy->contrast[c];
    copy->hueSaved[c] = copy->hue[c];
    copy->saturationSaved[c] = copy->saturation[c];
}

bool KYSiteManager::loadXML()
{
    assertOwnThread(this);
    clearList();
    QByteArray content;
    if (!KYPrivateFile::read(m_sitePath, &content)) {
        KY_LOG << "no site list at" << m_sitePath;
        return false;
    }
    QList<siteInfo *> records;
    if (!KYSiteListFile::parse(content, &records)) {
        KY_WARN << "site list is not readable:" << m_sitePath;
        for (siteInfo *site : std::as_const(records))
            siteDeleteRecord(site);
        return false;
    }
    m_sites = records;
    KY_LOG << "loaded" << m_sites.size() << "sites from" << m_sitePath;
    return true;
}

bool KYSiteManager::saveXML()
{
    assertOwnThread(this);
    if (m_sites.isEmpty())
        return false;
    return KYPrivateFile::write(m_sitePath, KYSiteListFile::serialize(m_sites));
}

QString KYSiteManager::unitIconPath(const siteInfo &site)
{
    const bool reached = site.status & KY_SITE_STATUS_REACHED;
    const bool loggedIn = site.status & KY_SITE_STATUS_LOGGED_IN;
    const char *kind;
    switch (site.type) {
    case KY_UNIT_TYPE_DVR:
        kind = "dvr";
        break;
    case KY_UNIT_TYPE_NVR:
        kind = "nvr";
        break;
    case KY_UNIT_TYPE_IPCAM:
        // IP cameras have no login-failed picture.
        return QStringLiteral(":/img/dvr_cam/ipcam%1.png")
            .arg(reached ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    default:
        return {};
    }
    const QString state = reached && loggedIn ? QStringLiteral("Connected")
        : reached                             ? QStringLiteral("LoginFailed")
                                              : QStringLiteral("Disconnected");
    return QStringLiteral(":/img/dvr_cam/%1%2.png").arg(QLatin1String(kind), state);
}

bool KYSiteManager::fillTree(QTreeWidget *tree, int mode)
{
    if (!tree)
        return false;
    tree->clear();
    if (mode == KY_FILL_TREE_MAIN) {
        // The clear destroyed the unit and camera items the records pointed to.
        for (siteInfo *site : std::as_const(m_sites)) {
            site->treeItem = nullptr;
            std::fill(std::begin(site->channelItems), std::end(site->channelItems), nullptr);
        }
    }
    if (m_sites.isEmpty())
        return false;

    for (siteInfo *site : std::as_const(m_sites)) {
        const QString folderName = siteText(site->folder);
        QTreeWidgetItem *folder = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !folder; ++i) {
            if (tree->topLevelItem(i)->text(0) == folderName)
                folder = tree->topLevelItem(i);
        }
        if (!folder) {
            folder = new QTreeWidgetItem(tree);
            folder->setText(0, folderName);
            folder->setFlags(folderFlags(mode));
            folder->setIcon(0, QIcon(QLatin1String(kFolderIcon)));
            folder->setExpanded(true);
        }

        auto *unit = new QTreeWidgetItem(folder);
        unit->setFlags(unitFlags(mode));
        if (mode == KY_FILL_TREE_MAIN)
            site->treeItem = unit;
        unit->setText(0, siteText(site->name));
        const QString icon = unitIconPath(*site);
        if (!icon.isEmpty())
            unit->setIcon(0, QIcon(icon));
        unit->setData(0, KY_ITEM_ROLE_UUID, siteText(site->uuid));
        if (mode == KY_FILL_TREE_REPORT)
            unit->setCheckState(0, site->report ? Qt::Checked : Qt::Unchecked);
        if (mode == KY_FILL_TREE_CAMERAS && (site->status & KY_SITE_STATUS_CONNECTED_MASK)) {
            const int cameras = siteClampCameraCount(site->camera);
            for (int n = 0; n < cameras; ++n) {
                auto *camera = new QTreeWidgetItem(unit);
                camera->setText(0, siteCameraName(*site, n));
                camera->setFlags(unitFlags(mode));
                camera->setIcon(0, QIcon(QLatin1String(kCameraIcon)));
                camera->setData(0, KY_ITEM_ROLE_CHANNEL, n);
            }
        }
    }
    return true;
}

bool KYSiteManager::saveSiteSetupResult(QTreeWidget *tree, const KYAddedUnitLookup &findAddedUnit)
{
    assertOwnThread(this);
    if (!tree)
        return false;
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("siteinfo"));
    for (int f = 0; f < tree->topLevelItemCount(); ++f) {
        const QTreeWidgetItem *folder = tree->topLevelItem(f);
        xml.writeStartElement(QStringLiteral("folder"));
        xml.writeAttribute(QStringLiteral("name"), KYSiteListFile::xmlText(folder->text(0)));
        for (int u = 0; u < folder->childCount(); ++u) {
            const QTreeWidgetItem *unit = folder->child(u);
            const QVariant data = unit->data(0, KY_ITEM_ROLE_UUID);
            const QString uuid = data.typeId() == QMetaType::QString ? data.toString() : QString();
            const QString name = unit->text(0);
            KY_LOG << "Save Unit name:" << name << "uuid:" << uuid;
            if (uuid.size() < kMinimumUuidLength) {
                KY_LOG << "invalid uuid";
                continue;
            }
            if (uuid.startsWith(kAddedUnitPrefix)) {
                KYAddedUnit added;
                if (findAddedUnit && findAddedUnit(uuid.mid(1), &added))
                    KYSiteListFile::writeAddedUnit(xml, name, added);
                else
                    KY_LOG << "no added unit for" << uuid;
                continue;
            }
            const siteInfo *site = findSite(uuid);
            if (!site)
                continue;
            KYSiteListFile::writeUnit(xml, *site, &name);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return KYPrivateFile::write(m_sitePath, content);
}

siteInfo *KYSiteManager::applyUnitInfoChange(const QString &uuid, const QByteArray &mac, const QByteArray &model,
                                             int cameras, int audio, int sensors, int relays)
{
    assertOwnThread(this);
    siteInfo *site = findSite(uuid);
    if (!site)
        return nullptr;
    siteSetText(site->mac, mac);
    siteSetText(site->model, model);
    site->audio = audio;
    site->sensor = sensors;
    site->relay = siteClampRelayCount(relays);
    site->camera = siteClampCameraCount(cameras);
    if (!siteAllocCameraNames(*site, site->camera)) {
        KY_WARN << "no memory for the camera names of" << uuid;
        site->camera = 0;
    }
    for (int n = 0; n < site->camera; ++n)
        siteSetCameraName(*site, n, siteDefaultCameraName(n));
    // Per-channel values of the old identity mean nothing for the new one.
    const auto zero = [](auto &array) { std::memset(array, 0, sizeof array); };
    zero(site->contrast);
    zero(site->brightness);
    zero(site->hue);
    zero(site->saturation);
    zero(site->contrastSaved);
    zero(site->brightnessSaved);
    zero(site->hueSaved);
    zero(site->saturationSaved);
    zero(site->blur);
    zero(site->deinterlace);
    zero(site->sharpness);
    zero(site->noVideo);
    zero(site->sensorOn);
    zero(site->motionOn);
    zero(site->panicOn);
    zero(site->relayOn);
    zero(site->hddStatus);
    site->curChannel = 0;
    site->recording = 0;
    site->audioRecording = 0;
    site->hddCount = 0;
    site->hddActive = 0;
    site->recStart = 0;
    site->recEnd = 0;
    site->recFlags = 0;
    return site;
}

siteInfo *KYSiteManager::applyDeviceInfo(const QString &uuid, int firmwareVersion, int hardwareVersion,
                                         const QString &model)
{
    assertOwnThread(this);
    siteInfo *site = findSite(uuid);
    if (!site)
        return nullptr;
    site->swVer = firmwareVersion;
    site->hwVer = hardwareVersion;
    siteSetText(site->model, model);
    return site;
}

siteInfo *KYSiteManager::applyDvrInfo(const QString &uuid, int cameras, int audio, int sensors, int relays,
                                      int motionWidth, int motionHeight)
{
    assertOwnThread(this);
    siteInfo *site = findSite(uuid);
    if (!site)
        return nullptr;
    const int newCount = siteClampCameraCount(cameras);
    if (newCount != site->camera || (newCount > 0 && !site->camName)) {
        // Keep the names the block had and name new channels; the block
        // always has a slot for every channel.
        QList<QByteArray> names;
        for (int n = 0; n < newCount; ++n) {
            const QByteArray old = siteCameraNameBytes(*site, n);
            names.append(n < site->camera && site->camName ? old : siteDefaultCameraName(n));
        }
        site->camera = newCount;
        if (!siteAllocCameraNames(*site, newCount)) {
            KY_WARN << "no memory for the camera names of" << uuid;
            site->camera = 0;
        }
        for (int n = 0; n < site->camera; ++n)
            siteSetCameraName(*site, n, names[n]);
    }
    site->audio = audio;
    site->sensor = sensors;
    site->relay = siteClampRelayCount(relays);
    site->motionW = uint8_t(motionWidth);
    site->motionH = uint8_t(motionHeight);
    return site;
}
