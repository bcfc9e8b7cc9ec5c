#pragma once

#include "common/media/zarimplaybackstatus.h"
#include "common/backup/kyscheduledispatcher.h"
#include "client/download/kyschedulebackup.h"
#include "common/mail/zarimsmtp.h"
#include "common/options/kyoptionvariables.h"
#include "common/playback/kyplaybackcalendar.h"
#include "common/playback/kyplaybackeventlog.h"
#include "common/playback/kyplaybacktimebar.h"
#include "common/options/kyupdateserver.h"
#include "common/sites/kysitetree.h"
#include "common/tiles/zarimtileoptions.h" // g_infoOverlay, toggled by Alt+Insert
#include "common/web/webpolltiming.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTime>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class AudioPlay;
class CpuLoadWatch;
class KYBackupUtility;
class KYSingleControl;
class QAudioSource;
class QIODevice;
class QTimer;
class KYExportConf;
class KYScreenSaver;
class KYSiteSetup;
class KYSoftwareOptions;
class KYSoftwareOptionsDialog;
class KYSystemSetup;
class KYUpdate;
class KYSiteConfigPage;
class KYWebClient;
class QDockWidget;
class QMessageBox;
class QAction;
class QActionGroup;
class QDateTime;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class KYCertificatePins;
class KYWGUpgradeDialog;
class KYEventLogView;
class KYStatusViewControl;
class KYTextList;
class KYTextSearch;
class KYPreviewSearch;
class KYSmartSearch;
class KYWGCalendarBox;
class KYWGCalendarPanel;
class KYAlarmBell;
class QTableWidget;
class KYFavoriteManager;
class KYMapCanvas;
class KYMapManager;
class KYSiteManager;
class FirstPlace;
class SubWindowStacking;
class DisplayLossGuard;
class TeardownFence;
class QFileSystemWatcher;
class QProcess;
class QTabWidget;
class QVBoxLayout;
class QTreeWidget;
class QTreeWidgetItem;
struct siteInfo;
class Ui_MainWindow;
class VideoWindow;
class VideoWindowHost;
class ZarimCanvas;
class ZarimFavoriteEdit;
class ZarimReport;
class ZarimZoom;
struct favoriteInfo;

// UTC minus local time, in seconds, at the given moment: exact, so zones with
// half-hour and quarter-hour offsets come out right.
int utcOffsetSeconds(const QDateTime &moment);

// The screen divisions a video window can show, as tile counts.
bool isValidDivision(int tiles);
constexpr int KY_DEFAULT_DIVISION = 16;

// The pages of the main window's tab widget, as currentTabIndex() gives them.
enum { KY_PAGE_LIVE = 0, KY_PAGE_MAP = 1, KY_PAGE_PLAYBACK = 2 };

// The client's one shell window. The constructor builds every long-lived
// object before anybody logs in; nothing in it depends on the account.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Closed at the destructor's first line: nothing due for the window
    // reaches it while it goes. Its delayed calls use delayedCalls() as
    // their context, so they are dropped then.
    TeardownFence *teardownFence;
    QObject *delayedCalls() const;
    // Armed while the window lives: the program's end from inside the event
    // loop (its X display gone) stops the worker threads first.
    std::unique_ptr<DisplayLossGuard> displayLossGuard;

    Ui_MainWindow *ui;

    // The favourites store (child of the window) and the site registry (no
    // parent, deleted by the destructor); both stay empty until login.
    KYFavoriteManager *favoriteManager = nullptr;
    KYSiteManager *siteManager = nullptr;

    // Window settings, group "Main Window" of the per-account store.
    void writeSettings();
    void readSettings(bool keepDivision);
    void restoreLayout();
    // A geometry restored from the settings, which may come from a larger
    // screen, wholly inside this one (frame included): moved, and shrunk
    // only where larger; top tool bars too wide for it take more rows. A
    // maximised or full-screen window is left alone.
    void fitRestoredPlace();
    // True when the last readSettings restored both geometry and dock state.
    bool settingsRestored = false;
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
    bool altKeyDown = false;
    bool exiting = false;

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

public:
    // ---- Behaviour after login: start, rights, periodic work, keys, exit,
    // options, dock arrangements and layout files (mainwindow_init.cpp,
    // _rights, _timers, _keys, _exit, _options, _layouts, _about).

    // The account's software options; the main window keeps copies of the
    // values it reads later (optionCopy and the named members).
    KYSoftwareOptions *softwareOptions = nullptr;
    KYOptionVariables optionCopy;
    int osdFontColor = 0;
    bool multiSites = false;
    int updatePolicy = 0;

    // Owned: the screen-saver guard and the CPU-load watch (with its last
    // warning box).
    KYScreenSaver *screenSaverGuard = nullptr;
    CpuLoadWatch *cpuWatch = nullptr;
    QMessageBox *cpuWarningBox = nullptr;

    // Object timers of the window (0: not running).
    int cpuTimerId = 0;
    int autoShutdownTimerId = 0;
    int statusReportTimerId = 0;
    QDateTime autoShutdownStart;
    // Length of one minute of the automatic shutdown, in ms (a test hook
    // may shorten it through TESSIV_TEST_MINUTE_MS).
    int autoShutdownMinuteMs = 60000;

    bool mapTabIgnoreOnce = false;
    bool initMainDone = false;
    // The operator pressed the mouse on the year or the month combo: only
    // then do their index changes act.
    bool yearComboByUser = false, monthComboByUser = false;
    bool playbackDockWasVisible = false;

    // First start without saved settings: a window larger than the screen
    // (`firstStart`: of any other size) goes to (10, 30) with the screen's
    // size less 100 each way, and the top tool bars take as many rows as
    // that width needs.
    void fitToScreen(const QRect &screen, bool firstStart = false);
    // A first start's window (no place saved) takes the size fitToScreen()
    // gives it before it is first shown.
    void fitFirstShow();
    // Takes the rights of the logged-in account out of the window (once).
    void applyRights();
    // Stops, saves and closes everything before the client ends.
    void prepareExit();
    // The display went away and the program ends now: the stream, playback,
    // download and unit threads stopped and waited for, the files of the
    // downloads closed; nothing asked, saved or shown, no event loop run.
    void stopForLostDisplay();
    // Whether the automatic shutdown is due at `now`.
    bool autoShutdownDue(const QDateTime &now) const;
    // Replaces the CPU-load watch (owned) and starts its 3 s timer when the
    // watch can measure.
    void startCpuWatch(CpuLoadWatch *watch);
    // One tick of the CPU-load watch.
    void checkCpuUsage();

    // Layout files without their dialogs. Failures return false with the
    // message the operator sees in `error`.
    bool saveLayoutFile(const QString &path, QString *error);
    bool loadLayoutFile(const QString &path, QString *error);
    void arrangeSiteDocks();
    // Docks smaller than their controls scroll them (the control docks and
    // Remote Search) or scroll their tables, so no arrangement holds the
    // window wider or taller than a 1280 x 800 or 1366 x 768 screen.
    void letDocksShrink();
    // Remote Search beside the lower tab group while the window is wide
    // enough for both, one more tab of that group otherwise.
    void placeRemoteSearch();
    // A shown window larger than its screen is fitted to it again.
    void keepWithinScreen();
    // Lower docks taller than the video area give it room.
    void leaveRoomForVideo();

