#pragma once

#include "common/sites/siteinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class KYCertificatePins;
class KYPreviewer;
class KYRawConnect;
class KYWebClient;
class QAction;
class QMenu;
class QTimer;
class Ui_KYPreviewSearch;

// The "Preview Search" window of one site: the span its unit recorded, a
// channel, an interval level ("1 day" down to "1 sec") and a start (at the
// day level also an end); one thumbnail per step fetched from the unit's web
// interface into the grid. From a chosen thumbnail: one level finer or
// coarser around it, playback at its time, save, print. Closing deletes it.
//
// A search run (kypreviewsearch_run.cpp): web login for a session token, a
// thumbnail connection with the prepared request, every picture of the reply
// into the grid; a wait timer with a wait cursor ends a run that stalls.
class KYPreviewSearch : public QDialog
{
    Q_OBJECT

public:
    // Interval levels, the index of comboBoxInterval.
    enum Level { LevelDay = 0, LevelHour, LevelTenMinutes, LevelMinute, LevelSecond };
    static constexpr int kThumbnailBufferBytes = 4194304;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kQueryIntervalMs = 15000;
    static constexpr int kWaitSeconds = 30;

    KYPreviewSearch(siteInfo *site, QString dateTimeFormat, QString dateFormat, QString timeFormat,
                    QWidget *parent = nullptr);
    ~KYPreviewSearch() override;

    // New recorded span from the site registry.
    void setRecTime(uint recStart, uint recEnd);
    // The account's certificate pins for an HTTPS login (not owned).
    void setCertificatePins(KYCertificatePins *pins);

    Ui_KYPreviewSearch *form() const { return ui; }
    KYPreviewer *grid() const { return previewer; }
    const siteInfo &siteCopy() const { return site; }
    QList<QByteArray> preparedRequests() const { return cgiCommands; }
    int level() const;
    QDateTime chosenTime() const { return m_selectedTime; }
    KYRawConnect *thumbnailConnection() const { return rawConnect; }
    QMenu *contextMenu() const { return menu; }
    QAction *actionUp() const { return actUp; }
    QAction *actionDown() const { return actDown; }
    bool waiting() const { return waitTimerId != 0; }
    // Shorter waits for tests: the length of one second of every wait.
    void setWaitSecondLength(int ms) { m_waitSecondMs = ms; }

signals:
    void sigSetWaitTimer(int seconds);
    // Channel index, time (unit wall clock), DST flag, seconds the receiver adds.
    void sigSetPlayback(int channel, const QDateTime &time, bool dst, int offset);
    void sigQueryInfo();

public slots:
    void slotDateTimeChanged(bool isStartChecking);
    void slotDateTimeChanged() { slotDateTimeChanged(true); }
    void slotIntervalDateTimeChanged();
    void slotSetInit();
    void slotHttpSearch();
    void slotUpPreview();
    void slotDownPreview();
    void slotQueryInfo();
    void slotUpdateRecTime();
    void slotSelectedItem(const QString &caption);
    void slotSetPlayback(const QDateTime &time);
    void slotSetPlayback() { slotSetPlayback(QDateTime()); }
    void slotSaveJpeg();
    void slotPrintJpeg();

    // The search run.
    void slotHttpFinished(int id, bool error, const QByteArray &body);
    void slotSetPreviewSearchCmd();
    void slotCgiControlError(int code);
    void slotGetJpeg(const QByteArray &jpeg, const QDateTime &time, bool dst);
    void slotSetWaitTimer(int sec);
    void slotSetWaitTimer() { slotSetWaitTimer(0); }
    void slotChangeStatePreview(int state);
    void slotReqThumbnail();

protected:
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void enableSelectionButtons(bool on);
    void clearSelection();
    void createActions();
    void connectEditors(bool on);
    void initDateTime();
    void fillChannels();
    void setStartDateTime(int offsetSecs, bool up);
    bool isDstEnd(const QDateTime &t) const;
    QDateTime editorStart() const;
    QDateTime editorEnd() const;
    QDateTime recordedStart() const;
    QDateTime recordedEnd() const;
    void startRun();
    // A new run: the grid emptied, the expected-time series reset.
    void resetRun();

    // The search run.
    void prepareCgiCommand();
    void setCgiCommand(const QDateTime &start, const QDateTime &end, int interval, int count);
    void sendLogin();
    void setRawConnect(bool create);
    // The wait ran out, or the unit closed before the end of its reply.
    void closeByTimer();
    QDateTime checkImageLoss() const;
    int stepSeconds() const;

    Ui_KYPreviewSearch *ui;
    siteInfo site;
    int waitTimerId = 0;
    QTimer *queryTimer = nullptr;
    QString dateTimeFormat, dateFormat, timeFormat;
    KYWebClient *cgiClient = nullptr;
    QByteArray sid;
    int loginState = 2;
    KYRawConnect *rawConnect = nullptr;
    QList<QByteArray> cgiCommands;
    QDateTime lastImageTime;
    QDateTime dayStart, dayEnd;
    KYPreviewer *previewer = nullptr;
    QMenu *menu = nullptr;
    QAction *actUp = nullptr, *actDown = nullptr, *actPlayback = nullptr, *actSave = nullptr, *actPrint = nullptr;

    // The chosen thumbnail's time and DST mark as values (invalid: none).
    QDateTime m_selectedTime;
    bool m_selectedDst = false;
    // Tag the runs and their thumbnail connections: reports of an earlier
    // run or connection are dropped, pictures included.
    quint64 m_runSerial = 0;
    quint64 m_connectionSerial = 0;
    // Milliseconds of one second of the waits (tests make them shorter).
    int m_waitSecondMs = 1000;
    // The wait cursor this dialog set (restored once each).
    bool m_waitCursor = false;
};
