// The main window's side of the favourite dock: the Add and Edit buttons and
// "Add Favorite Group" open the group editor, whose accepted list replaces
// the stored groups; a click in the favourite tree shows or closes a group,
// takes it into the favourite sequence or out, or selects an entry's tile.
#include "client/favorites/zarimfavoriteedit.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/kysetupmessage.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"

#include <QPushButton>
#include <QTreeWidget>

void MainWindow::connectFavoriteSignals()
{
    connect(ui->btnFSiteEdit, &QPushButton::clicked, this, &MainWindow::editFavorite);
    connect(ui->btnFSiteAddNew, &QPushButton::clicked, this, &MainWindow::addNewFavorite);
    connect(ui->actionAddFavoriteGroup, &QAction::triggered, this, &MainWindow::addNewFavorite);
    connect(ui->treeFSite, &QTreeWidget::itemClicked, this, &MainWindow::treeFSiteClicked);
}

favoriteInfo *MainWindow::favoriteGroupOf(const QTreeWidgetItem *groupLine) const
{
    if (!groupLine || !favoriteManager)
        return nullptr;
    // By its line first: groups of a hand-edited file may share a uuid.
    if (favoriteInfo *group = favoriteManager->groupOfItem(groupLine))
        return group;
    return favoriteManager->findGroup(groupLine->data(0, KY_ITEM_ROLE_UUID).toString());
}

void MainWindow::treeFSiteClicked(QTreeWidgetItem *item, int column)
{
    // A right click also reports a click; the Map and Playback tabs show no group.
    if (!favoriteTreeLeftPress || !item || currentTabIndex() != KY_PAGE_LIVE)
        return;
    if (item->parent()) {
        selectFavoriteEntryTile(item);
        return;
    }
    favoriteInfo *group = favoriteGroupOf(item);
    if (!group)
        return;
    if (column == KY_FAVORITE_SEQUENCE_COLUMN) {
        if (!favoriteManager->toggleSequence(group)) {
            KY_WARN << "the favourite groups could not be written:" << favoriteManager->filePath();
            KYSetupMessage::warning(tr("The favorite groups could not be saved."), this);
        }
        return;
    }
    if (!g_currentVideoWindow || g_currentVideoWindow->sequenceRunning)
        return;
    // A second click on a shown group closes it.
    if (findFavoriteWindow(item))
        favoriteClose();
    else
        showFavorite(group, false);
}

void MainWindow::selectFavoriteEntryTile(QTreeWidgetItem *entryLine)
{
    QTreeWidgetItem *groupLine = entryLine->parent();
    const favoriteInfo *group = favoriteGroupOf(groupLine);
    const int n = groupLine->indexOfChild(entryLine);
    if (!group || !group->entries || n < 0 || n >= group->div || n >= KY_FAVORITE_MAX_ENTRIES)
        return;
    const favoriteDisp &entry = group->entries[n];
    const siteInfo *site = siteManager ? siteManager->findSite(QString::fromUtf8(siteTextBytes(entry.uuid))) : nullptr;
    // A unit that is not connected has no camera items: nothing shows the entry.
    if (!site || entry.channel < 0 || entry.channel >= KY_MAX_CHANNELS || !site->channelItems[entry.channel])
        return;
    for (int role : {VIDEO_WINDOW_MAIN, VIDEO_WINDOW_SUB}) {
        VideoWindow *window = g_videoWindows[role];
        ZarimCanvas *tile = window ? window->findCanvasByItem(site->channelItems[entry.channel], QString(), -1) : nullptr;
        if (!tile)
            continue;
        if (tile != g_selectedCanvas)
            window->canvasSelected(window->indexOfCanvas(tile));
        return;
    }
}

void MainWindow::runFavoriteEditor(ZarimFavoriteEdit &editor)
{
    if (editor.exec() == QDialog::Accepted && favoriteManager)
        favoriteManager->setGroupList(ui->treeFSite, editor.takeGroupList());
}

void MainWindow::editFavorite()
{
    ZarimFavoriteEdit editor(siteManager, favoriteManager, this);
    if (QTreeWidgetItem *line = ui->treeFSite->currentItem()) {
        if (line->parent())
            line = line->parent(); // an entry line: its group
        editor.setCurrentGroup(line->data(0, KY_ITEM_ROLE_UUID).toString());
    }
    runFavoriteEditor(editor);
}

void MainWindow::addNewFavorite()
{
    VideoWindow *window = g_currentVideoWindow;
    if (!window)
        return;
    const int division = screendivision::layoutDivision(window->division);
    // The current page; a page that wraps past the last tile presets nothing.
    const int first = division * (window->current / division);
    const int last = (first + division - 1) % KY_RING_SIZE;
    QVector<favoriteDisp> entries(division, favoriteDisp{});
    for (int k = first; first <= last && k <= last; ++k) {
        const ZarimCanvas *tile = window->canvasAt(k);
        if (!tile || !tile->hasSite())
            continue;
        favoriteDisp &entry = entries[k - first];
        siteSetText(entry.uuid, siteTextBytes(tile->site()->uuid));
        entry.channel = tile->channel();
    }
    ZarimFavoriteEdit editor(siteManager, favoriteManager, this);
    editor.setNewGroup(division, entries);
    runFavoriteEditor(editor);
}
