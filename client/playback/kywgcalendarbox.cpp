/*
 * Keeps one day of record-type bytes, one per minute and channel, and paints them as coloured runs
 * under two vertical cursors. setDayCalendar fills the map, setSize and setMode give the layout,
 * and nothing is painted until setMode has been called. pixelsPerHour is the shared scale: xOfTime
 * and timeAt convert between clock time and x with it, and painting uses it too. Mouse input
 * arrives through an event filter the widget installs on itself; dragging moves the select cursor
 * and emits its time, and a left release emits the chosen playback time.
 */
#include "client/playback/kywgcalendarbox.h"

#include "platform/log/tracelog.h"
#include "common/playback/zarimcalendarreply.h"

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kRecordPenWidth = 2;
constexpr int kCursorPenWidth = 3;
// Hundredths of a second in an hour, and per minute.
constexpr int kHundredthsPerHour = 360000;
constexpr int kHundredthsPerMinute = 6000;

enum class RecordClass { Empty, Recorded, Green, Red };

// Red is tested before green, so a byte carrying both counts as red. Any other non-zero byte is
// plain Recorded.
RecordClass classOf(uint8_t type)
{
    if (type == 0)
        return RecordClass::Empty;
    if (type & ZARIM_RECORD_RED_MASK)
        return RecordClass::Red;
    if (type & ZARIM_RECORD_GREEN)
        return RecordClass::Green;
    return RecordClass::Recorded;
}

QPen recordPen(Qt::GlobalColor colour, qreal width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

// Reads the seconds as UTC, so the hour and minute drawn do not depend on the time zone of the
// machine running the client.
QDateTime unitClock(long time)
{
    return QDateTime::fromSecsSinceEpoch(qint64(time), QTimeZone::utc());
}

} // namespace

KYWGCalendarBox::KYWGCalendarBox(QWidget *parent)
    : QWidget(parent)
    , m_timeCursorPen(QBrush(Qt::blue), kCursorPenWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin)
    , m_selectCursorPen(QBrush(Qt::gray), kCursorPenWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin)
{
    setObjectName(QStringLiteral("KYWGCalendarBox"));
    resize(400, 300);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QWidget{background-color:transparent;}"));
    m_cursorBar = new QFrame(this);
    m_cursorBar->setObjectName(QStringLiteral("cursorBar"));
    m_cursorBar->setGeometry(20, 0, 35, 15);
    m_cursorBar->setFrameShape(QFrame::StyledPanel);
    m_cursorBar->setFrameShadow(QFrame::Raised);
    m_cursorBar->setStyleSheet(QStringLiteral("QFrame {\n background-color:rgb(20,20,20);\n}"));
    m_timeBar = new QFrame(this);
    m_timeBar->setObjectName(QStringLiteral("timeBar"));
    m_timeBar->setGeometry(0, 0, 15, 15);
    m_timeBar->setFrameShape(QFrame::StyledPanel);
    m_timeBar->setFrameShadow(QFrame::Raised);
    m_timeBar->setStyleSheet(
        QStringLiteral("QFrame {\n\nbackground-color:white;border:1px solid rgb(20,20,20);\n}"));
    m_cursorBar->hide();
    m_timeBar->hide();
    retranslate();
    installEventFilter(this);
}

void KYWGCalendarBox::retranslate()
{
    setWindowTitle(tr("Form"));
}

void KYWGCalendarBox::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

QColor KYWGCalendarBox::recordColour(uint8_t type)
{
    switch (classOf(type)) {
    case RecordClass::Empty: return QColor(Qt::lightGray);
    case RecordClass::Recorded: return QColor(Qt::yellow);
    case RecordClass::Green: return QColor(Qt::green);
    case RecordClass::Red: return QColor(Qt::red);
    }
    return QColor(Qt::lightGray);
}

// Out-of-range arguments give 0, the same value as a minute with nothing recorded.
uint8_t KYWGCalendarBox::minute(int minute, int channel) const
{
    if (minute < 0 || minute >= kMinutes || channel < 0 || channel >= kChannels)
        return 0;
    return m_minuteMap[size_t(minute)][size_t(channel)];
}

