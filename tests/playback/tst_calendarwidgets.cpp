// The playback panel's two widgets drawn and clicked: the time line (record
// classes as colours, the hour window's pixel scale, the cursors, the
// patterns it keeps and the layouts it refuses to divide by) and the month
// calendar (which days a click selects, the held day's frame).
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>

namespace {

constexpr int kHour = 10;

// A one-channel pattern (stride 1) with hour 10 of channel 0 set to `type`.
QByteArray hourPattern(uint8_t type)
{
    QByteArray pattern(KYWGCalendarBox::kMinutes, '\0');
    for (int m = 0; m < 60; ++m)
        pattern[kHour * 60 + m] = char(type);
    return pattern;
}

// A box of one row over the whole day.
void layOut(KYWGCalendarBox &box, int width, int height)
{
    box.resize(width, height);
    box.setSize(height, 5, width);
    box.setMode(0, 24, 0, 1, true);
}

QColor pixelAt(QWidget &w, int x, int y)
{
    return QColor(w.grab().toImage().pixel(x, y));
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

long unitTime(int h, int m, int s)
{
    return long(QDateTime(QDate(2026, 3, 14), QTime(h, m, s), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

class TestCalendarWidgets : public QObject
{
    Q_OBJECT

private slots:
    void recordClassColours_data();
    void recordClassColours();
    void pixelsPerHour_data();
    void pixelsPerHour();
    void nothingBeforeSetMode();
    void degenerateLayoutsDrawNothing_data();
    void degenerateLayoutsDrawNothing();
    void patternsKeepTheirStride();
    void timeCursorRepaints();
    void selectCursorFollowsTheMouse();
    void oneChannelFillsTheHeight();

    void panelClicks_data();
    void panelClicks();
    void panelPressAndReleaseOnAnotherDay();
    void panelHeldDayFrame();
};

// ---- the time line ------------------------------------------------------------------------------

void TestCalendarWidgets::recordClassColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0 nothing") << 0x00 << QColor(Qt::lightGray);
    QTest::newRow("0x01 recorded") << 0x01 << QColor(Qt::yellow);
    QTest::newRow("0x02 recorded") << 0x02 << QColor(Qt::yellow);
    QTest::newRow("0x04 green") << 0x04 << QColor(Qt::green);
    QTest::newRow("0x05 green") << 0x05 << QColor(Qt::green);
    QTest::newRow("0x0C red") << 0x0C << QColor(Qt::red);
    QTest::newRow("0x10 red") << 0x10 << QColor(Qt::red);
    QTest::newRow("0x14 red") << 0x14 << QColor(Qt::red);
}

void TestCalendarWidgets::recordClassColours()
{
    QFETCH(int, type);
    QFETCH(QColor, colour);
    QCOMPARE(KYWGCalendarBox::recordColour(uint8_t(type)), colour);
    KYWGCalendarBox box;
    box.channelCount = 1;
    layOut(box, 960, 40);
    box.setDayCalendar(hourPattern(uint8_t(type)), 1);
    // P = 40: hour 10 covers x 400..439; its neighbours stay grey.
    QVERIFY2(near(pixelAt(box, 420, 20), colour), qPrintable(pixelAt(box, 420, 20).name()));
    QVERIFY(near(pixelAt(box, 380, 20), QColor(Qt::lightGray)));
    QVERIFY(near(pixelAt(box, 460, 20), QColor(Qt::lightGray)));
}

void TestCalendarWidgets::pixelsPerHour_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("x1030");
    QTest::addColumn<int>("minuteWidth");
    // 24 hours on 960 pixels: 40 per hour, two thirds of a pixel a minute.
    QTest::newRow("whole day") << 0 << 24 << 40 << 420 << 0;
    // One hour: 960 per hour, 16 pixels a minute.
    QTest::newRow("hour 10") << 10 << 11 << 960 << 480 << 16;
}

void TestCalendarWidgets::pixelsPerHour()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, pixels);
    QFETCH(int, x1030);
    QFETCH(int, minuteWidth);
    KYWGCalendarBox box;
    box.resize(960, 40);
    box.setSize(40, 5, 960);
    box.setMode(start, end, 0, 1, false);
    QCOMPARE(box.pixelsPerHour(), pixels);
    QCOMPARE(box.xOfTime(10, 30, 0), x1030);
    QCOMPARE(box.xOfTime(10, 1, 0) - box.xOfTime(10, 0, 0), minuteWidth);
    QCOMPARE(box.timeAt(x1030), QTime(10, 30, 0));
    // Positions beyond the ends report the window's first and last second.
    QCOMPARE(box.timeAt(-50), QTime(start, 0, 0));
    QCOMPARE(box.timeAt(5000).hour(), end - 1);
}

void TestCalendarWidgets::nothingBeforeSetMode()
{
    KYWGCalendarBox box;
    box.resize(960, 40);
    box.setSize(40, 5, 960);
    box.channelCount = 1;
    box.setDayCalendar(hourPattern(0x10), 1);
    QVERIFY(!box.layoutSet());
    QVERIFY(!near(pixelAt(box, 420, 20), QColor(Qt::red)));
    box.setMode(0, 24, 0, 1, true);
    QVERIFY(near(pixelAt(box, 420, 20), QColor(Qt::red)));
}

void TestCalendarWidgets::degenerateLayoutsDrawNothing_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("layoutWidth");
    QTest::newRow("narrower than the hours (P = 0)") << 20 << 40 << 0 << 24 << 1 << 20;
    QTest::newRow("no height") << 960 << 0 << 0 << 24 << 1 << 960;
    QTest::newRow("empty window") << 960 << 40 << 10 << 10 << 1 << 960;
    QTest::newRow("reversed window") << 960 << 40 << 12 << 10 << 1 << 960;
    QTest::newRow("no rows") << 960 << 40 << 0 << 24 << 0 << 960;
    QTest::newRow("no layout width") << 960 << 40 << 0 << 24 << 1 << 0;
}

