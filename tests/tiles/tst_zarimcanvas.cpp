// One tile without a unit: stream choice, picture aspect and its re-fit
// signal, the title composed from the options, unit events, alarm bits with
// the hold and blink timers, the self-painted idle picture, the self-painted
// zoom rectangle and the search grid.
#include "common/media/zarimview.h"
#include "common/options/kyoptionvariables.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>

namespace {
constexpr int kMotionOn = 1, kMotionOff = 2, kAlarmOn = 4, kAlarmOff = 8;

siteInfo record(const char *name, int channel)
{
    siteInfo s;
    std::memset(static_cast<void *>(&s), 0, sizeof s);
    siteSetText(s.uuid, "tile-unit");
    siteSetText(s.name, name);
    s.camera = 4;
    s.curChannel = channel;
    siteAllocCameraNames(s, 4);
    siteSetCameraName(s, channel, "Gate");
    return s;
}
} // namespace

class TestZarimCanvas : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_tileOptions.aspectRatio = 1;
        g_tileOptions.unitName = g_tileOptions.chNum = g_tileOptions.chName = true;
    }

    void streamChoice();
    void aspectAndRefit_data();
    void aspectAndRefit();
    void stopWithoutViewResetsAspect();
    void lateSizeOfAStoppedView();
    void title_data();
    void title();
    void unitEvents();
    void holdTimerClosesAlarm();
    void activeAlarmStartsNoHold();
    void blinkingBorder();
    void alarmModeOffStopsTimers();
    void idlePictureShowsTileNumber();
    void selfPaintedZoomRectangle();
    void searchGrid();
    void optionsReachTheTiles();
    void viewFollowsTheBoundCamera_data();
    void viewFollowsTheBoundCamera();
};

void TestZarimCanvas::streamChoice()
{
    ZarimCanvas tile(nullptr, nullptr, false);
    QCOMPARE(tile.streamType(), 1);
    tile.setStream(7);
    QCOMPARE(tile.streamType(), 1);
    tile.setStream(-1);
    QCOMPARE(tile.streamType(), 1);
    tile.setStream(2);
    QCOMPARE(tile.streamType(), 2);
    tile.setPriStream();
    QCOMPARE(tile.streamType(), 0);
    tile.playbackMaster = true;
    tile.setJpegStream();
    QCOMPARE(tile.streamType(), 0); // the master's stream never changes
}

void TestZarimCanvas::aspectAndRefit_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("heightPerWidth");
    QTest::addColumn<int>("refits");
    QTest::newRow("native 704x576") << 1 << QSize(704, 576) << 480.0 / 704 << 1;
    QTest::newRow("stretch") << 0 << QSize(704, 480) << 0.0 << 0;
    QTest::newRow("4:3") << 2 << QSize(1280, 720) << 0.75 << 1;
}

void TestZarimCanvas::aspectAndRefit()
{
    QFETCH(int, option);
    QFETCH(QSize, picture);
    QFETCH(double, heightPerWidth);
    QFETCH(int, refits);
    g_tileOptions.aspectRatio = option;
    ZarimCanvas tile(nullptr, nullptr, false);
    QSignalSpy spy(&tile, &ZarimCanvas::resizeCanvas);
    tile.fitToPicture(picture.width(), picture.height());
    QCOMPARE(tile.heightPerWidth, heightPerWidth);
    QCOMPARE(spy.count(), refits);
    tile.fitToPicture(picture.width(), picture.height()); // unchanged: no re-fit
    tile.fitToPicture(0, 480);                            // ignored
    QCOMPARE(spy.count(), refits);
}

void TestZarimCanvas::stopWithoutViewResetsAspect()
{
    ZarimCanvas tile(nullptr, nullptr, true);
    tile.fitToPicture(704, 480);
    QSignalSpy resized(&tile, &ZarimCanvas::resizeCanvas);
    QSignalSpy stopped(&tile, &ZarimCanvas::sigStopView);
    tile.alarmEvent(nullptr, kAlarmOn, 5, true);
    tile.stopView();
    QCOMPARE(resized.count(), 1);
    QCOMPARE(tile.widthPerHeight, 0.0);
    QCOMPARE(stopped.count(), 0); // no view was running
    QCOMPARE(tile.alarmEvents(), 0);
    QCOMPARE(tile.blinkCount(), 0);
}

