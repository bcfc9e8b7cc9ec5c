/*
 * Checks a chart's axis arithmetic without a window, then the painted chart and its answer to
 * clicks. The scale tests go through nice(), which calls the program's rounding, and compare the
 * limits with rows worked by hand or with niceScaleByLoops(), a slow second way to the same
 * result. The tick tests feed such limits into chartTickValue(). Mark positions come out of a
 * paint, so the tests that need them show the chart, wait for its window and repaint before they
 * look. No test leaves state for another: each builds its own ticks, scale, model or chart.
 */
#include "client/search/chartxy.h"
#include "common/search/chartxyscale.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <cmath>

namespace {

// The nice-scale rule step by step, as it reads (for ranges where its loops
// are short), carried out exactly: in whole units of its step.
void niceScaleByLoops(double a, double b, double n, double step, double *low, double *top)
{
    const double range = b - a;
    double s = step;
    // Takes a tenth of the step until n steps fit in the range. For a range of 3 and n = 20, 20
    // steps of 1 are too many but 20 of 0.1 make 2, so s ends at 0.1.
    while (s * n > range) {
        const double t = s / 10;
        // A range of 0 would shrink the step until it underflows. The last step above 0 is kept,
        // since a and b are divided by it below.
        if (t <= 0)
            break;
        s = t;
    }
    // From here on everything is counted in whole steps. Rounding takes off the error of dividing
    // by 0.1 or 0.01, so the comparisons below are exact.
    const qint64 A = std::llround(a / s), B = std::llround(b / s), N = qint64(n);
    // The narrowest interval, in steps, whose n copies cover the range. [3,37] with n = 5 needs
    // 34: intervals of 6 make 30 and fall short, 7 make 35.
    qint64 inc = 0;
    if (B > A)
        do
            ++inc;
        while (inc * N < B - A);
    qint64 total = inc * N;
    qint64 t = B, l = A;
    for (;;) {
        // The top is the first value at or above B, counted in intervals from 0, or from the low
        // end when the top is below 0. For [3,37]/5 and an interval of 7 that is 42.
        qint64 x = t >= 0 ? 0 : l;
        while (x < B)
            x += inc;
        t = x;
        // The low end lies n intervals below the top. 42 - 35 = 7 is above 3, so the interval
        // widens to 8; then the top is 40, the low end 0, and the loop ends.
        l = t - total;
        if (l <= A)
            break;
        ++inc;
        total = inc * N;
    }
    // Moves both ends up while a whole interval below the minimum is unused. [-5,5]/5 arrives as
    // -9..6 with an interval of 3 and leaves as -6..9.
    while (l + inc <= A) {
        l += inc;
        t += inc;
    }
    *low = double(l) * s;
    *top = double(t) * s;
}

QPair<QVariant, QVariant> nice(const QVariant &minimum, const QVariant &maximum, unsigned n)
{
    // niceScale() writes the new limits into its arguments, so it gets copies and the caller's
    // values stay as they were.
    QVariant a = minimum, b = maximum;
    ChartXYScale::niceScale(a, b, n, 1.0);
    return {a, b};
}

} // namespace

class TestChartXY : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here, and calls a test once for each row of the
    // function with the same name and "_data".
    void workedValues_data();
    void workedValues();
    void directFormEqualsTheSteps();
    void hugeCountsAreQuick();
    void limitsLeftAlone();
    void tickCountsAtLeastTwo();
    void tickValues();
    void limitScan();
    void markPositions();
    void sharedEndsCountOnce();
    void clicksGiveTheMarkToTheRight();
    void labelTexts_data();
    void labelTexts();
    void narrowViewShowsOnlyTheBorder();
    void equalLimitsDrawAtTheAxis();
};

void TestChartXY::workedValues_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("intervals");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("top");
    QTest::newRow("[0,37]/1") << 0 << 37 << 1 << 0 << 37;
    // A single interval has to start at 0 here: widths 34 to 36 counted from 0 put the low end
    // above 3, and 37 is the first that gives 0.
    QTest::newRow("[3,37]/1") << 3 << 37 << 1 << 0 << 37;
    QTest::newRow("[0,37]/5") << 0 << 37 << 5 << 0 << 40;
    QTest::newRow("[3,37]/5") << 3 << 37 << 5 << 0 << 40;
    // The first try with intervals of 2 is -2..8. The unused interval below 0 moves to the top,
    // which makes 0..10.
    QTest::newRow("[0,7]/5") << 0 << 7 << 5 << 0 << 10;
    QTest::newRow("[-5,5]/5") << -5 << 5 << 5 << -6 << 9;
    QTest::newRow("[-20,-10]/5") << -20 << -10 << 5 << -20 << -10;
    // With a negative top the counting starts at the minimum instead of 0, so -23 stays although
    // it is no multiple of the interval 3.
    QTest::newRow("[-23,-10]/5") << -23 << -10 << 5 << -23 << -8;
}

