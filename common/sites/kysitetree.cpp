/*
 * Tears down and rebuilds the site tree without leaving records pointing at freed items, refills a
 * site filter box and steps through text matches. A rebuild clears the tree, reloads the records,
 * fills the tree from them and then sets the unit icons. The records' item pointers are the state
 * shared with the tree, so they are reset before an item is freed.
 */
#include "common/sites/kysitetree.h"

#include "platform/log/tracelog.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"

#include <QComboBox>
#include <QTreeWidget>

namespace {

// Compares addresses only, in both the unit and the camera pointers of the registry's current
// records.
void forgetItem(KYSiteManager *sites, const QTreeWidgetItem *item)
{
    if (!sites)
        return;
    for (siteInfo *site : sites->sites()) {
        if (site->treeItem == item)
            site->treeItem = nullptr;
        for (QTreeWidgetItem *&channel : site->channelItems) {
            if (channel == item)
                channel = nullptr;
        }
    }
}

} // namespace

void KYSiteTree::deleteTreeItem(QTreeWidgetItem *item, KYSiteManager *sites)
{
    if (!item)
        return;
    // Deleting a child takes it out of its parent and shifts later ones down, so counting from the
    // end keeps the remaining indexes valid.
    for (int i = item->childCount() - 1; i >= 0; --i)
        deleteTreeItem(item->child(i), sites);
    forgetItem(sites, item);
    delete item;
}

void KYSiteTree::clearTree(QTreeWidget *tree, KYSiteManager *sites)
{
    if (!tree)
        return;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        deleteTreeItem(tree->topLevelItem(i), sites);
    tree->clear();
}

bool KYSiteTree::rebuild(QTreeWidget *tree, KYSiteManager *sites, const QString &fallbackFolder)
{
    if (!tree || !sites)
        return false;
    // Must precede loadXML, which replaces the list: forgetItem walks the current records, so
    // replaced ones would keep pointers to deleted items.
    clearTree(tree, sites);
    const bool loaded = sites->loadXML();
    if (loaded)
        sites->fillTree(tree, KY_FILL_TREE_MAIN);
    for (siteInfo *site : sites->sites()) {
        const QString icon = KYSiteManager::unitIconPath(*site);
        if (site->treeItem && !icon.isEmpty())
            KYSiteIcons::setItemIcon(site->treeItem, icon);
    }
    if (tree->topLevelItemCount() == 0) {
        auto *folder = new QTreeWidgetItem(tree);
        folder->setText(0, fallbackFolder);
        folder->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        KYSiteIcons::setItemIcon(folder, KYSiteIcons::folderClosedPath());
    }
    return loaded;
}

QString KYSiteTree::firstFolderName(const QTreeWidget *tree)
{
    return tree && tree->topLevelItemCount() > 0 ? tree->topLevelItem(0)->text(0) : QString();
}

QString KYSiteTree::allSitesText()
{
    return QStringLiteral("All");
}

QString KYSiteTree::refillSiteFilter(QComboBox *box, const KYSiteManager *sites, const QString &filter)
{
    if (!box)
        return allSitesText();
    if (box->count() == 0)
        box->addItem(allSitesText());
    while (box->count() > 1)
        box->removeItem(box->count() - 1);
    int selected = 0;
    if (sites) {
        for (const siteInfo *site : sites->sites()) {
            if (!site)
                continue;
            const QString name = siteText(site->name);
            box->addItem(name);
            // Index 0 is "All" and also means no match yet, so the first of equal names wins. With
            // sites Yard and Gate and filter "Gate", the count is 3 after Gate is added and
            // selected becomes 2.
            if (selected == 0 && !filter.isEmpty() && name == filter)
                selected = box->count() - 1;
        }
    }
    box->setCurrentIndex(selected);
    return selected == 0 ? allSitesText() : box->itemText(selected);
}

QTreeWidgetItem *KYSiteTree::search(QTreeWidget *tree, const QString &text, SearchState &state)
{
    if (!tree)
        return nullptr;
    const QList<QTreeWidgetItem *> matches =
        tree->findItems(text, Qt::MatchContains | Qt::MatchRecursive | Qt::MatchWrap, 0);
    if (matches.size() < 2) {
        state.text.clear();
        state.index = 0;
    } else {
        if (text != state.text)
            state.index = 0;
        state.text = text;
        ++state.index;
    }
    QTreeWidgetItem *shown = nullptr;
    // Walks the matches up to the one numbered state.index. With three matches, successive clicks
    // stop at 1, 2 and 3; after the third the index returns to 0, so the next click starts over. A
    // single match leaves the index at 0, and the loop simply ends on it.
    for (int i = 0; i < matches.size(); ++i) {
        QTreeWidgetItem *match = matches.at(i);
        if (QTreeWidgetItem *current = tree->currentItem())
            current->setSelected(false);
        tree->setCurrentItem(match);
        match->setSelected(true);
        match->setExpanded(true);
        tree->setFocus();
        shown = match;
        if (i + 1 == state.index)
            break;
    }
    if (state.index == matches.size())
        state.index = 0;
    return shown;
}
