/*
 * Checks pixel memory that is recycled: a freed SurfaceMemory block goes to a pool and may serve a
 * later request, so a block is dirtied and freed before the next owner's bytes are looked at. The
 * pool's count is static and carries over from test to test; the checks therefore compare
 * pooledBytes() around a step or against the limit, not with fixed numbers. PooledImage blocks are
 * followed into the same pool, and RgbSurface is checked for coming back to all zero after writes.
 */
#include "platform/surface/pooledimage.h"
#include "platform/surface/rgbsurface.h"
#include "platform/surface/surfacememory.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

using surface::PooledImage;
using surface::RgbSurface;
using surface::SurfaceMemory;

namespace {
bool allZero(const uint8_t* data, size_t size)
{
    return std::all_of(data, data + size, [](uint8_t byte) { return byte == 0; });
}

bool aligned(const uint8_t* data)
{
    return reinterpret_cast<uintptr_t>(data) % SurfaceMemory::kPitchAlignment == 0;
}
} // namespace

class TestSurfaceMemory : public QObject
{
    Q_OBJECT

private slots:
    void reusedBlocksAreZeroedAndAligned_data();
    void reusedBlocksAreZeroedAndAligned();
    void poolStaysBounded();
    void imageBlockReturnsWithItsLastCopy();
    void blackFillAfterWritesClearsAgain();
};

void TestSurfaceMemory::reusedBlocksAreZeroedAndAligned_data()
{
    // First size, then the size asked for once the first went back.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // 352 * 240 * 4 is 337920 bytes. The next row then asks for 240000, which such a block could
    // hold; the last goes from 4096 to 16384, which the freed one cannot.
    QTest::newRow("same size") << 352 * 240 * 4 << 352 * 240 * 4;
    QTest::newRow("smaller") << 352 * 240 * 4 << 300 * 200 * 4;
    QTest::newRow("small block") << 100 << 99;
    QTest::newRow("larger") << 64 * 64 << 128 * 128;
}

void TestSurfaceMemory::reusedBlocksAreZeroedAndAligned()
{
    QFETCH(int, first);
    QFETCH(int, second);
    {
        // Lives only in this scope, so it is freed before the second request. The 0xA5 fill makes
        // bytes left over from it show up.
        SurfaceMemory used(size_t(first), SurfaceMemory::Contents::Undefined);
        QVERIFY(!used.isNull());
        QVERIFY(aligned(used.data()));
        std::memset(used.data(), 0xA5, used.size());
    }
    // Without a Contents argument the memory comes zeroed.
    SurfaceMemory again{size_t(second)};
    QVERIFY(!again.isNull());
    QCOMPARE(again.size(), size_t(second));
    QVERIFY(aligned(again.data()));
    QVERIFY(allZero(again.data(), again.size()));
    // Moved, the block keeps its bytes and leaves an empty source.
    std::memset(again.data(), 0x5A, again.size());
    SurfaceMemory moved(std::move(again));
    QVERIFY(again.isNull());
    QCOMPARE(moved.data()[second - 1], uint8_t(0x5A));
}

void TestSurfaceMemory::poolStaysBounded()
{
    // Far more freed at once than the pool keeps.
    constexpr size_t kBlock = size_t(1) << 20;
    const size_t count = SurfaceMemory::kMaxPooledBytes / kBlock + 8;
    {
        std::vector<SurfaceMemory> blocks;
        for (size_t i = 0; i < count; ++i) {
            blocks.emplace_back(kBlock, SurfaceMemory::Contents::Undefined);
            QVERIFY(!blocks.back().isNull());
        }
    }
    QVERIFY(SurfaceMemory::pooledBytes() <= SurfaceMemory::kMaxPooledBytes);
    // At most one block's worth of room may be left, so a pool that keeps nothing fails too.
    QVERIFY(SurfaceMemory::pooledBytes() >= SurfaceMemory::kMaxPooledBytes - kBlock);
    // A small request does not take a block many times its size.
    const size_t before = SurfaceMemory::pooledBytes();
    SurfaceMemory small{kBlock / 8};
    QVERIFY(!small.isNull());
    // A 128 KiB request served from a pooled 1 MiB block would lower the count by the full kBlock
    // and fail here.
    QVERIFY(before - SurfaceMemory::pooledBytes() < kBlock);
}

void TestSurfaceMemory::imageBlockReturnsWithItsLastCopy()
{
    QImage image = PooledImage::create(300, 200, QImage::Format_RGB32);
    QVERIFY(!image.isNull());
    QCOMPARE(image.pixel(299, 199), qRgb(0, 0, 0));
    image.fill(qRgb(10, 20, 30));
    const QImage copy = PooledImage::copy(image);
    QCOMPARE(copy, image);
    const size_t pooled = SurfaceMemory::pooledBytes();
    QImage shared = copy;
    image = QImage();
    const size_t bytes = size_t(300 * 200 * 4);
    // Dropping image frees its 240000 bytes to the pool. The second half allows for a pool too
    // full to keep them.
    QVERIFY(SurfaceMemory::pooledBytes() >= pooled + bytes || pooled + bytes > SurfaceMemory::kMaxPooledBytes);
    // The copy still reads its own block.
    QCOMPARE(shared.pixel(150, 100), qRgb(10, 20, 30));
    QCOMPARE(PooledImage::create(0, 10, QImage::Format_RGB32), QImage());
    QCOMPARE(PooledImage::copy(QImage()), QImage());
}

void TestSurfaceMemory::blackFillAfterWritesClearsAgain()
{
    // Black over a surface written since it was black clears it, whichever
    // way it was written.
    std::unique_ptr<RgbSurface> rgb = RgbSurface::create(33, 7, 32);
    QVERIFY(rgb);
    // Goes row by row because the pitch may exceed the 33 * 4 = 132 bytes of pixels in a row. The
    // const reference picks the const accessors, so the check asks for no write access.
    const auto black = [&rgb] {
        const RgbSurface& read = *rgb;
        for (int y = 0; y < read.height(); ++y)
            if (!allZero(read.bits() + size_t(y) * read.pitch(), size_t(read.width()) * 4))
                return false;
        return true;
    };
    QVERIFY(black());
    int pitch = 0;
    uint8_t* bits = rgb->lock(&pitch);
    QVERIFY(bits);
    std::memset(bits, 0x7F, size_t(pitch) * rgb->height());
    QVERIFY(rgb->unlock());
    QVERIFY(rgb->colorFill(0));
    QVERIFY(black());
    // Writes through the image, without lock() and unlock(); the next black fill still has to
    // clear it.
    rgb->deviceImage().fill(Qt::white);
    QVERIFY(rgb->colorFill(0));
    QVERIFY(black());
    QVERIFY(rgb->colorFill(0x00102030));
    QVERIFY(!black());
    QVERIFY(rgb->colorFill(0));
    QVERIFY(black());
}

QTEST_MAIN(TestSurfaceMemory)
#include "tst_surfacememory.moc"
