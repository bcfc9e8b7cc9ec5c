#pragma once

#include "common/sites/kysitetree.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QActionGroup;
class QDateTime;
class QLabel;
class QMenu;
class QToolButton;
class KYCertificatePins;
class KYFavoriteManager;
class KYSiteManager;
class QTreeWidget;
class QTreeWidgetItem;
struct siteInfo;
class Ui_MainWindow;
class VideoWindow;
class VideoWindowHost;
class ZarimZoom;

// UTC minus local time, in seconds, at the given moment: exact, so zones with
// half-hour and quarter-hour offsets come out right.
int utcOffsetSeconds(const QDateTime &moment);

// The screen divisions a video window can show, as tile counts.
bool isValidDivision(int tiles);
constexpr int KY_DEFAULT_DIVISION = 16;

// The client's one shell window. The constructor builds every long-lived
// object before anybody logs in; nothing in it depends on the account.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui_MainWindow *ui;

    // The favourites store (child of the window) and the site registry (no
    // parent, deleted by the destructor); both stay empty until login.
    KYFavoriteManager *favoriteManager = nullptr;
    KYSiteManager *siteManager = nullptr;

    // Window settings, group "Main Window" of the per-account store.
    void writeSettings();
    void readSettings(bool keepDivision);
    void restoreLayout();
    // True when the last readSettings restored both geometry and dock state.
    bool settingsRestored = false;
    // Screen division of the main live window, as stored and restored by the
    // window settings.
    int liveDivision = KY_DEFAULT_DIVISION;

    // Actions, menus and tool buttons built in code.
    QMenu *menuSiteContext;
    QAction *actionSiteAddDelete, *actionSiteEdit, *actionUpgrade, *actionGoToLive, *actionGoToPlayback;
    QAction *actionSiteDisconnect, *actionSiteTextSearch, *actionSitePreviewSearch, *actionSiteSmartSearch;
    QAction *actionNvrMicrophone;
    QMenu *menuChannel;
    QAction *actionChannelSetup;
    QMenu *menuStatusColumns;
    QAction *actionStatusName, *actionStatusMac, *actionStatusEvent, *actionStatusRelay, *actionStatusRec;
    QAction *actionStatusHdd, *actionStatusTime;
    QMenu *menuFolder;
    QAction *actionFolderAddDelete, *actionFolderRename;
    QMenu *menuFavorite;
    QAction *actionFavoriteDisconnect;
    QToolButton *btnAspectRatio, *btnResolution, *btnSequence;
    QMenu *menuResolution, *menuSequence;
    QAction *actionResAuto, *actionResPrimary, *actionResSecondary, *actionResMjpeg;
    QAction *actionSeqSite, *actionSeqFavorite;
    QAction *action7x7, *action8x8;
    QActionGroup *groupForm;

    // The alarm windows of the main and the sub role (the three normal video
    // windows are g_videoWindows) and the digital-zoom navigator.
    VideoWindow *alarmWindows[2] = {nullptr, nullptr};
    ZarimZoom *zoomNavigator = nullptr;

    // Form widgets kept in arrays for the playback and alarm-output code.
    QLabel *channelLabels[16];
    QLabel *alarmOutStatusLabels[4];

    // State the constructor initialises.
    bool firstShow = true;
    bool siteListAllowed = true, favoriteGroupAllowed = true, mapListAllowed = true, statusViewAllowed = true;
    bool eventViewAllowed = true, systemViewAllowed = true, playbackAllowed = true, controlAllowed = true;
    bool optionAllowed = true, setupMenuAllowed = true;
    int globalResolution = -1, savedGlobalResolution = -1;
    int aspectRatio = -1;
    int appliedMultiSites = -1;
    int logRowLimit = 1000;
    int alarmPopupMode = 0;
    int playbackAudioDelay = 3;
    bool videoMode = false;
    bool sitePaging = false;
    int sequenceSource = 0;
    int currentTab = 0;
    bool timeBarSingleChannel = false;
    bool altKeyDown = false;
    bool textPopupEnabled = true;
    bool playbackDst = true;
    bool exiting = false;
    int channelLabelCount = 16;

    // --- Site tree and unit connection state (mainwindow_sitetree.cpp) ---
    // The certificate pins of the account (not owned; set with the account's
    // data folder). Null: no HTTPS to a unit's web interface.
    KYCertificatePins *certificatePins = nullptr;
    // Units the site set-up deleted since the last rebuild.
    QStringList deletedUnits;
    // Site filters of the event and system views; empty for "All".
    QString eventSiteFilter, systemSiteFilter;
    // The three trees' search states.
    KYSiteTree::SearchState remoteSearch, favoriteSearch, mapSearch;
    // Remote playback: the site chosen, the site chosen while another plays, running.
    QString playbackSite, pendingPlaybackSite;
    bool playbackRunning = false;
    // Set by a left press on the tree's viewport, cleared by a right press.
    bool siteTreeLeftPress = false, favoriteTreeLeftPress = false;

    // Icons of camera `channel` and then of its unit, from the record's state.
    void setSiteIcon(siteInfo *si, int channel);
    void deleteTreeItem(QTreeWidgetItem *item);
    void clearTree(QTreeWidget *tree);
    void refillSiteFilters();
    // Enables the unit context actions that need a logged-in unit.
    void canDownloading(QTreeWidgetItem *item);

signals:
    void whenInit_simpleLayout();
    void whenInit_complexLayout();

public slots:
    void retranslateActions();

    // A unit's control session logged in (session id as an owned copy) or ended.
    void connectedUnit(const QString &uuid, const QByteArray &sid);
    void disconnectedUnit(const QString &uuid, int status);
    // Camera names or active states of the site changed.
    void setConfig(const QString &uuid);
    void treeRSiteRefresh();
    void treeRSiteSearch();
    void treeFSiteSearch();
    void treeMapListSearch();
    void treeRSiteClicked(QTreeWidgetItem *item, int column);
    void menuSiteAboutToShow();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildSiteMenus();
    void buildScreenButtons();
    void buildLayoutToggles();
    void removeSmartSearch();
    void sizePlaybackTimeBar();
    void connectSignals();
    // mainwindow_videowindows.cpp
    void createVideoWindows();
    void deleteVideoWindows();
    VideoWindowHost *videoWindowHost = nullptr;
    void connectSiteTreeSignals();
    void startConfigRead(const QString &uuid);
};