// Whole-number division: 400 pixels over 24 hours give 16 per hour, so the hours cover 384 pixels
// and the other 16 stay unused at the right.
int KYWGCalendarBox::pixelsPerHour() const
{
    const int hours = m_timeEnd - m_timeStart;
    return hours > 0 ? width() / hours : 0;
}

// The factors of 1000 keep fractions of a pixel until the last division. With 16 pixels per hour
// from hour 0, 10:30:00 gives 160 + 8 + 0 = 168. The result is not held inside the window: a time
// before it gives a negative x.
int KYWGCalendarBox::xOfTime(int hour, int minute, int second) const
{
    const int p = pixelsPerHour();
    return (hour - m_timeStart) * p + (p * minute * 1000 / 60) / 1000 + second * (p * 1000 / 3600) / 1000;
}

QTime KYWGCalendarBox::timeAt(int x) const
{
    const int p = pixelsPerHour();
    if (p <= 0)
        return QTime(0, 0, 0);
    // A release beyond the ends reports the window's first or last second.
    const int last = p * (m_timeEnd - m_timeStart) - 1;
    // Without this an x outside the hours would give an hour outside the window. At 16 pixels per
    // hour over 24 hours the last pixel is 383, which reads as 23:56:15.
    x = std::clamp(x, 0, last);
    const int hour = m_timeStart + x / p;
    // Turns the rest of the hour into hundredths of a second. For x 168 at 16 pixels per hour the
    // rest is 8, so d is 180000, which is 30 minutes and 0 seconds.
    const int d = (x % p) * kHundredthsPerHour / p;
    return QTime(std::clamp(hour, 0, 23), d / kHundredthsPerMinute, (d / 100) % 60);
}

// ---- slots ------------------------------------------------------------------------------

void KYWGCalendarBox::setDayCalendar(const QByteArray &pattern, int stride)
{
    if (stride <= 0)
        stride = channelCount;
    // If channelCount is not positive either, the map stays as it was, but the widget is still
    // shown and repainted.
    if (stride > 0) {
        const int kept = std::min(stride, int(kChannels));
        const auto *p = reinterpret_cast<const uint8_t *>(pattern.constData());
        // A pattern shorter than a day, or a stride below 32, overwrites only the cells it covers.
        // The others keep their earlier bytes until clearBox zeroes them.
        const qint64 minutes = std::min<qint64>(kMinutes, pattern.size() / stride);
        for (qint64 m = 0; m < minutes; ++m)
            std::copy_n(p + m * stride, kept, m_minuteMap[size_t(m)].begin());
    }
    KY_LOG << "receive day Calendar:" << m_chStart << m_chEnd;
    show();
    requestRepaint();
}

void KYWGCalendarBox::setSize(int gapH, int margin, int width)
{
    m_gapH = gapH;
    m_margin = margin;
    m_width = width;
    if (m_playTime)
        cursorFor(m_playTime);
    else
        m_timeCursorShown = false;
    requestRepaint();
}

void KYWGCalendarBox::setMode(int timeStart, int timeEnd, int chStart, int chEnd, bool reload)
{
    m_timeStart = timeStart;
    m_timeEnd = timeEnd;
    m_chStart = chStart;
    m_chEnd = chEnd;
    m_layoutSet = true;
    if (m_playTime) {
        // The x of the cursor depends on the first hour and on the pixels per hour, so a new
        // window makes the old x wrong.
        cursorFor(m_playTime);
        requestRepaint();
        if (reload)
            requestRepaint();
    } else {
        m_timeCursorShown = false;
        requestRepaint();
    }
}

void KYWGCalendarBox::clearBox()
{
    m_selectX = -1;
    m_playTime = 0;
    for (auto &row : m_minuteMap)
        row.fill(0);
    m_timeCursorX = 0;
    m_timeCursorShown = false;
    m_selectShown = false;
    requestRepaint();
    // Falls back to the default stride, so a caller with another channel count has to set
    // channelCount after clearBox, not before it.
    channelCount = kDefaultChannelCount;
}

