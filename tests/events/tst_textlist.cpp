// The text-in list window: the newest 101 lines numbered for the window's
// life, CR shown as a line break, the channel from 1, and texts a unit may
// send (empty, without a NUL, a NUL inside, long).
#include "client/playback/kytextlist.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

// Each test builds its own window, so the line counter starts afresh every time.
class TestTextList : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void keepsNewest101();
    void lineTexts_data();
    void lineTexts();
};

void TestTextList::window()
{
    KYTextList list(QStringLiteral("{unit}"), nullptr);
    QCOMPARE(list.uuid(), QStringLiteral("{unit}"));
    QCOMPARE(list.windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
    QCOMPARE(list.minimumSize(), QSize(510, 150));
    QTableWidget *table = list.table();
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("CH"));
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    // The arguments are time, channel from 0, byte count and bytes.
    list.addTextIn(QStringLiteral("11/14/23 10:13 PM"), 0, 3, QByteArray("abc"));
    // Channel 0 shows 1; the numbers and times are centred; no cell selectable.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("11/14/23 10:13 PM"));
    QCOMPARE(table->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(table->item(0, 3)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
    // The newest line becomes the current one, which here is the first row.
    QCOMPARE(table->currentRow(), 0);
}

void TestTextList::keepsNewest101()
{
    KYTextList list(QStringLiteral("{unit}"), nullptr);
    QTableWidget *table = list.table();
    for (int i = 1; i <= 101; ++i)
        list.addTextIn(QString(), 1, 1, QByteArray("x"));
    QCOMPARE(table->rowCount(), 101);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(100, 0)->text(), QStringLiteral("101"));
    list.addTextIn(QString(), 1, 1, QByteArray("x"));
    QCOMPARE(table->rowCount(), 101);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("2"));
    QCOMPARE(table->item(100, 0)->text(), QStringLiteral("102"));
    QCOMPARE(table->currentRow(), 100);
    // Counts the lines ever added, so it runs past the row count of 101.
    QCOMPARE(list.rowCounter(), 102);
}

void TestTextList::lineTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A CR B") << QByteArray("A\rB") << 3 << "A\nB";
    // Only the CR is replaced; the LF after it stays, which makes two breaks.
    QTest::newRow("A CR LF") << QByteArray("A\r\n") << 3 << "A\n\n";
    QTest::newRow("CR only") << QByteArray("\r") << 1 << "\n";
    QTest::newRow("length 0") << QByteArray("") << 0 << "";
    QTest::newRow("Latin-1") << QByteArray("Caf\xe9") << 4 << QString::fromUtf8("Caf\u00e9");
    // The size is given because QByteArray would otherwise stop at the NUL itself and the case
    // would not be tested.
    QTest::newRow("NUL inside") << QByteArray("ab\0cd", 5) << 5 << "ab";
    // The length is limited to the bytes really there.
    QTest::newRow("length past the bytes") << QByteArray("abc") << 1000 << "abc";
    QTest::newRow("negative length") << QByteArray("abc") << -4 << "";
    // The text is cut to its length first, so the CR is dropped and leaves no break.
    QTest::newRow("CR past the length stays") << QByteArray("ab\r") << 2 << "ab";
    QTest::newRow("64 KiB") << QByteArray(65536, 'z') << 65536 << QString(65536, QLatin1Char('z'));
}

void TestTextList::lineTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, length);
    QFETCH(QString, shown);
    // Checked twice: the conversion alone, then the cell filled through addTextIn(), so a window
    // that bypasses the conversion is noticed.
    QCOMPARE(KYTextList::lineText(length, text), shown);
    KYTextList list(QStringLiteral("{unit}"), nullptr);
    list.addTextIn(QString(), 0, length, text);
    QCOMPARE(list.table()->item(0, 3)->text(), shown);
}

QTEST_MAIN(TestTextList)
#include "tst_textlist.moc"
