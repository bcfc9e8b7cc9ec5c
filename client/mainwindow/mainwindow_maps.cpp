// The main window's side of the maps: the map tree, one tab with a map
// canvas per map, the reload when the map editor writes the map file, the
// start of that editor, the tree, tabs and tiles kept in step; and the
// removal of a favourite group with the closing of a shown one.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/outsideprogrammessage.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/maps/kymapcanvas.h"
#include "common/maps/kymapitem.h"
#include "common/maps/kymapmanager.h"
#include "common/maps/kymovetabitem.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "platform/outsideprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char kMapFileName[] = "orvamap.xml";
const char kSiteFileName[] = "remotesite.xml";
const char kEditorProgram[] = "Tolvex";
// Copies of the default map file tried before the empty file is written.
constexpr int kMapFileAttempts = 16;

QTreeWidgetItem *topEntryOf(QTreeWidgetItem *entry)
{
    while (entry && entry->parent())
        entry = entry->parent();
    return entry;
}

QString keyOf(const QTreeWidgetItem *entry)
{
    return entry->data(0, KY_ITEM_ROLE_UUID).toString();
}

} // namespace

void MainWindow::createMapObjects()
{
    fileWatcher = new QFileSystemWatcher(this);
    mapManager = new KYMapManager(false, this);
    editorProcess = new QProcess(this);
    // The editor's output goes where the client's goes: nobody reads it here.
    editorProcess->setProcessChannelMode(QProcess::ForwardedChannels);
}

void MainWindow::connectMapSignals()
{
    connect(fileWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::fileReload);
    // While the file is missing its folder is watched: the file coming back
    // is a change of the file.
    connect(fileWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        const QString path = mapFilePath();
        if (!path.isEmpty() && QFileInfo::exists(path))
            fileReload(path);
    });
    connect(editorProcess, &QProcess::started, this, [this] { editorPid = editorProcess->processId(); });
    connect(editorProcess, &QProcess::finished, this, &MainWindow::slotFinishedProcMap);
    connect(editorProcess, &QProcess::errorOccurred, this, &MainWindow::slotEditorError);
    connect(ui->btnMapEdit, &QPushButton::clicked, this, &MainWindow::editMap);
    connect(ui->actionTolvex, &QAction::triggered, this, &MainWindow::editMap);
    connect(ui->treeMapView, &QTreeWidget::currentItemChanged, this, &MainWindow::treeMapViewChanged);
    connect(ui->treeMapView, &QTreeWidget::itemClicked, this, &MainWindow::treeMapClicked);
    connect(ui->btnFSiteRemove, &QPushButton::clicked, this, &MainWindow::removeFavorite);
    connect(actionFavoriteDisconnect, &QAction::triggered, this, &MainWindow::favoriteClose);
}

QString MainWindow::mapFilePath() const
{
    const QString folder =
        KYUserDataFolder::path(QDir::homePath(), g_accountManager ? g_accountManager->currentUserName : QString());
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(kMapFileName);
}

void MainWindow::loadMaps()
{
    if (!g_accountManager || !g_accountManager->isMapListEnabled(g_accountManager->currentUser))
        return;
    const QString path = mapFilePath();
    if (path.isEmpty())
        return;
    const QString defaultCopy = programFolder + QLatin1Char('/') + QLatin1String(kMapFileName);
    for (int attempt = 0; attempt < kMapFileAttempts && !QFileInfo::exists(path); ++attempt) {
        QFile::copy(defaultCopy, path);
        if (!QFileInfo::exists(path) && !mapManager->createEmptyMapFile(path))
            KY_WARN << "the empty map file could not be written:" << path;
    }
    if (!QFileInfo::exists(path))
        KY_WARN << "no map file after" << kMapFileAttempts << "attempts:" << path;

    mapCount = 0;
    mapManager->setFilePaths(path, QFileInfo(path).path() + QLatin1Char('/') + QLatin1String(kSiteFileName));
    mapManager->loadMapFile();
    mapManager->siteList = &siteManager->sites();
    mapManager->buildMapTree(ui->treeMapView);
    buildMapTabs();
    watchMapFile();
}

