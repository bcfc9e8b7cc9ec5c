// GetImage at the display depth the test runs with (TESSIV_SCREEN_BPP 24 or
// 32): rows come back to back in a buffer of exactly (bits / 8) x width x
// height bytes, and nothing is written past it.

#include "tests/renderer/ferrowfixture.h"

#include <QTest>

#include <vector>

using namespace ferrowtest;

namespace {
constexpr int kBar = FERROW_BAR_HEIGHT;
constexpr unsigned char kSentinel = 0xAA;
constexpr size_t kSentinelBytes = 64;

int bitsPerPixel()
{
    return qEnvironmentVariableIntValue("TESSIV_SCREEN_BPP");
}

// A snapshot buffer with a guard zone after the bytes the caller provides.
struct SnapshotBuffer
{
    SnapshotBuffer(int width, int height)
        : width(width), height(height), bytesPerPixel(bitsPerPixel() / 8),
          data(size_t(bytesPerPixel) * width * height + kSentinelBytes, kSentinel)
    {
    }
    bool guardIntact() const
    {
        for (size_t i = data.size() - kSentinelBytes; i < data.size(); ++i)
            if (data[i] != kSentinel)
                return false;
        return true;
    }
    QRgb pixel(int x, int y) const
    {
        const unsigned char* p = data.data() + (size_t(y) * width + x) * bytesPerPixel;
        return qRgb(p[2], p[1], p[0]);
    }
    int width;
    int height;
    int bytesPerPixel;
    std::vector<unsigned char> data;
};
} // namespace

class TestFerrowSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsFitTheCallersBuffer_data();
    void rowsFitTheCallersBuffer();
    void refusals();
};

void TestFerrowSnapshot::initTestCase()
{
    QVERIFY(bitsPerPixel() == 24 || bitsPerPixel() == 32);
}

void TestFerrowSnapshot::rowsFitTheCallersBuffer_data()
{
    QTest::addColumn<QSize>("size");
    // 3 x 101 = 303 bytes per row: padding to 304 would run past the buffer.
    QTest::newRow("odd width") << QSize(101, 83);
    QTest::newRow("window size") << QSize(64, 80);
    QTest::newRow("padded width") << QSize(128, 96);
}

void TestFerrowSnapshot::rowsFitTheCallersBuffer()
{
    QFETCH(QSize, size);
    auto window = makeWindow(64, 48 + 2 * kBar);
    Handle handle = makeHandle();
    QCOMPARE(CreateDraw(handle.get(), windowId(*window), 64, 48), FERROW_DRAW_PLANAR);
    // Dark left half, bright right half: sheared rows would mix them.
    const QByteArray frame = i420Frame(
        64, 48, [](int x, int) { return x < 32 ? 40 : 220; }, [](int, int) { return 128; },
        [](int, int) { return 128; });
    QCOMPARE(DrawImage(handle.get(), bytes(frame), 0, nullptr), 1);
    QCOMPARE(DrawOsd(handle.get(), 0, 0, 0, 0, 0, 0, 0, 0, u"", u"", u"", 0), 1);

    SnapshotBuffer buffer(size.width(), size.height());
    QCOMPARE(GetImage(handle.get(), size.width(), size.height(), buffer.data.data()), 1);
    QVERIFY(buffer.guardIntact());
    const int left = size.width() / 8;
    const int right = size.width() - 1 - size.width() / 8;
    const QRgb dark = buffer.pixel(left, size.height() / 2);
    const QRgb bright = buffer.pixel(right, size.height() / 2);
    QVERIFY(qRed(dark) < 50 && qRed(bright) > 200);
    for (int y = kBar + 2; y < size.height() - kBar - 2; ++y) {
        QCOMPARE(buffer.pixel(left, y), dark);
        QCOMPARE(buffer.pixel(right, y), bright);
    }
    // The bars are black at both ends of the buffer.
    QCOMPARE(buffer.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(buffer.pixel(size.width() - 1, size.height() - 1), qRgb(0, 0, 0));
}

void TestFerrowSnapshot::refusals()
{
    // A window without a client area never gets bars: no snapshot, buffer untouched.
    Handle handle = makeHandle();
    QCOMPARE(CreateDraw(handle.get(), FerrowWindow(0xDEAD), 64, 48), FERROW_DRAW_PLANAR);
    SnapshotBuffer buffer(32, 32);
    const std::vector<unsigned char> before = buffer.data;
    QCOMPARE(GetImage(handle.get(), 32, 32, buffer.data.data()), 0);
    QCOMPARE(buffer.data, before);

    auto window = makeWindow(64, 80);
    QCOMPARE(CreateDraw(handle.get(), windowId(*window), 64, 48), FERROW_DRAW_PLANAR);
    QCOMPARE(GetImage(handle.get(), 0, 32, buffer.data.data()), 0);
    QCOMPARE(GetImage(handle.get(), 32, -1, buffer.data.data()), 0);
    QCOMPARE(GetImage(handle.get(), 32, 32, nullptr), 0);
    QCOMPARE(buffer.data, before);
    QCOMPARE(GetImage(handle.get(), 32, 32, buffer.data.data()), 1);
    QVERIFY(buffer.guardIntact());
}

QTEST_MAIN(TestFerrowSnapshot)
#include "tst_ferrowsnapshot.moc"
