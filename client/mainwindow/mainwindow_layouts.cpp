// Dock arrangements (Basic and Full), torn-off lower docks, and layout files.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/dockscrollarea.h"
#include "client/shell/kyfiledialog.h"
#include "client/shell/kylayoutfile.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/playback/kyplaybacktimebar.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"

#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kAdministrator = 0;
// On a low window the lower docks get this part of the height they share
// with the video.
constexpr int kLowerDockShare = 3;

void showLayoutWarning(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
}

} // namespace

// ---- Dock arrangements

// Both arrangements: the three list docks tabbed on the left, the site list on top.
void MainWindow::arrangeSiteDocks()
{
    for (QDockWidget *dock : {ui->dockRSite, ui->dockFSite, ui->dockMap})
        dock->setFloating(false);
    for (QDockWidget *dock : {ui->dockRSite, ui->dockFSite, ui->dockMap})
        dock->setAllowedAreas(Qt::LeftDockWidgetArea);
    if (siteListAllowed && favoriteGroupAllowed && mapListAllowed) {
        tabifyDockWidget(ui->dockRSite, ui->dockFSite);
        tabifyDockWidget(ui->dockFSite, ui->dockMap);
        setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::West);
    }
    ui->dockFSite->lower();
    ui->dockMap->lower();
    ui->dockRSite->raise();
}

void MainWindow::simpleLayout()
{
    for (QDockWidget *dock : {ui->dockRSite, ui->dockFSite, ui->dockMap}) {
        if (!dock->isVisible() && dockAllowed(dock))
            dock->show();
    }
    arrangeSiteDocks();

    for (QDockWidget *dock : {ui->dockStatusView, ui->dockEventView, ui->dockSystemView, ui->dockPlaybackEventView,
                              ui->dockPlayback, ui->dockPTZ, ui->dockAlarmOutControl, ui->dockColorControl})
        dock->hide();
    keepWithinScreen();
}

void MainWindow::complexLayout()
{
    for (QDockWidget *dock : {ui->dockRSite, ui->dockFSite, ui->dockMap, ui->dockStatusView, ui->dockEventView,
                              ui->dockSystemView, ui->dockPlaybackEventView, ui->dockPlayback, ui->dockPTZ,
                              ui->dockAlarmOutControl, ui->dockColorControl}) {
        if (!dock->isVisible() && dockAllowed(dock))
            dock->show();
    }
    arrangeSiteDocks();

    for (QDockWidget *dock : {ui->dockStatusView, ui->dockEventView, ui->dockSystemView, ui->dockPlaybackEventView,
                              ui->dockPlayback}) {
        dock->setFloating(false);
        dock->setAllowedAreas(Qt::BottomDockWidgetArea);
    }
    if (statusViewAllowed && eventViewAllowed && systemViewAllowed && playbackAllowed) {
        tabifyDockWidget(ui->dockStatusView, ui->dockEventView);
        tabifyDockWidget(ui->dockEventView, ui->dockSystemView);
        tabifyDockWidget(ui->dockSystemView, ui->dockPlaybackEventView);
        placeRemoteSearch();
        ui->dockStatusView->raise();
        setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::South);
    }
    for (QDockWidget *dock : {ui->dockPTZ, ui->dockAlarmOutControl, ui->dockColorControl}) {
        dock->setFloating(false);
        dock->setAllowedAreas(Qt::RightDockWidgetArea);
    }
    if (controlAllowed) {
        tabifyDockWidget(ui->dockColorControl, ui->dockPTZ);
        tabifyDockWidget(ui->dockPTZ, ui->dockAlarmOutControl);
        ui->dockColorControl->raise();
        setTabPosition(Qt::RightDockWidgetArea, QTabWidget::East);
    }
    keepWithinScreen();
    leaveRoomForVideo();
}

// ---- Fitting the screen

void MainWindow::letDocksShrink()
{
    // The tables scroll their own rows: their docks need no height beyond
    // the filter row and a few rows. A dock keeping a minimum width of its
    // own would take its contents' full height as its minimum height: the
    // contents give the width.
    for (QDockWidget *dock : {ui->dockStatusView, ui->dockEventView, ui->dockSystemView})
        dock->setMinimumSize(0, 0);
    for (QWidget *widget : {static_cast<QWidget *>(ui->dockSViewContents), static_cast<QWidget *>(ui->tableSiteStatusWidget),
                            static_cast<QWidget *>(ui->tableEventView), static_cast<QWidget *>(ui->tableSystemView)})
        widget->setMinimumHeight(0);
    // The control docks keep their width and scroll their pads up and down;
    // the pads give up their fixed width to the scroll bar beside them.
    for (QDockWidget *dock : {ui->dockPTZ, ui->dockAlarmOutControl, ui->dockColorControl}) {
        dock->setMinimumHeight(0);
        DockScrollArea *area = DockScrollArea::wrap(dock);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->widget()->setMinimumWidth(0);
    }
    // The pages' video areas give way to the docks instead of being cut off
    // below the page tabs or past the window's right edge: at any width the
    // window takes (a half-screen snap, a tiling window manager's column),
    // the tiles shrink with the area that is left.
    for (QWidget *widget : {static_cast<QWidget *>(ui->tabWidget), ui->videoWidget})
        widget->setMinimumSize(0, 0);
    // Remote Search: the transport bar and the panel below it (calendar and
    // time line, placed by hand) scroll when the dock is smaller than both.
    ui->dockPlayback->setMinimumWidth(0);
    ui->dockPlaybackContents->setMinimumHeight(KYPlaybackTimeBar::kPanelMinimumHeight);
    DockScrollArea::wrap(ui->dockPlayback);
}

