#include "common/sites/kyfavoritemanager.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kyprivatefile.h"
#include "common/sites/kysitelistfile.h"

#include <QDomDocument>
#include <QDomElement>
#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr int kMainTextColumn = 1;
constexpr int kEditorTextColumn = 0;

void setSequenceBox(QTreeWidgetItem *item, const favoriteInfo &group)
{
    item->setCheckState(KY_FAVORITE_SEQUENCE_COLUMN, group.seq == 1 ? Qt::Checked : Qt::Unchecked);
}

QByteArray fieldBytes(const char (&field)[KY_FAVORITE_TEXT_CAPACITY])
{
    return siteTextBytes(field, KY_FAVORITE_TEXT_CAPACITY);
}

QString fieldText(const char (&field)[KY_FAVORITE_TEXT_CAPACITY])
{
    return QString::fromUtf8(fieldBytes(field));
}

int clampedNumber(const QDomElement &element, const char *name, int low, int high)
{
    const qint64 value = KYSiteListFile::parseNumber(element.attribute(QLatin1String(name)));
    return int(std::clamp<qint64>(value, low, high));
}

} // namespace

favoriteInfo *favoriteNewGroup(int div)
{
    div = std::clamp(div, 0, KY_FAVORITE_MAX_ENTRIES);
    auto *group = new (std::nothrow) favoriteInfo{};
    if (!group)
        return nullptr;
    group->div = div;
    if (div > 0) {
        group->entries = new (std::nothrow) favoriteDisp[size_t(div)]{};
        if (!group->entries) {
            delete group;
            return nullptr;
        }
    }
    return group;
}

void favoriteDeleteGroup(favoriteInfo *group)
{
    if (!group)
        return;
    delete[] group->entries;
    delete group;
}

favoriteInfo *favoriteCopyGroup(const favoriteInfo &group)
{
    favoriteInfo *copy = favoriteNewGroup(group.entries ? group.div : 0);
    if (!copy)
        return nullptr;
    favoriteDisp *entries = copy->entries;
    const int div = copy->div;
    *copy = group;
    copy->div = div;
    copy->entries = entries;
    copy->item = nullptr;
    std::copy_n(group.entries, div, entries);
    return copy;
}

KYFavoriteManager::KYFavoriteManager(QObject *parent)
    : QObject(parent)
{
}

KYFavoriteManager::~KYFavoriteManager()
{
    for (favoriteInfo *group : std::as_const(m_groups))
        favoriteDeleteGroup(group);
    for (favoriteInfo *group : std::as_const(m_retired))
        favoriteDeleteGroup(group);
}

void KYFavoriteManager::retireList()
{
    m_retired.append(m_groups);
    m_groups.clear();
}

bool KYFavoriteManager::loadXMLFile()
{
    retireList();
    QByteArray content;
    if (!KYPrivateFile::read(m_filePath, &content))
        return false;
    QDomDocument document;
    if (!document.setContent(content, false))
        return false;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("favoriteList"))
        return false;
    for (QDomElement element = root.firstChildElement(QStringLiteral("favorite")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("favorite"))) {
        // The division sizes the entry array: clamp it to a real division's tile count.
        favoriteInfo *group = favoriteNewGroup(clampedNumber(element, "div", 0, KY_FAVORITE_MAX_ENTRIES));
        if (!group) {
            KY_WARN << "no memory for a favourite group";
            return false;
        }
        siteSetText(group->name, sizeof group->name, element.attribute(QStringLiteral("name")).toUtf8());
        siteSetText(group->uuid, sizeof group->uuid, element.attribute(QStringLiteral("uuid")).toUtf8());
        group->seq = KYSiteListFile::parseNumber(element.attribute(QStringLiteral("seq"))) != 0 ? 1 : 0;
        group->duration = clampedNumber(element, "duration", 0, std::numeric_limits<int>::max());
        int n = 0;
        for (QDomElement disp = element.firstChildElement(QStringLiteral("disp")); !disp.isNull() && n < group->div;
             disp = disp.nextSiblingElement(QStringLiteral("disp")), ++n) {
            favoriteDisp &entry = group->entries[n];
            siteSetText(entry.uuid, sizeof entry.uuid, disp.attribute(QStringLiteral("uuid")).toUtf8());
            entry.channel = clampedNumber(disp, "channel", 0, KY_MAX_CHANNELS - 1);
        }
        m_groups.append(group);
    }
    return true;
}

bool KYFavoriteManager::saveXMLFile()
{
    if (m_groups.isEmpty()) {
        // No groups is stored as an empty file, so deleted groups stay deleted.
        KY_LOG << "Favorite list is empty.";
        KYPrivateFile::write(m_filePath, QByteArray());
        return false;
    }
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("favoriteList"));
    for (const favoriteInfo *group : std::as_const(m_groups)) {
        xml.writeStartElement(QStringLiteral("favorite"));
        xml.writeAttribute(QStringLiteral("div"), QString::number(group->div));
        xml.writeAttribute(QStringLiteral("name"), KYSiteListFile::xmlText(fieldBytes(group->name)));
        xml.writeAttribute(QStringLiteral("uuid"), KYSiteListFile::xmlText(fieldBytes(group->uuid)));
        xml.writeAttribute(QStringLiteral("seq"), QString::number(group->seq));
        xml.writeAttribute(QStringLiteral("duration"), QString::number(group->duration));
        const int entries = group->entries ? std::clamp(group->div, 0, KY_FAVORITE_MAX_ENTRIES) : 0;
        for (int n = 0; n < entries; ++n) {
            xml.writeEmptyElement(QStringLiteral("disp"));
            xml.writeAttribute(QStringLiteral("uuid"), KYSiteListFile::xmlText(fieldBytes(group->entries[n].uuid)));
            xml.writeAttribute(QStringLiteral("channel"), QString::number(group->entries[n].channel));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!KYPrivateFile::write(m_filePath, content))
        return false;
    KY_LOG << "Completed saving favorite group";
    return true;
}