public slots:
    bool saveLayout();
    bool loadLayout();
    void simpleLayout();
    void complexLayout();
    void layoutArrange();
    void saveOptionVariable();
    void helpAbout();
    void slotRestart(int exitCode = 0);
    void setDisableAlt();

private slots:
    void initMain();
    void slotInitConnectionFinished();
    void slotSetStatusBar(const QString &text, int timeout);
    void slotCpuOverload(int newLevel, int averagePercent);
    void dockStatusViewTopLevelChanged(bool floating);
    void dockEventViewTopLevelChanged(bool floating);
    void dockSystemViewTopLevelChanged(bool floating);
    void dockPlaybackEventViewTopLevelChanged(bool floating);
    void dockPlaybackViewTopLevelChanged(bool floating);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initBehaviour();
    void releaseBehaviour();
    void wrapTopToolBars(int width);
    // The top tool bars' rows, in the order wrapTopToolBars() lays them
    // out, each fit within `width`.
    bool topToolBarsFit(int width) const;
    void leaveFullScreen();
    void autoShutdownTick();
    bool dockAllowed(const QDockWidget *dock) const;
    bool m_closing = false;

public:
    // ---- The live road: tiles, divisions, sequences, the sub window, stream
    // levels and the close commands (mainwindow_live.cpp, _divisions,
    // _sequence, _subwindow, _streams).

    // The site-tree item "Disconnect" was offered for (canDisconnecting).
    QTreeWidgetItem *disconnectItem = nullptr;
    // "Go to Live" was chosen on the Playback tab: the switch to Live shows it.
    bool goLivePending = false;

    // Binds channel `channel` of `site` to the tile (and starts it when
    // visible) / stops and frees the tile. Every assignment goes through them.
    void assignCanvas(ZarimCanvas *canvas, siteInfo *site, int channel);
    void releaseCanvas(ZarimCanvas *canvas, siteInfo *site);
    // The tile keeps the camera it streams and counts as showing it: its
    // tree item, the site's live mark and icon (an alarm tile taken over by
    // the acknowledgement). False when the unit has no item for it.
    bool markCanvasShown(ZarimCanvas *canvas, siteInfo *site, int channel);
    // Another tile of the two live windows shows the camera.
    bool cameraOnOtherTile(const ZarimCanvas *canvas, const QByteArray &uuid, int channel) const;
    // 0 Live, 1 Map, 2 Playback.
    int currentTabIndex() const;
    // Whether the site carries a login user id (anything but "undefined").
    bool hasSiteLogin(const QString &uuid) const;
    // Lays a favourite group out on the current video window.
    void showFavorite(favoriteInfo *group, bool selectItem);
    // The three control docks together; off also blanks the zoom navigator.
    void controlDockEnable(bool on);
    // Limits the main window's division and page actions to a camera count
    // (0: all, 1: none).
    void enableDivisions(int camCount);
    // The alarm-out buttons of the first relayCount relays, the rest off.
    void alarmOutEnable(int relayCount);
    // Applies a division to the video window of the current page.
    void setDivision(int tiles);
    // Sequence call-backs of the video windows.
    QString getSeqStartUuid(bool favorite);
    void favoriteEditEnable(bool on);
    void raiseSiteDock(bool favorite);
    // Opens the sub window at start-up when the stored setting says so.
    void initLiveSubWindow();
    // The stream level of all live tiles; above MJPEG counts as MJPEG.
    void setGlobalRes(int level);
    // Enables "Disconnect" for a unit item whose cameras are on a live tile.
    void canDisconnecting(QTreeWidgetItem *item);

public slots:
    void delayCanvasSelected();
    bool assignSite(QTreeWidgetItem *treeItem, QString uuid, bool isDevice, int camIndex, bool drop = false);
    void actionDisplayRemote();
    void canvasSelected();
    void slotSetPtz();
    void slotSetDZoom();
    void slotChangeDivPrevNext(bool changeDiv, bool prev, bool next);
    void setDiv1x1(bool t = false);
    void setDiv2x2(bool t = false);
    void setDiv1_7(bool t = false);
    void setDiv3x3(bool t = false);
    void setDiv2_8(bool t = false);
    void setDiv1_12(bool t = false);
    void setDiv4x4(bool t = false);
    void setDiv5x5(bool t = false);
    void setDiv6x5(bool t = false);
    void setDiv32(bool t = false);
    void setDiv6x6(bool t = false);
    void setDiv7x7(bool t = false);
    void setDiv8x8(bool t = false);
    void setDivPrev(bool t = false);
    void setDivNext(bool t = false);
    void setDivFull(bool t = false);
    void reqScreenMode();
    void seqSite();
    void seqFavorite();
    void sequence(bool on);
    void viewLiveSubWindow(bool t);
    void slotSetView();
    void aspectRatioStretch();
    void aspectRatioNative();
    void aspectRatio4x3();
    void aspectRatio16x9();
    void globalResAuto();
    void globalResHigh();
    void globalResMid();
    void globalResLow();
    void mainAllClose(bool checked = false);
    void allItemLivePbClose();