void TestCalendarWidgets::degenerateLayoutsDrawNothing()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, rows);
    QFETCH(int, layoutWidth);
    KYWGCalendarBox box;
    box.resize(width, height);
    box.setSize(height, 5, layoutWidth);
    box.channelCount = 1;
    box.setDayCalendar(hourPattern(0x10), 1);
    box.setMode(start, end, 0, rows, true);
    box.moveTimeCursor(unitTime(10, 30, 0));
    // Drawn without a division by zero (the sanitizer build checks it) and
    // without a red minute.
    const QImage image = box.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(!near(QColor(image.pixel(x, y)), QColor(Qt::red)));
    QCOMPARE(box.timeAt(7), box.pixelsPerHour() > 0 ? box.timeAt(7) : QTime(0, 0, 0));
}

void TestCalendarWidgets::patternsKeepTheirStride()
{
    KYWGCalendarBox box;
    // A first pattern of 32 channels, every byte 0x01.
    box.setDayCalendar(QByteArray(KYWGCalendarBox::kMinutes * 32, '\x01'), 32);
    // A 4-channel pattern fills bytes 0..3; 4..31 keep their earlier values.
    QByteArray four(KYWGCalendarBox::kMinutes * 4, '\0');
    four[100 * 4 + 3] = 0x10;
    box.setDayCalendar(four, 4);
    QCOMPARE(box.minute(100, 3), uint8_t(0x10));
    QCOMPARE(box.minute(100, 2), uint8_t(0));
    QCOMPARE(box.minute(100, 4), uint8_t(0x01));
    QCOMPARE(box.minute(100, 31), uint8_t(0x01));

    // A 64-camera unit: stride 64, channels 1..32 kept, minute after minute.
    QByteArray wide(KYWGCalendarBox::kMinutes * 64, '\0');
    wide[1439 * 64 + 31] = 0x04;
    wide[1439 * 64 + 32] = 0x08; // channel 33: not kept, not shifted into the next minute
    wide[1 * 64 + 0] = 0x02;
    box.setDayCalendar(wide, 64);
    QCOMPARE(box.minute(1439, 31), uint8_t(0x04));
    QCOMPARE(box.minute(1, 0), uint8_t(0x02));
    QCOMPARE(box.minute(0, 0), uint8_t(0));
    QCOMPARE(box.minute(1, 32), uint8_t(0)); // out of the map

    // A pattern shorter than its day: only the whole minutes it holds.
    box.clearBox();
    QCOMPARE(box.channelCount, 16);
    box.setDayCalendar(QByteArray(10 * 4 + 2, '\x01'), 4);
    QCOMPARE(box.minute(9, 3), uint8_t(0x01));
    QCOMPARE(box.minute(10, 0), uint8_t(0));
}

