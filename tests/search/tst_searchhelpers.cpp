/*
 * Checks three free functions of the search code against tables of rows: the path suggested for a
 * saved picture, the trimming of a recorded span, and the test for the repeated stretch at the end
 * of daylight saving together with its playback offset. Qt Test runs a slot ending in _data first
 * to fill the rows, then runs the slot of the same name once per row. Fetches go by column name
 * and type, so both must match between the two slots.
 */
#include "common/search/kysearchfiles.h"
#include "common/search/kysearchtimes.h"
#include "common/sites/siteinfo.h"

#include <QTest>

#include <limits>

class TestSearchHelpers : public QObject
{
    Q_OBJECT

private slots:
    void suggestedPath_data();
    void suggestedPath();
    void narrowedSpan_data();
    void narrowedSpan();
    void dstEndHour_data();
    void dstEndHour();
};

void TestSearchHelpers::suggestedPath_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("dst");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Lobby" << false << "Lobby_CH3_20120222_105959.jpg";
    QTest::newRow("daylight saving") << "Lobby" << true << "Lobby_CH3_20120222_105959DST.jpg";
    // Slashes turn into underscores, which gives .._.._etc_passwd, and the leading dot turns into
    // one as well. The name can then neither leave the folder nor be a hidden file.
    QTest::newRow("separators") << "../../etc/passwd" << false << "_._.._etc_passwd_CH3_20120222_105959.jpg";
    QTest::newRow("wildcards and colon") << "a*b?c:d|e<f>\"g\\h" << false << "a_b_c_d_e_f__g_h_CH3_20120222_105959.jpg";
    QTest::newRow("control characters") << QString("bad\x01\nname") << false << "bad__name_CH3_20120222_105959.jpg";
    QTest::newRow("dot") << "." << false << "__CH3_20120222_105959.jpg";
    QTest::newRow("hidden") << ".lobby" << false << "_lobby_CH3_20120222_105959.jpg";
    QTest::newRow("blanks around") << "  Lobby  " << false << "Lobby_CH3_20120222_105959.jpg";
    // An empty name becomes a single underscore; the second one is the separator before CH3.
    QTest::newRow("empty") << "" << false << "__CH3_20120222_105959.jpg";
    QTest::newRow("other scripts") << QString::fromUtf8("Вход") << false
                                   << QString::fromUtf8("Вход_CH3_20120222_105959.jpg");
}

void TestSearchHelpers::suggestedPath()
{
    QFETCH(QString, site);
    QFETCH(bool, dst);
    QFETCH(QString, name);
    const QDateTime time(QDate(2012, 2, 22), QTime(10, 59, 59), Qt::UTC);
    QCOMPARE(suggestedPicturePath(QStringLiteral("/home/op"), site, 3, time, dst),
             QStringLiteral("/home/op/Downloads/") + name);
}

void TestSearchHelpers::narrowedSpan_data()
{
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("end");
    QTest::addColumn<bool>("narrowed");
    QTest::addColumn<uint>("newStart");
    QTest::addColumn<uint>("newEnd");
    QTest::newRow("a day") << 1000000u << 1086400u << true << 1000005u << 1086340u;
    // The start moves up by 5 and the end down by 60, so a 60 second span comes out inverted. The
    // result is still true: a caller has to compare the two values itself.
    QTest::newRow("60 s: inverted") << 1000000u << 1000060u << true << 1000005u << 1000000u;
    QTest::newRow("no start") << 0u << 1000u << false << 0u << 0u;
    QTest::newRow("no end") << 1000u << 0u << false << 0u << 0u;
    QTest::newRow("start after end") << 2000u << 1000u << false << 0u << 0u;
    // 30 - 60 would wrap in unsigned arithmetic, so the end stops at 1. In the next row the start
    // stops at the largest value in the same way.
    QTest::newRow("end below the cut: never wraps") << 10u << 30u << true << 15u << 1u;
    QTest::newRow("start at the top") << 0xFFFFFFFEu << 0xFFFFFFFFu << true << 0xFFFFFFFFu << 0xFFFFFFC3u;
}

void TestSearchHelpers::narrowedSpan()
{
    QFETCH(uint, start);
    QFETCH(uint, end);
    QFETCH(bool, narrowed);
    QFETCH(uint, newStart);
    QFETCH(uint, newEnd);
    uint32_t s = 0, e = 0;
    QCOMPARE(narrowRecordedSpan(start, end, &s, &e), narrowed);
    if (narrowed) {
        QCOMPARE(s, newStart);
        QCOMPARE(e, newEnd);
    }
}


// The repeated stretch at the end of daylight saving, also for records whose
// end time and shift together pass the int range.
void TestSearchHelpers::dstEndHour_data()
{
    QTest::addColumn<int>("endTime");
    QTest::addColumn<int>("bias");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("inStretch");
    QTest::addColumn<int>("offset");
    constexpr int kMax = std::numeric_limits<int>::max();
    QTest::newRow("at the end time") << 10800 << 3600 << QTime(3, 0) << true << 0;
    QTest::newRow("inside") << 10800 << 3600 << QTime(3, 30) << true << -1;
    // Both ends belong to the stretch: 10800 is 03:00, and 3600 more is 04:00.
    QTest::newRow("at end time plus shift") << 10800 << 3600 << QTime(4, 0) << true << 0;
    QTest::newRow("after") << 10800 << 3600 << QTime(4, 1) << false << -1;
    // The sum of 10800 and the largest int does not fit an int, yet 23:59 must still count as
    // inside.
    QTest::newRow("largest shift") << 10800 << kMax << QTime(23, 59) << true << -1;
    QTest::newRow("end time and shift below the int range") << std::numeric_limits<int>::min() << -1 << QTime(3, 0)
                                                            << false << -1;
}

void TestSearchHelpers::dstEndHour()
{
    QFETCH(int, endTime);
    QFETCH(int, bias);
    QFETCH(QTime, time);
    QFETCH(bool, inStretch);
    QFETCH(int, offset);
    siteInfo site{};
    site.dstEndMonth = 10;
    site.dstEndDay = 28;
    site.dstEndTime = endTime;
    site.dstBias = bias;
    const QDateTime t(QDate(2023, 10, 28), time, Qt::UTC);
    QCOMPARE(isDstEndHour(site, t), inStretch);
    QCOMPARE(dstPlaybackOffset(site, t), offset);
    // The stretch belongs to one date, so the same clock time a day later is outside.
    QVERIFY(!isDstEndHour(site, t.addDays(1)));
}

QTEST_GUILESS_MAIN(TestSearchHelpers)
#include "tst_searchhelpers.moc"