void MainWindow::watchMapFile()
{
    const QString path = mapFilePath();
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).path();
    // A file replaced by a rename drops out of the watch: watched again each time.
    if (QFileInfo::exists(path)) {
        if (!fileWatcher->files().contains(path))
            fileWatcher->addPath(path);
        if (fileWatcher->directories().contains(folder))
            fileWatcher->removePath(folder);
    } else if (!fileWatcher->directories().contains(folder)) {
        fileWatcher->addPath(folder);
    }
}

void MainWindow::slotSetWatcherMap(bool watch)
{
    if (watch) {
        watchMapFile();
        return;
    }
    const QString path = mapFilePath();
    if (path.isEmpty())
        return;
    if (fileWatcher->files().contains(path))
        fileWatcher->removePath(path);
    const QString folder = QFileInfo(path).path();
    if (fileWatcher->directories().contains(folder))
        fileWatcher->removePath(folder);
}

void MainWindow::fileReload(const QString &path)
{
    KY_LOG << path << "is modified!";
    // Widgets first: they point into the map records freed next.
    dropMapTabs();
    ui->treeMapView->clear();
    mapManager->clearMaps();
    mapCount = 0;
    const QString mapPath = mapFilePath();
    mapManager->setFilePaths(mapPath, QFileInfo(mapPath).path() + QLatin1Char('/') + QLatin1String(kSiteFileName));
    mapManager->loadMapFile();
    mapManager->buildMapTree(ui->treeMapView);
    buildMapTabs();
    watchMapFile();
}

void MainWindow::dropMapTabs()
{
    mapCanvases.clear();
    mapPageLayouts.clear();
    mapPages.clear();
    if (!mapTabs)
        return;
    // No tab change of the widget on its way out reaches the tree.
    mapTabs->disconnect(this);
    delete mapTabsLayout;
    delete mapTabs; // with its pages, canvases, items and link icons
    mapTabsLayout = nullptr;
    mapTabs = nullptr;
}

void MainWindow::buildMapTabs()
{
    dropMapTabs();
    mapCount = mapManager->mapCount();
    mapTabs = new QTabWidget(ui->mapWidget);
    mapTabsLayout = new QVBoxLayout(ui->mapWidget);
    mapTabsLayout->setSpacing(0);
    mapTabsLayout->setContentsMargins(0, 0, 0, 0);
    mapTabsLayout->addWidget(mapTabs);
    mapTabs->setTabPosition(QTabWidget::North);
    mapTabs->setTabShape(QTabWidget::Triangular);
    // The first tab of a new widget becomes current on its own: that change
    // must not move the map tree, nor bring the Map tab up after a reload.
    mapTabIgnoreOnce = true;
    connect(mapTabs, &QTabWidget::currentChanged, this, &MainWindow::slotChangedTabMap, Qt::QueuedConnection);

    for (int i = 0; i < mapCount; ++i) {
        auto *page = new QWidget(mapTabs);
        auto *layout = new QVBoxLayout(page);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *canvas = new KYMapCanvas(page);
        mapPages.append(page);
        mapPageLayouts.append(layout);
        mapCanvases.append(canvas);
        mapTabs->addTab(page, mapManager->mapNameAt(i));
        canvas->mapInfo = mapManager->mapAt(i);
        canvas->mapManager = mapManager;
        canvas->tabWidget = mapTabs;
        canvas->loadMap();
        canvas->resize(page->size());
        canvas->show();
        layout->addWidget(canvas);
        connect(canvas, &KYMapCanvas::selectedDevice, this, &MainWindow::selectedDevice);
        connect(canvas, &KYMapCanvas::assignMapSite, this, &MainWindow::assignMapSite);
    }
    bindMapLinks();
}

void MainWindow::bindMapLinks()
{
    for (KYMapCanvas *canvas : std::as_const(mapCanvases)) {
        for (KYMoveTabItem *link : std::as_const(canvas->moveTabs)) {
            // Only a position inside the tab list: an empty name would match
            // the empty text of a tab that does not exist.
            const int index = link->info->index;
            if (index < 0 || index >= mapTabs->count() || index >= mapCanvases.size() ||
                mapTabs->tabText(index) != siteText(link->info->name))
                continue;
            link->targetCanvas = mapCanvases[index];
            link->startEventTimer();
        }
    }
}