void TestCalendarWidgets::timeCursorRepaints()
{
    KYWGCalendarBox box;
    layOut(box, 960, 40);
    const int before = box.repaintRequests();
    box.moveTimeCursor(0);
    QCOMPARE(box.repaintRequests(), before);
    QVERIFY(!box.timeCursorShown());
    box.moveTimeCursor(unitTime(10, 30, 0));
    QVERIFY(box.timeCursorShown());
    QCOMPARE(box.timeCursorX(), 420);
    QCOMPARE(box.repaintRequests(), before + 1);
    box.moveTimeCursor(unitTime(10, 30, 0));
    QCOMPARE(box.repaintRequests(), before + 1);
    // A second later the cursor is on the same pixel: no repaint either.
    box.moveTimeCursor(unitTime(10, 30, 1));
    QCOMPARE(box.repaintRequests(), before + 1);
    box.moveTimeCursor(unitTime(11, 0, 0));
    QCOMPARE(box.timeCursorX(), 440);
    QCOMPARE(box.repaintRequests(), before + 2);
    QVERIFY(near(pixelAt(box, 440, 20), QColor(Qt::blue)));
    // A new size keeps the cursor at its time.
    box.resize(480, 40);
    box.setSize(40, 5, 480);
    QCOMPARE(box.timeCursorX(), 220);
    box.clearBox();
    QVERIFY(!box.timeCursorShown());
    QCOMPARE(box.playTime(), 0L);
}

void TestCalendarWidgets::selectCursorFollowsTheMouse()
{
    KYWGCalendarBox box;
    layOut(box, 900, 40);
    box.setMode(0, 24, 0, 1, true);
    QSignalSpy moves(&box, &KYWGCalendarBox::sigMoveTimebar);
    QSignalSpy changes(&box, &KYWGCalendarBox::playbackTimeChange);
    QSignalSpy cursor(&box, &KYWGCalendarBox::cursorTime);

    // A press beyond the widget puts the cursor at its last usable pixel.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5000, 10));
    QCOMPARE(box.selectX(), 898);
    QVERIFY(box.selectShown());
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.last().at(0).toBool(), true);
    QCOMPARE(cursor.last().at(0).toBool(), true);

    // Dragging past the edge moves it there, unclamped, until the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(2000, 10), QPointF(2000, 10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &move);
    QCOMPARE(box.selectX(), 2000);
    QCOMPARE(moves.size(), 2);

    // The release asks for the time under it (37 pixels an hour here:
    // 10:30 is at 388, which reads back as 10:29:11) and hides the cursor.
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(box.xOfTime(10, 30, 0), 10));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last(), QList<QVariant>({10, 29, 11}));
    QVERIFY(!box.selectShown());
    QCOMPARE(moves.last().at(0).toBool(), false);
    QVERIFY(!moves.last().at(1).value<QTime>().isValid());
    QCOMPARE(cursor.last(), QList<QVariant>({false, 0, 0, 0}));

    // Other buttons do nothing; a right release is left to the widget.
    QTest::mousePress(&box, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 10));
    QTest::mouseRelease(&box, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 10));
    QTest::mouseRelease(&box, Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    QCOMPARE(changes.size(), 1);
}

void TestCalendarWidgets::oneChannelFillsTheHeight()
{
    KYWGCalendarBox box;
    box.resize(960, 100);
    box.setSize(20, 5, 960);
    box.setMode(0, 24, 0, 4, true); // four rows of 20 with gaps of 5 (logical 95)
    QByteArray pattern(KYWGCalendarBox::kMinutes * 4, '\0');
    for (int m = 0; m < 60; ++m)
        pattern[(kHour * 60 + m) * 4 + 2] = 0x10; // channel 3
    box.setDayCalendar(pattern, 4);
    // All rows: channel 3 is the third row only.
    QVERIFY(!near(pixelAt(box, 420, 5), QColor(Qt::red)));
    QVERIFY(near(pixelAt(box, 420, 60), QColor(Qt::red)));
    box.setOneChannel(2);
    QVERIFY(near(pixelAt(box, 420, 5), QColor(Qt::red)));
    QVERIFY(near(pixelAt(box, 420, 95), QColor(Qt::red)));
    box.setOneChannel(-1);
    QVERIFY(!near(pixelAt(box, 420, 5), QColor(Qt::red)));
}

