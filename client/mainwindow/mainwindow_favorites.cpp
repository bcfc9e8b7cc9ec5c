// The main window's side of the favourite group editor: the Add and Edit
// buttons of the favourite dock and "Add Favorite Group" open it, and an
// accepted list replaces the stored groups.
#include "client/favorites/zarimfavoriteedit.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"

#include <QPushButton>
#include <QTreeWidget>

void MainWindow::connectFavoriteSignals()
{
    connect(ui->btnFSiteEdit, &QPushButton::clicked, this, &MainWindow::editFavorite);
    connect(ui->btnFSiteAddNew, &QPushButton::clicked, this, &MainWindow::addNewFavorite);
    connect(ui->actionAddFavoriteGroup, &QAction::triggered, this, &MainWindow::addNewFavorite);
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