void MainWindow::refreshMapSites()
{
    if (!mapManager || mapManager->maps.empty())
        return;
    mapManager->buildMapTree(ui->treeMapView);
    for (KYMapCanvas *canvas : std::as_const(mapCanvases))
        canvas->refreshItems(true);
}

void MainWindow::slotChangedTabMap(int index)
{
    if (mapTabIgnoreOnce) {
        mapTabIgnoreOnce = false;
        return;
    }
    QTreeWidget *tree = ui->treeMapView;
    QTreeWidgetItem *mapEntry = index >= 0 ? tree->topLevelItem(index) : nullptr;
    // An entry of that map already current (a device picked in the tree) stays.
    if (!mapEntry || topEntryOf(tree->currentItem()) == mapEntry)
        return;
    tree->setCurrentItem(mapEntry);
}

KYMapCanvas *MainWindow::canvasOfMapEntry(QTreeWidgetItem *entry) const
{
    const QTreeWidgetItem *mapEntry = topEntryOf(entry);
    if (!mapEntry || !mapManager)
        return nullptr;
    const int index = mapManager->mapIndexByUuid(keyOf(mapEntry));
    return index >= 0 && index < mapCanvases.size() ? mapCanvases[index] : nullptr;
}

void MainWindow::treeMapViewChanged(QTreeWidgetItem *current, QTreeWidgetItem * /*previous*/)
{
    KYMapCanvas *canvas = current ? canvasOfMapEntry(current) : nullptr;
    if (!canvas)
        return;
    canvas->selectItem(canvas->findItem(keyOf(current)));
    mapTabs->setCurrentIndex(int(mapCanvases.indexOf(canvas)));
    ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
}

void MainWindow::treeMapClicked(QTreeWidgetItem *item, int /*column*/)
{
    if (!item || currentTabIndex() == KY_PAGE_PLAYBACK)
        return;
    const KYMapCanvas *canvas = canvasOfMapEntry(item);
    const KYMapItem *mapItem = canvas ? canvas->findItem(keyOf(item)) : nullptr;
    if (!mapItem || mapItem->info->type != KY_MAP_ITEM_CAMERA)
        return;
    const QString uuid = siteText(mapItem->info->uuid);
    const int channel = mapItem->info->idx;
    if (channel < 0 || channel >= KY_MAX_CHANNELS)
        return;
    if (assignSite(item, uuid, true, channel, false))
        followMapCamera(uuid, channel);
}

void MainWindow::selectedDevice(QString mid, QString uuid, int type, int devIndex)
{
    QTreeWidget *tree = ui->treeMapView;
    QTreeWidgetItem *siteEntry = mapManager->findSiteItem(tree->invisibleRootItem(), mid, uuid);
    if (!siteEntry)
        return;
    tree->setFocus();
    const QString key = mapDeviceKey(uuid, type, devIndex);
    for (int i = 0; i < siteEntry->childCount(); ++i) {
        QTreeWidgetItem *device = siteEntry->child(i);
        if (keyOf(device) != key)
            continue;
        for (QTreeWidgetItem *entry = device; entry; entry = entry->parent())
            entry->setExpanded(true);
        tree->setCurrentItem(device);
        return;
    }
}

void MainWindow::assignMapSite(QString /*mid*/, QString uuid, int /*type*/, int devIndex)
{
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site || devIndex < 0 || devIndex >= KY_MAX_CHANNELS)
        return;
    // Camera entries exist only while the unit is connected.
    QTreeWidgetItem *camera = site->channelItems[devIndex];
    if (!camera)
        return;
    if (assignSite(camera, uuid, true, devIndex, true))
        followMapCamera(uuid, devIndex);
}

void MainWindow::followMapCamera(const QString &uuid, int channel)
{
    ZarimCanvas *tile = g_selectedCanvas;
    VideoWindow *window = g_currentVideoWindow;
    if (!tile || !window || !tile->hasSite() || siteText(tile->site()->uuid) != uuid || tile->channel() != channel)
        return;
    // A tile on its window's page starts even while the Live tab is hidden
    // behind the Map tab, so the camera is live when the operator goes there.
    if (!tile->hasView() && !tile->isHidden())
        tile->startLiveView(window->division);
    window->selectNextFreeCanvas();
}

