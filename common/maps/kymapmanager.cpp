/*
 * Holds the loaded maps, answers lookups by index or uuid, and builds the tree of maps, sites and
 * devices. setFilePaths has to come before loadMapFile, and picturePath resolves against the same
 * mapFile. siteList must be set before buildMapTree, since findSite otherwise finds nothing and
 * the map entries stay without children. Each tree entry carries a text key under
 * KY_ITEM_ROLE_UUID; findSiteItem and refreshMapViewTree work from these keys alone, so the tree
 * holds no pointers to the records.
 */
#include "common/maps/kymapmanager.h"

#include "platform/log/tracelog.h"
#include "common/maps/kymapfile.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/siteinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <limits>

namespace {

// Entries can be selected but not edited, dragged or checked.
constexpr Qt::ItemFlags kEntryFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// A decimal number as C's "%d" reads it: blanks, a sign, digits; ends at
// the int limits. False (pos unchanged) without a digit.
bool readDecimal(QStringView text, qsizetype &pos, int &out)
{
    qsizetype i = pos;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    // The sign is consumed here, so digits must follow it directly: "-5" is read, "- 5" is not.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const qsizetype digits = i;
    qint64 value = 0;
    // The negative limit is one larger, 2147483648 against 2147483647, which is why the magnitude
    // is kept in 64 bits.
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    // Clamping at every digit keeps value * 10 + 9 far inside 64 bits however long the number is;
    // "99999999999" ends as 2147483647 with all its digits consumed.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(limit, value * 10 + (text[i].unicode() - '0'));
    if (i == digits)
        return false;
    out = int(negative ? -value : value);
    pos = i;
    return true;
}

} // namespace

// The icons are loaded once and reused for every entry. Relays get the off picture whatever their
// output does, as the tree shows no live states.
KYMapManager::KYMapManager(bool ownsSiteList, QObject *parent)
    : QObject(parent)
    , ownsSiteList(ownsSiteList)
    , m_folderIcon(QLatin1String(KY_MAP_FOLDER_ICON))
    , m_dvrIcon(QLatin1String(KY_MAP_DVR_ICON))
    , m_nvrIcon(QLatin1String(KY_MAP_NVR_ICON))
    , m_ipcamIcon(QLatin1String(KY_MAP_IPCAM_ICON))
    , m_cameraIcon(QLatin1String(KY_MAP_CAMERA_ICON))
    , m_sensorIcon(QLatin1String(KY_MAP_SENSOR_ICON))
    , m_relayIcon(QLatin1String(KY_MAP_RELAY_OFF_ICON))
{
}

KYMapManager::~KYMapManager()
{
    clearMaps();
}

void KYMapManager::setFilePaths(const QString &mapFilePath, const QString &siteFilePath)
{
    mapFile = mapFilePath;
    siteFile = siteFilePath;
}

bool KYMapManager::createEmptyMapFile(const QString &path)
{
    return KYMapFile::writeEmpty(path);
}

bool KYMapManager::loadMapFile()
{
    // Cleared first, so a failed read cannot leave the previous file's maps in place.
    clearMaps();
    return KYMapFile::readFile(mapFile, &maps);
}

// Pointers obtained from mapAt end here, and so also with every loadMapFile; look the map up again
// afterwards.
void KYMapManager::clearMaps()
{
    maps.clear();
}

// Null for an index out of range, so the -1 of mapIndexByUuid can be passed straight on; mapNameAt
// then returns an empty name.
mapInfo *KYMapManager::mapAt(int index) const
{
    return index >= 0 && index < mapCount() ? maps[size_t(index)].get() : nullptr;
}

QString KYMapManager::mapNameAt(int index) const
{
    const mapInfo *map = mapAt(index);
    return map ? siteText(map->name) : QString();
}

int KYMapManager::mapIndexByUuid(const QString &uuid) const
{
    for (int i = 0; i < mapCount(); ++i) {
        if (siteText(maps[size_t(i)]->uuid) == uuid)
            return i;
    }
    return -1;
}

siteInfo *KYMapManager::findSite(const QString &uuid) const
{
    // Without the check for empty text, a site that has no uuid itself would match an item without
    // one.
    if (!siteList || uuid.isEmpty())
        return nullptr;
    for (siteInfo *site : *siteList) {
        if (siteText(site->uuid) == uuid)
            return site;
    }
    return nullptr;
}

