// The menus, actions and tool buttons the main window adds to its form in
// code, and their translation.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"

#include <QToolButton>

namespace {

QIcon toolbarIcon(const char *file)
{
    return QIcon(QStringLiteral(":/img/menu_toolbar/") + QLatin1String(file));
}

QAction *codeAction(QObject *parent, const char *objectName, const QString &text, const QIcon &icon = QIcon(),
                    bool checkable = false)
{
    auto *action = new QAction(icon, text, parent);
    if (objectName)
        action->setObjectName(QLatin1String(objectName));
    action->setCheckable(checkable);
    return action;
}

QToolButton *menuToolButton(QWidget *parent, const char *objectName, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

} // namespace

void MainWindow::buildSiteMenus()
{
    // Site tree context menu.
    actionUpgrade = codeAction(this, "actionUpgrade", tr("Upgrade"), toolbarIcon("upgrade.png"));
    actionGoToLive = codeAction(this, "actionGoToLive", tr("Go to Live"), toolbarIcon("go to Live.png"));
    actionGoToPlayback = codeAction(this, "actionGoToPlayback", tr("Go to Playback"),
                                    toolbarIcon("playback remote.png"));
    actionSiteDisconnect = codeAction(this, "actionSiteDisconnect", tr("Disconnect"), toolbarIcon("close-all.png"));
    actionSitePreviewSearch = codeAction(this, "actionSitePreviewSearch", tr("Preview Search"),
                                         toolbarIcon("previewSearch.png"));
    actionSiteSmartSearch = codeAction(this, "actionSiteSmartSearch", tr("Smart Search"),
                                       toolbarIcon("smartSearch.png"));
    actionNvrMicrophone = codeAction(this, "actionNvrMicrophone", tr("NVR Microphone"), toolbarIcon("mic.png"), true);
    menuSiteContext = new QMenu(this);
    menuSiteContext->setObjectName(QStringLiteral("menuSiteContext"));
    menuSiteContext->addAction(ui->actionSiteConfig);
    menuSiteContext->addAction(actionUpgrade);
    menuSiteContext->addSeparator();
    menuSiteContext->addActions({actionGoToLive, actionGoToPlayback, actionSiteDisconnect});
    menuSiteContext->addSeparator();
    menuSiteContext->addActions({actionSitePreviewSearch, actionSiteSmartSearch, ui->actionDownload});

    // NVR channel menu and the status table's column menu.
    actionChannelSetup = codeAction(this, "actionChannelSetup", tr("Setup Menu"), toolbarIcon("menu_option.png"));
    menuChannel = new QMenu(this);
    menuChannel->setObjectName(QStringLiteral("menuChannel"));
    menuChannel->addAction(actionChannelSetup);

    menuStatusColumns = new QMenu(this);
    menuStatusColumns->setObjectName(QStringLiteral("menuStatusColumns"));
    const struct { QAction **action; const char *name; const char *text; } columns[] = {
        {&actionStatusName, "actionStatusName", "Site Name"}, {&actionStatusMac, "actionStatusMac", "MAC Address"},
        {&actionStatusEvent, "actionStatusEvent", "Event"}, {&actionStatusRelay, "actionStatusRelay", "Relay"},
        {&actionStatusRec, "actionStatusRec", "Rec"}, {&actionStatusHdd, "actionStatusHdd", "HDD"},
        {&actionStatusTime, "actionStatusTime", "Date/Time"},
    };
    for (const auto &column : columns) {
        *column.action = codeAction(this, column.name, tr(column.text), QIcon(), true);
        (*column.action)->setChecked(true);
        menuStatusColumns->addAction(*column.action);
    }

    // Folder and favourite tree menus.
    actionFavoriteDisconnect = codeAction(this, "actionFavoriteDisconnect", tr("Disconnect"));
    menuFavorite = new QMenu(this);
    menuFavorite->setObjectName(QStringLiteral("menuFavorite"));
    menuFavorite->addAction(actionFavoriteDisconnect);

    ui->menuSetup->insertSeparator(ui->actionSoftwareOptions);

    const QIcon editIcon(QStringLiteral(":/img/etc/edit.png"));
    actionFolderAddDelete = codeAction(this, "actionFolderAddDelete", tr("Add / Delete"),
                                       toolbarIcon("menu_site add.png"));
    actionFolderRename = codeAction(this, "actionFolderRename", tr("Rename"), editIcon);
    menuFolder = new QMenu(this);
    menuFolder->setObjectName(QStringLiteral("menuFolder"));
    menuFolder->addActions({actionFolderAddDelete, actionFolderRename});

    actionSiteAddDelete = codeAction(this, "actionSiteAddDelete", tr("Add / Delete"), toolbarIcon("menu_site add.png"));
    actionSiteEdit = codeAction(this, "actionSiteEdit", tr("Edit"), editIcon);
    menuSiteContext->insertActions(ui->actionSiteConfig, {actionSiteAddDelete, actionSiteEdit});
    actionSiteTextSearch = codeAction(this, "actionSiteTextSearch", tr("Text Search"), toolbarIcon("textSearch.png"));
    menuSiteContext->insertAction(actionSitePreviewSearch, actionSiteTextSearch);
    menuSiteContext->addAction(ui->actionSchDl);
}

void MainWindow::buildScreenButtons()
{
    btnAspectRatio = menuToolButton(this, "btnAspectRatio", toolbarIcon("aspect ratio.png"));
    btnAspectRatio->setToolTip(tr("Aspect Ratio"));
    btnAspectRatio->setText(tr("Stretch"));
    btnAspectRatio->setMenu(ui->menuAspectRatio);
    ui->tbScreen->insertWidget(ui->actionFullScreen, btnAspectRatio);
    aspectRatio = -1;

    btnResolution = menuToolButton(this, "btnResolution", toolbarIcon("resolution.png"));
    btnResolution->setToolTip(tr("Resolution"));
    btnResolution->setText(tr("Auto"));
    btnResolution->setIconSize(QSize(31, 28));
    menuResolution = new QMenu(btnResolution);
    menuResolution->setObjectName(QStringLiteral("menuResolution"));
    actionResAuto = codeAction(this, "actionResAuto", tr("Auto"), QIcon(), true);
    actionResPrimary = codeAction(this, "actionResPrimary", tr("Primary"), QIcon(), true);
    actionResSecondary = codeAction(this, "actionResSecondary", tr("Secondary"), QIcon(), true);
    actionResMjpeg = codeAction(this, "actionResMjpeg", QStringLiteral("MJPEG"), QIcon(), true);
    menuResolution->addActions({actionResAuto, actionResPrimary, actionResSecondary, actionResMjpeg});
    btnResolution->setMenu(menuResolution);
    ui->tbScreen->addWidget(btnResolution);
    savedGlobalResolution = -1;
    globalResolution = -1;

    btnSequence = menuToolButton(this, "btnSequence", toolbarIcon("menu_sequence.png"));
    btnSequence->setCheckable(true);
    btnSequence->setIconSize(QSize(31, 28));
    btnSequence->setToolTip(tr("Sequence"));
    btnSequence->setText(tr("Site"));
    ui->tbScreen->insertWidget(ui->actionTbSaveScreen, btnSequence);

    action7x7 = codeAction(this, "action7x7", QStringLiteral("7x7"), toolbarIcon("menu_7x7.png"));
    action7x7->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    action8x8 = codeAction(this, "action8x8", QStringLiteral("8x8"), toolbarIcon("menu_8x8.png"));
    action8x8->setShortcut(QKeySequence(QStringLiteral("Ctrl+-")));
    ui->menuChange_Format->addActions({action7x7, action8x8});
    ui->tbScreen->insertActions(ui->actionPrevGroup, {action7x7, action8x8});

    menuSequence = new QMenu(btnSequence);
    menuSequence->setObjectName(QStringLiteral("menuSequence"));
    actionSeqSite = codeAction(this, "actionSeqSite", tr("Site"));
    actionSeqFavorite = codeAction(this, "actionSeqFavorite", tr("Favorite"));
    menuSequence->addActions({actionSeqSite, actionSeqFavorite});
    btnSequence->setMenu(menuSequence);
}

void MainWindow::buildLayoutToggles()
{
    ui->menuLayout->addSeparator();
    for (QDockWidget *dock : {ui->dockRSite, ui->dockFSite, ui->dockMap, ui->dockStatusView, ui->dockEventView,
                              ui->dockSystemView, ui->dockPlaybackEventView, ui->dockPlayback, ui->dockPTZ,
                              ui->dockAlarmOutControl, ui->dockColorControl})
        ui->menuLayout->addAction(dock->toggleViewAction());
    ui->menuLayout->addSeparator();
    for (QToolBar *bar : {ui->tbMain, ui->tbPlayback, ui->tbScreen})
        ui->menuLayout->addAction(bar->toggleViewAction());
}

void MainWindow::removeSmartSearch()
{
    // Smart search is not offered from these places, although its actions exist.
    ui->menuSearch->removeAction(ui->actionSmartSearch);
    ui->tbPlayback->removeAction(ui->actionSmartSearch);
    menuSiteContext->removeAction(actionSiteSmartSearch);
}

void MainWindow::retranslateActions()
{
    actionSitePreviewSearch->setText(tr("Preview Search"));
    actionSiteSmartSearch->setText(tr("Smart Search"));
    actionUpgrade->setText(tr("Upgrade"));
    actionSiteDisconnect->setText(tr("Disconnect"));
    actionGoToPlayback->setText(tr("Go to Playback"));
    actionGoToLive->setText(tr("Go to Live"));
    actionStatusName->setText(tr("Site Name"));
    actionStatusMac->setText(tr("MAC Address"));
    actionStatusEvent->setText(tr("Event"));
    actionStatusRelay->setText(tr("Relay"));
    actionStatusRec->setText(tr("Rec"));
    actionStatusHdd->setText(tr("HDD"));
    actionStatusTime->setText(tr("Date/Time"));
    actionResAuto->setText(tr("Auto"));
    actionResPrimary->setText(tr("Primary"));
    actionResSecondary->setText(tr("Secondary"));
    actionResMjpeg->setText(tr("MJPEG"));
    actionNvrMicrophone->setText(tr("NVR Microphone"));
    actionFavoriteDisconnect->setText(tr("Disconnect"));
    actionSeqSite->setText(tr("Site"));
    actionSeqFavorite->setText(tr("Favorite"));
    btnSequence->setText(tr("Site"));
    actionSiteTextSearch->setText(tr("Text Search"));
    actionFolderAddDelete->setText(tr("Add / Delete"));
    actionFolderRename->setText(tr("Rename"));
    actionSiteAddDelete->setText(tr("Add / Delete"));
    actionSiteEdit->setText(tr("Edit"));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        retranslateActions();
    }
}
