#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

// The main window's fixed widgets: actions, the tabbed central area, the menu
// bar, the status bar, three tool bars and eleven docks. Built in code rather
// than by uic because the docks carry many exact sizes and style rules; the
// object names are those every other part of the client looks up.
class Ui_MainWindow
{
public:
    // Actions of the form.
    QAction *actionSystemSetup, *actionSiteSetup, *actionAddFavoriteGroup, *actionTolvex;
    QAction *actionExportConfiguration, *actionExportSiteConfiguration, *actionImportConfiguration;
    QAction *actionSoftwareOptions, *actionLogin, *actionExit;
    QAction *actionLiveSubWindow, *actionTextPopup, *actionSiteConfig;
    QAction *action1x1, *action2x2, *action1_7, *action3x3, *action2_8, *action1_12;
    QAction *action4x4, *action5x5, *action6x5, *action32, *action6x6;
    QAction *actionPrevGroup, *actionNextGroup, *actionFullScreen;
    QAction *actionStretch, *actionNative, *action4x3, *action16x9;
    QAction *actionTbSaveScreen, *actionTbPrintScreen, *actionTbCaptureScreen, *actionAllClose;
    QAction *actionSimple, *actionComplex, *actionSaveLayout, *actionLoadLayout;
    QAction *actionTextSearch, *actionPreviewSearch, *actionSmartSearch;
    QAction *actionDownload, *actionSchDl, *actionQbvFileOpen, *actionUpdate, *actionAbout;
    QAction *actionTbPlaybackRemote, *actionAudio, *actionMicrophone, *actionTbAlarmAck;

    // Central area.
    QWidget *centralWidget;
    QGridLayout *gridLayout_3;
    QTabWidget *tabWidget;
    QWidget *tabVideo, *videoWidget, *tabMap, *mapWidget, *tabPlayback, *playbackWidget;
    QVBoxLayout *vlTabVideo, *verticalLayout_15, *verticalLayout_12;

    // Menus, status bar, tool bars.
    QMenuBar *menuBar;
    QMenu *menuSetup, *menuView, *menuSite, *menuScreen, *menuChange_Format, *menuAspectRatio;
    QMenu *menuLayout, *menuForm, *menuHelp, *menuSearch;
    QStatusBar *statusBar;
    QToolBar *tbPlayback, *tbScreen, *tbMain;

    // Docks, in the order they are added.
    QDockWidget *dockRSite, *dockStatusView, *dockFSite, *dockMap, *dockPTZ, *dockAlarmOutControl;
    QDockWidget *dockEventView, *dockSystemView, *dockPlaybackEventView, *dockPlayback, *dockColorControl;

    // Site list, favourite group and map list docks.
    QWidget *dockRSiteContents, *dockFSiteContents, *dockMapContents;
    QVBoxLayout *vlSite, *vlFavoriteSite, *verticalLayout;
    QGroupBox *gboxRSiteControl, *gboxFSiteControl, *gboxMapControl;
    QHBoxLayout *hLayoutSiteList, *hLayoutFavoriteGroup, *hLayoutMapList;
    QLineEdit *editRemoteSiteSearch, *editFavoriteSnapshotSearch, *editMapListSearch;
    QPushButton *btnRSiteSearch, *btnRSiteRefresh;
    QPushButton *btnFSiteSearch, *btnFSiteAddNew, *btnFSiteEdit, *btnFSiteRemove;
    QPushButton *btnMapListSearch, *btnMapEdit;
    QTreeWidget *treeRSite, *treeFSite, *treeMapView;

    // Status view dock.
    QWidget *dockSViewContents;
    QHBoxLayout *horizontalLayout;
    QTableWidget *tableSiteStatusWidget;

    // PTZ dock.
    QWidget *dockPTZContents;
    QVBoxLayout *verticalLayout_9;
    QHBoxLayout *horizontalLayout_5, *horizontalLayout_19;
    QGridLayout *gridLayout_4, *gridLayoutPTZFunction;
    QComboBox *boxPTZSelectSpeed;
    QLineEdit *editPtzNumber;
    QPushButton *btnPtzNumberBackspace;
    QPushButton *btnPtzZoomIn, *btnPtzZoomOut, *btnPtzGrapControl, *btnPtzMoveLeftUp, *btnPtzMoveUp;
    QPushButton *btnPtzMoveRightUp, *btnPtzFocusIn, *btnPtzFocusOut, *btnPtzEasyFocus, *btnPtzMoveLeft;
    QPushButton *btnPtzMenu, *btnPtzMoveRight, *btnPtzIrisIn, *btnPtzIrisOut, *btnPtzEscape;
    QPushButton *btnPtzMoveLeftDown, *btnPtzMoveDown, *btnPtzMoveRightDown;
    QPushButton *btnPtzNumber0, *btnPtzNumber1, *btnPtzNumber2, *btnPtzNumber3, *btnPtzNumber4;
    QPushButton *btnPtzNumber5, *btnPtzNumber6, *btnPtzNumber7, *btnPtzNumber8, *btnPtzNumber9;
    QPushButton *btnPtzPreset, *btnPtzScan, *btnPtzTurbo, *btnPtzTour, *btnPtzPattern, *btnPtzHome;
    QPushButton *btnPtzAlarm, *btnPtzOn, *btnPtzOff, *btnPtzShift, *btnPtzEnter;

