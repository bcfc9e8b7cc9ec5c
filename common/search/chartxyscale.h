#pragma once

#include <QObject>
#include <QVariant>

#include <cstdint>

class QAbstractItemModel;

// Values of the chart: QVariants of four kinds told apart by their type:
// time of day, date-time, date, and number (anything else convertible to
// double). Comparisons and positions use chartValueToReal.

// Time of day: milliseconds since midnight; date-time and date: milliseconds
// since 1970 UTC (a date from its local midnight); a number: its value;
// anything else (and an invalid value): 0.
double chartValueToReal(const QVariant &value);
// Tick values back from a millisecond count.
QVariant chartTimeFromMSecs(quint64 msecs);
// A date-time in the given zone (local time by default).
QVariant chartDateTimeFromMSecs(quint64 msecs, Qt::TimeSpec spec = Qt::LocalTime);
QVariant chartDateFromMSecs(quint64 msecs);

// Tick counts of one axis: major ticks with both ends, minor marks per major
// interval with both ends of the interval. Neither is below 2.
class ChartXYGridTick
{
public:
    static constexpr unsigned kMinimum = 2;
    unsigned getTickCount() const { return m_tickCount; }
    void setTickCount(unsigned count) { m_tickCount = count < kMinimum ? kMinimum : count; }
    unsigned getSubTickCount() const { return m_subTickCount; }
    void setSubTickCount(unsigned count) { m_subTickCount = count < kMinimum ? kMinimum : count; }

private:
    unsigned m_tickCount = 4;
    unsigned m_subTickCount = 4;
};

// The limits of one axis.
class ChartXYLimitAxis
{
public:
    ChartXYLimitAxis() = default;
    ChartXYLimitAxis(const QVariant &minimum, const QVariant &maximum) : m_minimum(minimum), m_maximum(maximum) {}
    QVariant getMinimum() const { return m_minimum; }
    QVariant getMaximum() const { return m_maximum; }
    // The common type of the two ends; QMetaType::UnknownType when they differ
    // or are both invalid.
    int type() const;
    bool canConvert(int typeId) const;
    bool operator!=(const ChartXYLimitAxis &other) const
    {
        return m_minimum != other.m_minimum || m_maximum != other.m_maximum;
    }
    bool operator==(const ChartXYLimitAxis &other) const { return !(*this != other); }

private:
    QVariant m_minimum;
    QVariant m_maximum;
};

// The limits of both axes.
class ChartXYLimit
{
public:
    ChartXYLimitAxis &getX() { return xAxis; }
    ChartXYLimitAxis &getY() { return yAxis; }
    const ChartXYLimitAxis &getX() const { return xAxis; }
    const ChartXYLimitAxis &getY() const { return yAxis; }
    bool operator!=(const ChartXYLimit &other) const { return xAxis != other.xAxis || yAxis != other.yAxis; }

    ChartXYLimitAxis xAxis;
    ChartXYLimitAxis yAxis;
};

// The value shown at tick `tick` of an axis with these limits and counts:
// the ends themselves at the first and last tick, evenly spaced values in
// between (whole milliseconds for the time kinds); invalid without a kind.
QVariant chartTickValue(const ChartXYLimitAxis &limits, const ChartXYGridTick &ticks, unsigned tick);

// The axis limits of one chart, taken from its model.
class ChartXYScale : public QObject
{
    Q_OBJECT

public:
    explicit ChartXYScale(QObject *parent = nullptr) : QObject(parent) {}

    ChartXYLimit &getLimit() { return m_limit; }
    const ChartXYLimit &getLimit() const { return m_limit; }
    void setLimit(const ChartXYLimit &other)
    {
        if (m_limit != other)
            m_limit = other;
    }
    bool getAutoLimit() const { return m_autoLimit; }
    void setAutoLimit(bool on) { m_autoLimit = on; }
    bool getNiceScale() const { return m_niceScale; }
    void setNiceScale(bool on) { m_niceScale = on; }

    // With autoLimit: column 0 of every row gives the X limits, every other
    // column together the Y limits (empty cells left out); with niceScale,
    // numeric limits are then widened to whole steps.
    void updateLimit(QAbstractItemModel *model, unsigned xIntervals, unsigned yIntervals);

    // Widens numeric limits to `intervals` equal intervals, each a whole
    // number of steps (step, step / 10, ...), that cover both values: the
    // upper limit a whole multiple of the interval while it is not negative,
    // the lower one the minimum itself for a negative maximum. Time kinds,
    // mixed kinds, equal values, a minimum above its maximum and a count of 0
    // stay unchanged. Computed directly, so any range takes the same short time.
    static void niceScale(QVariant &minimum, QVariant &maximum, unsigned intervals, double step);

private:
    ChartXYLimit m_limit;      // all four ends invalid until the first update
    bool m_autoLimit = false;
    bool m_niceScale = false;
};
