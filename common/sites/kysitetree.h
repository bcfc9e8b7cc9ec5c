#pragma once

#include <QString>
#include <QStringList>

class KYSiteManager;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// The main site tree's structure: clearing it without leaving records
// pointing at deleted items, rebuilding it from the site list file, the site
// filter boxes of the event and system views, and the text search shared by
// the main window's three trees. GUI thread only.
class KYSiteTree
{
public:
    // Where a tree's search stands: the last text searched and the number of
    // the last match shown (1-based; 0 before the first).
    struct SearchState
    {
        QString text;
        int index = 0;
    };

    // Deletes the item's children (last first, depth first), then the item.
    // Records of `sites` that point at a deleted item forget it. Null does nothing.
    static void deleteTreeItem(QTreeWidgetItem *item, KYSiteManager *sites = nullptr);
    // deleteTreeItem on every top-level item, last first, then clears the tree.
    static void clearTree(QTreeWidget *tree, KYSiteManager *sites = nullptr);

    // Clears the tree, reloads the site list file and fills the tree with
    // folders and units. Without any folder it shows one folder named
    // `fallbackFolder`. False when the file could not be loaded (the tree
    // then holds the fallback folder only).
    static bool rebuild(QTreeWidget *tree, KYSiteManager *sites, const QString &fallbackFolder);
    // The text of a tree's first top-level item; empty without one.
    static QString firstFolderName(const QTreeWidget *tree);

    // Refills a site filter box: its first entry ("All") stays, the site names
    // follow in list order. Selects the entry of `filter` and returns the
    // filter now in force: the name, or "All" when no site has it any more.
    static QString refillSiteFilter(QComboBox *box, const KYSiteManager *sites, const QString &filter);
    static QString allSitesText();

    // One click of a tree's search button: selects the next match of `text`
    // (items of every level whose column-0 text contains it, ignoring case)
    // and wraps after the last. Returns the match made current, or null.
    static QTreeWidgetItem *search(QTreeWidget *tree, const QString &text, SearchState &state);
};