    // Alarm output dock.
    QWidget *dockAControlContents;
    QVBoxLayout *verticalLayout_3;
    QGridLayout *gridLayout;
    QLabel *labelTemp, *label_14, *label_15, *label_16;
    QLabel *labelAlarmOutStatus1, *labelAlarmOutStatus2, *labelAlarmOutStatus3, *labelAlarmOutStatus4;
    QPushButton *btnAlarmOutOn1, *btnAlarmOutOn2, *btnAlarmOutOn3, *btnAlarmOutOn4;
    QPushButton *btnAlarmOutOff1, *btnAlarmOutOff2, *btnAlarmOutOff3, *btnAlarmOutOff4;

    // Image control dock.
    QWidget *dockCControlContents;
    QGridLayout *gridLayout_11, *gridLayout_10, *gridLayout_2;
    QVBoxLayout *verticalLayout_2;
    QHBoxLayout *horizontalLayout_14, *horizontalLayout_10, *horizontalLayout_4;
    QLabel *labelColorControlBrightness, *labelColorControlBrightness_2, *valueColorControlBrightness;
    QLabel *labelColorControlContrast, *labelColorControlBrightness_3, *valueColorControlContrast;
    QLabel *labelColorControlHue, *labelColorControlBrightness_4, *valueColorControlHue;
    QLabel *labelColorControlSaturation, *labelColorControlBrightness_5, *valueColorControlSaturation;
    QSlider *slideColorControlBrightness, *slideColorControlContrast, *slideColorControlHue;
    QSlider *slideColorControlSaturation;
    QLabel *labelImageEffectDeinterlace;
    QComboBox *boxImageEffectDeinterlace;
    QPushButton *btnColorControlUndo, *btnColorControlSave, *btnColorControlReset;
    QGroupBox *groupBoxDigitalZoom;

    // Event and system view docks.
    QWidget *dockEViewContents, *dockSysViewContents;
    QVBoxLayout *verticalLayout_8, *verticalLayout_7, *verticalLayout_10, *verticalLayout_11;
    QHBoxLayout *horizontalLayout_23, *horizontalLayout_17, *horizontalLayout_16;
    QHBoxLayout *horizontalLayout_24, *horizontalLayout_18, *horizontalLayout_20;
    QHBoxLayout *hLayoutEventSavePrint, *hLayoutSystemSavePrint;
    QPushButton *btnPin, *btnSPin;
    QLabel *labelUnit, *labelSUnit, *labelEvent, *labelSystem;
    QComboBox *comboUnit, *comboSUnit, *comboEvent, *comboSystem;
    QPushButton *btnSaveEvent, *btnSaveSystem, *btnPrintEvent, *btnPrintSystem;
    QTableWidget *tableEventView, *tableSystemView;

    // Playback event view dock.
    QWidget *dockLViewContents;
    QVBoxLayout *hLayoutPbEventContents;
    QHBoxLayout *horizontalLayout_9, *horizontalLayout_3, *horizontalLayout_2, *horizontalLayout_6;
    QHBoxLayout *hLayoutPbEventPrevNext, *hLayoutPbEventSavePrint;
    QLabel *labelLogFilter, *labelLogFrom, *labelLogTo;
    QComboBox *comboLog;
    QTimeEdit *logFrom, *logTo;
    QCheckBox *logDst;
    QPushButton *butLog, *butLogPrev, *butLogNext, *btnSavePlaybackEvent, *btnPrintPlaybackEvent;
    QTableWidget *tableLogView;

    // Playback control dock.
    QWidget *dockPlaybackContents;
    QVBoxLayout *verticalLayout_21, *verticalLayout_18;
    QGroupBox *gboxPlaybackControl;
    QHBoxLayout *horizontalLayout_8;
    QPushButton *btnPlayFirst, *btnPlayFastReverse, *btnPlayReverse, *btnPlayStop, *btnPlayForward;
    QPushButton *btnPlayFastForward, *btnPlayLast, *btnPlayStepReverse, *btnPlayPause, *btnPlayStepForward;
    QFrame *line, *line_2, *line_3;
    QLabel *labelPlaySpeed;
    QTimeEdit *timeEditPlayback;
    QCheckBox *checkDst;
    QPushButton *btnPlayGoToTime, *btnPlayZoomInScale, *btnPlayZoomOutScale, *btnPlayPrevScale;
    QPushButton *btnPlayNextScale, *btnPbChannel, *btnPlayChannel;
    QFrame *framePlayback, *frameCalendar, *frameTimeBar;
    QComboBox *comboMonth, *comboYear;
    QLabel *label, *label_2, *label_3, *label_4, *label_5, *label_6, *label_7;
    QLabel *labelCh[16];
    QLabel *labelPlaybackStart, *labelT1, *labelT2, *labelT3, *labelT4, *labelT5;
    QLabel *labelPlaybackCurrent, *labelPlaybackEnd;

    void setupUi(QMainWindow *MainWindow);
    void retranslateUi(QMainWindow *MainWindow);

private:
    void setupActions(QMainWindow *w);
    void setupCentral(QMainWindow *w);
    void setupMenus(QMainWindow *w);
    void setupSiteDock(QMainWindow *w);
    void setupFavoriteDock(QMainWindow *w);
    void setupMapDock(QMainWindow *w);
    void setupStatusDock(QMainWindow *w);
    void setupPtzDock(QMainWindow *w);
    void setupAlarmOutDock(QMainWindow *w);
    void setupColorDock(QMainWindow *w);
    void setupEventDock(QMainWindow *w);
    void setupSystemDock(QMainWindow *w);
    void setupPlaybackEventDock(QMainWindow *w);
    void setupPlaybackDock(QMainWindow *w);
    void fillMenus();
    void retranslateDocks();
};
