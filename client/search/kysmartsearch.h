#pragma once

#include "common/sites/siteinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class KYPreviewer;
class QAction;
class QMenu;
class QStandardItemModel;
class QTimer;
class Ui_KYSmartSearch;
class ZarimCanvas;

// The "Smart Search" window of one site: one channel live in a tile of its
// own (on which the operator marks the motion area), a calendar of the
// recorded days, and for the chosen day a chart of the motion, alarm, video
// loss, bookmark and text-in events per half hour. A click on a half hour,
// or a search from a chosen picture, fetches the pictures of the ticked
// categories four at a time; from a picture: the page before or after,
// playback at its time, save, print. Every request goes through the tile's
// stream connection. Closing deletes it.
class KYSmartSearch : public QDialog
{
    Q_OBJECT

public:
    // Chart columns of the categories (column 0 holds the times).
    enum Column { ColumnTime = 0, ColumnMotion, ColumnAlarm, ColumnVideoLoss, ColumnBookmark, ColumnTextIn };
    // Event mask bits of a picture request.
    enum Mask { MaskMotion = 1, MaskAlarm = 2, MaskVideoLoss = 4, MaskBookmark = 8, MaskTextIn = 16 };
    static constexpr int kChartRows = 50;
    static constexpr int kChartColumns = 6;
    static constexpr int kHalfHour = 1800;
    static constexpr int kPicturesPerPage = 4;
    static constexpr int kQueryIntervalMs = 15000;
    static constexpr int kResponseWaitMs = 13000;
    static constexpr int kDefaultGridColumns = 14;
    static constexpr int kDefaultGridRows = 10;
    static constexpr int kMaxGridColumns = 32;
    static constexpr int kMaxGridRows = 16;

    KYSmartSearch(siteInfo *site, QString dateTimeFormat, QString dateFormat, QString timeFormat,
                  QWidget *parent = nullptr);
    ~KYSmartSearch() override;

    void setRecTime(uint recStart, uint recEnd);

    Ui_KYSmartSearch *form() const { return ui; }
    ZarimCanvas *tile() const { return canvas; }
    QStandardItemModel *chartModel() const { return model; }
    const siteInfo &siteCopy() const { return site; }
    QString shownDateTimeFormat() const { return dateTimeFormat; }
    int maximumValue() const { return maxValue; }
    QDateTime requested() const { return requestedDay; }
    QMenu *contextMenu() const { return menu; }
    int intervalSeconds() const;
    // Shorter reply watch for tests.
    void setResponseWait(int ms) { m_responseWaitMs = ms; }

signals:
    void sigQueryInfo();
    // Channel index, time (unit wall clock), DST flag, seconds the receiver adds.
    void sigSetPlayback(int channel, const QDateTime &time, bool dst, int offset);

public slots:
    void slotSetDateTime();
    void slotChangedCh(int index);
    void slotResizeCanvas();
    void slotClickedPointX(int point);
    void slotSetSearching();
    void slotPlayback();
    void slotSelectedSearching();
    void slotNextSearching();
    void slotPrevSearching();
    void slotCheckedMotion(bool on);
    void slotClickedEvent();
    void slotClickedCal(const QDate &date);
    void slotSelectedItem(const QString &caption);
    void slotResData(int channel, int dayStart, int interval, const QStringList &motion, const QStringList &alarm,
                     const QStringList &videoLoss, const QStringList &bookmark, const QStringList &textIn);
    void slotResJpeg(int word0, int found, int index, int time, char dst, int size, const QByteArray &jpeg);
    void slotResTimeOut();
    void slotSaveJpeg();
    void slotPrintJpeg();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCanvas(int x, int y, int width, int height);
    void clearSelectedTime();
    void initForm();
    void startLive();
    void stopLive();
    void setWaiting(bool on);
    void initModel();
    void initChart();
    void setChart(bool empty);
    void fillChart(bool clear);
    void requestPictures(const QDateTime &from, bool dst, int direction);
    // Empties the thumbnails and the paging values for a new answer.
    void clearPage();
    void createActions();
    void initAreaGrid();
    int channelIndex() const;
    bool isTicked(int column) const;

    Ui_KYSmartSearch *ui;
    siteInfo site;
    QTimer *queryTimer = nullptr;
    QTimer *responseTimer = nullptr;
    QString dateTimeFormat, dateFormat, timeFormat;
    ZarimCanvas *canvas = nullptr;
    QStandardItemModel *model = nullptr;
    int maxValue = 0;
    QDateTime requestedDay;
    QList<int> motionCounts, alarmCounts, videoLossCounts, bookmarkCounts, textInCounts;
    uint firstTime = 0, lastTime = 0;
    bool firstDst = false, lastDst = false;
    QMenu *menu = nullptr;
    QAction *actSearch = nullptr, *actPlayback = nullptr, *actSave = nullptr, *actPrint = nullptr;

    int m_pagePictures = 0;     // pictures of the current page so far
    int m_lastIndex = 0;        // the unit's number of the page's last picture
    bool m_waitCursor = false;  // the wait cursor this dialog set
    int m_responseWaitMs = kResponseWaitMs;
};
