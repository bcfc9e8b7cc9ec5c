#pragma once

#include "common/sites/siteinfo.h"

#include <QList>
#include <QObject>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

constexpr int KY_FAVORITE_TEXT_CAPACITY = 64;
constexpr int KY_FAVORITE_MAX_ENTRIES = 64; // a division has at most 64 tiles
// Icons of a group's line and of its entry lines in the favourite trees.
constexpr char KY_FAVORITE_GROUP_ICON[] = ":/img/dvr_cam/folderClose.png";
constexpr char KY_FAVORITE_ENTRY_ICON[] = ":/img/dvr_cam/monitor.png";
// The main favourite tree's narrow first column: a group's sequence box.
constexpr int KY_FAVORITE_SEQUENCE_COLUMN = 0;

// One cell of a favourite group: a unit and its 0-based channel.
struct favoriteDisp
{
    char uuid[KY_FAVORITE_TEXT_CAPACITY]; // siteInfo::uuid of the unit; empty for an empty cell
    int channel;
};

// A favourite group: a screen division with one camera per cell.
struct favoriteInfo
{
    char uuid[KY_FAVORITE_TEXT_CAPACITY];
    char name[KY_FAVORITE_TEXT_CAPACITY]; // UTF-8, at most 63 bytes
    uint8_t seq;                          // 1: takes part in the favourite sequence
    int div;                              // division = number of entries, 0 to 64
    int duration;                         // dwell time in the sequence, seconds
    favoriteDisp *entries;                // div entries, owned by the group
    QTreeWidgetItem *item;                // the group's item in the main favourite tree
};

// Groups handed to the store are made and freed by these: the store frees them.
favoriteInfo *favoriteNewGroup(int div);
void favoriteDeleteGroup(favoriteInfo *group);
// A new group with the same fields and its own copy of the entries, not tied
// to a tree item; null when out of memory.
favoriteInfo *favoriteCopyGroup(const favoriteInfo &group);

// The favourite groups of the logged-in user: favoritesite.xml (UTF-8,
// mode 0600), the main favourite tree and the editor's group list. GUI thread.
class KYFavoriteManager : public QObject
{
    Q_OBJECT

public:
    explicit KYFavoriteManager(QObject *parent = nullptr);
    // Frees every group, also those of replaced lists.
    ~KYFavoriteManager() override;

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    // The site registry's records, read to label entries.
    void setSiteList(const QList<siteInfo *> *sites) { m_sites = sites; }
    const QList<favoriteInfo *> &groups() const { return m_groups; }

    // Replaces the group list by the file's groups; false when the file is
    // missing, unreadable or not a favourite list (the list is then empty).
    bool loadXMLFile();
    // Writes the whole list. An empty list empties the file and gives false.
    bool saveXMLFile();

    favoriteInfo *findGroup(const QString &uuid) const;
    // The group a line of the main favourite tree shows; null when none.
    favoriteInfo *groupOfItem(const QTreeWidgetItem *item) const;
    // Removes, frees and saves; an unknown uuid or group changes nothing.
    void removeGroup(const QString &uuid);
    void removeGroup(favoriteInfo *group);
    // Takes the group into the favourite sequence or out of it; its line's
    // box follows and the file is written. False when the file could not be.
    bool toggleSequence(favoriteInfo *group);
    // Takes over the editor's list (groups made by favoriteNewGroup), refills
    // the main tree and saves.
    void setGroupList(QTreeWidget *tree, const QList<favoriteInfo *> &groups);
    bool isChannelInGroup(const QString &unitUuid, int channel) const;

    bool fillTree(QTreeWidget *tree, bool forEditor);
    void addGroupItem(QTreeWidgetItem *item, favoriteInfo *group, bool forEditor);
    // Relabels the entries that show the site's cameras in the main tree.
    void updateSiteEntries(QTreeWidgetItem *root, siteInfo *site);

    // "n:site[camera]", "n:site[CAMc]" or "n" for entry number n (from 1).
    QString entryText(int number, const favoriteDisp &entry) const;

private:
    const siteInfo *findSite(const QByteArray &uuid) const;
    void retireList();

    QString m_filePath;
    const QList<siteInfo *> *m_sites = nullptr;
    QList<favoriteInfo *> m_groups;
    // Replaced lists: a running sequence or an editor copy may still use them.
    QList<favoriteInfo *> m_retired;
};
