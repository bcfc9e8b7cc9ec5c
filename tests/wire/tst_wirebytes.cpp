/*
 * Checks the byte writer and reader against each other and against fixed expected bytes: integers
 * in both byte orders, the reader's behaviour when data runs out, and text fields of fixed size.
 * Each test builds its own buffer, so they share no state.
 */
#include "common/wire/wirebytes.h"

#include <QTest>

class TestWireBytes : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void readerStopsAtEnd();
    void fixedTextFields();
};

void TestWireBytes::roundTrip()
{
    QByteArray out;
    // 0x1234 must come out as 12 34 from u16be and as 34 12 from u16le, so a mixed-up byte order
    // shows.
    wire::Writer(out).u8(0xAB).u16be(0x1234).u32be(0x89ABCDEF).u64be(0x0102030405060708ULL).u16le(0x1234).u32le(0x89ABCDEF);
    QCOMPARE(out.toHex(), QByteArray("ab123489abcdef01020304050607083412efcdab89"));
    wire::Reader in(out);
    QCOMPARE(in.u8(), uint8_t(0xAB));
    QCOMPARE(in.u16be(), uint16_t(0x1234));
    QCOMPARE(in.u32be(), 0x89ABCDEFu);
    QCOMPARE(in.u64be(), 0x0102030405060708ULL);
    QCOMPARE(in.u16le(), uint16_t(0x1234));
    QCOMPARE(in.u32le(), 0x89ABCDEFu);
    QVERIFY(in.ok());
    QCOMPARE(in.remaining(), size_t(0));
}

void TestWireBytes::readerStopsAtEnd()
{
    const QByteArray three("\x01\x02\x03", 3);
    wire::Reader in(three);
    QCOMPARE(in.u32be(), 0u); // not enough bytes: zero, and the reader fails
    QVERIFY(!in.ok());
    QCOMPARE(in.u8(), uint8_t(0)); // stays failed
    QVERIFY(in.bytes(1).isEmpty());

    wire::Reader big(three);
    QVERIFY(!big.skip(size_t(-1))); // no overflow on a huge count
    wire::Reader seek(three);
    // Position 3, just past the last byte, is still allowed; 4 is not.
    QVERIFY(seek.seek(3));
    QVERIFY(!seek.seek(4));
}

void TestWireBytes::fixedTextFields()
{
    QByteArray out;
    // A terminated field gives one byte to the zero: "abcdef" in 4 bytes keeps only "abc".
    wire::Writer(out).text("abcdef", 4).text("ab", 4).text("abcd", 4, false);
    QCOMPARE(out, QByteArray("abc\0ab\0\0abcd", 12));
    wire::Reader in(out);
    QCOMPARE(in.text(4), QByteArray("abc"));
    QCOMPARE(in.text(4), QByteArray("ab"));
    QCOMPARE(in.text(4), QByteArray("abcd")); // unterminated field stops at its size
    QVERIFY(in.ok());
}

QTEST_GUILESS_MAIN(TestWireBytes)
#include "tst_wirebytes.moc"
