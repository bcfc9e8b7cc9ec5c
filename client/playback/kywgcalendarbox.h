#pragma once

#include <QPen>
#include <QTime>
#include <QWidget>

#include <array>
#include <cstdint>

class QFrame;

// The playback time line: one row per channel over the hours of the played
// day, each minute coloured by what the unit recorded (grey nothing, yellow
// recorded, green and red the two event classes), with the time cursor of
// the playback position and the select cursor the operator drags to choose a
// new one. The main window chooses the hour window and the channel rows.
class KYWGCalendarBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinutes = 1440;
    // Record-type bytes kept per minute: channels 1..32.
    static constexpr int kChannels = 32;
    static constexpr int kDefaultChannelCount = 16;

    explicit KYWGCalendarBox(QWidget *parent = nullptr);

    // Record-type bytes per minute of the patterns the main window feeds
    // (the playback site's channel count).
    int channelCount = kDefaultChannelCount;

    // One channel drawn over the whole height (the one-channel view), or -1.
    void setOneChannel(int channel);
    int oneChannel() const { return m_oneChannel; }

    // Pixels per hour: the widget's width divided by the hours of the window;
    // 0 when the window is empty or wider than the widget (nothing is drawn).
    int pixelsPerHour() const;
    // x of a time within the window, and the time under an x (held inside
    // the window; zeros when nothing is drawn).
    int xOfTime(int hour, int minute, int second) const;
    QTime timeAt(int x) const;

    // Read by the main window and tests.
    int timeStart() const { return m_timeStart; }
    int timeEnd() const { return m_timeEnd; }
    int chStart() const { return m_chStart; }
    int chEnd() const { return m_chEnd; }
    bool layoutSet() const { return m_layoutSet; }
    int rowHeight() const { return m_gapH; }
    int rowGap() const { return m_margin; }
    int layoutWidth() const { return m_width; }
    long playTime() const { return m_playTime; }
    int timeCursorX() const { return m_timeCursorX; }
    bool timeCursorShown() const { return m_timeCursorShown; }
    int selectX() const { return m_selectX; }
    bool selectShown() const { return m_selectShown; }
    uint8_t minute(int minute, int channel) const;
    // Repaints asked for (tests count them).
    int repaintRequests() const { return m_repaintRequests; }

    // The class colour of a record-type byte.
    static QColor recordColour(uint8_t type);

public slots:
    // A day pattern: 1440 minutes of `stride` record-type bytes each (the
    // reply's channel count; 0 takes channelCount), of which channels 1..32
    // are kept. Only whole minutes within the pattern are read.
    void setDayCalendar(const QByteArray &pattern, int stride = 0);
    void setSize(int gapH, int margin, int width);
    void setMode(int timeStart, int timeEnd, int chStart, int chEnd, bool reload);
    void clearBox();
    void moveTimeCursor(long pbtime);
    void showSelectCursor(bool on);
    void moveSelectCursor();

signals:
    void playbackTimeChange(int h, int m, int s);
    void sigMoveTimebar(bool moving, const QTime &time);
    void cursorTime(bool shown, int h, int m, int s);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void cursorFor(long pbtime);
    void drawRow(QPainter &painter, int channel, double top, double height, int pph) const;
    void emitCursorTime();
    void requestRepaint();

    QFrame *m_cursorBar = nullptr;
    QFrame *m_timeBar = nullptr;
    QPen m_recordPen, m_redPen, m_emptyPen, m_greenPen;
    QPen m_timeCursorPen;
    QPen m_selectCursorPen;
    bool m_layoutSet = false;
    int m_width = 0;
    int m_gapH = 0;
    int m_margin = 0;
    int m_timeStart = 0, m_timeEnd = 24;
    int m_chStart = 0, m_chEnd = kDefaultChannelCount;
    int m_oneChannel = -1;
    long m_playTime = 0;
    int m_timeCursorX = 0;
    bool m_timeCursorShown = false;
    int m_selectX = -1;
    bool m_selectShown = false;
    bool m_dragging = false;
    int m_repaintRequests = 0;
    std::array<std::array<uint8_t, kChannels>, kMinutes> m_minuteMap{};
};