private:
    void divisionSlot(int tiles);
    bool ringPaging() const;
    void enableDivisionActions(bool on);
    QList<QAction *> divisionActions() const;
    // The mode's check mark, button text and tile re-fit (no saving).
    void setAspectRatio(int mode);
    void chooseAspectRatio(int mode);
    void pageStep(bool forward);
    // Every live view of both live windows stops (All Close on each).
    void closeAllLiveViews();
    // Clears the live bit of every unit in the site tree and releases every
    // tile of `window` (All Close, closing the sub window).
    void releaseWindowTiles(VideoWindow *window);
    // Enables the Audio action when the current window shows one tile and the
    // stream level is not MJPEG.
    void refreshAudioAvailability();
    // The video window of the current page (Live or Playback), else null.
    VideoWindow *pageVideoWindow() const;
    // Brings a control dock up, or refuses without the control right.
    bool raiseControlDock(QDockWidget *dock, const QString &refusal);
    bool confirmPrimaryStream();
    // The level on every window, tile and the menu; `remember` also saves it
    // in the options as the operator's choice.
    void applyGlobalRes(int level, bool remember = true);
    void placeVideoWindows();
    void connectLiveSignals();
    void connectTileSignals(VideoWindow *window);
    // Releases every tile of `window` that shows a camera of the unit item.
    int releaseUnitTiles(VideoWindow *window, QTreeWidgetItem *unitItem, const QString &uuid);
    void enableWindowDivisions(VideoWindow *window, int camCount);

public:
    // ---- Listening to a camera (mainwindow_audio.cpp) ----

    // The live listening worker and the one player of live and playback
    // sound; both owned, null while nothing is heard. The tile heard live
    // carries the audio mark (ZarimCanvas::liveAudio).
    KYSingleControl *audioIn = nullptr;
    AudioPlay *audioPlay = nullptr;
    QPointer<ZarimCanvas> audioCanvas;
    // Stops listening while the Audio action is usable, then applies the
    // enabling rule: one tile on the current window, not the MJPEG level.
    void updateAudioAction();

signals:
    // The playback status reports no sound on the heard channel.
    void setPbAudio(bool on);

public slots:
    void setAudio(bool on);
    void startAudio(uint sampleRate, uint sampleBits);
    void playAudio(const QByteArray &pcm);
    void slotStopView(const QString &uuid, int channel);

private slots:
    void slotAudioStatus(bool ok, bool formatProblem);

private:
    bool startLiveListening(ZarimCanvas *tile);
    bool startPlaybackListening(ZarimCanvas *tile);
    void releaseAudioIn();
    void releaseAudioPlay();
    // The listening connection ended on its own: listening stops, once.
    void listeningLost(int reason);
    void warnAudioProblem(bool formatProblem);
    // Numbers the listening workers: what a stopped worker still had queued
    // is recognised by its number and dropped.
    quint64 audioInSerial = 0;
    quint64 audioPlaySerial = 0;

public:
    // ---- Talking through the microphone (mainwindow_talk.cpp) ----

    // The tile that talks (set when talking starts), the capture device and
    // format, the capture object (owned, replaced at each start) and the
    // device it reads from (null while nothing is captured).
    QPointer<ZarimCanvas> micCanvas;
    QAudioDevice micDevice;
    QAudioFormat micFormat;
    QAudioSource *micInput = nullptr;
    QIODevice *micStream = nullptr;
    // 8-bit units take signed bytes; the capture gives unsigned ones.
    bool micFlipSign = false;
    QByteArray micBuffer;
    // Why talking is not possible (logged): no input device, or a sample
    // size the capture cannot give; empty when the capture is ready. Rate or
    // size 0 mean 16000 Hz and 16 bits.
    QString initializeMic(uint sampleRate, uint sampleBits);

public slots:
    void setMic(bool on);
    void setNvrMic(bool on);
    void micReadMore();
    void disableMicAll();
    void playMic(bool granted, bool toUnit);

private:
    void switchTalk(QAction *action, QAction *other, bool on, bool wholeUnit);
    bool startTalk(QAction *action, bool wholeUnit);
    // Talk ended: the capture stops and the talk actions are usable again
    // (not on the Playback page).
    void endTalk();
    void stopCapture();
    // The window goes: the capture stops and its device is released.
    void releaseTalk();
    // Neither action talks: both usable, except while the Playback page is
    // shown; one that talks keeps the other disabled.
    void enableTalkActions(bool playbackPageShown);

public:
    // ---- PTZ control (mainwindow_ptz.cpp) ----

    // The hold buttons in their fixed order.
    enum PtzMotion {
        PtzLeftUp, PtzLeft, PtzLeftDown, PtzUp, PtzDown, PtzRightUp, PtzRight, PtzRightDown,
        PtzZoomIn, PtzZoomOut, PtzFocusIn, PtzFocusOut, PtzIrisIn, PtzIrisOut, PtzMotionCount
    };
    bool ptzHeld[PtzMotionCount] = {};
    int ptzSpeed = 0;
    // The Auto ramp (child of the window; null while no ramp runs) and the
    // tile last switched into PTZ mode here.
    QTimer *ptzSpeedTimer = nullptr;
    QPointer<ZarimCanvas> ptzCanvas;
    // Tiles a move went to since the last stop, with the camera they showed.
    struct PtzMoveTarget
    {
        QPointer<ZarimCanvas> tile;
        QString uuid;
        int channel = -1;
    };
    QList<PtzMoveTarget> ptzMoveTargets;