void TestChartXY::workedValues()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, intervals);
    QFETCH(int, low);
    QFETCH(int, top);
    const auto limits = nice(minimum, maximum, unsigned(intervals));
    QCOMPARE(limits.first.typeId(), int(QMetaType::Int)); // ints stay ints
    QCOMPARE(limits.first.toInt(), low);
    QCOMPARE(limits.second.toInt(), top);
}

void TestChartXY::directFormEqualsTheSteps()
{
    // Counts are ints, and the limits come back as ints, steps of a tenth
    // and less included.
    QRandomGenerator random(27);
    // The fixed seed gives the same cases on each run. a lies in -300..299, b is 1 to 400 above it
    // and n is 1 to 20, so no range is empty or inverted.
    for (int i = 0; i < 20000; ++i) {
        const int a = random.bounded(-300, 300);
        const int b = a + 1 + random.bounded(400);
        const unsigned n = 1 + random.bounded(20u);
        // A negative minimum with one interval from 0 never ends by the steps.
        if (n == 1 && a < 0 && b > 0)
            continue;
        double low, top;
        niceScaleByLoops(a, b, n, 1.0, &low, &top);
        const auto limits = nice(a, b, n);
        // The loops give fractions once the step is below 1, while the limits under test are ints,
        // so the reference is rounded before the compare.
        QVERIFY2(limits.first.toInt() == qRound(low) && limits.second.toInt() == qRound(top),
                 qPrintable(QStringLiteral("[%1,%2]/%3: %4..%5, steps %6..%7")
                                .arg(a).arg(b).arg(n)
                                .arg(limits.first.toInt()).arg(limits.second.toInt()).arg(low).arg(top)));
        QVERIFY(limits.first.toInt() <= a && limits.second.toInt() >= b);
    }
}