QString KYMapManager::picturePath(const mapInfo &map) const
{
    // With the map file in /home/u, "a.png" becomes "/home/u/a.png" and "sub/a.png" keeps its
    // subfolder, while "/data/a.png" is returned as stored. Without a map file there is no folder
    // to resolve against, so the stored text is returned.
    const QString stored = siteText(map.file);
    if (stored.isEmpty() || mapFile.isEmpty())
        return stored;
    const QString folder = QFileInfo(mapFile).absolutePath();
    // Tested before isAbsolutePath, which would accept a drive path on Windows; this way such a
    // path leads to the map file's folder on every platform.
    const bool driveLetter = stored.size() >= 2 && stored[1] == QLatin1Char(':') && stored[0].isLetter();
    if (driveLetter || stored.contains(QLatin1Char('\\'))) {
        // Either separator may come last. "C:\maps\a.png" has its last one at 7 and is cut to
        // "a.png"; "C:a.png" has none, so the minimum of 2 drops the drive letter instead.
        const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('\\')), stored.lastIndexOf(QLatin1Char('/')));
        return folder + QLatin1Char('/') + stored.mid(std::max<qsizetype>(cut + 1, driveLetter ? 2 : 0));
    }
    if (QDir::isAbsolutePath(stored))
        return stored;
    return folder + QLatin1Char('/') + stored;
}

QString KYMapManager::deviceLabel(const mapItemInfo &item, const siteInfo &site, bool sensorPrefix)
{
    // An unknown type yields an empty device part, like a missing channel; the tree then shows
    // just a colon and the site's name.
    switch (item.type) {
    case KY_MAP_ITEM_CAMERA:
        // A channel the site does not have has no name: an empty device part.
        return item.idx >= 0 && item.idx < siteClampCameraCount(site.camera) ? siteCameraName(site, item.idx)
                                                                              : QString();
    case KY_MAP_ITEM_SENSOR:
        return (sensorPrefix ? QStringLiteral(":") : QString()) + mapSensorLabel(item.idx);
    case KY_MAP_ITEM_RELAY:
        return mapRelayLabel(item.idx);
    default:
        return QString();
    }
}

bool KYMapManager::buildMapTree(QTreeWidget *tree)
{
    if (!tree)
        return false;
    // Deletes all earlier entries, so item pointers kept from a previous build are invalid. Done
    // before the check for maps, so that a client without maps gets an empty tree.
    tree->clear();
    if (maps.empty())
        return false;
    QTreeWidgetItem *root = tree->invisibleRootItem();
    for (const auto &map : maps) {
        const QString mapUuid = siteText(map->uuid);
        auto *mapEntry = new QTreeWidgetItem(tree);
        mapEntry->setText(0, siteText(map->name));
        mapEntry->setIcon(0, m_folderIcon);
        mapEntry->setFlags(kEntryFlags);
        mapEntry->setData(0, KY_ITEM_ROLE_UUID, mapUuid);

        // The site is looked up again only when it changes from one item to
        // the next; a map starts from "no site", so an empty uuid never has one.
        QString previousUuid;
        const siteInfo *site = nullptr;
        for (const auto &item : map->items) {
            const QString uuid = siteText(item->uuid);
            if (uuid != previousUuid) {
                site = findSite(uuid);
                previousUuid = uuid;
            }
            // Devices of a site that is not in the list are left out; their map entry stays.
            if (!site)
                continue;
            // Searched in the tree because a site's items need not be adjacent: with items of A,
            // B, A the third goes under the first site entry instead of opening a second one for
            // A. The new map entry is already attached to the root, so the search reaches it.
            QTreeWidgetItem *siteEntry = findSiteItem(root, mapUuid, uuid);
            if (!siteEntry) {
                siteEntry = new QTreeWidgetItem(mapEntry);
                siteEntry->setText(0, siteText(site->name));
                switch (site->type) {
                case KY_UNIT_TYPE_DVR:
                    siteEntry->setIcon(0, m_dvrIcon);
                    break;
                case KY_UNIT_TYPE_NVR:
                    siteEntry->setIcon(0, m_nvrIcon);
                    break;
                case KY_UNIT_TYPE_IPCAM:
                    siteEntry->setIcon(0, m_ipcamIcon);
                    break;
                default:
                    break;
                }
                siteEntry->setFlags(kEntryFlags);
                siteEntry->setData(0, KY_ITEM_ROLE_UUID, uuid);
            }
            auto *device = new QTreeWidgetItem(siteEntry);
            device->setFlags(kEntryFlags);
            // refreshMapViewTree parses the type and channel back out of this key, so its format
            // and that parser must change together.
            device->setData(0, KY_ITEM_ROLE_UUID, mapDeviceKey(uuid, item->type, item->idx));
            if (item->type == KY_MAP_ITEM_CAMERA)
                device->setIcon(0, m_cameraIcon);
            else if (item->type == KY_MAP_ITEM_SENSOR)
                device->setIcon(0, m_sensorIcon);
            else if (item->type == KY_MAP_ITEM_RELAY)
                device->setIcon(0, m_relayIcon);
            device->setText(0, deviceLabel(*item, *site, true) + QLatin1Char(':') + siteText(site->name));
        }
    }
    return true;
}

