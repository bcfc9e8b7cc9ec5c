/*
 * Shows the columns of an item model as lines in an XY plot. ChartXY is the view: its paint event
 * hands over to ChartXYRender, which reads margins, colours, ticks and limits from the shared
 * ChartXYSetting at each paint and draws from back to front. Painting the X axis also records
 * where its marks lie, and a mouse release looks its position up in that list, so the answer
 * belongs to the last axis painted. updateChart has the scale work out its limits from the model
 * before it asks for a repaint.
 */
#include "client/search/chartxy.h"

#include <QFontInfo>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace {

constexpr int kMajorMark = 8;        // pixels below the X axis, left of the Y axis
constexpr int kMinorMark = 6;
constexpr int kLabelGap = 12;        // X labels below the axis, Y labels left of it
constexpr int kYLabelSpare = 16;     // of the left margin, not used by Y labels
constexpr int kAxisPen = 2;
constexpr int kDataPen = 2;
constexpr double kSamePoint = 1e-12; // two marks this close are one

// Where an axis's ticks lie: from `origin` over `length` pixels (the plot
// less the inset on both sides), in `intervals` major and `subIntervals`
// minor steps; X runs right, Y up.
struct AxisSpan
{
    double origin;
    double length;
    // Both interval counts are divisors and come from a tick count less one, so an axis needs at
    // least two major ticks and two subticks.
    double intervals;
    double subIntervals;
    // Major tick i over the full length (marks) or over length - 1 (grid lines).
    double at(unsigned i, bool gridLine, double direction) const
    {
        // With origin 72, length 404 and 4 intervals, the last mark lies at 72 + 404 = 476, the
        // last grid line at 72 + 403 = 475. The latter is the right edge of the data area, where
        // the largest X value is drawn.
        return origin + direction * ((gridLine ? length - 1 : length) * i / intervals);
    }
    // Minor step j within an interval.
    double sub(unsigned j) const { return length / intervals * j / subIntervals; }
};

AxisSpan spanX(const QRect &plot, int inset, const ChartXYGridTick &ticks)
{
    // QRect::right() is the last pixel inside, hence the + 1. A plot from 64 to 483 with inset 8
    // has its origin at 72 and a length of 483 - 64 - 16 + 1 = 404.
    return {double(plot.left() + inset), double(plot.right() - plot.left() - 2 * inset + 1),
            double(ticks.getTickCount() - 1), double(ticks.getSubTickCount() - 1)};
}

AxisSpan spanY(const QRect &plot, int inset, const ChartXYGridTick &ticks)
{
    return {double(plot.bottom() - inset), double(plot.bottom() - plot.top() - 2 * inset + 1),
            double(ticks.getTickCount() - 1), double(ticks.getSubTickCount() - 1)};
}

} // namespace

// Border and grid are QObject children of this object and are deleted with it.
ChartXYSetting::ChartXYSetting(QObject *parent)
    : QObject(parent), m_border(new ChartXYBorder(this)), m_grid(new ChartXYGrid(this)),
      m_scale(new ChartXYScale(this))
{
}

// ---- ChartXYRender --------------------------------------------------------------

ChartXYRender::ChartXYRender(ChartXY *view, ChartXYSetting *setting)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_setting(setting)
{
}

int ChartXYRender::pointIndex(double x) const
{
    // The positions were appended from left to right, so the first hit is the nearest mark on that
    // side. With marks at 72, 97.25 and 122.5, x = 80 gives 1. The index counts minor marks too;
    // it is not a tick number.
    for (int i = 0; i < m_positions.size(); ++i)
        if (m_positions[i] >= x)
            return i;
    return -1;
}

QString ChartXYRender::tickValueToString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("hh:mm"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        break;
    }
    // Whatever is not a date or time is shown with up to six significant digits, so 1234567
    // becomes 1.23457e+06; a value that is no number gets an empty label.
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? QString::number(v, 'g', 6) : QString();
}

void ChartXYRender::paint()
{
    QPainter painter(m_viewport);
    paintBorder(painter);
    paintGrid(painter);
}

void ChartXYRender::paintBorder(QPainter &painter)
{
    painter.fillRect(QRect(0, 0, m_viewport->width(), m_viewport->height()), m_setting->getBorder()->getColor());
}

