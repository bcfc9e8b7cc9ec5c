#pragma once

#include "common/playback/zarimpbctrl.h"
#include "common/playback/zarimresponsetextsearch.h"
#include "common/sites/siteinfo.h"
#include "renderer/ferrow.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRecursiveMutex>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QTimer;
class QTreeWidgetItem;
class ZarimTileWindow;
class ZarimView;
#include "common/media/zarimplaybackstatus.h"

enum { UPDATE_BOUNDS_MOVE = 0, UPDATE_BOUNDS_REPAINT = 1, UPDATE_BOUNDS_SIZE = 2, UPDATE_BOUNDS_ALL = 3 };

// One video tile: a copy of one camera's site record, the stream view thread
// that receives and decodes it, and the picture drawn either through the
// Ferrow library into the tile's native window (the view thread draws each
// picture) or painted by the tile itself from an RGB picture.
class ZarimCanvas : public QWidget
{
    Q_OBJECT

public:
    ZarimCanvas(QAction *audioAction, QWidget *parent, bool alarmMode);
    ~ZarimCanvas() override;

    // ---- set by the owners --------------------------------------------------
    ZarimTileWindow *videoWindow = nullptr;
    QTreeWidgetItem *cameraItem = nullptr;
    int playbackRequests[64] = {};
    QRect cellRect;
    double widthPerHeight = 0;
    double heightPerWidth = 0;
    bool playbackMaster = false;
    bool liveAudio = false;
    // Smart-search area (the smart-search dialog's tile).
    bool areaMode = false;
    bool gridShown = false;
    uint8_t gridCells[32][16] = {};
    int gridColumns = 0;
    int gridRows = 0;

    // ---- site and view --------------------------------------------------------
    void setIndex(int index);
    int index() const { return m_tileIndex; }
    int channel() const { return m_tileChannel; }
    siteInfo *site() { return &m_site; }
    const siteInfo *site() const { return &m_site; }
    bool hasSite() const { return m_site.uuid[0] != 0; }
    void setSite(const siteInfo *record, int channel);
    void setCameraName(const QString &name) { m_cameraNameText = name; }
    QString cameraNameText() const { return m_cameraNameText; }
    // Colour and de-interlace of the shown channel, in the tile's copy. The
    // view thread reads them for every picture it draws, so they change under
    // the drawing lock; a new de-interlace choice reaches a running view at once.
    enum class Color { Brightness, Contrast, Hue, Saturation };
    void setColor(Color which, int value);
    void setDeinterlace(int value);
    // The view shows one field of its interlaced pictures (the de-interlace
    // rule of the channel and the tile's height).
    bool fieldDropped() const;
    void startView();
    void startLiveView(int tileCount);
    // The tile on a shown page: a live view of the tile's own camera that
    // runs keeps its connection (and an alarm tile its hold time), only its
    // stream follows the division; a tile without one, with a view of
    // another camera, or a playback tile, starts afresh.
    void showLiveView(int tileCount);
    // The running view streams the camera the tile is bound to (its unit and
    // channel); false without a view.
    bool viewStreamsOwnCamera() const;
    // The stream of a stream level (GLOBAL_RES_*) for a window of tileCount
    // tiles: Auto asks for the secondary stream above kAutoPrimaryTiles.
    void applyStreamLevel(int level, int tileCount);
    static int liveStreamType(int level, int tileCount);
    static constexpr int kAutoPrimaryTiles = 4;
    void stopView();
    void clearSite();
    bool hasView() const;
    // Stopped views whose threads have not ended yet (the destructor waits).
    int stoppingViewCount();
    // The view, the views still ending and the playback control stopped and
    // their threads waited for, without the event loop: the destructor's
    // first step, and the end of the program when its display went away.
    void stopThreads();