void MainWindow::placeRemoteSearch()
{
    // Only the lower tab group of the Full arrangement takes it in.
    if (!statusViewAllowed || !eventViewAllowed || !systemViewAllowed || !playbackAllowed)
        return;
    int group = 0;
    for (QDockWidget *dock : {ui->dockStatusView, ui->dockEventView, ui->dockSystemView, ui->dockPlaybackEventView})
        group = std::max({group, dock->minimumWidth(), dock->minimumSizeHint().width()});
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    const bool fits = group + separator + ui->dockPlayback->sizeHint().width() <= width();
    const bool tabbed = tabifiedDockWidgets(ui->dockPlayback).contains(ui->dockPlaybackEventView);
    if (!fits) {
        // Again when tabbed already: the last tab, after the group's own four.
        tabifyDockWidget(ui->dockPlaybackEventView, ui->dockPlayback);
        if (!tabbed)
            KY_LOG << "Remote Search tabbed with the lower docks: window width" << width();
    } else if (tabbed) {
        addDockWidget(Qt::BottomDockWidgetArea, ui->dockPlayback, Qt::Horizontal);
        KY_LOG << "Remote Search beside the lower docks: window width" << width();
    }
}

void MainWindow::leaveRoomForVideo()
{
    if (!isVisible())
        return;
    // The docks' places and sizes as the arrangement left them.
    layout()->activate();
    QDockWidget *lower = nullptr;
    for (QDockWidget *dock : {ui->dockStatusView, ui->dockEventView, ui->dockSystemView, ui->dockPlaybackEventView,
                              ui->dockPlayback}) {
        if (dock->isVisible() && !dock->isFloating() && dockWidgetArea(dock) == Qt::BottomDockWidgetArea) {
            lower = dock;
            break;
        }
    }
    if (!lower)
        return;
    // On a low window the lower docks' tables would take more height than
    // the video: they get their share of what the two have, and scroll.
    const int video = centralWidget()->height();
    const int shared = video + lower->height();
    if (lower->height() > video)
        resizeDocks({lower}, {shared / kLowerDockShare}, Qt::Vertical);
}

void MainWindow::keepWithinScreen()
{
    // Only a shown window has a screen to fit; full screen is left alone.
    if (!isVisible() || isFullScreen() || isMaximized())
        return;
    const QScreen *shown = screen();
    if (!shown)
        return;
    layout()->activate();
    const QSize size = this->size().expandedTo(minimumSize());
    const QRect screenArea = shown->geometry();
    if (size.width() > screenArea.width() || size.height() > screenArea.height())
        fitToScreen(screenArea);
}

void MainWindow::layoutArrange()
{
    const bool administrator = g_accountManager && g_accountManager->currentUser == kAdministrator;
    bool basic = false;
    bool full = false;
    if (administrator) {
        const auto visible = [](std::initializer_list<QDockWidget *> docks) {
            for (QDockWidget *dock : docks) {
                if (!dock->isVisible())
                    return false;
            }
            return true;
        };
        const auto hidden = [](std::initializer_list<QDockWidget *> docks) {
            for (QDockWidget *dock : docks) {
                if (dock->isVisible())
                    return false;
            }
            return true;
        };
        basic = visible({ui->dockRSite, ui->dockFSite, ui->dockMap}) &&
                hidden({ui->dockStatusView, ui->dockEventView, ui->dockPlaybackEventView, ui->dockPlayback, ui->dockPTZ,
                        ui->dockColorControl});
        full = !basic && visible({ui->dockRSite, ui->dockFSite, ui->dockMap, ui->dockStatusView, ui->dockEventView,
                                  ui->dockPlaybackEventView, ui->dockPlayback, ui->dockAlarmOutControl, ui->dockPTZ,
                                  ui->dockColorControl});
        for (QDockWidget *dock : {ui->dockRSite, ui->dockFSite, ui->dockMap, ui->dockStatusView, ui->dockEventView,
                                  ui->dockPlaybackEventView, ui->dockPlayback, ui->dockAlarmOutControl, ui->dockPTZ,
                                  ui->dockColorControl}) {
            if (dock->isFloating())
                basic = full = false;
        }
    }
    // Both unticked needs the group to allow no choice for a moment.
    groupForm->setExclusive(false);
    ui->actionSimple->setChecked(basic);
    ui->actionComplex->setChecked(full);
    groupForm->setExclusive(true);
}