public slots:
    bool isPtzCapable(ZarimCanvas *canvas) const;
    void ptzGrapControl();
    void ptzEasyFocus();
    void ptzMenu();
    void ptzMoveLeftUp();
    void ptzMoveLeft();
    void ptzMoveLeftDown();
    void ptzMoveUp();
    void ptzMoveDown();
    void ptzMoveRightUp();
    void ptzMoveRight();
    void ptzMoveRightDown();
    void ptzZoomIn();
    void ptzZoomOut();
    void ptzFocusIn();
    void ptzFocusOut();
    void ptzIrisIn();
    void ptzIrisOut();
    void ptzMoveStop();
    void changePtzSpeed();
    void ptzNumber0();
    void ptzNumber1();
    void ptzNumber2();
    void ptzNumber3();
    void ptzNumber4();
    void ptzNumber5();
    void ptzNumber6();
    void ptzNumber7();
    void ptzNumber8();
    void ptzNumber9();
    void ptzNumberBackspace();
    void ptzPreset(int num = -1);
    void ptzScan(int num = -1);
    void ptzTour(int num = -1);
    void ptzPattern(int num = -1);
    void ptzOn();
    void ptzOff();
    void ptzHome();
    void ptzAlarm();
    void ptzEscape();
    void ptzEnter();
    void ptzTurbo(bool on);
    void ptzShift();
    void ptzEditClear();
    void deletePtzEdit();

private:
    // The selected tile when it takes PTZ commands (a site, not playback,
    // PTZ mode on), else null.
    ZarimCanvas *ptzTarget() const;
    void ptzMotion(PtzMotion motion);
    void ptzSendMotion(ZarimCanvas *tile, PtzMotion motion);
    void ptzStartSpeed();
    void ptzStopRamp();
    void ptzAppendDigit(QChar digit);
    void ptzDropShift();
    void ptzConfirm(const QString &text);
    void ptzNumbered(QPushButton *button, int num, const char *word,
                     void (ZarimCanvas::*send)(int));
    void ptzFixed(QPushButton *button, const char *word, void (ZarimCanvas::*send)());
    void connectPtzSignals();

public:
    // ---- Colour and image effect (mainwindow_color.cpp) ----
public slots:
    void colorControlBrightnessChanged(int value);
    void colorControlContrastChanged(int value);
    void colorControlHueChanged(int value);
    void colorControlSaturationChanged(int value);
    void imageEffectDeinterlaceChanged(int value);
    void colorControlLoad();
    void imageEffectLoad();
    void colorControlUndo();
    void imageEffectUndo();
    void colorControlReset();
    void imageEffectReset();
    void colorControlSave();
    void imageEffectSave();

private:
    // The selected tile when it shows a camera, else null.
    ZarimCanvas *colorTarget() const;
    // which: a ZarimCanvas::Color.
    void colorChanged(int which, int value, int stored, QLabel *label);
    void connectColorSignals();

public:
    // ---- Alarm outputs and the log pins (mainwindow_alarmout.cpp) ----
    bool eventViewPinned = false;
    bool systemViewPinned = false;

public slots:
    void alarmOutOn1();
    void alarmOutOn2();
    void alarmOutOn3();
    void alarmOutOn4();
    void alarmOutOff1();
    void alarmOutOff2();
    void alarmOutOff3();
    void alarmOutOff4();
    void setPin();
    void setSPin();

private:
    void alarmOut(int relay, bool on);
    void connectAlarmOutSignals();

public:
    // ---- Capture, save and print (mainwindow_capture.cpp) ----
public slots:
    void saveScreen();
    void printScreen();
    void captureMainScreen();
    void captureSubScreen();

private:
    // The memo the operator typed, as it is written ("Memo : " and the
    // text), or empty.
    QString askMemo();
    void showCapture(VideoWindow *window);
    void connectCaptureSignals();

public:
    // ---- Site and user set-up dialogs: accounts, the remembered login, the
    // site list, a site's login and name, folder names (mainwindow_setup.cpp).

    // Made first by the constructor, without a parent, kept for the window's life.
    KYSystemSetup *systemSetup = nullptr;
    KYSiteSetup *siteSetup = nullptr;

public slots:
    void setupLogin();
    void startSystemSetup(bool checked = false);
    void startSiteSetup(bool checked = false);
    // The site list set-up's OK (a direct connection): saves the set-up's tree
    // as the site list, tells the dialog whether that worked, and only then
    // closes the views and connects every unit of the new list.
    void refreshTree(QTreeWidget *setupTree);
    // Mode 0: the site's login ("Site Settings"); other modes: the site's
    // name, address, port and login ("Site Edit").
    void editSiteInfo(siteInfo *si, int mode);
    void remoteSiteEdit();
    void folderEdit();

private:
    void createSetupDialogs();
    void connectSetupSignals();
    void deleteSetupDialogs();
    // Writes the site list; a failure is logged and shown.
    void saveSiteList();

public:
    // ---- The options dialog and the configuration transfer: export, site
    // configuration copy, import (mainwindow_options.cpp, mainwindow_configtransfer.cpp).

    // Owned, no parent (top-level windows made with the window).
    KYSoftwareOptionsDialog *softwareOptionsDialog = nullptr;
    KYExportConf *exportConf = nullptr;
    // The folder last chosen for an import; the next chooser starts there.
    QString importFolder;
    // The program started again after an import (this program by default).
    QString restartProgram;

public slots:
    void startSoftwareOptions(bool checked = false);
    void startExportConfiguration(bool checked = false);
    void startExportSiteConfiguration(bool checked = false);
    void startImportConfiguration(bool checked = false);
    bool importStart(bool oneTime);

private:
    void createConfigurationDialogs();
    void releaseConfigurationDialogs();
    // After an import: the running client's files are the replaced ones, so
    // it writes none of them any more.
    void detachFromConfiguration();