// ---- the month calendar ------------------------------------------------------------------------------

void TestCalendarWidgets::panelClicks_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<bool>("selects");
    QTest::newRow("grey") << int(KY_DAY_MARK_NONE) << false;
    QTest::newRow("yellow") << int(KY_DAY_MARK_RECORDED) << true;
    QTest::newRow("green") << int(KY_DAY_MARK_GREEN) << true;
    QTest::newRow("red") << int(KY_DAY_MARK_RED) << true;
}

void TestCalendarWidgets::panelClicks()
{
    QFETCH(int, mark);
    QFETCH(bool, selects);
    KYWGCalendarPanel panel;
    panel.setCellText(2, 3, QStringLiteral("17"), true);
    panel.setCellMark(2, 3, mark);
    QCOMPARE(KYWGCalendarPanel::markColour(mark).isValid(), true);
    QCOMPARE(pixelAt(panel, 1 + 28 * 3 + 3, 1 + 23 * 2 + 16), KYWGCalendarPanel::markColour(mark));
    QSignalSpy days(&panel, &KYWGCalendarPanel::daySelected);
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(28 * 3 + 10, 23 * 2 + 10));
    QCOMPARE(days.size(), selects ? 1 : 0);
    if (selects)
        QCOMPARE(days.first().first().toInt(), 17);
    // Below the sixth row or right of the seventh column: no day.
    panel.setCellMark(5, 6, mark);
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(28 * 6 + 10, 23 * 6 + 5));
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(28 * 7 + 5, 23 * 2 + 10));
    QCOMPARE(days.size(), selects ? 1 : 0);
}

void TestCalendarWidgets::panelPressAndReleaseOnAnotherDay()
{
    KYWGCalendarPanel panel;
    panel.setCellText(0, 0, QStringLiteral("1"), true);
    panel.setCellMark(0, 0, KY_DAY_MARK_RECORDED);
    panel.setCellText(1, 4, QStringLiteral("12"), true);
    panel.setCellMark(1, 4, KY_DAY_MARK_RED);
    // A cell with a stale mark but no day is no day.
    panel.setCellMark(4, 4, KY_DAY_MARK_RED);
    QSignalSpy days(&panel, &KYWGCalendarPanel::daySelected);
    QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(28 * 4 + 10, 23 + 10));
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.first().first().toInt(), 12);
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(28 * 4 + 10, 23 * 4 + 10));
    QCOMPARE(days.size(), 1);
    panel.clearCells();
    QVERIFY(!panel.cellUsed(1, 4));
    QCOMPARE(panel.cellMark(1, 4), 0);
}

void TestCalendarWidgets::panelHeldDayFrame()
{
    KYWGCalendarPanel panel;
    panel.resize(200, 144);
    panel.setCellText(1, 1, QStringLiteral("9"), true);
    panel.setCellMark(1, 1, KY_DAY_MARK_GREEN);
    const QPoint origin = KYWGCalendarPanel::cellOrigin(1, 1);
    const QPoint frame = origin + QPoint(10, -1); // the frame's top edge
    QVERIFY(near(pixelAt(panel, frame.x(), frame.y()), QColor(Qt::darkGray)));
    QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, origin + QPoint(5, 5));
    QVERIFY(panel.isPressed());
    QVERIFY(near(pixelAt(panel, frame.x(), frame.y()), QColor(Qt::white)));
    QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, origin + QPoint(5, 5));
    QVERIFY(!panel.isPressed());
    QVERIFY(near(pixelAt(panel, frame.x(), frame.y()), QColor(Qt::darkGray)));
}

QTEST_MAIN(TestCalendarWidgets)
#include "tst_calendarwidgets.moc"
