// The main window's side of sequences on the main live window: the source
// menu, start and stop, the actions locked while it runs, and the call-backs
// the video windows use.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/sites/kyitemroles.h"

#include <QDockWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

void MainWindow::seqSite()
{
    sequenceSource = SEQUENCE_SITE;
    btnSequence->setText(tr("Site"));
}

void MainWindow::seqFavorite()
{
    sequenceSource = SEQUENCE_FAVORITE;
    btnSequence->setText(tr("Favorite"));
}

void MainWindow::sequence(bool on)
{
    VideoWindow *window = g_videoWindows[VIDEO_WINDOW_MAIN];
    const bool favorite = sequenceSource == SEQUENCE_FAVORITE;
    if (on) {
        if (!window || !window->startSequence(sequenceSource)) {
            btnSequence->setChecked(false);
            return;
        }
        btnSequence->setMenu(nullptr);
        btnSequence->setPopupMode(QToolButton::DelayedPopup);
        if (favorite)
            favoriteEditEnable(false);
        enableDivisionActions(false);
        sitePaging = false;
        raiseSiteDock(favorite);
        return;
    }
    btnSequence->setMenu(menuSequence);
    btnSequence->setPopupMode(QToolButton::MenuButtonPopup);
    if (favorite)
        favoriteEditEnable(true);
    if (window)
        window->stopSequence();
    if (multiSites) {
        enableDivisionActions(true);
        return;
    }
    // The shown content decides what may be chosen now.
    enableDivisions(window ? window->divisionLimit : 0);
    sitePaging = true;
}

QString MainWindow::getSeqStartUuid(bool favorite)
{
    QTreeWidget *tree = favorite ? ui->treeFSite : ui->treeRSite;
    QTreeWidgetItem *item = tree->currentItem();
    if (!item)
        return {};
    if (favorite) {
        while (item->parent())
            item = item->parent();
        return item->data(0, KY_ITEM_ROLE_UUID).toString();
    }
    if (item->parent() && item->parent()->parent())
        item = item->parent(); // a camera: its unit
    else if (!item->parent())
        item = item->childCount() ? item->child(0) : nullptr; // a folder: its first unit
    return item ? item->data(0, KY_ITEM_ROLE_UUID).toString() : QString();
}

void MainWindow::favoriteEditEnable(bool on)
{
    ui->btnFSiteAddNew->setEnabled(on);
    ui->btnFSiteEdit->setEnabled(on);
    ui->btnFSiteRemove->setEnabled(on);
}

void MainWindow::raiseSiteDock(bool favorite)
{
    QDockWidget *dock = favorite ? ui->dockFSite : ui->dockRSite;
    dock->show();
    dock->raise();
    dock->activateWindow();
}