void TestChartXY::hugeCountsAreQuick()
{
    QElapsedTimer timer;
    timer.start();
    for (unsigned n : {1u, 5u, 16u, 20u}) {
        // The loops could not do this in time: for 5 intervals they would raise the width one by
        // one up to 400000000.
        const auto limits = nice(0, 2000000000, n);
        QVERIFY(limits.first.toLongLong() <= 0);
        QVERIFY(limits.second.toLongLong() >= 2000000000);
        // A short range far from 0. With 5 intervals of 2, counting from 0 up to the top would
        // take 1000000000 steps.
        const auto far = nice(1999999990, 2000000000, n);
        QVERIFY(far.first.toLongLong() <= 1999999990 && far.second.toLongLong() >= 2000000000);
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void TestChartXY::limitsLeftAlone()
{
    // Equal, inverted, time kinds, mixed kinds, no intervals: unchanged.
    QCOMPARE(nice(5, 5, 4), qMakePair(QVariant(5), QVariant(5)));
    QCOMPARE(nice(9, 3, 4), qMakePair(QVariant(9), QVariant(3)));
    QCOMPARE(nice(3, 9, 0), qMakePair(QVariant(3), QVariant(9)));
    QCOMPARE(nice(3, 9.5, 4), qMakePair(QVariant(3), QVariant(9.5)));
    const QDateTime a(QDate(2012, 5, 1), QTime(0, 0), Qt::UTC), b = a.addDays(1);
    QCOMPARE(nice(a, b, 24), qMakePair(QVariant(a), QVariant(b)));
    QCOMPARE(nice(QTime(1, 0), QTime(2, 0), 4), qMakePair(QVariant(QTime(1, 0)), QVariant(QTime(2, 0))));
    // One interval counted from 0 has its top at a positive multiple of its width, so its low end
    // is 0 or more and cannot reach -5.
    QCOMPARE(nice(-5, 5, 1), qMakePair(QVariant(-5), QVariant(5))); // no interval fits
}

void TestChartXY::tickCountsAtLeastTwo()
{
    ChartXYGridTick ticks;
    QCOMPARE(ticks.getTickCount(), 4u);
    QCOMPARE(ticks.getSubTickCount(), 4u);
    // n ticks bound n - 1 intervals. Fewer than 2 ticks would leave no interval to divide the axis
    // by, so 0 and 1 are raised to 2.
    ticks.setTickCount(0);
    QCOMPARE(ticks.getTickCount(), 2u);
    ticks.setTickCount(1);
    QCOMPARE(ticks.getTickCount(), 2u);
    ticks.setSubTickCount(1);
    QCOMPARE(ticks.getSubTickCount(), 2u);
    ticks.setTickCount(25);
    QCOMPARE(ticks.getTickCount(), 25u);
}

void TestChartXY::tickValues()
{
    ChartXYGridTick ticks;
    ticks.setTickCount(6);
    // The limits become 0..40, and six ticks bound five intervals of 8.
    const auto limits = nice(3, 37, 5);
    const ChartXYLimitAxis axis(limits.first, limits.second);
    QList<double> values;
    for (unsigned i = 0; i < 6; ++i)
        values << chartTickValue(axis, ticks, i).toDouble();
    QCOMPARE(values, (QList<double>{0, 8, 16, 24, 32, 40}));
    // Date-times: evenly spaced instants, the last one the maximum itself.
    const QDateTime from(QDate(2012, 5, 1), QTime(0, 0), Qt::UTC), to = from.addDays(1);
    ticks.setTickCount(25);
    const ChartXYLimitAxis day(from, to);
    // 25 ticks cut the day into 24 intervals of 3600 s, so tick 1 is 01:00 and tick 13 is 13:00.
    QCOMPARE(chartTickValue(day, ticks, 1).toDateTime(), from.addSecs(3600));
    QCOMPARE(chartTickValue(day, ticks, 13).toDateTime().toString(QStringLiteral("hh:mm")), QStringLiteral("13:00"));
    QCOMPARE(chartTickValue(day, ticks, 24), QVariant(to));
    // No kind: invalid.
    QVERIFY(!chartTickValue(ChartXYLimitAxis(QVariant(3), QVariant(QTime(1, 0))), ticks, 1).isValid());
}

void TestChartXY::limitScan()
{
    QStandardItemModel model(3, 3);
    // Column 0 holds the X values, the other two columns the Y values. Four of the six Y cells
    // stay empty; counted as 0 they would pull the Y minimum below 3.
    model.setData(model.index(0, 0), 5);
    model.setData(model.index(1, 0), 1);
    model.setData(model.index(2, 0), 9);
    model.setData(model.index(0, 1), 3);
    model.setData(model.index(1, 2), 37);
    ChartXYScale scale;
    scale.updateLimit(&model, 3, 5);
    QVERIFY(!scale.getLimit().getX().getMinimum().isValid()); // autoLimit off
    scale.setAutoLimit(true);
    scale.updateLimit(&model, 3, 5);
    QCOMPARE(scale.getLimit().getX().getMinimum(), QVariant(1));
    QCOMPARE(scale.getLimit().getX().getMaximum(), QVariant(9));
    QCOMPARE(scale.getLimit().getY().getMinimum(), QVariant(3)); // empty cells are replaced
    QCOMPARE(scale.getLimit().getY().getMaximum(), QVariant(37));
    scale.setNiceScale(true);
    scale.updateLimit(&model, 3, 5);
    QCOMPARE(scale.getLimit().getY().getMinimum(), QVariant(0));
    QCOMPARE(scale.getLimit().getY().getMaximum(), QVariant(40));
}

void TestChartXY::markPositions()
{
    ChartXY chart;
    chart.resize(400, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // The widget's frame can leave the viewport smaller than the widget, and the positions below
    // are worked out for exactly 400 by 300.
    chart.viewport()->resize(400, 300);
    chart.viewport()->repaint();
    const QList<double> marks = chart.getRender()->markPositions();
    // Default border (left 64, right 16), inset 8: plot 64..383, X0 72, width 304.
    QCOMPARE(marks.size(), 3 * 3 + 1);
    QCOMPARE(marks.first(), 72.0);
    // The marks are 304 / 9 apart and every third one is a main tick: 72 + 304 / 3 = 173.33 and 72
    // + 2 * 304 / 3 = 274.67.
    QVERIFY(std::fabs(marks[3] - 173.333) < 0.01);
    QVERIFY(std::fabs(marks[6] - 274.667) < 0.01);
    QCOMPARE(marks.last(), 376.0);
}

void TestChartXY::sharedEndsCountOnce()
{
    ChartXY chart;
    chart.getSetting()->getGrid()->getTickX().setTickCount(3);
    chart.getSetting()->getGrid()->getTickX().setSubTickCount(3);
    chart.resize(400, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.viewport()->repaint();
    // Two main intervals with 3 sub ticks each, less the one they share in the middle: 2 * 3 - 1 =
    // 5.
    QCOMPARE(chart.getRender()->markPositions().size(), 5);
    // The smart search's axis: 25 hours with a mark every half hour.
    chart.getSetting()->getGrid()->getTickX().setTickCount(25);
    chart.viewport()->repaint();
    // 24 main intervals of two halves, plus the first mark: 24 * 2 + 1 = 49.
    QCOMPARE(chart.getRender()->markPositions().size(), 49);
}

void TestChartXY::clicksGiveTheMarkToTheRight()
{
    ChartXY chart;
    chart.resize(400, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.viewport()->repaint();
    QSignalSpy points(&chart, &ChartXY::sigPointIndex);
    QWidget *viewport = chart.viewport();
    const int w = viewport->width(), h = viewport->height();
    const int y = h / 2;
    // Press and release are sent apart so that the cursor can be read while the button is down.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, y));
    QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, y));
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(points.takeFirst().first().toInt(), 1); // between the marks 72 and 97.3
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(64, y));
    QCOMPARE(points.takeFirst().first().toInt(), 0); // left of the first mark
    // The right bound of the plot, right of the last mark: -1.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(w - 16, y));
    QCOMPARE(points.takeFirst().first().toInt(), -1);
    // A right button counts as well; outside the plot nothing is said.
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(200, y));
    QCOMPARE(points.count(), 1);
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(200, y));
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(200, y));
    // The right clicks above left signals in the spy. They are dropped so that the count at the
    // end speaks for the two clicks outside the plot alone.
    points.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(30, y));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(200, h - 30));
    QCOMPARE(points.count(), 0);
}