void MainWindow::editMap()
{
    if (editorProcess->state() != QProcess::NotRunning) {
        QMessageBox::warning(this, QLatin1String(KY_PRODUCT_NAME), tr("The Map Editor is already open."));
        return;
    }
    // The program by its path, unquoted: QProcess passes it as one argument.
    const QString program = programFolder + QLatin1Char('/') + QLatin1String(kEditorProgram);
    // The editor is no part of the client's installation: a missing one is
    // told as such, not as the system's start failure.
    const QString problem = programPathProblem(program);
    if (!problem.isEmpty()) {
        KY_WARN << "map editor:" << problem;
        showEditorFailure(program, QString());
        return;
    }
    KY_LOG << "start the map editor" << program;
    editorProcess->start(program, QStringList(), QIODevice::ReadWrite);
}

void MainWindow::slotEditorError()
{
    const QString reason = editorProcess->errorString();
    KY_WARN << "map editor:" << editorProcess->program() << editorProcess->error() << reason;
    if (editorProcess->error() == QProcess::FailedToStart)
        showEditorFailure(editorProcess->program(), reason);
}

void MainWindow::showEditorFailure(const QString &program, const QString &reason)
{
    // Also reported from the process's own notification: no nested event loop here.
    auto *box = new QMessageBox(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME),
                                outsideProgramMessage(tr("The Map Editor could not be started."),
                                                      tr("The map editor %1").arg(QLatin1String(kEditorProgram)),
                                                      program, reason),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::releaseEditorProcess()
{
    if (editorProcess && editorProcess->state() != QProcess::NotRunning) {
        KY_LOG << "the map editor is ended with the program. pid:" << editorPid;
        editorProcess->kill();
        editorProcess->waitForFinished();
    }
    delete editorProcess;
    editorProcess = nullptr;
}

void MainWindow::slotFinishedProcMap()
{
    KY_LOG << "Finished Processor Map Editor. pid:" << editorPid;
    editorPid = 0;
}

void MainWindow::removeFavorite()
{
    QTreeWidgetItem *item = ui->treeFSite->currentItem();
    if (!item)
        return;
    if (QMessageBox::question(this, QLatin1String(KY_PRODUCT_NAME), tr("Do you want to remove a Favorite Group?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QTreeWidgetItem *groupItem = item->parent() ? item->parent() : item;
    if (findFavoriteWindow(groupItem))
        favoriteClose();
    if (favoriteManager)
        favoriteManager->removeGroup(favoriteGroupOf(groupItem));
    ui->treeFSite->removeItemWidget(groupItem, 0);
    delete groupItem; // with its entry lines
}

bool MainWindow::findFavoriteWindow(QTreeWidgetItem *item)
{
    favoriteWindow = -1;
    if (!item || item->parent() || currentTabIndex() == KY_PAGE_PLAYBACK)
        return false;
    const favoriteInfo *group = favoriteGroupOf(item);
    if (!group || !group->entries)
        return false;
    for (int role : {VIDEO_WINDOW_MAIN, VIDEO_WINDOW_SUB}) {
        const VideoWindow *window = g_videoWindows[role];
        if (!window || window->division != group->div)
            continue;
        bool shown = true;
        for (int k = 0; k < group->div && shown; ++k) {
            const favoriteDisp &entry = group->entries[k];
            if (entry.uuid[0] == 0)
                continue;
            const ZarimCanvas *tile = window->canvasAt(k);
            shown = tile && tile->hasSite() && siteTextBytes(tile->site()->uuid) == siteTextBytes(entry.uuid) &&
                    tile->channel() == entry.channel;
        }
        if (shown) {
            favoriteWindow = role;
            return true;
        }
    }
    return false;
}

void MainWindow::favoriteClose()
{
    const int role = favoriteWindow;
    favoriteWindow = -1;
    if (currentTabIndex() == KY_PAGE_PLAYBACK || (role != VIDEO_WINDOW_MAIN && role != VIDEO_WINDOW_SUB))
        return;
    VideoWindow *window = g_videoWindows[role];
    for (int k = 0; window && k < window->division && k < KY_RING_SIZE; ++k)
        releaseCanvas(window->canvasAt(k), nullptr);
}