favoriteInfo *KYFavoriteManager::findGroup(const QString &uuid) const
{
    const QByteArray key = uuid.toUtf8();
    for (favoriteInfo *group : m_groups) {
        if (fieldBytes(group->uuid) == key)
            return group;
    }
    return nullptr;
}

favoriteInfo *KYFavoriteManager::groupOfItem(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    for (favoriteInfo *group : m_groups) {
        if (group->item == item)
            return group;
    }
    return nullptr;
}

void KYFavoriteManager::removeGroup(const QString &uuid)
{
    removeGroup(findGroup(uuid));
}

void KYFavoriteManager::removeGroup(favoriteInfo *group)
{
    if (!group || !m_groups.removeOne(group))
        return;
    favoriteDeleteGroup(group);
    saveXMLFile();
}

bool KYFavoriteManager::toggleSequence(favoriteInfo *group)
{
    if (!group || !m_groups.contains(group))
        return false;
    group->seq = group->seq == 1 ? 0 : 1;
    if (group->item)
        setSequenceBox(group->item, *group);
    return saveXMLFile();
}

void KYFavoriteManager::setGroupList(QTreeWidget *tree, const QList<favoriteInfo *> &groups)
{
    retireList();
    m_groups = groups;
    m_groups.removeAll(nullptr);
    fillTree(tree, false);
    saveXMLFile();
}

bool KYFavoriteManager::isChannelInGroup(const QString &unitUuid, int channel) const
{
    const QByteArray key = unitUuid.toUtf8();
    for (const favoriteInfo *group : m_groups) {
        const int entries = group->entries ? group->div : 0;
        for (int n = 0; n < entries; ++n) {
            if (group->entries[n].channel == channel && fieldBytes(group->entries[n].uuid) == key)
                return true;
        }
    }
    return false;
}

bool KYFavoriteManager::fillTree(QTreeWidget *tree, bool forEditor)
{
    if (!tree)
        return false;
    tree->clear();
    for (favoriteInfo *group : std::as_const(m_groups)) {
        if (!forEditor)
            group->item = nullptr; // the clear destroyed it
    }
    if (m_groups.isEmpty())
        return false;
    for (favoriteInfo *group : std::as_const(m_groups))
        addGroupItem(new QTreeWidgetItem(tree), group, forEditor);
    return true;
}

const siteInfo *KYFavoriteManager::findSite(const QByteArray &uuid) const
{
    if (!m_sites || uuid.isEmpty())
        return nullptr;
    for (const siteInfo *site : *m_sites) {
        if (siteTextBytes(site->uuid) == uuid)
            return site;
    }
    return nullptr;
}

QString KYFavoriteManager::entryText(int number, const favoriteDisp &entry) const
{
    const siteInfo *site = findSite(fieldBytes(entry.uuid));
    if (!site)
        return QString::number(number);
    return QStringLiteral("%1:%2[%3]").arg(number).arg(siteText(site->name), siteCameraLabel(*site, entry.channel));
}

void KYFavoriteManager::addGroupItem(QTreeWidgetItem *item, favoriteInfo *group, bool forEditor)
{
    if (!item || !group)
        return;
    const int textColumn = forEditor ? kEditorTextColumn : kMainTextColumn;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (forEditor)
        flags |= Qt::ItemIsDragEnabled;
    item->setFlags(flags);
    if (!forEditor) {
        setSequenceBox(item, *group);
        group->item = item;
    }
    item->setText(textColumn, fieldText(group->name));
    item->setIcon(textColumn, QIcon(QLatin1String(KY_FAVORITE_GROUP_ICON)));
    item->setData(0, KY_ITEM_ROLE_UUID, fieldText(group->uuid));
    item->setExpanded(true);

    const int entries = group->entries ? group->div : 0;
    for (int n = 0; n < entries; ++n) {
        auto *child = new QTreeWidgetItem(item);
        child->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        child->setIcon(textColumn, QIcon(QLatin1String(KY_FAVORITE_ENTRY_ICON)));
        child->setText(textColumn, entryText(n + 1, group->entries[n]));
    }
}

void KYFavoriteManager::updateSiteEntries(QTreeWidgetItem *root, siteInfo *site)
{
    if (!root || !site)
        return;
    const QByteArray uuid = siteTextBytes(site->uuid);
    const int groups = std::min<int>(int(m_groups.size()), root->childCount());
    for (int g = 0; g < groups; ++g) {
        const favoriteInfo *group = m_groups[g];
        QTreeWidgetItem *groupItem = root->child(g);
        const int entries = group->entries ? group->div : 0;
        for (int n = 0; n < entries && n < groupItem->childCount(); ++n) {
            if (fieldBytes(group->entries[n].uuid) == uuid)
                groupItem->child(n)->setText(kMainTextColumn, entryText(n + 1, group->entries[n]));
        }
    }
}