    void setVideoMode(bool selfPaint);
    bool isSelfPainting() const { return m_selfPainting; }
    bool hasFerrowHandle();
    int surfaceKind() const { return m_surfaceKind; }
    void clearPicture();
    bool getLastImage(QImage *out);
    QString timeText();
    void drawSnapshot(QPainter *painter);
    void clearStatusText();
    void setSelected(bool on) { m_selected = on; }
    bool isSelected() const { return m_selected; }
    void setPlaybackMode();
    bool isPlayMode() const { return m_playMode; }
    int streamType() const { return m_streamType; }
    int audioSampleRate() const;
    int audioSampleBits() const;
    bool hasAudio() const;
    bool hasPtz() const;
    bool isConnected() const { return m_connected; }

    // ---- overlays, events, alarms ------------------------------------------------
    void applyUnitEvent(uint32_t event);
    bool alarmEvent(const siteInfo *record, int event, int holdSeconds, bool blink);
    void setAlarmMode(bool on);
    bool isAlarmMode() const { return m_alarmMode; }
    int alarmEvents() const { return m_alarmEvents; }
    int blinkCount() const { return m_blinkCount; }
    QColor borderColor(QRect *cell) const;
    void toggleGridCell(int x, int y);
    bool hasSearchArea() const;
    // The title and information texts composed from the options.
    QString composeTitle() const;
    QString composeInfo() const;

    // ---- input and forwarding ---------------------------------------------------------
    bool isPtzMode() const { return m_ptzMode; }
    void setPtzMode(bool on);
    void setMic(bool on, bool toUnit);
    void requestPlaybackChannels(bool dst);
    void playbackFastReverse();
    void playbackStepReverse();
    void playbackReverse();
    void playbackPause();
    void playbackForward();
    void playbackStepForward();
    void playbackFastForward();
    void ptzMoveLeftUp(int speed);
    void ptzMoveLeft(int speed);
    void ptzMoveLeftDown(int speed);
    void ptzMoveUp(int speed);
    void ptzMoveDown(int speed);
    void ptzMoveRightUp(int speed);
    void ptzMoveRight(int speed);
    void ptzMoveRightDown(int speed);
    void ptzZoomIn(int speed);
    void ptzZoomOut(int speed);
    void ptzFocusIn(int speed);
    void ptzFocusOut(int speed);
    void ptzIrisIn(int speed);
    void ptzIrisOut(int speed);
    void ptzMoveStop();
    void ptzMenu();
    void ptzEasyFocus();
    void ptzHome();
    void ptzAlarm();
    void ptzEnter();
    void ptzEscape();
    void ptzPreset(int number, bool shift);
    void ptzScan(int number);
    void ptzTour(int number);
    void ptzPattern(int number);
    void ptzOn(int number);
    void ptzOff(int number);
    void alarmOutOn(int relay);
    void alarmOutOff(int relay);
    void sendMicData(const char *data, int length);
    void requestChangeTimeDst(uint32_t time);
    bool setPlaybackAudio(bool on, int channel);
    void setPlaybackAudioDelay(int seconds);
    bool isPlaybackAudioChannel(int channel) const;
    bool requestChangeTime(int time, int offset);
    void requestSmartSearchData(int channel, int from, int to, int interval, bool dst);
    void requestSmartSearchJpeg(int channel, int from, int interval, int count, int mode, bool dst, bool direction);

    // ---- playback searches (the playback master's control thread) ----------------
    // Waits of the control thread the master starts with its view (tests shorten them).
    ZarimPbCtrl::Timings playbackControlTimings;
    // How long an event-log search waits for the next answer.
    int eventLogAnswerMs = kEventLogAnswerMs;
    static constexpr int kEventLogAnswerMs = 30000;
    // Longest span of one event-log request; a longer search goes in chunks.
    static constexpr int kEventLogChunkSeconds = 3600;
    bool hasPlaybackControl() const { return m_pbCtrl != nullptr; }
    ZarimPbCtrl *playbackControl() const { return m_pbCtrl; }
    // Events of the day last asked for between two seconds of the day, in
    // chunks of at most an hour, each with a new request id and an answer
    // timer. False (and the search forgotten) without a control thread or
    // before any day was asked for.
    bool requestEventLog(int fromSec, int toSec, bool dst);
    // Cancels the search; the window gets an empty last answer.
    void stopEventLog();
    int eventLogRequestId() const { return m_eventLogRequestId; }
    bool eventLogWaiting() const { return m_eventLogTimer != 0; }
    // Keywords: null for none. The control thread copies everything at once.
    void requestTextSearch(int searchId, uint channelMask, int64_t from, int64_t to, const char *find,
                           const char *combination, int combinationIndex, bool caseSensitive, bool dst);
    void cancelTextSearch();

