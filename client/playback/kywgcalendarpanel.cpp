/*
 * Draws a grid of day cells and turns left clicks on it into day numbers. Callers set text, use
 * flag and mark per cell; paintEvent draws the used cells from those arrays, and eventFilter reads
 * the same arrays to decide whether a click selects a day. The filter also records the pressed
 * cell, which the next paint outlines. The cell setters do not ask for a repaint, clearCells does.
 */
#include "client/playback/kywgcalendarpanel.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kFillWidth = 25;
constexpr int kFillHeight = 20;
constexpr int kTextX = 7;
constexpr int kTextY = 13;
constexpr int kFontPoints = 9;
// The face the cells were drawn with is not shipped by Debian.
const char kFontFamily[] = "DejaVu Sans";

} // namespace

KYWGCalendarPanel::KYWGCalendarPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KYWGCalendarPanel"));
    resize(400, 300);
    retranslate();
    // The panel filters its own events, so eventFilter sees presses and releases before QWidget's
    // handlers do.
    installEventFilter(this);
}

void KYWGCalendarPanel::retranslate()
{
    setWindowTitle(tr("Form"));
}

void KYWGCalendarPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

bool KYWGCalendarPanel::inGrid(int row, int column)
{
    return row >= 0 && row < KY_CALENDAR_ROWS && column >= 0 && column < KY_CALENDAR_COLUMNS;
}

QPoint KYWGCalendarPanel::cellOrigin(int row, int column)
{
    // The added 1 leaves room for the outline: row 1, column 2 gives x = 1 + 28 * 2 = 57 and y = 1
    // + 23 * 1 = 24.
    return QPoint(1 + kCellWidth * column, 1 + kCellHeight * row);
}

QColor KYWGCalendarPanel::markColour(int mark)
{
    switch (mark) {
    case KY_DAY_MARK_NONE: return QColor(Qt::gray);
    case KY_DAY_MARK_RECORDED: return QColor(Qt::yellow);
    case KY_DAY_MARK_GREEN: return QColor(Qt::green);
    case KY_DAY_MARK_RED: return QColor(Qt::red);
    default: return QColor();
    }
}

void KYWGCalendarPanel::setCellText(int row, int column, const QString &text, bool used)
{
    if (!inGrid(row, column))
        return;
    m_cellText[row][column] = text;
    m_cellUsed[row][column] = used;
}

void KYWGCalendarPanel::setCellMark(int row, int column, int mark)
{
    if (inGrid(row, column))
        m_cellMark[row][column] = static_cast<signed char>(mark);
}

void KYWGCalendarPanel::clearCells()
{
    for (int r = 0; r < KY_CALENDAR_ROWS; ++r)
        for (int c = 0; c < KY_CALENDAR_COLUMNS; ++c) {
            m_cellText[r][c].clear();
            m_cellUsed[r][c] = false;
            m_cellMark[r][c] = 0;
        }
    // Cells filled in later must not show the outline of an earlier press. update() only schedules
    // a paint, so cells set before control returns to the event loop are in it too.
    m_pressed = false;
    update();
}

QString KYWGCalendarPanel::cellText(int row, int column) const
{
    return inGrid(row, column) ? m_cellText[row][column] : QString();
}

bool KYWGCalendarPanel::cellUsed(int row, int column) const
{
    return inGrid(row, column) && m_cellUsed[row][column];
}

int KYWGCalendarPanel::cellMark(int row, int column) const
{
    return inGrid(row, column) ? m_cellMark[row][column] : 0;
}

void KYWGCalendarPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.eraseRect(rect());
    QFont font(QLatin1String(kFontFamily), kFontPoints);
    font.setBold(true);
    painter.setFont(font);
    for (int r = 0; r < KY_CALENDAR_ROWS; ++r) {
        for (int c = 0; c < KY_CALENDAR_COLUMNS; ++c) {
            if (!m_cellUsed[r][c])
                continue;
            const QPoint origin = cellOrigin(r, c);
            const QColor fill = markColour(m_cellMark[r][c]);
            if (fill.isValid())
                painter.fillRect(QRect(origin, QSize(kFillWidth, kFillHeight)), fill);
            const bool held = m_pressed && m_pressCol == c && m_pressRow == r;
            painter.setPen(QPen(QBrush(held ? Qt::white : Qt::darkGray), held ? 2 : 1, Qt::SolidLine, Qt::FlatCap,
                                Qt::BevelJoin));
            // For the origin (1, 1) this spans (0, 0) to (25, 20). QPainter draws the right and
            // bottom lines of a QRect one pixel further out, so a thin outline lies just around
            // the 25 by 20 fill.
            painter.drawRect(QRect(origin - QPoint(1, 1), origin + QPoint(kFillWidth - 1, kFillHeight - 1)));
            painter.setPen(QPen(QBrush(Qt::black), 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            painter.drawText(origin + QPoint(kTextX, kTextY), m_cellText[r][c]);
        }
    }
}

bool KYWGCalendarPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            // The gap after a fill belongs to the same cell; x = 60, y = 30 gives column 2, row 1.
            m_pressCol = at.x() / kCellWidth;
            m_pressRow = at.y() / kCellHeight;
            m_pressed = true;
            update();
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A right release goes on to QWidget's handling; all other presses and releases end in
        // this filter.
        if (mouse->button() == Qt::RightButton)
            return false;
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            // Negative positions (a release left of or above the widget) are no cell.
            m_pressCol = at.x() < 0 ? -1 : at.x() / kCellWidth;
            // Integer division rounds toward zero, so without the -1 a release at y = -5 would
            // count as row 0.
            m_pressRow = at.y() < 0 ? -1 : at.y() / kCellHeight;
            m_pressed = false;
            update();
            // The cell under the release decides, wherever the press was. It must be in use and
            // have a mark above 0; its text is then read back as the day, "17" giving 17.
            if (inGrid(m_pressRow, m_pressCol) && m_cellUsed[m_pressRow][m_pressCol] &&
                m_cellMark[m_pressRow][m_pressCol] > 0)
                emit daySelected(m_cellText[m_pressRow][m_pressCol].toInt());
        }
        return true;
    }
    return false;
}
