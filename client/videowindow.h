#pragma once

#include "common/tiles/zarimtilewindow.h"

#include <QList>
#include <QMainWindow>
#include <QVector>

class QAction;
class QMenu;
class QPainter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class ZarimCanvas;
struct favoriteInfo;
struct siteInfo;

enum { VIDEO_WINDOW_NORMAL = 0, VIDEO_WINDOW_ALARM = 1 };
enum { VIDEO_WINDOW_MAIN = 0, VIDEO_WINDOW_SUB = 1, VIDEO_WINDOW_PLAYBACK = 2 };
enum { SEQUENCE_SITE = 0, SEQUENCE_FAVORITE = 1 };

class VideoWindow;
// The three normal windows by role, and the window of the last selection.
extern VideoWindow *g_videoWindows[3];
extern VideoWindow *g_currentVideoWindow;

// A window of 64 video tiles shown a page at a time in one of 13 screen
// divisions, with paging, drag-and-drop exchange, sequences and alarm pop-ups.
class VideoWindow : public QMainWindow, public ZarimTileWindow
{
    Q_OBJECT

public:
    VideoWindow(QAction *audioAction, QWidget *parent, int mode);
    ~VideoWindow() override;

    // ---- state (read by the main window and tests) -----------------------------
    int role = 0;
    int division = 16;
    int divisionLimit = 16;
    int current = 0;
    int pageFirst = 0;
    int pageLast = 0;
    int layoutFirst = 0;
    bool fullScreen = false;
    bool alarmWindow = false;
    int playbackRequest = 0;
    int rememberedDivision = 16;
    int rememberedFirst = 0;
    int rememberedLast = 0;
    bool firstShow = true;
    bool subWindowShown = true;
    int alarmCount = 0;
    int alarmCursor = 0;
    int sequenceSource = SEQUENCE_SITE;
    bool sequenceRunning = false;
    int sequenceInterval = 0;
    int sequencePosition = 0;
    siteInfo *sequenceSiteFixed = nullptr;

    QWidget *videoWidget = nullptr;
    QToolBar *toolBarScreen = nullptr;
    QToolButton *sequenceButton = nullptr;
    QMenu *sequenceMenu = nullptr;
    QAction *actionPrevGroup = nullptr, *actionNextGroup = nullptr, *actionFullScreen = nullptr;
    QAction *actionAllClose = nullptr, *actionSaveScreen = nullptr, *actionPrintScreen = nullptr;
    QAction *actionCaptureScreen = nullptr;
    QAction *actionSeqSite = nullptr, *actionSeqFavorite = nullptr;
    // The 13 division actions in tool bar order.
    QVector<QAction *> divisionActions;
    QAction *divisionAction(int tiles) const;

    // ---- tiles ----------------------------------------------------------------------
    ZarimCanvas *canvasAt(int position) const;
    int indexOfCanvas(ZarimCanvas *tile) const;
    ZarimCanvas *findCanvas(const char *uuid, int channel) const;
    ZarimCanvas *findCanvasByItem(QTreeWidgetItem *item, const QString &uuid, int channel) const;
    int currentSiteChannelCount() const;
    ZarimCanvas *extraTile() const { return m_extraTile; }
    const QList<ZarimCanvas *> &ring() const { return m_tiles; }

    // ---- layout and pages ---------------------------------------------------------------
    void placeCanvas(ZarimCanvas *tile, int x, int y, int w, int h);
    void layoutCanvases(int first, int ringSize);
    void relayout(bool keepFirst);
    // The size the tiles and the grid are laid out in: the video area, or
    // the part of it inside the window where the window is smaller than its
    // layout needs (a window manager that ignores the minimum size).
    QSize layoutArea() const;
    void setDivision(int tiles, bool release, bool force);
    void showRange(int tiles, int first, int last, bool release);
    // Starts the views of the page's tiles that are bound to a camera but have
    // none: tiles bound while the window was hidden (an alarm pop-up standing
    // in for it, another tab in front) show their cameras once it is shown.
    void startBoundViews();
    void drawGrid(QPainter *painter, int top);
    void enableDivisions(int maxTiles);
    void selectNextFreeCanvas();
    void nextPage();
    void prevPage();
    void setSiteDivision(int tiles, int channelCount, bool release, bool force);
    void nextSitePage(int channelCount);
    void prevSitePage(int channelCount);
    void showSite(siteInfo *site);

    // ---- sequences ------------------------------------------------------------------------
    bool startSequence(int source);
    void stopSequence();
    void setSequenceInterval(int seconds);
    void sequenceStep(siteInfo *site);
    int sequenceTimerInterval() const { return m_sequenceTimerMs; }
    bool sequenceTimerActive() const { return m_sequenceTimer != 0; }

    // ---- alarms ------------------------------------------------------------------------------
    void showAlarm(siteInfo *site, int channel, int event, int holdSeconds, bool blink, ZarimCanvas *canvas);
    void setAlarmMode(bool alarm, bool clearTiles);
    void setAlarmFrame(bool alarm, bool captureFlags);

    // ---- frame ---------------------------------------------------------------------------------
    void writeSettings();
    void readSettings(bool keepDivision);
    void restoreLayout();
    void exitFullScreen();
    // Shows the window mapped in its normal state: a window the operator
    // minimised before it was closed would otherwise come back minimised.
    void showUnminimized();
    QImage *grabScreen(int *width, int *height);
    void updateBounds(int how);

    // ZarimTileWindow
    QWidget *tileWindowWidget() override { return this; }
    bool tileWindowSequenceRunning() const override { return sequenceRunning; }
    int tileWindowMainTab() const override;

public slots:
    void canvasSelected(int id);
    void canvasDoubleClick(int id);
    void switchCanvas(ZarimCanvas *from, ZarimCanvas *to);
    void closeAlarm(ZarimCanvas *ec);
    void resizeCanvas(ZarimCanvas *ec);
    void subAllClose(bool checked = false);
    void reqSubScreenMode();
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
    void setDivNext(bool t = false);
    void setDivPrev(bool t = false);
    void setDivFull(bool t = false);
    void sequence(bool t);
    void seqSite();
    void seqFavorite();

signals:
    void selected();
    void viewLiveSubWindow(bool shown);
    void closeAlarmPopup(int windID);
    void sigChangeDivPrevNext(bool division, bool prev, bool next);
    void saveScreen();
    void printScreen();
    void captureScreen();
    void sigUpdateBounds(int how);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void buildForm();
    void connectActions();
    void retranslate();
    void divisionSlot(int tiles);
    bool sitePagingActive() const;
    void sequenceSite(siteInfo *site);
    void sequenceFavorite();
    void startRepaintTimer();
    void leaveFullScreen();
    int paintTop() const;

    QList<ZarimCanvas *> m_tiles;
    ZarimCanvas *m_extraTile = nullptr;
    int m_repaintTimer = 0;
    int m_sequenceTimer = 0;
    int m_sequenceTimerMs = 0;
    int m_siteCursor = 0;
    int m_groupCursor = 0;
    Qt::WindowFlags m_normalWindowFlags;
    Qt::WindowFlags m_alarmWindowFlags;
    // Tiles that took an alarm camera and count in alarmCount.
    QList<ZarimCanvas *> m_alarmCounted;
};
