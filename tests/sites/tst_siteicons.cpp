// The site tree's icon rules and their application to a record's items.

#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/siteinfo.h"

#include <QTreeWidget>
#include <QTest>

namespace {

struct TreeFixture
{
    explicit TreeFixture(int cameras, int type = KY_UNIT_TYPE_DVR)
    {
        site.camera = cameras;
        site.type = type;
        unit = new QTreeWidgetItem(&tree);
        site.treeItem = unit;
        for (int ch = 0; ch < siteClampCameraCount(cameras); ++ch)
            site.channelItems[ch] = new QTreeWidgetItem(unit);
    }
    QString unitIcon() const { return KYSiteIcons::itemIconPath(unit); }
    QString cameraIcon(int ch) const { return KYSiteIcons::itemIconPath(site.channelItems[ch]); }

    QTreeWidget tree;
    QTreeWidgetItem *unit = nullptr;
    siteInfo site{};
};

} // namespace

class TstSiteIcons : public QObject
{
    Q_OBJECT

private slots:
    void cameraRule_data();
    void cameraRule();
    void unitRule_data();
    void unitRule();
    void liveCameraOnlyItself();
    void fullUnitUpdatesLikeAnyOther();
    void badChannelChangesNothing();
    void missingCameraItemStillUpdatesUnit();
};

void TstSiteIcons::cameraRule_data()
{
    QTest::addColumn<int>("noVideo");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("panic");
    QTest::addColumn<int>("motion");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("icon");
    QTest::newRow("connected") << 0 << 0 << 0 << 0 << false << ":/img/dvr_cam/camConnected.png";
    QTest::newRow("live") << 0 << 0 << 0 << 0 << true << ":/img/dvr_cam/camViewed.png";
    QTest::newRow("motion beats live") << 0 << 0 << 0 << 1 << true << ":/img/dvr_cam/camMotion.png";
    QTest::newRow("alarm beats motion") << 0 << 1 << 0 << 1 << false << ":/img/dvr_cam/camAlarm.png";
    QTest::newRow("panic is an alarm") << 0 << 0 << 1 << 0 << false << ":/img/dvr_cam/camAlarm.png";
    QTest::newRow("loss beats motion") << 1 << 0 << 0 << 1 << false << ":/img/dvr_cam/camDisconnected.png";
    QTest::newRow("loss beats all") << 1 << 1 << 1 << 1 << true << ":/img/dvr_cam/camDisconnected.png";
}

void TstSiteIcons::cameraRule()
{
    QFETCH(int, noVideo);
    QFETCH(int, sensor);
    QFETCH(int, panic);
    QFETCH(int, motion);
    QFETCH(bool, live);
    QFETCH(QString, icon);
    siteInfo site{};
    site.camera = 4;
    site.noVideo[2] = uint8_t(noVideo);
    site.sensorOn[2] = uint8_t(sensor);
    site.panicOn[2] = uint8_t(panic);
    site.motionOn[2] = uint8_t(motion);
    site.liveMask = live ? 0x4 : 0;
    QCOMPARE(KYSiteIcons::cameraIconPath(site, 2), icon);
}

void TstSiteIcons::unitRule_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<quint64>("liveMask");
    QTest::addColumn<int>("motionChannel"); // -1: none
    QTest::addColumn<QString>("icon");
    QTest::newRow("dvr connected") << KY_UNIT_TYPE_DVR << 4 << quint64(0) << -1 << ":/img/dvr_cam/dvrConnected.png";
    QTest::newRow("nvr viewed") << KY_UNIT_TYPE_NVR << 4 << quint64(1) << -1 << ":/img/dvr_cam/nvrViewed.png";
    QTest::newRow("event beats viewed") << KY_UNIT_TYPE_DVR << 4 << quint64(1) << 3 << ":/img/dvr_cam/dvrEvent.png";
    QTest::newRow("ipcam event") << KY_UNIT_TYPE_IPCAM << 1 << quint64(0) << 0 << ":/img/dvr_cam/ipcamEvent.png";
    QTest::newRow("flag above the count") << KY_UNIT_TYPE_DVR << 4 << quint64(0) << 5
                                          << ":/img/dvr_cam/dvrConnected.png";
    QTest::newRow("no cameras") << KY_UNIT_TYPE_DVR << 0 << quint64(1) << -1 << ":/img/dvr_cam/dvrViewed.png";
    QTest::newRow("64 cameras, last moves") << KY_UNIT_TYPE_NVR << 64 << quint64(0) << 63
                                            << ":/img/dvr_cam/nvrEvent.png";
    QTest::newRow("unknown type") << 7 << 4 << quint64(0) << -1 << ":/img/dvr_cam/Connected.png";
}

