// Division cells and lines, fitting a picture into its cell, pages of the
// ring and of one site, the PTZ drag and wheel rules, picture aspect, the
// colour adjustment and the search grid: tables of cases.
#include "common/tiles/screendivision.h"
#include "common/tiles/tilegeometry.h"

#include <QTest>

using namespace screendivision;
using tilegeometry::PtzDirection;

Q_DECLARE_METATYPE(PtzDirection)

class TestTileGeometry : public QObject
{
    Q_OBJECT

private slots:
    void cellsOfDivisions_data();
    void cellsOfDivisions();
    void everyDivisionHasItsCellCount();
    void linesOf32KeepTheEmptyCornerClosed();
    void fitInCell_data();
    void fitInCell();
    void pagesWrap_data();
    void pagesWrap();
    void sitePages_data();
    void sitePages();
    void squareDivisions_data();
    void squareDivisions();
    void ptzMove_data();
    void ptzMove();
    void wheelSpeeds_data();
    void wheelSpeeds();
    void aspect_data();
    void aspect();
    void colourAdjust_data();
    void colourAdjust();
    void gridCells_data();
    void gridCells();
    void rates();
};

void TestTileGeometry::cellsOfDivisions_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1+7 large") << 8 << QSize(800, 600) << 0 << QRect(0, 0, 600, 450);
    QTest::newRow("1+7 first small") << 8 << QSize(800, 600) << 1 << QRect(600, 0, 200, 150);
    QTest::newRow("1+7 last small") << 8 << QSize(800, 600) << 7 << QRect(600, 450, 200, 150);
    QTest::newRow("1+7 bottom left") << 8 << QSize(800, 600) << 4 << QRect(0, 450, 200, 150);
    QTest::newRow("3x3 uneven area") << 9 << QSize(1000, 601) << 8 << QRect(666, 400, 333, 200);
    QTest::newRow("1x1 whole area") << 1 << QSize(1001, 603) << 0 << QRect(0, 0, 1001, 603);
    QTest::newRow("2+8 second large") << 10 << QSize(800, 600) << 1 << QRect(400, 0, 400, 300);
    QTest::newRow("1+12 centre") << 13 << QSize(800, 600) << 5 << QRect(200, 150, 400, 300);
    QTest::newRow("32 large") << 32 << QSize(600, 600) << 0 << QRect(0, 0, 200, 200);
    QTest::newRow("32 last") << 32 << QSize(600, 600) << 31 << QRect(400, 500, 100, 100);
    QTest::newRow("6x5 last") << 30 << QSize(600, 500) << 29 << QRect(500, 400, 100, 100);
    QTest::newRow("unknown is 4x4") << 7 << QSize(400, 400) << 15 << QRect(300, 300, 100, 100);
}

void TestTileGeometry::cellsOfDivisions()
{
    QFETCH(int, division);
    QFETCH(QSize, area);
    QFETCH(int, cell);
    QFETCH(QRect, expected);
    const QVector<QRect> all = cells(division, area.width(), area.height());
    QVERIFY(cell < all.size());
    QCOMPARE(all[cell], expected);
}

void TestTileGeometry::everyDivisionHasItsCellCount()
{
    for (int d : {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64}) {
        QVERIFY(isDivision(d));
        QCOMPARE(cells(d, 840, 630).size(), d);
    }
    QVERIFY(!isDivision(12));
    QCOMPARE(layoutDivision(12), 16);
}

void TestTileGeometry::linesOf32KeepTheEmptyCornerClosed()
{
    // Cell (5, 5) of the 6 x 6 grid stays empty, with lines around it.
    const QVector<QLine> lines32 = lines(32, 600, 600);
    QVERIFY(lines32.contains(QLine(500, 0, 500, 600)));
    QVERIFY(lines32.contains(QLine(0, 500, 600, 500)));
    for (const QRect &c : cells(32, 600, 600))
        QVERIFY(!c.intersects(QRect(500, 500, 100, 100)));
    QVERIFY(lines(1, 100, 100).isEmpty());
}

