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
// ties keep the value met first. An empty cell takes no part: counted as 0
// it could end the scan as a limit, and an axis without limits draws nothing.
void takeExtreme(QVariant &extreme, const QVariant &value, bool maximum)
{
    if (!value.isValid())
        return;
    if (!extreme.isValid()) {
        extreme = value;
        return;
    }
    const double v = chartValueToReal(value), e = chartValueToReal(extreme);
    if (maximum ? v > e : v < e)
        extreme = value;
}

// Whole-number arithmetic where the values are whole multiples of the step
// (counts always are), reals otherwise.
qint64 ceilDiv(qint64 a, qint64 b) { return a / b + ((a % b != 0 && (a > 0) == (b > 0)) ? 1 : 0); }
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0 && (a > 0) != (b > 0)) ? 1 : 0); }
double ceilDiv(double a, double b) { return std::ceil(a / b); }
double floorDiv(double a, double b) { return std::floor(a / b); }
bool finite(qint64) { return true; }
bool finite(double v) { return std::isfinite(v); }

// Steps 2 to 4 of the nice scale in units of the step s (a < b, n >= 1):
// the interval is k steps, the smallest k for which the lowest multiple of
// the interval at or above b lies within n intervals above a. Within the ks
// that share one multiple count m the bottom m k - n k moves linearly, so
// each such run is judged at once instead of k by k. False when no interval
// fits (a negative minimum with a single interval that must start at 0).
template <typename T>
bool niceUnits(T a, T b, T n, T *low, T *top)
{
    const T range = b - a;
    T k = std::max<T>(1, ceilDiv(range, n));
    if (b < 0) {
        // The top climbs from the minimum in whole intervals; after the shift
        // the interval starts at the minimum itself.
        *low = a;
        *top = a + n * k;
        return true;
    }
    for (int guard = 0; guard < 100000; ++guard) {
        const T m = b > 0 ? ceilDiv(b, k) : T(0);
        const T t = m * k;
        const T l = t - n * k;
        if (l <= a) {
            // Shifted up by whole intervals while the bottom stays at or below a.
            const T shifts = floorDiv(a - l, k);
            *low = l + shifts * k;
            *top = t + shifts * k;
            return true;
        }
        // The last k with the same multiple count m (none after it for m < 2).
        const bool lastRun = m < 2;
        T runEnd = lastRun ? k : ceilDiv(b, m - 1) - 1;
        while (!lastRun && runEnd > k && ceilDiv(b, runEnd) != m)
            --runEnd;
        T next = k + 1;
        if (m < n) {
            // The bottom falls as k grows: the first k that reaches a.
            const T need = ceilDiv(-a, n - m);
            if (need <= k)
                next = k + 1;
            else if (lastRun || need <= runEnd)
                next = need;
            else
                next = runEnd + 1;
        } else {
            // The bottom stays or rises within the run: the next run.
            if (lastRun)
                return false;
            next = runEnd + 1;
        }
        if (!finite(next))
            return false;
        k = std::max<T>(k + 1, next);
    }
    return false;
}

// The nice-scale rule on reals: a < b, n >= 1.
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
    const double ua = a / s, ub = b / s;
    constexpr double kWhole = 1e15; // below this a double holds every whole number
    const bool whole = std::fabs(ua) < kWhole && std::fabs(ub) < kWhole && std::fabs(ua - std::round(ua)) < 1e-6 &&
                       std::fabs(ub - std::round(ub)) < 1e-6;
    if (whole) {
        qint64 l, t;
        if (!niceUnits<qint64>(qint64(std::llround(ua)), qint64(std::llround(ub)), qint64(n), &l, &t))
            return false;
        *low = double(l) * s;
        *top = double(t) * s;
        return true;
    }
    double l, t;
    if (!niceUnits<double>(ua, ub, n, &l, &t))
        return false;
    *low = l * s;
    *top = t * s;
    return true;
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
