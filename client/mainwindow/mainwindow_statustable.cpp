// The main window's side of the status view: the registry's rows, the event
// handlers' updates, the relay indicators of the selected tile's unit, the
// warning when a played-back unit loses its recordings, and the column menu.
#include "client/clientglobals.h"
#include "client/events/kystatusviewcontrol.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kymessagebox.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"

#include "common/maps/kymapstates.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimevents.h"

#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>

void MainWindow::addSiteStatusTable(siteInfo *site)
{
    if (site)
        emit sigAddSiteStatusTable(siteText(site->uuid));
}

void MainWindow::editSiteStatusTable(siteInfo *site, bool info, bool edit)
{
    if (!site)
        return;
    if (info && !edit)
        KYMessageBox::open(this, QMessageBox::Information, tr("The %1 Site is changed.").arg(siteText(site->name)));
    emit sigEditSiteStatusTable(siteText(site->uuid), info, edit);
}

void MainWindow::updateSiteStatusTable(siteInfo *site)
{
    if (!site)
        return;
    const QString uuid = siteText(site->uuid);
    // The alarm-out indicators follow the relays of the selected tile's unit.
    if (g_selectedCanvas && g_selectedCanvas->hasSite() && siteText(g_selectedCanvas->site()->uuid) == uuid) {
        for (int i = 0; i < siteClampRelayCount(site->relay); ++i)
            alarmOutStatusLabels[i]->setEnabled(site->relayOn[i] != 0);
    }
    // The relay items on the maps, repainted where a state changed.
    KYMapStates::applyRelayStates(mapCanvases, *site);
    emit sigUpdateSiteStatusTable(uuid);
}

void MainWindow::updateSiteRecordStatusTable(siteInfo *site)
{
    if (!site)
        return;
    const QString uuid = siteText(site->uuid);
    if (!(site->recFlags & ZARIM_RECORD_PLAYBACK_READY) && playbackRunning && playbackSite == uuid) {
        playbackStop();
        KYMessageBox::warning(this, tr("DVR is not ready to play recording.\nRetry after a while."));
    }
    emit sigUpdateSiteRecordStatusTable(uuid);
}

void MainWindow::rebuildStatusTable()
{
    emit sigClearSiteStatusTable();
    if (!siteManager)
        return;
    for (const siteInfo *site : siteManager->sites())
        if (site)
            emit sigAddSiteStatusTable(siteText(site->uuid));
}

void MainWindow::statusName() { rebuildStatusTable(); }
void MainWindow::statusMac() { rebuildStatusTable(); }
void MainWindow::statusEvent() { rebuildStatusTable(); }
void MainWindow::statusRelay() { rebuildStatusTable(); }
void MainWindow::statusRec() { rebuildStatusTable(); }
void MainWindow::statusHdd() { rebuildStatusTable(); }
void MainWindow::statusTime() { rebuildStatusTable(); }