    // Rates shown by the information text.
    int framesPerSecond() const { return m_framesPerSecond; }
    int byteRate() const { return m_byteRate; }
    // Digital zoom state of a self-painting tile.
    bool dzoomOn() const { return m_dzoomOn; }
    QRect dzoomRect() const { return m_dzoomRect; }
    int zoomReference() const { return m_zoomReference; }

    QPaintEngine *paintEngine() const override;

    // The aspect of a picture of that size under the aspect option; a
    // change re-fits the tile in its cell.
    void fitToPicture(int width, int height);

public slots:
    // The running view's picture size; none without a view.
    void updateSize(int width, int height);
    bool updateImage();
    void updateJustImage();
    void updateVideo(bool ready);
    void updateAudio(const QByteArray &pcm);
    void updateMessage();
    void updateInfo();
    void updateConnectionStatus(bool on);
    void updateSetPlayMode(bool on);
    void updateNoVideoEvent(bool on);
    void updateMotionEvent(bool on);
    void updateSensorEvent(bool on);
    void updatePanicEvent(bool on);
    void updateRecordEvent(int state);
    void updateAudioRecordEvent(bool on);
    void setStream(int type);
    void setPriStream();
    void setSecStream();
    void setJpegStream();
    void timeout_pps();
    void updateBounds(int how);
    void setDZoom(bool zoom, int x, int y, int w, int h);
    void responseMicTrans(bool granted, bool toUnit);
    void playChangeSpeed(int speed);
    void playbackAll() {}
    // Calendars through the control thread (nothing without it).
    void requestDayInfo(int year, int month, int day, bool dst);
    void requestYearInfo(int year);
    // The control thread's answers, on the GUI thread.
    void recordEventLogUpdated(int count, const QByteArray &entries, uint state, int sid);
    void recordDayInfoUpdated(bool dst, const QByteArray &cells, int channelCount);
    void recordYearInfoUpdated(const QByteArray &payload);

signals:
    void selected(int index);
    void doubleClick(int index);
    void reqScreenMode();
    void switchCanvas(ZarimCanvas *from, ZarimCanvas *to);
    void disableMicAll();
    void assignSite(QTreeWidgetItem *item, QString uuid, bool isDevice, int camIndex, bool drop = true);
    void playTimeUpdate(long time);
    void playSpeedChanged(int speed);
    void playMic(bool granted, bool toUnit);
    void closeAlarm(ZarimCanvas *tile);
    void setupPbControl(const ZarimPlaybackStatus &status);
    void resizeCanvas(ZarimCanvas *tile);
    void sigSetEnabledPlaybackTimeEdit(bool enabled);
    void sigStopView(QString uuid, int channel);
    void playAudio(const QByteArray &pcm);
    void sigPlaybackRemote();
    void sigSetPtz();
    void sigSetDZoom();
    void sigSmartSearchData(int channel, int dayStart, int interval, const QStringList &motion,
                            const QStringList &alarm, const QStringList &videoLoss, const QStringList &bookmark,
                            const QStringList &textIn);
    void sigSmartSearchJpeg(int word0, int found, int index, int time, char dst, int size, const QByteArray &jpeg);
    // Relayed answers of the control thread: count 16-byte entries (state 0:
    // the search is over), a day's minutes and a year's payload, text hits.
    void recordEventLogUpdate(int count, const QByteArray &entries, uint state);
    void recordDayInfoUpdate(bool dst, const QByteArray &cells, int channelCount);
    void recordYearInfoUpdate(const QByteArray &payload);
    void resTextSearch(const zarimResponseTextSearch &reply, const QByteArray &text);

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The running view streams this unit's channel.
    bool viewStreams(const QByteArray &uuid, int channel) const;
    void chooseLiveStream(int type);
    // Stops the hold and blink timers and forgets the alarm events.
    void clearAlarmMarks();
    void createFerrowLocked(const char *where);
    void releaseFerrowLocked();
    void drawOsdLocked();
    // Takes the window's size and shows the picture again (the idle picture
    // without a view).
    void redrawBoundsLocked();
    // After a show: the native window's size as the X server has it.
    void takeShownBounds();
    // A shown tile's native window made anew: a handle for it.
    void bindShownWindow();
    bool viewHasPicture() const;
    void doPTZAction(int x, int y);
    bool acceptDrag(QDropEvent *event, bool drop);
    void repaintWindow();
    int channelIndex() const;
    void retranslate();
    void stopPlaybackControl();
    void forgetEventLog();