void TestTileGeometry::fitInCell_data()
{
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<double>("wph");
    QTest::addColumn<double>("hpw");
    QTest::addColumn<bool>("bars");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("4:3 with bars") << QRect(0, 0, 400, 300) << 4.0 / 3 << 0.75 << true << QRect(23, 1, 354, 298);
    QTest::newRow("stretch") << QRect(0, 0, 400, 300) << 0.0 << 0.0 << true << QRect(1, 1, 398, 298);
    QTest::newRow("16:9 self-painted") << QRect(100, 50, 400, 300) << 16.0 / 9 << 0.5625 << false
                                       << QRect(101, 51 + (298 - 223) / 2, 398, 223);
    QTest::newRow("4:3 self-painted") << QRect(0, 0, 400, 300) << 4.0 / 3 << 0.75 << false << QRect(1, 1, 397, 298);
    // Cells of 8x8 in a narrow window: no room for a picture beside the
    // bars, the tile fills its cell rather than leave it.
    QTest::newRow("4:3 with bars, lower than the bars") << QRect(40, 30, 40, 30) << 4.0 / 3 << 0.75 << true
                                                        << QRect(41, 31, 38, 28);
    QTest::newRow("16:9 with bars, as low as the bars") << QRect(0, 0, 30, 34) << 16.0 / 9 << 0.5625 << true
                                                        << QRect(1, 1, 28, 32);
    QTest::newRow("4:3 with bars, a picture row") << QRect(0, 0, 30, 35) << 4.0 / 3 << 0.75 << true
                                                  << QRect(14, 1, 1, 33);
}

void TestTileGeometry::fitInCell()
{
    QFETCH(QRect, cell);
    QFETCH(double, wph);
    QFETCH(double, hpw);
    QFETCH(bool, bars);
    QFETCH(QRect, expected);
    QCOMPARE(screendivision::fitInCell(cell, wph, hpw, bars), expected);
}

void TestTileGeometry::pagesWrap_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("visible");
    QTest::newRow("plain inside") << 16 << 31 << 20 << true;
    QTest::newRow("plain outside") << 16 << 31 << 32 << false;
    QTest::newRow("3x3 wrap 63") << 63 << 7 << 63 << true;
    QTest::newRow("3x3 wrap 0") << 63 << 7 << 0 << true;
    QTest::newRow("3x3 wrap 7") << 63 << 7 << 7 << true;
    QTest::newRow("3x3 wrap 8") << 63 << 7 << 8 << false;
    QTest::newRow("3x3 wrap 62") << 63 << 7 << 62 << false;
}

void TestTileGeometry::pagesWrap()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, position);
    QFETCH(bool, visible);
    QCOMPARE(onPage(position, first, last), visible);
}

void TestTileGeometry::sitePages_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("10 in 4x4") << 16 << 3 << 10 << 0 << 15;
    QTest::newRow("10 in 2x2 first") << 4 << 2 << 10 << 0 << 3;
    QTest::newRow("10 in 2x2 second") << 4 << 5 << 10 << 4 << 7;
    QTest::newRow("10 in 2x2 last moves back") << 4 << 8 << 10 << 6 << 9;
    QTest::newRow("3 in 2x2") << 4 << 0 << 3 << 0 << 3;
}

void TestTileGeometry::sitePages()
{
    QFETCH(int, division);
    QFETCH(int, current);
    QFETCH(int, channels);
    QFETCH(int, first);
    QFETCH(int, last);
    const SitePage page = sitePage(division, current, channels);
    QCOMPARE(page.first, first);
    QCOMPARE(page.last, last);
}

void TestTileGeometry::squareDivisions_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("division");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 4;
    QTest::newRow("5") << 5 << 9;
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("17") << 17 << 25;
    QTest::newRow("31") << 31 << 32;
    QTest::newRow("50") << 50 << 64;
}

void TestTileGeometry::squareDivisions()
{
    QFETCH(int, count);
    QFETCH(int, division);
    QCOMPARE(squareDivisionFor(count), division);
}

void TestTileGeometry::ptzMove_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<PtzDirection>("direction");
    QTest::addColumn<int>("speed");
    // 400 x 300 tile: half 200 x 150, speed steps 40 and 30.
    QTest::newRow("right edge") << QPoint(390, 150) << PtzDirection::Right << 5;
    QTest::newRow("left-up corner") << QPoint(10, 20) << PtzDirection::LeftUp << 5;
    QTest::newRow("up") << QPoint(200, 40) << PtzDirection::Up << 4;
    QTest::newRow("centre") << QPoint(200, 150) << PtzDirection::Down << 0;
    QTest::newRow("diagonal tie uses vertical rules") << QPoint(300, 250) << PtzDirection::RightDown << 4;
    QTest::newRow("left") << QPoint(100, 160) << PtzDirection::Left << 3;
    QTest::newRow("down-left") << QPoint(20, 290) << PtzDirection::LeftDown << 5;
}

void TestTileGeometry::ptzMove()
{
    QFETCH(QPoint, pointer);
    QFETCH(PtzDirection, direction);
    QFETCH(int, speed);
    const tilegeometry::PtzMove move = tilegeometry::ptzMove(pointer.x(), pointer.y(), 200, 150);
    QCOMPARE(move.direction, direction);
    QCOMPARE(move.speed, speed);
}