namespace {

// A torn-off lower dock becomes an ordinary top-level window.
void makeWindow(QDockWidget *dock, bool floating)
{
    if (!floating)
        return;
    dock->setWindowFlags(Qt::Window);
    dock->show();
}

} // namespace

void MainWindow::dockStatusViewTopLevelChanged(bool floating)
{
    makeWindow(ui->dockStatusView, floating);
}

void MainWindow::dockEventViewTopLevelChanged(bool floating)
{
    makeWindow(ui->dockEventView, floating);
}

void MainWindow::dockSystemViewTopLevelChanged(bool floating)
{
    makeWindow(ui->dockSystemView, floating);
}

void MainWindow::dockPlaybackEventViewTopLevelChanged(bool floating)
{
    makeWindow(ui->dockPlaybackEventView, floating);
}

void MainWindow::dockPlaybackViewTopLevelChanged(bool floating)
{
    makeWindow(ui->dockPlayback, floating);
}

// ---- Layout files

namespace {

QString layoutFolder()
{
    const QString account = g_accountManager ? g_accountManager->currentUserName : QString();
    const QString folder = KYUserDataFolder::path(QDir::homePath(), account);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

bool MainWindow::saveLayoutFile(const QString &path, QString *error)
{
    QToolBar *const bars[] = {nullptr, nullptr, ui->tbMain, ui->tbPlayback, ui->tbScreen};
    KYLayoutFile::Layout layout;
    layout.bars[0] = menuBar()->isVisible();
    layout.bars[1] = statusBar()->isVisible();
    for (int i = 2; i < KYLayoutFile::kBarCount; ++i)
        layout.bars[i] = bars[i]->isVisible();
    for (int i = 0; i < KYLayoutFile::kDockCount; ++i) {
        const auto *dock = findChild<QDockWidget *>(QLatin1String(KYLayoutFile::kDockNames[i]));
        if (!dock)
            continue;
        KYLayoutFile::Dock &entry = layout.docks[i];
        entry.visible = dock->isVisible();
        entry.floating = dock->isFloating();
        entry.x = dock->x();
        entry.y = dock->y();
        entry.w = dock->width();
        entry.h = dock->height();
    }

    // Written whole or not at all: a failed write leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        KY_WARN << "cannot open" << path << file.errorString();
        *error = tr("Save Error\n");
        return false;
    }
    const QByteArray content = KYLayoutFile::serialize(layout);
    if (file.write(content) != content.size() || !file.commit()) {
        KY_WARN << "cannot write" << path << file.errorString();
        *error = tr("Save Error\n");
        return false;
    }
    KY_LOG << "layout saved" << path;
    return true;
}

bool MainWindow::loadLayoutFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        KY_WARN << "cannot open" << path << file.errorString();
        *error = tr("Load Error\n");
        return false;
    }
    // Checked whole before anything changes.
    KYLayoutFile::Layout layout;
    switch (KYLayoutFile::parse(file.readAll(), &layout)) {
    case KYLayoutFile::Status::NotXml:
        KY_WARN << "not a layout file (XML)" << path;
        *error = tr("Load Error\n");
        return false;
    case KYLayoutFile::Status::Unknown:
        KY_WARN << "unknown layout file" << path;
        *error = tr("Unknown Layout File\n");
        return false;
    case KYLayoutFile::Status::Ok:
        break;
    }

    menuBar()->setVisible(layout.bars[0]);
    statusBar()->setVisible(layout.bars[1]);
    ui->tbMain->setVisible(layout.bars[2]);
    ui->tbPlayback->setVisible(layout.bars[3]);
    ui->tbScreen->setVisible(layout.bars[4]);
    for (int i = 0; i < KYLayoutFile::kDockCount; ++i) {
        auto *dock = findChild<QDockWidget *>(QLatin1String(KYLayoutFile::kDockNames[i]));
        // A dock the account's rights took out of the window stays out.
        if (!dock || !dockAllowed(dock))
            continue;
        const KYLayoutFile::Dock &entry = layout.docks[i];
        dock->setVisible(entry.visible);
        dock->setFloating(entry.floating);
        dock->setGeometry(entry.x, entry.y, entry.w, entry.h);
    }
    for (QDockWidget *dock : {ui->dockRSite, ui->dockStatusView, ui->dockEventView, ui->dockSystemView,
                              ui->dockPlayback, ui->dockAlarmOutControl, ui->dockPTZ, ui->dockColorControl,
                              ui->dockMap, ui->dockFSite}) {
        if (dockAllowed(dock))
            restoreDockWidget(dock);
    }
    KY_LOG << "layout loaded" << path;
    return true;
}

bool MainWindow::saveLayout()
{
    const QString path = KYFileDialog::getSaveFileName(this, tr("Save Layout File"), layoutFolder(),
                                                       tr("Layout File (*.lay)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!saveLayoutFile(path, &error)) {
        showLayoutWarning(this, error);
        return false;
    }
    return true;
}

bool MainWindow::loadLayout()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Load Layout File"), layoutFolder(),
                                                      tr("Layout File (*.lay)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!loadLayoutFile(path, &error)) {
        showLayoutWarning(this, error);
        return false;
    }
    return true;
}