void TestChartXY::labelTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // The kind of the value picks the form: a time of day keeps its seconds, a date-time shows
    // hours and minutes, and a number gets six significant digits, which turns 1234567 into
    // exponent form.
    QTest::newRow("time of day") << QVariant(QTime(7, 5, 9)) << "07:05:09";
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2012, 5, 1), QTime(7, 5), Qt::UTC)) << "07:05";
    QTest::newRow("date") << QVariant(QDate(2012, 5, 1)) << "01/05/2012";
    QTest::newRow("12.5") << QVariant(12.5) << "12.5";
    QTest::newRow("1234567") << QVariant(1234567) << "1.23457e+06";
    QTest::newRow("invalid") << QVariant() << "";
}

void TestChartXY::labelTexts()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(ChartXYRender::tickValueToString(value), text);
}

void TestChartXY::narrowViewShowsOnlyTheBorder()
{
    ChartXY chart;
    // A border colour that is easy to tell apart: an axis, grid or label drawn over it would show
    // up among the pixels sampled below.
    chart.getSetting()->getBorder()->setColor(Qt::magenta);
    chart.resize(400, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.viewport()->repaint();
    const QList<double> before = chart.getRender()->markPositions();
    chart.resize(64 + 16 + 16 + 2, 300); // narrower than both margins and insets
    QTest::qWait(50);
    const QImage picture = chart.viewport()->grab().toImage();
    for (int x = 0; x < picture.width(); x += 7)
        for (int y = 0; y < picture.height(); y += 7)
            QCOMPARE(picture.pixelColor(x, y), QColor(Qt::magenta));
    QCOMPARE(chart.getRender()->markPositions(), before); // clicks keep the last full paint's marks
}

void TestChartXY::equalLimitsDrawAtTheAxis()
{
    // A day without events: every count 0, so the value limits are equal.
    QStandardItemModel model(5, 2);
    const QDateTime start(QDate(2012, 5, 1), QTime(0, 0), Qt::UTC);
    for (int r = 0; r < 5; ++r) {
        model.setData(model.index(r, 0), start.addSecs(r * 3600));
        model.setData(model.index(r, 1), 0);
        model.setData(model.index(r, 1), QColor(Qt::red), Qt::DecorationRole);
    }
    ChartXY chart;
    chart.setModel(&model);
    chart.getSetting()->getScale()->setAutoLimit(true);
    // Nice scaling leaves equal limits as they are, so the value axis really runs from 0 to 0 and
    // there is no range to divide by when a value is placed.
    chart.getSetting()->getScale()->setNiceScale(true);
    chart.updateChart();
    chart.resize(400, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const QImage picture = chart.viewport()->grab().toImage();
    // The red line lies along the bottom of the data area.
    const int bottom = picture.height() - 1 - 64 - 8;
    int red = 0;
    for (int x = 80; x < 370; ++x)
        for (int y = bottom - 2; y <= bottom + 2; ++y) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    // A line one pixel thick gives at most 290 hits over these columns, so 200 allows for gaps but
    // not for a few stray points.
    QVERIFY2(red > 200, qPrintable(QString::number(red)));
}

QTEST_MAIN(TestChartXY)
#include "tst_chartxy.moc"