void TestTileGeometry::wheelSpeeds_data()
{
    QTest::addColumn<QList<int>>("notches");
    QTest::addColumn<QList<int>>("speeds");
    QTest::newRow("three notches up") << QList<int>{1, 1, 1} << QList<int>{1, 2, 3};
    QTest::newRow("one event of 360") << QList<int>{3} << QList<int>{3};
    QTest::newRow("capped at 5") << QList<int>{4, 1, 1, 1} << QList<int>{4, 5, 5, 5};
    QTest::newRow("down") << QList<int>{-1, -1} << QList<int>{-1, -2};
    QTest::newRow("reversal carries the sign") << QList<int>{-3, 1} << QList<int>{-3, -2};
}

void TestTileGeometry::wheelSpeeds()
{
    QFETCH(QList<int>, notches);
    QFETCH(QList<int>, speeds);
    int speed = 0;
    for (int i = 0; i < notches.size(); ++i) {
        speed = tilegeometry::wheelSpeed(speed, notches[i]);
        QCOMPARE(speed, speeds[i]);
    }
}

void TestTileGeometry::aspect_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("option");
    QTest::addColumn<double>("heightPerWidth");
    QTest::addColumn<double>("widthPerHeight");
    QTest::newRow("704x576 native") << QSize(704, 576) << 1 << 480.0 / 704 << 704.0 / 480;
    QTest::newRow("352x288 native") << QSize(352, 288) << 1 << 240.0 / 352 << 352.0 / 240;
    QTest::newRow("1280x720 native") << QSize(1280, 720) << 1 << 720.0 / 1280 << 1280.0 / 720;
    QTest::newRow("field pair 704x240") << QSize(704, 240) << 1 << 480.0 / 704 << 704.0 / 480;
    QTest::newRow("stretch") << QSize(704, 480) << 0 << 0.0 << 0.0;
    QTest::newRow("4:3") << QSize(1280, 720) << 2 << 0.75 << 1.3333333333333333;
    QTest::newRow("16:9") << QSize(704, 480) << 3 << 0.5625 << 1.7777777777777777;
    QTest::newRow("unknown option") << QSize(704, 480) << 9 << 0.0 << 0.0;
}

void TestTileGeometry::aspect()
{
    QFETCH(QSize, picture);
    QFETCH(int, option);
    QFETCH(double, heightPerWidth);
    QFETCH(double, widthPerHeight);
    const tilegeometry::Aspect a = tilegeometry::aspectFor(picture.width(), picture.height(), option);
    QCOMPARE(a.heightPerWidth, heightPerWidth);
    QCOMPARE(a.widthPerHeight, widthPerHeight);
}

void TestTileGeometry::colourAdjust_data()
{
    QTest::addColumn<QRgb>("in");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<QRgb>("out");
    QTest::newRow("hue +30 on red") << qRgb(255, 0, 0) << 0 << 30 << 0 << 0 << qRgb(255, 127, 0);
    QTest::newRow("hue -30 on red") << qRgb(255, 0, 0) << 0 << -30 << 0 << 0 << qRgb(255, 0, 127);
    QTest::newRow("all zero untouched") << qRgb(12, 34, 56) << 0 << 0 << 0 << 0 << qRgb(12, 34, 56);
    QTest::newRow("brightness clamps") << qRgb(250, 10, 128) << 0 << 0 << 100 << 0 << qRgb(255, 137, 255);
    QTest::newRow("grey keeps grey") << qRgb(100, 100, 100) << 50 << 40 << 0 << 0 << qRgb(100, 100, 100);
    QTest::newRow("contrast doubles distance") << qRgb(227, 27, 127) << 0 << 0 << 0 << 100 << qRgb(255, 0, 127);
}

void TestTileGeometry::colourAdjust()
{
    QFETCH(QRgb, in);
    QFETCH(int, saturation);
    QFETCH(int, hue);
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(QRgb, out);
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(in);
    tilegeometry::applyColorAdjust(image, saturation, hue, brightness, contrast);
    QCOMPARE(QColor(image.pixel(3, 1)), QColor(out));
}

void TestTileGeometry::gridCells_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("column");
    // A 7 x 5 grid on a 250 x 180 tile: columns of 35 pixels.
    QTest::newRow("beyond the last full column") << 247 << 6;
    QTest::newRow("edge of column 0") << 35 << 0;
    QTest::newRow("start of column 1") << 36 << 1;
    QTest::newRow("origin") << 0 << 0;
}

void TestTileGeometry::gridCells()
{
    QFETCH(int, x);
    QFETCH(int, column);
    QCOMPARE(tilegeometry::gridCellAt(x, 35, 7), column);
}

void TestTileGeometry::rates()
{
    QCOMPARE(tilegeometry::shownPictureRate(45), 30);
    QCOMPARE(tilegeometry::shownPictureRate(25), 25);
    QCOMPARE(tilegeometry::shownByteRate(6000), 100);
}

QTEST_GUILESS_MAIN(TestTileGeometry)
#include "tst_tilegeometry.moc"
