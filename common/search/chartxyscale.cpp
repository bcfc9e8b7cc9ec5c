#include "common/search/chartxyscale.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

constexpr quint64 kMsecsPerDay = 86400000;
constexpr quint64 kMsecsPerHour = 3600000;
constexpr quint64 kMsecsPerMinute = 60000;
constexpr quint64 kMsecsPerSecond = 1000;

bool isTimeKind(int type)
{
    return type == QMetaType::QTime || type == QMetaType::QDateTime || type == QMetaType::QDate;
}

// Updates a running minimum or maximum: an invalid one is always replaced,
// ties keep the value met first.
void takeExtreme(QVariant &extreme, const QVariant &value, bool maximum)
{
    if (!extreme.isValid()) {
        extreme = value;
        return;
    }
    const double v = chartValueToReal(value), e = chartValueToReal(extreme);
    if (maximum ? v > e : v < e)
        extreme = value;
}

// The interval of the nice scale for a step s: the smallest whole multiple
// k x s with k x s x n >= range (at least one step).
double firstMultiple(double range, double s, double n)
{
    double k = std::max(1.0, std::ceil(range / (s * n)));
    while (k * s * n < range)
        ++k;
    while (k > 1 && (k - 1) * s * n >= range)
        --k;
    return k;
}

// The nice-scale rule on reals: a < b, n >= 1. False when no interval fits
// (a negative minimum with a single interval that must start at 0).
bool niceLimits(double a, double b, double n, double step, double *low, double *top)
{
    const double range = b - a;
    // 1. The largest of step, step / 10, ... with s x n <= range.
    double s = step;
    while (s * n > range) {
        const double t = s / 10;
        if (t <= 0)
            break;
        s = t;
    }
    double k = firstMultiple(range, s, n);
    if (b < 0) {
        // The top climbs from the minimum in whole intervals; after the shift
        // the interval starts at the minimum itself.
        *low = a;
        *top = a + n * k * s;
        return true;
    }
    // 2. and 3. The smallest k (k x s the interval) whose lowest multiple of
    // the interval at or above b lies within n intervals above a. Within
    // the ks sharing one multiple count m, the bottom m x ks - n x ks moves
    // linearly, so each such run is judged at once instead of k by k.
    for (int guard = 0; guard < 100000; ++guard) {
        const double inc = k * s;
        const double m = b > 0 ? std::ceil(b / inc) : 0.0;
        const double t = m * inc;
        const double l = t - n * inc;
        if (l <= a) {
            // 4. Shift up by whole intervals while the bottom stays at or below a.
            const double shifts = std::floor((a - l) / inc);
            *low = l + shifts * inc;
            *top = t + shifts * inc;
            if (*low + inc <= a) { // rounding: one more
                *low += inc;
                *top += inc;
            }
            return true;
        }
        // The last k with the same multiple count m.
        double runEnd = m >= 2 ? std::ceil(b / ((m - 1) * s)) - 1 : INFINITY;
        while (std::isfinite(runEnd) && runEnd > k && std::ceil(b / (runEnd * s)) != m)
            --runEnd;
        double next = k + 1;
        if (m < n) {
            // The bottom falls as k grows: the first k that reaches a.
            const double need = std::ceil(-a / ((n - m) * s));
            if (need <= k)
                next = k + 1;
            else if (need <= runEnd)
                next = need;
            else if (std::isfinite(runEnd))
                next = runEnd + 1;
            else
                return false;
        } else {
            // The bottom stays or rises within the run: the next run.
            if (!std::isfinite(runEnd))
                return false;
            next = runEnd + 1;
        }
        k = std::max(k + 1, next);
    }
    return false;
}

} // namespace

double chartValueToReal(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? double(t.msecsSinceStartOfDay()) : 0.0;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? double(d.startOfDay().toMSecsSinceEpoch()) : 0.0;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        return t.isValid() ? double(t.toMSecsSinceEpoch()) : 0.0;
    }
    default:
        break;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? v : 0.0;
}

QVariant chartTimeFromMSecs(quint64 t)
{
    return QTime(int((t % kMsecsPerDay) / kMsecsPerHour), int((t % kMsecsPerHour) / kMsecsPerMinute),
                 int((t % kMsecsPerMinute) / kMsecsPerSecond), int(t % kMsecsPerSecond));
}