void TstSiteIcons::unitRule()
{
    QFETCH(int, type);
    QFETCH(int, cameras);
    QFETCH(quint64, liveMask);
    QFETCH(int, motionChannel);
    QFETCH(QString, icon);
    TreeFixture f(cameras, type);
    f.site.liveMask = liveMask;
    if (motionChannel >= 0)
        f.site.motionOn[motionChannel] = 1;
    QVERIFY(KYSiteIcons::updateSiteIcons(&f.site, 0));
    QCOMPARE(f.unitIcon(), icon);
}

void TstSiteIcons::liveCameraOnlyItself()
{
    TreeFixture f(48);
    f.site.liveMask = uint64_t(1) << 40;
    for (int ch = 0; ch < 48; ++ch)
        QVERIFY(KYSiteIcons::updateSiteIcons(&f.site, ch));
    for (int ch = 0; ch < 48; ++ch)
        QCOMPARE(f.cameraIcon(ch), ch == 40 ? QStringLiteral(":/img/dvr_cam/camViewed.png")
                                            : QStringLiteral(":/img/dvr_cam/camConnected.png"));
    QCOMPARE(f.unitIcon(), QStringLiteral(":/img/dvr_cam/dvrViewed.png"));
}

void TstSiteIcons::fullUnitUpdatesLikeAnyOther()
{
    TreeFixture f(64);
    f.site.liveMask = uint64_t(1) << 63;
    QVERIFY(KYSiteIcons::updateSiteIcons(&f.site, 63));
    QCOMPARE(f.cameraIcon(63), QStringLiteral(":/img/dvr_cam/camViewed.png"));
    QCOMPARE(f.unitIcon(), QStringLiteral(":/img/dvr_cam/dvrViewed.png"));
    f.site.noVideo[10] = 1;
    QVERIFY(KYSiteIcons::updateSiteIcons(&f.site, 10));
    QCOMPARE(f.cameraIcon(10), QStringLiteral(":/img/dvr_cam/camDisconnected.png"));
    QCOMPARE(f.unitIcon(), QStringLiteral(":/img/dvr_cam/dvrEvent.png"));
}

void TstSiteIcons::badChannelChangesNothing()
{
    TreeFixture f(4);
    KYSiteIcons::setItemIcon(f.unit, QStringLiteral("before"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error input channel: 64"));
    QVERIFY(!KYSiteIcons::updateSiteIcons(&f.site, 64));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error input channel: -1"));
    QVERIFY(!KYSiteIcons::updateSiteIcons(&f.site, -1));
    QCOMPARE(f.unitIcon(), QStringLiteral("before"));
    QVERIFY(!KYSiteIcons::updateSiteIcons(nullptr, 0));
    // Channels outside the record give the plain picture, never read past it.
    QCOMPARE(KYSiteIcons::cameraIconPath(f.site, 99), KYSiteIcons::cameraConnectedPath());
}

void TstSiteIcons::missingCameraItemStillUpdatesUnit()
{
    TreeFixture f(2);
    f.site.motionOn[5] = 1; // beyond the count: no event for the unit
    f.site.liveMask = 1;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not defined device of treewidget. Ch: 5"));
    QVERIFY(KYSiteIcons::updateSiteIcons(&f.site, 5));
    QCOMPARE(f.unitIcon(), QStringLiteral(":/img/dvr_cam/dvrViewed.png"));
}

QTEST_MAIN(TstSiteIcons)
#include "tst_siteicons.moc"
