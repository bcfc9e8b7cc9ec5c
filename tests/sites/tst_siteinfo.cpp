#include "common/sites/siteinfo.h"

#include <QTest>

#include <cstring>

class TestSiteInfo : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsZero()
    {
        siteInfo *site = siteNewRecord();
        QVERIFY(site);
        const siteInfo zero{};
        QCOMPARE(std::memcmp(site, &zero, sizeof zero), 0);
        QVERIFY(siteText(site->name).isEmpty());
        QCOMPARE(site->status, 0u);
        QVERIFY(!site->controller && !site->camName && !site->treeItem);
        siteDeleteRecord(site);
    }

    void sessionIdOfFortyBytes()
    {
        siteInfo site{};
        site.report = 1;
        const QByteArray sid(KY_SID_SIZE, 'S');
        siteSetSessionId(site, sid + "overflow");
        QCOMPARE(QByteArray(site.sid, KY_SID_SIZE), sid); // no terminator
        QCOMPARE(site.report, uint8_t(1));                // next field untouched
        QCOMPARE(siteSessionId(site), sid);
        const siteInfo copy = site;
        QCOMPARE(std::memcmp(copy.sid, site.sid, KY_SID_SIZE), 0);
        siteSetSessionId(site, "short");
        QCOMPARE(siteSessionId(site), QByteArray("short"));
        QCOMPARE(site.sid[KY_SID_SIZE - 1], '\0');
    }

    void textsAreCut_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("fits") << QByteArray("Lobby") << QByteArray("Lobby");
        QTest::newRow("63 bytes kept") << QByteArray(63, 'a') << QByteArray(63, 'a');
        QTest::newRow("64 bytes cut") << QByteArray(64, 'a') << QByteArray(63, 'a');
        // 62 ASCII bytes then a 2-byte character: it would end at byte 64, so it goes whole.
        QTest::newRow("no half character") << QByteArray(62, 'a') + "\xc3\xa9" << QByteArray(62, 'a');
        QTest::newRow("embedded NUL ends the text") << QByteArray("ab\0cd", 5) << QByteArray("ab");
    }

    void textsAreCut()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, stored);
        siteInfo site{};
        std::memset(site.name, 'x', sizeof site.name);
        siteSetText(site.name, input);
        QCOMPARE(siteTextBytes(site.name), stored);
        for (size_t i = size_t(stored.size()); i < sizeof site.name; ++i)
            QCOMPARE(site.name[i], '\0');
    }

    void cameraNamesAndCopies()
    {
        siteInfo *site = siteNewRecord();
        site->camera = KY_MAX_CHANNELS;
        QVERIFY(siteAllocCameraNames(*site, site->camera));
        for (int n = 0; n < KY_MAX_CHANNELS; ++n) {
            QVERIFY(siteSetCameraName(*site, n, siteDefaultCameraName(n)));
            site->liveMask |= uint64_t(1) << n;
            site->saturation[n] = int8_t(n);
        }
        QCOMPARE(site->liveMask, ~uint64_t(0));
        QCOMPARE(siteCameraName(*site, 63), QStringLiteral("CAM64"));
        QVERIFY(!siteSetCameraName(*site, 64, "x"));
        QVERIFY(!siteSetCameraName(*site, -1, "x"));
        QVERIFY(siteCameraName(*site, 64).isEmpty());

        // A tile's copy has every value but no name block; dropping it frees nothing.
        {
            siteInfo copy = siteCopyWithoutNames(*site);
            QVERIFY(!copy.camName);
            QCOMPARE(copy.saturation[63], int8_t(63));
            QVERIFY(siteCameraName(copy, 0).isEmpty());
        }
        QCOMPARE(siteCameraName(*site, 0), QStringLiteral("CAM1"));
        siteDeleteRecord(site);
    }

    void connectionState()
    {
        siteInfo site{};
        QVERIFY(!siteIsConnected(site));
        site.status = KY_SITE_STATUS_REACHED;
        QVERIFY(!siteIsConnected(site));
        site.status |= KY_SITE_STATUS_LOGGED_IN | KY_SITE_STATUS_LIVE;
        QVERIFY(siteIsConnected(site));
        siteSetText(site.id, QByteArray(KY_UNDEFINED_CREDENTIAL));
        QVERIFY(siteHasUndefinedLogin(site));
    }
};

QTEST_GUILESS_MAIN(TestSiteInfo)
#include "tst_siteinfo.moc"