void KYWGCalendarBox::requestRepaint()
{
    ++m_repaintRequests;
    update();
}

void KYWGCalendarBox::setOneChannel(int channel)
{
    m_oneChannel = channel;
    requestRepaint();
}

// Places the cursor from the time of day alone, ignoring the date. It neither stores the time nor
// asks for a repaint; the callers do that.
void KYWGCalendarBox::cursorFor(long pbtime)
{
    const QTime t = unitClock(pbtime).time();
    m_timeCursorX = xOfTime(t.hour(), t.minute(), t.second());
    m_timeCursorShown = true;
}

void KYWGCalendarBox::moveTimeCursor(long pbtime)
{
    // Zero stands for no playback position throughout this class, so it never moves the cursor.
    if (pbtime == 0)
        return;
    m_timeCursorShown = true;
    if (m_playTime && unitClock(pbtime) == unitClock(m_playTime)) {
        m_playTime = pbtime;
        return;
    }
    const QTime t = unitClock(pbtime).time();
    const int x = xOfTime(t.hour(), t.minute(), t.second());
    // At 16 pixels per hour x changes only every few minutes, so most position updates cost no
    // repaint. The first position after a clear always asks for one, even when x happens to be 0.
    if (x != m_timeCursorX || m_playTime == 0)
        requestRepaint();
    m_timeCursorX = x;
    m_playTime = pbtime;
}

void KYWGCalendarBox::emitCursorTime()
{
    const QTime t = timeAt(m_selectX);
    emit cursorTime(true, t.hour(), t.minute(), t.second());
}

// The caller sets m_selectX first; switching on then clamps it and emits its time. The inner max
// keeps the clamp's upper bound from falling below 0 on a very narrow widget.
void KYWGCalendarBox::showSelectCursor(bool on)
{
    if (on) {
        m_selectX = std::clamp(m_selectX, 0, std::max(0, width() - 2));
        m_selectShown = true;
        emitCursorTime();
        requestRepaint();
    } else {
        m_selectShown = false;
        requestRepaint();
        emit cursorTime(false, 0, 0, 0);
    }
}

// m_selectX is not clamped here, so a drag may carry it past the edges; timeAt still holds the
// emitted time inside the window.
void KYWGCalendarBox::moveSelectCursor()
{
    requestRepaint();
    emitCursorTime();
}

// ---- input ------------------------------------------------------------------------------

