// A test program split into parts runs each of its test functions in exactly
// one part, and never a fixture or a helper slot as a test.
#include "tests/support/testpart.h"

#include <QTest>

#include <algorithm>

namespace {

// Stands for a test program: fixtures, data functions, helper slots and five tests.
class Sample : public QObject
{
    Q_OBJECT

public slots:
    void publicHelper() {}

private slots:
    void initTestCase() {}
    void init() {}
    void first() {}
    void second_data() {}
    void second() {}
    void withArgument(int) {}
    void third() {}
    void fourth() {}
    void fifth() {}
    void cleanup() {}
    void cleanupTestCase() {}
};

} // namespace

class TestTestPart : public QObject
{
    Q_OBJECT

private slots:
    void testFunctionsAreQtTestsOwn()
    {
        const QList<QByteArray> expected{"first", "second", "third", "fourth", "fifth"};
        QCOMPARE(TestPart::testFunctions(Sample::staticMetaObject), expected);
    }

    void partsCoverEveryFunctionOnce_data()
    {
        QTest::addColumn<int>("count");
        for (int count : {1, 2, 3, 5})
            QTest::newRow(qPrintable(QStringLiteral("%1 parts").arg(count))) << count;
    }

    void partsCoverEveryFunctionOnce()
    {
        QFETCH(int, count);
        QList<QByteArray> seen;
        for (int number = 1; number <= count; ++number) {
            QByteArray why;
            const QList<QByteArray> part =
                TestPart::partFunctions(Sample::staticMetaObject, QByteArray::number(number) + '/' +
                                                                       QByteArray::number(count), &why);
            QVERIFY2(!part.isEmpty(), why.constData());
            seen += part;
        }
        std::sort(seen.begin(), seen.end());
        QList<QByteArray> all = TestPart::testFunctions(Sample::staticMetaObject);
        std::sort(all.begin(), all.end());
        QCOMPARE(seen, all);
    }

    void badPartsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QByteArray>("reason");
        const QByteArray malformed = "not of the form k/n with 1 <= k <= n";
        QTest::newRow("zero") << QByteArray("0/2") << malformed;
        QTest::newRow("beyond the count") << QByteArray("3/2") << malformed;
        QTest::newRow("no count") << QByteArray("1") << malformed;
        QTest::newRow("words") << QByteArray("one/two") << malformed;
        QTest::newRow("zero parts") << QByteArray("1/0") << malformed;
        QTest::newRow("more parts than functions") << QByteArray("6/6") << QByteArray("this part has no test function");
    }

    void badPartsAreRefused()
    {
        QFETCH(QByteArray, part);
        QFETCH(QByteArray, reason);
        QByteArray why;
        QVERIFY(TestPart::partFunctions(Sample::staticMetaObject, part, &why).isEmpty());
        QCOMPARE(why, reason);
    }

    void chooseNamesThePartsFunctions()
    {
        qputenv("TESSIV_TEST_PART", "2/2");
        char program[] = "tst_sample";
        char *arguments[] = {program, nullptr};
        int argc = 1;
        char **argv = arguments;
        TestPart::choose(Sample::staticMetaObject, argc, argv);
        QCOMPARE(argc, 3);
        QCOMPARE(QByteArray(argv[0]), QByteArray("tst_sample"));
        QCOMPARE(QByteArray(argv[1]), QByteArray("second"));
        QCOMPARE(QByteArray(argv[2]), QByteArray("fourth"));
        QCOMPARE(argv[3], nullptr);

        // Functions named by hand win over the part.
        char named[] = "fifth";
        char *byHand[] = {program, named, nullptr};
        argc = 2;
        argv = byHand;
        TestPart::choose(Sample::staticMetaObject, argc, argv);
        QCOMPARE(argc, 2);
        QCOMPARE(argv, byHand);
        qunsetenv("TESSIV_TEST_PART");
    }
};

QTEST_GUILESS_MAIN(TestTestPart)
#include "tst_testpart.moc"