public:
    // ---- Version check and updater launch (mainwindow_update.cpp).

    // The check in progress, at most one.
    KYUpdate *updateDialog = nullptr;
    // A check was started since this start: the delayed start-up check is
    // then not wanted, and would replace a dialog the operator has open.
    bool versionCheckStarted = false;
    // A newer version not taken up; the Update action then offers it directly.
    int updateVersion = 0;
    // Where the check asks (settings, read with the window).
    KYUpdateServer updateServer;
    // The client's program folder: the updater is copied from here and told it.
    QString programFolder;
    // The files the updater needs, copied into Downloads in this order (the
    // updater last); Qt and the other libraries are the system's.
    static const char *const kUpdaterFiles[];
    static const char kUpdaterProgram[];

    // "<home>/Downloads".
    static QString downloadsFolder();
    // Copies one file of the program folder into the Downloads folder,
    // replacing an older copy. The failure's text, empty on success.
    QString copyToDownloads(const QString &fileName);

public slots:
    void slotCheckVersion();
    void slotTessivUpdate();
    void slotUpdateTessiv(bool accepted, int version);

private:
    void startVersionCheck(bool interactive);
    void dropUpdateDialog();
    // Copies the updater out and starts it with the version and the program
    // folder; the client then ends. False (after telling why) when nothing started.
    bool launchUpdater(int version);
public slots:
    // ---- Favourite groups: the editor's launchers and the favourite tree's
    // clicks (mainwindow_favorites.cpp).

    // The editor on the favourite tree's current group.
    void editFavorite();
    // The editor on a new group preset with the current page's cameras.
    void addNewFavorite();
    // A left click on the Live tab: an entry selects the tile showing it; a
    // group's box column takes it into the favourite sequence or out (and
    // saves); another column shows the group, or closes it when shown.
    void treeFSiteClicked(QTreeWidgetItem *item, int column);

private:
    void connectFavoriteSignals();
    // Runs the editor; an accepted list replaces the stored groups.
    void runFavoriteEditor(ZarimFavoriteEdit &editor);
    // The group a group line of the favourite tree shows; null when none.
    favoriteInfo *favoriteGroupOf(const QTreeWidgetItem *groupLine) const;
    // Selects the tile of a live window that shows the entry's camera.
    void selectFavoriteEntryTile(QTreeWidgetItem *entryLine);

public:
    // ---- Maps: the map tree, one tab with a map canvas per map, the map
    // file's watch, the outside map editor, and removing a favourite group
    // (mainwindow_maps.cpp).

    // Made by the constructor; it keeps no maps without the maps right.
    KYMapManager *mapManager = nullptr;
    // The map tab widget inside mapWidget, its pages, their layouts and
    // canvases in map order (tab index = map index); rebuilt on every reload.
    QTabWidget *mapTabs = nullptr;
    QVBoxLayout *mapTabsLayout = nullptr;
    QList<QWidget *> mapPages;
    QList<QVBoxLayout *> mapPageLayouts;
    QList<KYMapCanvas *> mapCanvases;
    int mapCount = 0;
    // Watches the account's map file (its folder while the file is missing).
    QFileSystemWatcher *fileWatcher = nullptr;
    // The map editor, at most one; its process id while it runs.
    QProcess *editorProcess = nullptr;
    qint64 editorPid = 0;
    // The window goes: a map editor still open is ended.
    void releaseEditorProcess();
    // The live window (0 main, 1 sub) findFavoriteWindow found showing a group; -1: none.
    int favoriteWindow = -1;

    // "<home>/tessiv/<account>/orvamap.xml"; empty without a safe account name.
    QString mapFilePath() const;
    // The start's map steps: the file made when missing, read, the tree, the
    // tabs, the watch. Nothing without the maps right.
    void loadMaps();
    // After the site list changed: the map tree again and every canvas's items.
    void refreshMapSites();
    // Whether the favourite group of the tree line is shown on a live window.
    bool findFavoriteWindow(QTreeWidgetItem *item);
    // Releases the tiles of the group findFavoriteWindow found.
    void favoriteClose();

public slots:
    void removeFavorite();
    void editMap();
    void slotFinishedProcMap();
    void slotSetWatcherMap(bool watch);
    void fileReload(const QString &path);
    void buildMapTabs();
    void slotChangedTabMap(int index);
    void treeMapViewChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void treeMapClicked(QTreeWidgetItem *item, int column);
    void selectedDevice(QString mid, QString uuid, int type, int devIndex);
    void assignMapSite(QString mid, QString uuid, int type, int devIndex);

private:
    void createMapObjects();
    void connectMapSignals();
    void dropMapTabs();
    void watchMapFile();
    void bindMapLinks();
    // The canvas of the map a map-tree entry belongs to; null when none.
    KYMapCanvas *canvasOfMapEntry(QTreeWidgetItem *entry) const;
    // After a camera went to the selected tile: its view runs also while the
    // live page is behind the Map tab, and the selection moves on.
    void followMapCamera(const QString &uuid, int channel);
    void slotEditorError();
    // Tells the operator the editor at `program` could not be started, and why.
    void showEditorFailure(const QString &program, const QString &reason);

public:
    // ---- Device maintenance: firmware upgrades and the NVR set-up menu
    // (mainwindow_maintenance.cpp). The site tree's entries call these.

    // The firmware upgrade dialog of single units: built (with a frame, no
    // parent) by the constructor, kept for the window's life.
    KYWGUpgradeDialog *upgradeDialog = nullptr;
    // Shows the member dialog and upgrades the unit with the file (channel
    // mask 0); the dialog checks the file and says what is wrong with it.
    void upgradeUnit(siteInfo *site, const QString &file);
    // The NVR upgrade dialog for the NVR, run modally until it closes.
    void runNvrUpgrade(siteInfo *site);
    // The NVR set-up menu for the NVR, run modally until it closes.
    void runNvrSetupMenu(siteInfo *site);

private:
    void createMaintenanceDialogs();
    void deleteMaintenanceDialogs();

public:
    // ---- Downloads now and on a schedule (mainwindow_download.cpp,
    // mainwindow_schedule.cpp).

    // The open download dialog of each site, by uuid; not owned (each
    // deletes itself when closed, after sigClose took it out).
    QHash<QString, KYBackupUtility *> backupUtilities;
    // The scheduler list and its check (the list: schDispatcher.list()).
    KYScheduleDispatcher schDispatcher;
    // Runners started by the check and not yet destroyed; not owned.
    QList<KYScheduleBackup *> schBackupRunners;
    bool schChecking = false;
    QTimer *schTimer = nullptr;
    // Given to every runner (tests shorten them).
    KYScheduleBackupTiming schRunnerTiming;

    // "<program folder>/Quibrel", the player of downloaded recordings.
    QString playerProgram() const;

