#pragma once

#include "common/search/chartxyscale.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QList>
#include <QObject>

class QPainter;

// Margins between the view's edges and the plot, and the colour around it.
class ChartXYBorder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    int getTop() const { return m_top; }
    int getRight() const { return m_right; }
    int getBottom() const { return m_bottom; }
    int getLeft() const { return m_left; }
    QColor getColor() const { return m_color; }
    void setTop(int v) { m_top = v; }
    void setRight(int v) { m_right = v; }
    void setBottom(int v) { m_bottom = v; }
    void setLeft(int v) { m_left = v; }
    void setColor(const QColor &c) { m_color = c; }

private:
    int m_top = 16;
    int m_right = 16;
    int m_bottom = 64; // the X labels
    int m_left = 64;   // the Y labels
    QColor m_color = Qt::white;
};

// The plot's grid: inset of the first and last ticks, colours, background
// and the tick counts of both axes.
class ChartXYGrid : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    int getInset() const { return m_inset; }
    QColor getGridColor() const { return m_gridColor; }
    void setGridColor(const QColor &c) { m_gridColor = c; }
    QBrush getBackground() const { return m_background; }
    void setBackground(const QBrush &b) { m_background = b; }
    QColor getAxisColor() const { return m_axisColor; }
    void setAxisColor(const QColor &c) { m_axisColor = c; }
    ChartXYGridTick &getTickX() { return m_tickX; }
    ChartXYGridTick &getTickY() { return m_tickY; }

private:
    int m_inset = 8;
    QColor m_gridColor = QColor(192, 192, 192, 255);
    QBrush m_background;
    QColor m_axisColor = QColor(0, 0, 0, 255);
    ChartXYGridTick m_tickY;
    ChartXYGridTick m_tickX;
};

class ChartXYSetting : public QObject
{
    Q_OBJECT

public:
    explicit ChartXYSetting(QObject *parent = nullptr);
    ChartXYBorder *getBorder() const { return m_border; }
    ChartXYGrid *getGrid() const { return m_grid; }
    ChartXYScale *getScale() const { return m_scale; }

private:
    ChartXYBorder *m_border;
    ChartXYGrid *m_grid;
    ChartXYScale *m_scale;
};

class ChartXY;

// Paints a chart: the border colour, the plot with its dotted grid, the axes
// with their marks and labels, and one polyline per series. Keeps the x
// positions of the X axis's marks from the last paint for the hit test.
class ChartXYRender : public QObject
{
    Q_OBJECT

public:
    ChartXYRender(ChartXY *view, ChartXYSetting *setting);
    // The first mark at or right of x; -1 when none is.
    int pointIndex(double x) const;
    const QList<double> &markPositions() const { return m_positions; }

    static QString tickValueToString(const QVariant &value);

public slots:
    void paint();

protected slots:
    void paintBorder(QPainter &painter);
    void paintGrid(QPainter &painter);
    void paintGridLine(QPainter &painter, QRect &plot);
    void paintGridLineX(QPainter &painter, QRect &plot);
    void paintGridLineY(QPainter &painter, QRect &plot);
    void paintAxis(QPainter &painter, QRect &plot);
    void paintAxisX(QPainter &painter, QRect &plot);
    void paintAxisXTickvalue(QPainter &painter, QRect &plot);
    void paintAxisY(QPainter &painter, QRect &plot);
    void paintAxisYTickvalue(QPainter &painter, QRect &plot);
    void paintData(QPainter &painter, QRect &data);
    void paintDataColumn(QPainter &painter, QRect &data, int column);
    QPointF dataGridPosition(QRect &data, const QVariant &x, const QVariant &y);

private:
    ChartXY *m_view;
    QWidget *m_viewport;
    ChartXYSetting *m_setting;
    QList<double> m_positions;
};

// A line chart over an item model: column 0 holds the X values, every other
// column one series (its colour in the decoration role of row 0). A release
// inside the plot reports the first X mark at or right of the pointer.
class ChartXY : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit ChartXY(QWidget *parent = nullptr);
    ~ChartXY() override;

    ChartXYSetting *getSetting() const { return m_setting; }
    ChartXYRender *getRender() const { return m_render; }
    // Inside the plot (the border's margins, every bound included).
    bool hitPlot(int x, int y) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

public slots:
    void updateChart();

signals:
    void sigPointIndex(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

private:
    ChartXYSetting *m_setting;
    ChartXYRender *m_render;
};