// Expects the parent of the map entries as root, such as the tree's invisible root item, since it
// walks exactly three levels: maps, sites, devices.
bool KYMapManager::refreshMapViewTree(QTreeWidgetItem *root, const siteInfo *site)
{
    if (!root || !site)
        return false;
    const QString uuid = siteText(site->uuid);
    const QString siteName = siteText(site->name);
    bool changed = false;
    for (int m = 0; m < root->childCount(); ++m) {
        QTreeWidgetItem *mapEntry = root->child(m);
        for (int s = 0; s < mapEntry->childCount(); ++s) {
            QTreeWidgetItem *siteEntry = mapEntry->child(s);
            // No early exit after a match, because the same site may appear under several maps.
            if (siteEntry->data(0, KY_ITEM_ROLE_UUID).toString() != uuid)
                continue;
            for (int d = 0; d < siteEntry->childCount(); ++d) {
                QTreeWidgetItem *device = siteEntry->child(d);
                const QString key = device->data(0, KY_ITEM_ROLE_UUID).toString();
                // Key "u1:2:3" leaves the tail "2:3", read as kind 2 and index 3. The tail is only
                // a view into key, so key has to outlive it.
                const QStringView tail = QStringView(key).mid(key.indexOf(QLatin1Char(':')) + 1);
                // readDecimal leaves these at -1 when it finds no digits, and the range check
                // below then skips the entry.
                int kind = -1, index = -1;
                qsizetype pos = 0;
                if (readDecimal(tail, pos, kind) && pos < tail.size() && tail[pos] == u':') {
                    ++pos;
                    readDecimal(tail, pos, index);
                }
                KY_LOG << "devData" << tail << "type" << kind << "ch" << index;
                // With four cameras the channels 0 to 3 pass; an entry for a channel beyond the
                // count keeps its old text.
                if (kind == KY_MAP_ITEM_CAMERA && index >= 0 && index < siteClampCameraCount(site->camera)) {
                    // Both arguments go into one arg call, so a "%2" inside a camera name is not
                    // taken for a placeholder.
                    device->setText(0, QStringLiteral("%1:%2").arg(siteCameraName(*site, index), siteName));
                    changed = true;
                }
            }
        }
    }
    return changed;
}

QTreeWidgetItem *KYMapManager::findSiteItem(QTreeWidgetItem *root, const QString &mapUuid,
                                            const QString &siteUuid) const
{
    if (!root)
        return nullptr;
    for (int m = 0; m < root->childCount(); ++m) {
        QTreeWidgetItem *mapEntry = root->child(m);
        // Moves on to later maps as well when this one lacks the site, so the first match under
        // any map of that uuid is returned.
        if (mapEntry->data(0, KY_ITEM_ROLE_UUID).toString() != mapUuid)
            continue;
        for (int s = 0; s < mapEntry->childCount(); ++s) {
            if (mapEntry->child(s)->data(0, KY_ITEM_ROLE_UUID).toString() == siteUuid)
                return mapEntry->child(s);
        }
    }
    return nullptr;
}