public slots:
    void slotDoDownload();
    void slotCloseDownload(const QString &uuid);
    void qbvFileOpen();
    void slotSetSchBackup();
    void slotGetSchBackupInfo();
    void slotDestroyedSchBackup(QObject *runner);
    void slotSchDl();

private:
    void initDownloads();
    // Closes every download dialog and stops the schedule (exit preparation).
    void closeDownloads();
    // Every live runner ends with "Exit" (the window really closes).
    void endScheduleRunners();
    // A site's event connection dropped: its dialog and runners learn of it.
    void downloadsLostUnit(const QString &uuid);

private:
    void buildSiteMenus();
    void buildScreenButtons();
    void buildLayoutToggles();
    void removeSmartSearch();
    void connectSignals();
    // mainwindow_videowindows.cpp
    void createVideoWindows();
    void deleteVideoWindows();
    VideoWindowHost *videoWindowHost = nullptr;
    // Every other window of the program comes up above the live sub window.
    SubWindowStacking *subWindowStacking = nullptr;
    // The menu bar and the tool bars at the top, on the screen: the live sub
    // window and its alarm window open clear of them when no place was saved.
    QRect topBarsOnScreen() const;
    FirstPlace *firstPlaces[2] = {nullptr, nullptr};
    // The live sub window's settings read and, without a saved place, its
    // first place taken: once, before it is first shown.
    void placeSubWindow();
    bool subWindowPlaced = false;
    void connectSiteTreeSignals();
    void startConfigRead(const QString &uuid);
    // "Network Online" or "Network Offline" made by the window itself.
    void reportNetworkEvent(const QString &uuid, uint event);

public:
    // ---- Unit events: the event word's handling, the event and system
    // logs, alarm pop-ups and the bell, the status table and the text-in
    // windows (mainwindow_events.cpp, _eventlogs, _alarms, _statustable,
    // _textin).

    // The two log views (owned).
    KYEventLogView *eventView = nullptr;
    KYEventLogView *systemView = nullptr;
    // The status table's control (child of the window).
    KYStatusViewControl *statusViewControl = nullptr;
    // The alarm window of a role is shown instead of the normal window.
    bool alarmPopupOpen[2] = {false, false};
    // "Alarm Ack" is checked: nothing pops up, the bell stays silent.
    bool alarmAcknowledged = false;
    // The bell: bell.wav beside the program, made on its first ring; its
    // running timer (0: none).
    KYAlarmBell *bellSound = nullptr;
    QString bellPath;
    int bellTimer = 0;
    // The text-in windows, one per site, in creation order; shown while on.
    QList<KYTextList *> textLists;
    bool textPopupOn = true;

    // Rows of the two views, with the texts the event made.
    void appendEventRow(const siteInfo *site, uint time, uint bit, int channel, unsigned char dst,
                        const QString &dateText, const QString &text);
    void appendSystemRow(const siteInfo *site, uint time, uint bit, int channel, unsigned char dst,
                         const QByteArray &login, const QString &dateText, const QString &text);
    // The system-view text of a stored row (a refill).
    static QString systemEventText(uint event, int channel, const QByteArray &login);
    // Refills a view's table from its stored rows.
    static void fillEventTable(QTableWidget *table, const KYEventLogView &view, const QString &site, uint mask,
                               bool system);
    // Writes a view's table to a file; false (and the warning shown) when
    // the file cannot be written. The path is remembered either way.
    bool saveLogView(KYEventLogView *view, const QString &path);

    // An alarm-worthy event: pops the camera up, rings the bell.
    void raiseAlarm(siteInfo *site, int channel, uint kind, bool start);
    // Whether the camera may pop up under "Displaying channel only" and
    // "Favorite group only".
    bool shouldPopupAlarm(const char *uuid, int channel) const;

    // The site's text-in window, null when it has none.
    KYTextList *findTextList(const QString &uuid) const;
    // The site's window leaves the list and is destroyed (the unit
    // disconnected, or the site was deleted by the site set-up).
    void deleteTextList(const QString &uuid);
    // Titles the site's window with its current name (after an edit).
    void retitleTextList(const QString &uuid);

public slots:
    void unitEventReceived(const QString &uuid, int channel, uint time, unsigned char dst, uint event,
                           const QByteArray &login);
    void unitRelayEventReceived(const QString &uuid, const QByteArray &relayStates);
    void unitRecordEventReceived(const QString &uuid, unsigned char recording, unsigned char diskCount,
                                 unsigned char activeDisk, const QList<quint16> &diskStates, uint recStart,
                                 uint recEnd, uint recFlags);
    void unitFilterChanged(const QString &site);
    void sunitFilterChanged(const QString &site);
    void eventFilterChanged(int index);
    void systemFilterChanged(int index);
    void eventSave();
    void systemSave();
    void eventPrint();
    void systemPrint();
    // Puts the normal window of the role back; init also empties the alarm window.
    void closeAlarmPopup(int windID, bool init);
    void closeAlarmPopup(int windID) { closeAlarmPopup(windID, false); }
    void alarmAck(bool on);
    void addSiteStatusTable(siteInfo *site);
    void editSiteStatusTable(siteInfo *site, bool info, bool edit);
    void updateSiteStatusTable(siteInfo *site);
    void updateSiteRecordStatusTable(siteInfo *site);
    void statusName();
    void statusMac();
    void statusEvent();
    void statusRelay();
    void statusRec();
    void statusHdd();
    void statusTime();
    void unitTextIn(const QString &uuid, int channel, uint time, unsigned char dst, int len, const QByteArray &t);
    void doTextPopup(bool on);