bool KYWGCalendarBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            // Must precede showSelectCursor, which clamps this x and emits the time under it.
            m_selectX = mouse->position().toPoint().x();
            showSelectCursor(true);
            emit sigMoveTimebar(true, timeAt(m_selectX));
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        m_selectX = static_cast<QMouseEvent *>(event)->position().toPoint().x();
        moveSelectCursor();
        emit sigMoveTimebar(true, timeAt(m_selectX));
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_dragging = false;
        if (mouse->button() == Qt::RightButton)
            return false;
        if (mouse->button() == Qt::LeftButton) {
            // The chosen time comes from the release position itself, not from the last move. It
            // is emitted before the cursor is hidden and the drag reported as ended.
            const QTime t = timeAt(mouse->position().toPoint().x());
            emit playbackTimeChange(t.hour(), t.minute(), t.second());
            showSelectCursor(false);
            emit sigMoveTimebar(false, QTime());
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- painting ---------------------------------------------------------------------------

void KYWGCalendarBox::drawRow(QPainter &painter, int channel, double top, double height, int pph) const
{
    // Thousandths of a pixel per minute.
    const int s = 1000 * pph / kMinutesPerHour;
    // Whole-number division cuts run edges short, so runs get one pixel more to leave no gaps
    // between them. At 60 pixels per hour s is exactly 1000 and nothing is added.
    const int extra = s % 1000 ? 1 : 0;
    // Later passes paint over earlier ones. Where widened runs share a pixel, red therefore wins
    // over green, green over recorded, and recorded over empty.
    const RecordClass passes[] = {RecordClass::Empty, RecordClass::Recorded, RecordClass::Green, RecordClass::Red};
    const QPen *pens[] = {&m_emptyPen, &m_recordPen, &m_greenPen, &m_redPen};
    // A channel outside the map is drawn as an empty row instead of indexing past the array.
    const bool inMap = channel >= 0 && channel < kChannels;
    for (int hour = m_timeStart; hour < m_timeEnd; ++hour) {
        if (hour < 0 || hour >= 24)
            continue;
        const int hourX = (hour - m_timeStart) * pph;
        for (int pass = 0; pass < 4; ++pass) {
            QPen pen = *pens[pass];
            int m = 0;
            while (m < kMinutesPerHour) {
                const auto typeAt = [&](int minuteOfHour) {
                    return inMap ? m_minuteMap[size_t(hour * kMinutesPerHour + minuteOfHour)][size_t(channel)]
                                 : uint8_t(0);
                };
                if (classOf(typeAt(m)) != passes[pass]) {
                    ++m;
                    continue;
                }
                int last = m;
                while (last + 1 < kMinutesPerHour && classOf(typeAt(last + 1)) == passes[pass])
                    ++last;
                const int start = m * s / 1000;
                // Minutes 10 to 19 at 16 pixels per hour (s is 266) start at 2 and end at 5 + 1 =
                // 6. The limit keeps the extra pixel out of the next hour.
                const int end = std::min((last + 1) * s / 1000 + extra, pph);
                const int runWidth = end - start;
                if (runWidth > 0) {
                    // A run is one vertical line through its middle with a pen as wide as the run,
                    // which replaces the width set in paintEvent. The flat cap keeps it from
                    // reaching above or below the row.
                    pen.setWidthF(runWidth);
                    painter.setPen(pen);
                    const double x = hourX + start + runWidth / 2.0;
                    painter.drawLine(QLineF(x, top, x, top + height));
                }
                m = last + 1;
            }
        }
    }
}

void KYWGCalendarBox::paintEvent(QPaintEvent *)
{
    if (!m_layoutSet)
        return;
    const int rows = m_chEnd - m_chStart;
    // Gaps lie only between rows: 16 rows of 10 with a margin of 2 make 160 + 30 = 190.
    const int logicalHeight = rows * m_gapH + (rows - 1) * m_margin;
    const int pph = pixelsPerHour();
    // Nothing to draw for an empty window, no rows, no height or no width.
    if (rows <= 0 || logicalHeight <= 0 || pph <= 0 || m_width <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    // Rows are laid out in setSize units and stretched to the widget's height. The x positions
    // already come from the widget's width, so the horizontal scale is 1 when setSize was given
    // that same width.
    painter.scale(double(width()) / m_width, double(height()) / logicalHeight);
    painter.eraseRect(QRectF(0, 0, m_width, logicalHeight));

    m_recordPen = recordPen(Qt::yellow, kRecordPenWidth);
    m_redPen = recordPen(Qt::red, kRecordPenWidth);
    m_greenPen = recordPen(Qt::green, kRecordPenWidth);
    m_emptyPen = recordPen(Qt::lightGray, kRecordPenWidth);

    if (m_oneChannel == -1) {
        double y = 0;
        for (int c = m_chStart; c < m_chEnd; ++c) {
            drawRow(painter, c, y, m_gapH, pph);
            y += m_gapH + m_margin;
        }
    } else {
        drawRow(painter, m_oneChannel, 0, logicalHeight, pph);
    }
    // The cursors are drawn after the rows so that no run covers them, and the select cursor lies
    // over the time cursor.
    if (m_timeCursorShown) {
        painter.setPen(m_timeCursorPen);
        painter.drawLine(QLineF(m_timeCursorX, 0, m_timeCursorX, logicalHeight));
    }
    if (m_selectShown) {
        painter.setPen(m_selectCursorPen);
        painter.drawLine(QLineF(m_selectX, 0, m_selectX, logicalHeight));
    }
}
