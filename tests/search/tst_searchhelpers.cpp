#include "common/search/kysearchfiles.h"
#include "common/search/kysearchtimes.h"

#include <QtTest>

class TestSearchHelpers : public QObject
{
    Q_OBJECT

private slots:
    void suggestedPath_data();
    void suggestedPath();
    void narrowedSpan_data();
    void narrowedSpan();
};

void TestSearchHelpers::suggestedPath_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("dst");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Lobby" << false << "Lobby_CH3_20120222_105959.jpg";
    QTest::newRow("daylight saving") << "Lobby" << true << "Lobby_CH3_20120222_105959DST.jpg";
    QTest::newRow("separators") << "../../etc/passwd" << false << "_._.._etc_passwd_CH3_20120222_105959.jpg";
    QTest::newRow("wildcards and colon") << "a*b?c:d|e<f>\"g\\h" << false << "a_b_c_d_e_f__g_h_CH3_20120222_105959.jpg";
    QTest::newRow("control characters") << QString("bad\x01\nname") << false << "bad__name_CH3_20120222_105959.jpg";
    QTest::newRow("dot") << "." << false << "__CH3_20120222_105959.jpg";
    QTest::newRow("hidden") << ".lobby" << false << "_lobby_CH3_20120222_105959.jpg";
    QTest::newRow("blanks around") << "  Lobby  " << false << "Lobby_CH3_20120222_105959.jpg";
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
    QTest::newRow("60 s: inverted") << 1000000u << 1000060u << true << 1000005u << 1000000u;
    QTest::newRow("no start") << 0u << 1000u << false << 0u << 0u;
    QTest::newRow("no end") << 1000u << 0u << false << 0u << 0u;
    QTest::newRow("start after end") << 2000u << 1000u << false << 0u << 0u;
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

QTEST_GUILESS_MAIN(TestSearchHelpers)
#include "tst_searchhelpers.moc"