signals:
    // Closes a tile of the current alarm windows (direct to each).
    void closeAlarm(ZarimCanvas *tile);
    void sigAddSiteStatusTable(const QString &uuid);
    void sigEditSiteStatusTable(const QString &uuid, bool info, bool edit);
    void sigUpdateSiteStatusTable(const QString &uuid);
    void sigUpdateSiteRecordStatusTable(const QString &uuid);
    void sigClearSiteStatusTable();

private:
    void createEventViews();
    void deleteEventViews();
    void connectEventSignals();
    // The camera's state changed: tree icons and the status row follow.
    void cameraStateChanged(siteInfo *site, int channel);
    // Tiles of the two live windows showing the camera take the event.
    void applyTileEvent(const siteInfo *site, int channel, uint event);
    void ringBell();
    void stopBell();
    // The window goes: the bell stops and its output is released.
    void releaseBell();
    void rebuildStatusTable();
    // Each alarm window of a role, after "Alarm Ack" exchanged them.
    void connectAlarmWindow(VideoWindow *window);
    void disconnectAlarmWindow(VideoWindow *window);
    void connectNormalWindow(VideoWindow *window);
    void disconnectNormalWindow(VideoWindow *window);
    // An acknowledged alarm tile becomes a tile of its role's normal window
    // (of `division` tiles).
    void adoptAlarmCanvas(ZarimCanvas *tile, int division);
    // The running sequence of the role's live window stopped as its button
    // stops it.
    void stopWindowSequence(int role);
    void showTextList(KYTextList *list);
    void applySiteFilter(KYEventLogView *view, QString *filter, const QString &site);
    void saveLogViewAs(KYEventLogView *view, const QString &caption);

public:
    // ---- Playback: the Playback tab and the unit played back, the calendar,
    // the time bar, the transport, the recorded event log and the text search
    // (mainwindow_playback.cpp, _playbackcalendar, _timebar, _transport,
    // _playbackeventlog, _textsearch). playbackSite, pendingPlaybackSite and
    // playbackRunning are kept with the site tree above; goLivePending is the
    // "Go to Live" request from the Playback tab.

    // The tab: Playback current, the tab at the end of the last change, the
    // Playback tab asked for by "Go to Playback".
    bool playbackTab = false;
    int previousTab = 0;
    bool playbackByMenu = false;
    // The daylight-saving flag of day requests and time changes (the tiles
    // read their copy in g_tileOptions); change it through setPlaybackDst.
    bool playbackDst = true;
    // The time line shows the selected playback tile's channel only.
    bool playbackOneChannel = false;
    KYWGCalendarBox *calendarBox = nullptr;
    KYWGCalendarPanel *calendarPanel = nullptr;
    // The 60 s calendar refresh and the 300 ms step repeat (0: not running).
    int calendarTimer = 0;
    int stepTimer = 0;
    // -1 step backward, 1 step forward, 0 no step held.
    int stepDirection = 0;

    // The calendar: the cached years, the month shown in the grid and its
    // marks, the playback time and the one before the last seek.
    KYPlaybackCalendar yearCache;
    int shownYear = -1, shownMonth = -1, selectedDay = 1;
    signed char dayMarks[KY_CALENDAR_CELLS] = {};
    bool monthHasData[12] = {};
    qint64 playTime = 0;
    qint64 heldTime = 0;
    bool dayCalendarReceived = false;
    // The playback site's recorded span (unit times; 0 unknown).
    qint64 recStart = 0, recEnd = 0;

    // The time bar: hour window, channel page, play direction.
    KYPlaybackTimeBar timeBar;
    int barLeft = 260;
    int direction = 0;
    bool timeEditFollows = true;

    // The recorded event log of the played day.
    QDate eventLogDay;
    KYPlaybackEventLog eventLog;
    QString logSavePath;

    // The text search dialog of this playback (owned, no parent).
    KYTextSearch *textSearchDialog = nullptr;

    // A site the registry knows, with a uuid.
    bool isCapablePlayback(const QString &uuid) const;
    // Playback runs for a known playback site: every playback action's guard.
    bool playbackGuard() const;
    // The playback window's extra tile, which owns the playback connection.
    ZarimCanvas *playbackMasterTile() const;
    void setPlaybackDst(bool on);
    void selectPlaybackSite();
    QTreeWidgetItem *selectedItemToPlayback();
    int showPlaybackSiteLive();
    QTreeWidgetItem *findRemoteUnitItem(const QString &uuid) const;
    QTreeWidgetItem *unitItemOfCanvas(ZarimCanvas *tile) const;

    void clearPlaybackCalendar();
    void showMonth(int year, int month, yearCalendar *record);
    void setMonthMarks(yearCalendar *record);
    void playbackAppendMonth();
    void storeYearCalendar(const QByteArray &payload);
    void refreshPlaybackCalendar(siteInfo *site);

    void setTimebarLabels();
    void setTimebarRange(bool fromPlayTime);
    // The zoom buttons, labels and time line after the hour window zoomed.
    void showZoomedWindow();
    // The channel labels beside `rows` time-line rows from channel `first`.
    void placeChannelLabels(int first, int rows);

    static QString eventLogText(uint code, int channel);

signals:
    void sigCheckPlayDst(bool show);
    void sigClearEventLog(bool resetRange);
    void playbackScaleEnable(bool prev, bool next);