void TestZarimCanvas::lateSizeOfAStoppedView()
{
    // A view's picture size reaches its tile queued, so the last one a view
    // sent can arrive after the tile stopped it (and the view let go of the
    // tile): the empty tile keeps its shape.
    ZarimCanvas tile(nullptr, nullptr, true);
    ZarimView stopped(nullptr);
    const auto link =
        QObject::connect(&stopped, &ZarimView::updateSize, &tile, &ZarimCanvas::updateSize, Qt::QueuedConnection);
    QSignalSpy resized(&tile, &ZarimCanvas::resizeCanvas);
    emit stopped.updateSize(704, 480);
    QObject::disconnect(link);
    QCoreApplication::processEvents();
    QCOMPARE(tile.widthPerHeight, 0.0);
    QCOMPARE(resized.count(), 0);
}

void TestZarimCanvas::title_data()
{
    QTest::addColumn<bool>("unitName");
    QTest::addColumn<bool>("chNum");
    QTest::addColumn<bool>("chName");
    QTest::addColumn<QString>("title");
    QTest::newRow("all") << true << true << true << QStringLiteral("3 - Gate - Yard");
    QTest::newRow("unit only") << true << false << false << QStringLiteral("Yard");
    QTest::newRow("number and unit") << true << true << false << QStringLiteral("3 - Yard");
    QTest::newRow("none") << false << false << false << QString();
}

void TestZarimCanvas::title()
{
    QFETCH(bool, unitName);
    QFETCH(bool, chNum);
    QFETCH(bool, chName);
    QFETCH(QString, title);
    g_tileOptions.unitName = unitName;
    g_tileOptions.chNum = chNum;
    g_tileOptions.chName = chName;
    siteInfo s = record("Yard", 2);
    ZarimCanvas tile(nullptr, nullptr, false);
    tile.setSite(&s, 2);
    QCOMPARE(tile.composeTitle(), title);
    QCOMPARE(tile.site()->camName, nullptr); // the copy never owns names
    QCOMPARE(tile.channel(), 2);
    siteFreeCameraNames(s);
}

void TestZarimCanvas::unitEvents()
{
    siteInfo s = record("Yard", 1);
    ZarimCanvas tile(nullptr, nullptr, false);
    tile.setVideoMode(true);
    tile.setSite(&s, 1);
    tile.updateMotionEvent(true);
    tile.updateSensorEvent(true);
    tile.updateRecordEvent(1);
    QCOMPARE(tile.site()->motionOn[1], uint8_t(1));
    tile.applyUnitEvent(0x20); // recording off
    QCOMPARE(tile.site()->recording, -1);
    QCOMPARE(tile.site()->motionOn[1], uint8_t(0));
    QCOMPARE(tile.site()->sensorOn[1], uint8_t(0));
    tile.applyUnitEvent(0x80); // video loss
    QCOMPARE(tile.site()->noVideo[1], uint8_t(1));
    tile.updateMotionEvent(true);
    tile.updateVideo(false); // no video clears the channel's marks
    QCOMPARE(tile.site()->motionOn[1], uint8_t(0));
    siteFreeCameraNames(s);
}