void ChartXYRender::paintGrid(QPainter &painter)
{
    const ChartXYBorder *b = m_setting->getBorder();
    const int inset = m_setting->getGrid()->getInset();
    const int w = m_viewport->width(), h = m_viewport->height();
    // Too small a viewport shows the border colour alone. With margins of 64 and 16 and an inset
    // of 8 the width must be at least 97, which leaves an axis length of 1, so the lengths used
    // below stay positive.
    if (b->getLeft() + b->getRight() + 2 * inset > w - 1 || b->getTop() + b->getBottom() + 2 * inset > h - 1)
        return;
    QRect plot(QPoint(b->getLeft(), b->getTop()), QPoint(w - 1 - b->getRight(), h - 1 - b->getBottom()));
    painter.fillRect(plot, m_setting->getGrid()->getBackground());
    // The order is the stacking: the axes cover the dotted lines, and the series come last, on top
    // of both.
    paintGridLine(painter, plot);
    paintAxis(painter, plot);
    QRect data = plot.adjusted(inset, inset, -inset, -inset);
    paintData(painter, data);
}

void ChartXYRender::paintGridLine(QPainter &painter, QRect &plot)
{
    painter.save();
    painter.setPen(QPen(m_setting->getGrid()->getGridColor(), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    paintGridLineX(painter, plot);
    paintGridLineY(painter, plot);
    painter.restore();
}

void ChartXYRender::paintGridLineX(QPainter &painter, QRect &plot)
{
    const ChartXYGridTick &ticks = m_setting->getGrid()->getTickX();
    const AxisSpan x = spanX(plot, m_setting->getGrid()->getInset(), ticks);
    for (unsigned i = 0; i < ticks.getTickCount(); ++i) {
        const double line = x.at(i, true, 1);
        painter.drawLine(QLineF(line, plot.top(), line, plot.bottom()));
        // The last major tick has no interval after it, so it gets no minor lines.
        if (i + 1 < ticks.getTickCount()) {
            for (unsigned j = 0; j < ticks.getSubTickCount(); ++j)
                painter.drawLine(QLineF(line + x.sub(j), plot.top(), line + x.sub(j), plot.bottom()));
        }
    }
}

void ChartXYRender::paintGridLineY(QPainter &painter, QRect &plot)
{
    const ChartXYGridTick &ticks = m_setting->getGrid()->getTickY();
    const AxisSpan y = spanY(plot, m_setting->getGrid()->getInset(), ticks);
    for (unsigned i = 0; i < ticks.getTickCount(); ++i) {
        const double line = y.at(i, true, -1);
        painter.drawLine(QLineF(plot.left(), line, plot.right(), line));
    }
}

void ChartXYRender::paintAxis(QPainter &painter, QRect &plot)
{
    painter.save();
    paintAxisX(painter, plot);
    paintAxisY(painter, plot);
    painter.restore();
}

void ChartXYRender::paintAxisX(QPainter &painter, QRect &plot)
{
    const QColor color = m_setting->getGrid()->getAxisColor();
    const QPen axisPen(color, kAxisPen), majorPen(color, kAxisPen), minorPen(color, 1);
    const ChartXYGridTick &ticks = m_setting->getGrid()->getTickX();
    const AxisSpan span = spanX(plot, m_setting->getGrid()->getInset(), ticks);
    painter.setPen(axisPen);
    painter.drawLine(QLineF(plot.left(), plot.bottom(), plot.right(), plot.bottom()));
    // Rebuilt at each paint, since the marks move with the viewport size. With 5 ticks and 5
    // subticks the list ends up with 4 * 4 + 1 = 17 entries.
    m_positions.clear();
    QPointF previous(0, 0);
    for (unsigned i = 0; i < ticks.getTickCount(); ++i) {
        const double x = span.at(i, false, 1);
        painter.setPen(majorPen);
        painter.drawLine(QLineF(x, plot.bottom(), x, plot.bottom() + kMajorMark));
        if (i + 1 >= ticks.getTickCount())
            continue;
        painter.setPen(minorPen);
        for (unsigned j = 0; j < ticks.getSubTickCount(); ++j) {
            const QPointF p(x + span.sub(j), plot.bottom());
            painter.drawLine(QLineF(p, QPointF(p.x(), plot.bottom() + kMinorMark)));
            // The shared end of two neighbouring intervals is listed once.
            if (std::fabs(p.x() - previous.x()) > kSamePoint || std::fabs(p.y() - previous.y()) > kSamePoint)
                m_positions.append(p.x());
            previous = p;
        }
    }
    // The pen still has the axis colour here, and the labels are drawn with it.
    paintAxisXTickvalue(painter, plot);
}

void ChartXYRender::paintAxisXTickvalue(QPainter &painter, QRect &plot)
{
    const ChartXYGridTick &ticks = m_setting->getGrid()->getTickX();
    const ChartXYLimitAxis limits = m_setting->getScale()->getLimit().getX();
    const AxisSpan span = spanX(plot, m_setting->getGrid()->getInset(), ticks);
    const int s = QFontInfo(painter.font()).pixelSize();
    // Each label box reaches a third of an interval to either side of its tick, which keeps a
    // third free between neighbours: at 101 pixels per interval a box is 67 wide.
    const double third = span.length / span.intervals / 3;
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    for (unsigned i = 0; i < ticks.getTickCount(); ++i) {
        const QString text = tickValueToString(chartTickValue(limits, ticks, i));
        painter.drawText(QRectF(span.at(i, false, 1) - third, plot.bottom() + kLabelGap, std::floor(2 * third), s),
                         text, option);
    }
}

void ChartXYRender::paintAxisY(QPainter &painter, QRect &plot)
{
    const QColor color = m_setting->getGrid()->getAxisColor();
    const QPen axisPen(color, kAxisPen), majorPen(color, kAxisPen), minorPen(color, 1);
    const ChartXYGridTick &ticks = m_setting->getGrid()->getTickY();
    const AxisSpan span = spanY(plot, m_setting->getGrid()->getInset(), ticks);
    painter.setPen(axisPen);
    painter.drawLine(QLineF(plot.left(), plot.bottom(), plot.left(), plot.top()));
    for (unsigned i = 0; i < ticks.getTickCount(); ++i) {
        const double y = span.at(i, false, -1);
        if (i + 1 < ticks.getTickCount()) {
            painter.setPen(minorPen);
            // Screen y grows downwards, so steps up the axis are subtracted.
            for (unsigned j = 0; j < ticks.getSubTickCount(); ++j)
                painter.drawLine(QLineF(plot.left(), y - span.sub(j), plot.left() - kMinorMark, y - span.sub(j)));
        }
        painter.setPen(majorPen);
        painter.drawLine(QLineF(plot.left(), y, plot.left() - kMajorMark, y));
    }
    paintAxisYTickvalue(painter, plot);
}

void ChartXYRender::paintAxisYTickvalue(QPainter &painter, QRect &plot)
{
    const int left = m_setting->getBorder()->getLeft();
    // A margin narrower than the spare part would give the label box a negative width.
    if (left < kYLabelSpare)
        return;
    const ChartXYGridTick &ticks = m_setting->getGrid()->getTickY();
    const ChartXYLimitAxis limits = m_setting->getScale()->getLimit().getY();
    const AxisSpan span = spanY(plot, m_setting->getGrid()->getInset(), ticks);
    const int s = QFontInfo(painter.font()).pixelSize();
    // Half the text height, rounded down: 13 pixels give 135 / 20 = 6. It centres the box on its
    // tick.
    const int half = (10 * s + 5) / 20;
    QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
    for (unsigned i = 0; i < ticks.getTickCount(); ++i) {
        const QString text = tickValueToString(chartTickValue(limits, ticks, i));
        // With a left margin of 64 the box runs from x = 64 - 48 - 12 = 4 to 52. The text is
        // right-aligned, so it ends 12 pixels from the axis, clear of the 8 pixel marks.
        painter.drawText(QRectF(plot.left() - (left - kYLabelSpare) - kLabelGap, span.at(i, false, -1) - half,
                                std::floor(double(left - kYLabelSpare)), s),
                         text, option);
    }
}

void ChartXYRender::paintData(QPainter &painter, QRect &data)
{
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    for (int c = 1; c < model->columnCount(); ++c)
        paintDataColumn(painter, data, c);
}

void ChartXYRender::paintDataColumn(QPainter &painter, QRect &data, int column)
{
    const QAbstractItemModel *model = m_view->model();
    const ChartXYLimit &limit = m_setting->getScale()->getLimit();
    // The limits' types set what counts as a point: a row is drawn only if its X and Y have
    // exactly these types.
    const int xKind = limit.getX().type(), yKind = limit.getY().type();
    const QVariant color = model->data(model->index(0, column), Qt::DecorationRole);
    // Saved for each column, so that a series without a colour does not take over the pen of the
    // one before it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Points beyond the limits are not clamped, so their lines have to be cut off at the data
    // area.
    painter.setClipRect(data, Qt::ReplaceClip);
    if (color.typeId() == QMetaType::QColor)
        painter.setPen(QPen(color.value<QColor>(), kDataPen, Qt::SolidLine));
    bool first = true;
    QPointF previous;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QVariant x = model->data(model->index(r, 0), Qt::DisplayRole);
        const QVariant y = model->data(model->index(r, column), Qt::DisplayRole);
        // A cell of another kind (an empty one, say) is skipped: its
        // neighbours are joined.
        if (x.typeId() != xKind || y.typeId() != yKind)
            continue;
        const QPointF p = dataGridPosition(data, x, y);
        // The first point is joined to itself, which spares the loop a special case.
        if (first) {
            previous = p;
            first = false;
        }
        painter.drawLine(QLineF(previous, p));
        previous = p;
    }
    painter.restore();
}

QPointF ChartXYRender::dataGridPosition(QRect &data, const QVariant &x, const QVariant &y)
{
    const ChartXYLimit &limit = m_setting->getScale()->getLimit();
    // Linear mapping from the limits to the edges of the data area. For limits 0 and 10 and edges
    // 72 and 475, X = 5 gives (-5 * 72 - 5 * 475) / -10 = 273.5, the middle. For Y the minimum
    // maps to the bottom edge.
    const double X = chartValueToReal(x), Y = chartValueToReal(y);
    const double xMin = chartValueToReal(limit.getX().getMinimum());
    const double xMax = chartValueToReal(limit.getX().getMaximum());
    const double yMin = chartValueToReal(limit.getY().getMinimum());
    const double yMax = chartValueToReal(limit.getY().getMaximum());
    // Equal limits: no scale to divide by; the points sit at the axis (left, bottom).
    const double px = xMin == xMax ? data.left() : ((X - xMax) * data.left() - (X - xMin) * data.right()) / (xMin - xMax);
    const double py = yMin == yMax ? data.bottom()
                                   : ((Y - yMax) * data.bottom() - (Y - yMin) * data.top()) / (yMin - yMax);
    return QPointF(px, py);
}

// ---- ChartXY ----------------------------------------------------------------------

ChartXY::ChartXY(QWidget *parent)
    : QAbstractItemView(parent), m_setting(new ChartXYSetting(this)), m_render(new ChartXYRender(this, m_setting))
{
}

ChartXY::~ChartXY()
{
    // The renderer goes first because it holds a pointer to the settings. Deleting a QObject child
    // takes it off its parent's list, so neither is deleted twice.
    delete m_render;
    delete m_setting;
}

bool ChartXY::hitPlot(int x, int y) const
{
    const ChartXYBorder *b = m_setting->getBorder();
    const int w = viewport()->width(), h = viewport()->height();
    return b->getTop() <= y && y <= h - b->getBottom() && b->getLeft() <= x && x <= w - b->getRight();
}

void ChartXY::updateChart()
{
    ChartXYGrid *grid = m_setting->getGrid();
    // The limits are worked out per interval, hence tick counts less one. In this class only
    // dataChanged leads here; after other changes to the model or the ticks the caller has to call
    // it.
    m_setting->getScale()->updateLimit(model(), grid->getTickX().getTickCount() - 1,
                                       grid->getTickY().getTickCount() - 1);
    viewport()->update();
}

void ChartXY::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && hitPlot(p.x(), p.y()))
        viewport()->setCursor(Qt::CrossCursor);
}