QVariant chartDateTimeFromMSecs(quint64 t, Qt::TimeSpec spec)
{
    QDateTime moment;
    moment.setTimeSpec(spec);
    moment.setMSecsSinceEpoch(qint64(t));
    return moment;
}

QVariant chartDateFromMSecs(quint64 t)
{
    return chartDateTimeFromMSecs(t).toDateTime().date();
}

int ChartXYLimitAxis::type() const
{
    const int a = m_minimum.typeId(), b = m_maximum.typeId();
    return a == b ? a : int(QMetaType::UnknownType);
}

bool ChartXYLimitAxis::canConvert(int typeId) const
{
    const QMetaType target(typeId);
    return m_minimum.canConvert(target) && m_maximum.canConvert(target);
}

QVariant chartTickValue(const ChartXYLimitAxis &limits, const ChartXYGridTick &ticks, unsigned tick)
{
    const int kind = limits.type();
    if (kind == QMetaType::UnknownType)
        return QVariant();
    const unsigned last = ticks.getTickCount() - 1;
    if (tick == 0)
        return limits.getMinimum();
    if (tick == last)
        return limits.getMaximum();
    const double n = last, i = tick;
    auto between = [n, i](double lo, double hi) { return lo * (n - i) / n + hi * i / n; };
    switch (kind) {
    case QMetaType::QTime: {
        const quint64 lo = quint64(chartValueToReal(limits.getMinimum()));
        const quint64 hi = quint64(chartValueToReal(limits.getMaximum()));
        return chartTimeFromMSecs(quint64(between(double(lo), double(hi))));
    }
    case QMetaType::QDateTime: {
        const QDateTime lo = limits.getMinimum().toDateTime();
        const QDateTime hi = limits.getMaximum().toDateTime();
        const double v = between(double(quint64(lo.toMSecsSinceEpoch())), double(quint64(hi.toMSecsSinceEpoch())));
        // Ticks keep the zone of the limits: a UTC day shows its own hours.
        return chartDateTimeFromMSecs(quint64(v), lo.timeSpec());
    }
    case QMetaType::QDate: {
        const QDateTime lo = limits.getMinimum().toDate().startOfDay();
        const QDateTime hi = limits.getMaximum().toDate().startOfDay();
        const double v = between(double(quint64(lo.toMSecsSinceEpoch())), double(quint64(hi.toMSecsSinceEpoch())));
        return chartDateFromMSecs(quint64(v));
    }
    default:
        break;
    }
    if (!limits.canConvert(QMetaType::Double))
        return QVariant();
    return QVariant(between(limits.getMinimum().toDouble(), limits.getMaximum().toDouble()));
}

void ChartXYScale::updateLimit(QAbstractItemModel *model, unsigned xIntervals, unsigned yIntervals)
{
    if (!m_autoLimit || !model)
        return;
    QVariant xMin, xMax, yMin, yMax;
    const int rows = model->rowCount(), columns = model->columnCount();
    for (int r = 0; r < rows; ++r) {
        const QVariant x = model->data(model->index(r, 0), Qt::DisplayRole);
        takeExtreme(xMin, x, false);
        takeExtreme(xMax, x, true);
        for (int c = 1; c < columns; ++c) {
            const QVariant y = model->data(model->index(r, c), Qt::DisplayRole);
            takeExtreme(yMin, y, false);
            takeExtreme(yMax, y, true);
        }
    }
    if (m_niceScale) {
        niceScale(xMin, xMax, xIntervals, 1.0);
        niceScale(yMin, yMax, yIntervals, 1.0);
    }
    m_limit.xAxis = ChartXYLimitAxis(xMin, xMax);
    m_limit.yAxis = ChartXYLimitAxis(yMin, yMax);
}

void ChartXYScale::niceScale(QVariant &minimum, QVariant &maximum, unsigned intervals, double step)
{
    const int type = minimum.typeId();
    if (isTimeKind(type) || !minimum.canConvert<double>() || type != maximum.typeId() || intervals == 0)
        return;
    const double a = chartValueToReal(minimum), b = chartValueToReal(maximum);
    if (!(a < b) || !std::isfinite(a) || !std::isfinite(b) || !(step > 0))
        return;
    double low = 0, top = 0;
    if (!niceLimits(a, b, double(intervals), step, &low, &top))
        return;
    QVariant newMinimum(low), newMaximum(top);
    newMinimum.convert(QMetaType(type));
    newMaximum.convert(QMetaType(type));
    minimum = newMinimum;
    maximum = newMaximum;
}