public slots:
    void tabChanged(int index);
    void playbackRemote();
    void actionPlaybackRemote();
    void slotSetPlayback();
    void playbackStop();
    void setupPbControl(const ZarimPlaybackStatus &status);
    void slotChPlayback(int channel, const QDateTime &time, bool isDST = false, int back = -1);
    void pbChannel(bool on);

    void recordYearInfoUpdated(const QByteArray &payload);
    void recordDayInfoUpdated(bool dst, const QByteArray &cells, int channelCount);
    void playbackYearChanged(int index);
    void playbackMonthChanged(int index);
    void playbackCalendarDaySelected(int day);
    // True when the time line's hour window moved.
    bool playbackTimeUpdate(long t, bool skip);
    void playbackTimeUpdate(long t) { playbackTimeUpdate(t, false); }
    void checkPlayDst(bool on);
    void slotCheckPlayDst(bool show);

    void playbackZoomInScale();
    void playbackZoomOutScale();
    void playbackPrevScale();
    void playbackNextScale();
    void playbackScaleSetEnable(bool prev, bool next);
    void playbackFirst();
    void playbackLast();
    void playbackGotoTime();
    void playbackTimeChange(int h, int m, int s);
    void slotMoveTimebar(bool moving, const QTime &time);
    void eventLogSearch(int row, int column);
    void slotSetEnabledPlaybackTimeEdit(bool on);
    void playSpeedChange(int speed);
    void playbackChannel();

    void playbackPause();
    void playbackFastReverse();
    void playbackReverse();
    void playbackForward();
    void playbackFastForward();
    void playbackStepReverse();
    void playbackStepForward();
    void playbackStepStop();

    void reqEventLog();
    void recordEventLogUpdated(int count, const QByteArray &entries, uint state);
    void clearEventLog(bool resetRange);
    void logFilterChanged(int index);
    void eventLogNext();
    void eventLogPrev();
    void logSave();
    void logPrint();
    void checkLogDst();

    void doTextSearch();
    void slotTextSearchPlayback(long time, bool jumped);
    void slotClosedSearch();

private:
    void createPlaybackWidgets();
    void connectPlaybackSignals();
    // The main window's timer handler hands its playback timers here; false
    // for a timer that is not one of them.
    bool playbackTimerEvent(int id);
    // The playback panel followed a resize of its dock contents.
    void resizePlaybackPanel(const QSize &size);
    // A seek through the master tile; true when the hour window moved.
    bool seekPlayback(qint64 t, int offset);
    void requestPlaybackStep(int stepWay);
    void startStepRepeat(int way);
    void fillYearCombo();
    void ensurePlaybackPanelRoom();
    void selectMonthCombo(int month);
    void rebuildEventLogPage(int start);
    void appendEventLogRows(int from);
    // Closes the search dialogs of a playback that ends.
    void closeSearchDialogs();

    // ---- preview and smart search (mainwindow_picturesearch.cpp) ----
public:
    // The playback's picture search dialogs; they delete themselves when
    // closed (no parent) and clear these through destroyed().
    KYPreviewSearch *previewSearchDialog = nullptr;
    KYSmartSearch *smartSearchDialog = nullptr;

public slots:
    void slotDoPreviewSearch();
    void slotDoSmartSearch();
    void slotClosePreviewSearch();
    void slotCloseSmartSearch();
    // A dialog asks for the recorded span of the playback site.
    void slotResRecTime();

private:
    void connectPictureSearchSignals();
    template <typename Dialog>
    void openPictureSearch(Dialog *&dialog, void (MainWindow::*closed)());
    void closePictureSearchDialogs();

public:
    // ---- A unit's web set-up and firmware upgrade from the site tree
    // (mainwindow_websetup.cpp).

    // The set-up login's web client (child of the window).
    KYWebClient *webConfigHttp = nullptr;
    // The site whose page is being opened, the page address waiting for the
    // token, and the id of the login asked last (0: none).
    QString webConfigSiteName, webConfigUrl, webConfigUuid;
    int webConfigLoginId = 0;
    // The set-up page window opened last (child of the window); the next
    // granted login replaces it.
    KYSiteConfigPage *siteConfigDialog = nullptr;
    // The firmware file chosen last; the next file dialog starts there.
    QString lastUpgradeFile;

public slots:
    void startSiteConfig(bool checked = false);
    // Index 0: the selected site's set-up (its page, or the NVR set-up menu);
    // n > 0: camera n's page of the selected site in the desktop's browser.
    void remoteSiteSetup(int index);
    void remoteSiteSetup();
    void slotNvrChSiteConfig();
    void httpConfigDone(int id, bool error, const QByteArray &body);
    void remoteSiteUpgrade();

private:
    void connectWebSetupSignals();

public:
    // ---- Record configuration of a played-back unit (mainwindow_recordconfig.cpp).

    // The query's web client (child of the window, made with the first query).
    KYWebClient *recordConfigHttp = nullptr;
    // The unit asked and the ids of the login and reading requests (0: none).
    QString recordConfigUuid;
    int recordConfigLoginId = 0, recordConfigReadingId = 0;
    // This playback's answer saved the level in savedGlobalResolution.
    bool recordConfigSavedLevel = false;

    // Sends the web login of the query for the unit whose playback starts;
    // the replies do the rest. The playback start goes on without waiting.
    void recordConfigLogin(const siteInfo &site);
    // The unit records the secondary (dual) and the MJPEG stream or not:
    // the menu, the playback default and the fall-back to Auto follow.
    void applyRecordConfig(bool dual, bool jpeg);
    // Undoes the answer's changes when the playback stops.
    void restoreRecordConfig();

public slots:
    void httpCfgRecDone(int id, bool error, const QByteArray &body);

public:
    // ---- Status reports by mail (mainwindow_statusreport.cpp).

    // Reports still being built, oldest first; owned until setReport hands
    // the text to a mail sender (or the program's end stops them).
    QList<ZarimReport *> statusReports;
    // Length of one minute of the report interval in ms (a test hook may
    // shorten it through TESSIV_TEST_REPORT_MINUTE_MS).
    int statusReportMinuteMs = 60000;
    // Waits of a report's web reads and of the mail sender.
    KYWebPollTiming statusReportTiming;
    ZarimSmtpTiming mailTiming;

    // Starts a report when the options allow it; false otherwise (the
    // reason traced), which stops the timer until the options are applied.
    bool startStatusReport();
    // The report timer from the option copies: stopped, and started again
    // when reports are on (every application of the options).
    void restartStatusReportTimer();
    // Every running report asked to stop and waited for (program end).
    void stopStatusReports();
    // A sender or recipient the dialogue can carry: not empty, not beginning
    // or ending with "@", no line end or other control character.
    static bool isUsableMailAddress(const QString &address);

public slots:
    // Mails a finished report and deletes it.
    void setReport(ZarimReport *report);

private:
    void statusReportTick();
};