    QAction *m_actionPrimary = nullptr;
    QAction *m_actionSecondary = nullptr;
    QAction *m_actionMjpeg = nullptr;
    QAction *m_audioAction = nullptr;
    QAction *m_actionPtz = nullptr;
    QAction *m_actionDZoom = nullptr;

    FerrowHandle m_ferrow = nullptr;
    // The native window the handle presents into.
    WId m_ferrowWindow = 0;
    // Guards the Ferrow handle, the view pointer and every library call; the
    // view thread re-enters it through the drawing slots.
    mutable QRecursiveMutex m_drawMutex;
    ZarimView *m_view = nullptr;
    // The camera the running view was started for (under m_drawMutex with
    // m_view): a tile given another camera must not keep streaming this one.
    QByteArray m_viewUuid;
    int m_viewChannel = -1;
    QList<QPointer<ZarimView>> m_stoppingViews;
    // The playback master's control thread (a child of the tile: a stopped
    // one deletes itself when its thread ends, or goes with the tile).
    ZarimPbCtrl *m_pbCtrl = nullptr;
    // Event-log search: the answer timer, the id of the current request
    // (never reused, so an answer of an earlier search is always stale) and
    // the rest of the span still to ask for.
    int m_eventLogTimer = 0;
    int m_eventLogRequestId = 0;
    bool m_eventLogRest = false;
    int m_eventLogPendingFrom = 0;
    int m_eventLogPendingTo = 0;
    bool m_eventLogDst = false;
    int m_streamType = 1;
    int m_surfaceKind = 0;
    siteInfo m_site;
    int m_tileIndex = 0;
    int m_tileChannel = -1;
    std::atomic<bool> m_connected{false};
    QPoint m_ptzPointer, m_ptzLastPoint;
    int m_halfWidth = 0, m_halfHeight = 0;
    bool m_playMode = false;
    QPoint m_dragStart;
    bool m_dragArmed = false;
    bool m_ptzDragging = false;
    bool m_selected = false;
    QString m_chNumText, m_cameraNameText, m_siteNameText;
    QString m_statusText; // under m_drawMutex
    QFont m_textFont;
    QImage m_image;
    bool m_ptzMode = false;
    int m_wheelTimer = 0, m_wheelSpeed = 0, m_ptzTimer = 0;
    std::atomic<bool> m_hasVideo{true};
    QTimer *m_rateTimer = nullptr;
    std::atomic<int> m_framesPerSecond{0}, m_byteRate{0};
    int m_surfaceWidth = 0, m_surfaceHeight = 0;
    bool m_alarmMode = false;
    int m_alarmEvents = 0;
    int m_holdTimer = 0, m_blinkTimer = 0, m_blinkCount = 0;
    bool m_dzoomOn = false;
    int m_zoomReference = 2;
    int m_referenceWidth = 352, m_referenceHeight = 240;
    QRect m_dzoomRect;
    bool m_selfPainting = false;
};