void TestZarimCanvas::holdTimerClosesAlarm()
{
    ZarimCanvas tile(nullptr, nullptr, true);
    QSignalSpy closed(&tile, &ZarimCanvas::closeAlarm);
    QVERIFY(!tile.alarmEvent(nullptr, kMotionOn, 1, false)); // no record: nothing started
    QCOMPARE(tile.alarmEvents(), kMotionOn);
    QVERIFY(!tile.alarmEvent(nullptr, kMotionOff, 1, false));
    QCOMPARE(tile.alarmEvents(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QCOMPARE(closed.first().at(0).value<ZarimCanvas *>(), &tile);
}

void TestZarimCanvas::activeAlarmStartsNoHold()
{
    ZarimCanvas tile(nullptr, nullptr, true);
    QSignalSpy closed(&tile, &ZarimCanvas::closeAlarm);
    tile.alarmEvent(nullptr, kAlarmOn, 1, false);
    tile.alarmEvent(nullptr, kMotionOn, 1, false);
    tile.alarmEvent(nullptr, kMotionOff, 1, false); // the sensor is still on
    QCOMPARE(tile.alarmEvents(), kAlarmOn);
    QTest::qWait(1500);
    QCOMPARE(closed.count(), 0);
    tile.alarmEvent(nullptr, kAlarmOff, 1, false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
}

void TestZarimCanvas::blinkingBorder()
{
    ZarimCanvas tile(nullptr, nullptr, true);
    tile.cellRect = QRect(10, 20, 30, 40);
    tile.alarmEvent(nullptr, kAlarmOn, 10, true);
    QRect cell;
    QCOMPARE(tile.blinkCount(), 7);
    QCOMPARE(tile.borderColor(&cell), QColor(Qt::red));
    QCOMPARE(cell, QRect(10, 20, 30, 40));
    QTRY_COMPARE_WITH_TIMEOUT(tile.blinkCount(), 6, 2000);
    QCOMPARE(tile.borderColor(nullptr), QColor(Qt::gray));
    tile.setSelected(true);
    QCOMPARE(tile.borderColor(nullptr), QColor(Qt::yellow));
    QTRY_COMPARE_WITH_TIMEOUT(tile.blinkCount(), 0, 5000);
    QCOMPARE(tile.borderColor(nullptr), QColor(Qt::yellow));
}

void TestZarimCanvas::alarmModeOffStopsTimers()
{
    ZarimCanvas tile(nullptr, nullptr, true);
    QSignalSpy closed(&tile, &ZarimCanvas::closeAlarm);
    tile.alarmEvent(nullptr, kMotionOn, 1, true);
    tile.alarmEvent(nullptr, kMotionOff, 1, true);
    tile.setAlarmMode(false);
    QCOMPARE(tile.blinkCount(), 0);
    QCOMPARE(tile.alarmEvents(), 0);
    QTest::qWait(1500);
    QCOMPARE(closed.count(), 0);
}

void TestZarimCanvas::idlePictureShowsTileNumber()
{
    ZarimCanvas tile(nullptr, nullptr, false);
    tile.setVideoMode(true);
    tile.setIndex(6);
    tile.resize(200, 100);
    const QImage picture = tile.grab().toImage();
    int bright = 0, other = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c(picture.pixel(x, y));
            if (c.value() > 128) {
                if (x < 40 && y < 25)
                    ++bright;
                else
                    ++other;
            }
        }
    QVERIFY(bright > 3);   // "7" near (10, 17)
    QCOMPARE(other, 0);    // the rest is black
}

void TestZarimCanvas::selfPaintedZoomRectangle()
{
    ZarimCanvas tile(nullptr, nullptr, false);
    tile.setVideoMode(true);
    tile.resize(300, 200);
    tile.show(); // resize events reach a shown widget
    QCOMPARE(tile.zoomReference(), 2);
    tile.setDZoom(true, 10, 20, 88, 60);
    QVERIFY(tile.dzoomOn());
    QCOMPARE(tile.dzoomRect(), QRect(QPoint(20, 40), QPoint(195, 159)));
    tile.resize(500, 300);
    QCOMPARE(tile.zoomReference(), 4);
    tile.setDZoom(true, 0, 0, 176, 120);
    QCOMPARE(tile.dzoomRect(), QRect(QPoint(0, 0), QPoint(703, 479)));
    tile.setDZoom(false, 0, 0, 0, 0);
    QVERIFY(!tile.dzoomOn());
}

void TestZarimCanvas::searchGrid()
{
    ZarimCanvas tile(nullptr, nullptr, false);
    tile.setVideoMode(true);
    tile.resize(250, 180);
    tile.gridColumns = 7;
    tile.gridRows = 5;
    QVERIFY(!tile.hasSearchArea());
    tile.toggleGridCell(247, 179);
    QCOMPARE(tile.gridCells[6][4], uint8_t(1));
    tile.toggleGridCell(35, 0);
    QCOMPARE(tile.gridCells[0][0], uint8_t(1));
    tile.toggleGridCell(36, 0);
    QCOMPARE(tile.gridCells[1][0], uint8_t(1));
    QVERIFY(tile.hasSearchArea());
    tile.toggleGridCell(247, 179);
    QCOMPARE(tile.gridCells[6][4], uint8_t(0));
}

void TestZarimCanvas::optionsReachTheTiles()
{
    KYOptionVariables options;
    options.useGdi = true;
    options.captionUnitName = false;
    options.osdFontColor = 3;
    options.aspectRatio = 2;
    options.globalResolution = 3;
    options.multiSites = true;
    g_tileOptions.streamLevel = GLOBAL_RES_MID;
    g_tileOptions.aspectRatio = 0;
    applyTileOptions(options);
    QVERIFY(g_tileOptions.gdi);
    QVERIFY(!g_tileOptions.unitName);
    QCOMPARE(g_tileOptions.osdFontColor.load(), 3);
    // The aspect mode and the level are the main window's choice alone.
    QCOMPARE(g_tileOptions.aspectRatio.load(), 0);
    QCOMPARE(g_tileOptions.streamLevel.load(), int(GLOBAL_RES_MID));
    QVERIFY(g_tileOptions.multiSites);
    applyTileOptions(KYOptionVariables());
    QVERIFY(!g_tileOptions.gdi);
    QCOMPARE(g_tileOptions.aspectRatio.load(), 0);
    g_tileOptions.aspectRatio = 1;
}

// A view streams the camera the tile is bound to: binding another unit or
// channel ends it (before the copy changes, so its end names the camera it
// streamed), the same camera keeps it, and a shown page keeps only a view of
// the tile's own camera.
void TestZarimCanvas::viewFollowsTheBoundCamera_data()
{
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same camera") << QByteArray("tile-unit") << 1 << true;
    QTest::newRow("another channel of the unit") << QByteArray("tile-unit") << 2 << false;
    QTest::newRow("the same channel of another unit") << QByteArray("other-unit") << 1 << false;
}

void TestZarimCanvas::viewFollowsTheBoundCamera()
{
    QFETCH(QByteArray, uuid);
    QFETCH(int, channel);
    QFETCH(bool, kept);
    ZarimCanvas tile(nullptr, nullptr, false);
    siteInfo first = record("Lobby", 1);
    // Nobody listens there: the view only tries to connect.
    siteSetText(first.ip, "127.0.0.1");
    first.port = 1;
    tile.setSite(&first, 1);
    tile.startLiveView(4);
    QVERIFY(tile.viewStreamsOwnCamera());
    QSignalSpy stopped(&tile, &ZarimCanvas::sigStopView);

    siteInfo next = first;
    siteSetText(next.uuid, uuid.constData());
    next.curChannel = channel;
    tile.setSite(&next, channel);
    QCOMPARE(tile.hasView(), kept);
    QCOMPARE(tile.viewStreamsOwnCamera(), kept);
    if (!kept) {
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).toString(), QStringLiteral("tile-unit"));
        QCOMPARE(stopped.at(0).at(1).toInt(), 1);
    }
    // The page shown again: the tile streams its own camera, from one view.
    tile.showLiveView(4);
    QVERIFY(tile.viewStreamsOwnCamera());
    QCOMPARE(stopped.count(), kept ? 0 : 1);
    siteFreeCameraNames(first);
}

QTEST_MAIN(TestZarimCanvas)
#include "tst_zarimcanvas.moc"