void ChartXY::mouseReleaseEvent(QMouseEvent *event)
{
    viewport()->setCursor(Qt::ArrowCursor);
    const QPointF p = event->position();
    // Any button's release reports, and the inset beside the marks counts as plot. A release
    // there, right of the last mark, sends -1, so receivers must expect it.
    if (hitPlot(p.toPoint().x(), p.toPoint().y()))
        emit sigPointIndex(m_render->pointIndex(p.x()));
}

void ChartXY::paintEvent(QPaintEvent *)
{
    m_render->paint();
}

void ChartXY::resizeEvent(QResizeEvent *)
{
    // Nothing to recompute for the chart: each paint reads the viewport's size anew.
    updateGeometries();
}

void ChartXY::scrollContentsBy(int, int) {}

void ChartXY::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    updateChart();
}

// The overrides from here on answer for a view without visible items: the chart fills the
// viewport, does not scroll, and no model index has a place on screen.
QRect ChartXY::visualRect(const QModelIndex &) const { return QRect(); }
void ChartXY::scrollTo(const QModelIndex &, ScrollHint) { update(); }
QModelIndex ChartXY::indexAt(const QPoint &) const { return QModelIndex(); }
QModelIndex ChartXY::moveCursor(CursorAction, Qt::KeyboardModifiers) { return QModelIndex(); }
int ChartXY::horizontalOffset() const { return 0; }
int ChartXY::verticalOffset() const { return 0; }
bool ChartXY::isIndexHidden(const QModelIndex &) const { return false; }
void ChartXY::setSelection(const QRect &, QItemSelectionModel::SelectionFlags) { update(); }
QRegion ChartXY::visualRegionForSelection(const QItemSelection &) const { return QRegion(); }
