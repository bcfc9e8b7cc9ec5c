// The firmware file's layout and the upload messages: builders byte for byte
// against images written by hand, the single-image name block, and the
// whole-file check over a table of hostile files.
#include "firmwarefiles.h"

#include "common/unit/zarimfirmware.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Spaces only group the digits for the reader and are stripped before decoding: "00000000
// 00000024" becomes eight bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a `_data` twin runs once per row that the
// twin adds, and QFETCH looks the columns up by name and type, so both must change together. Files
// are written under `m_dir`, which deletes itself with the test object.
class TstFirmwareFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadRequestBytes();
    void systemCommandBytes();
    void nameBlock_data();
    void nameBlock();
    void singleImageProtocol_data();
    void singleImageProtocol();
    void fileCheck_data();
    void fileCheck();
    void magic_data();
    void magic();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the remaining tests, so none of them runs without a usable
// directory.
void TstFirmwareFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TstFirmwareFile::uploadRequestBytes()
{
    QByteArray block = QByteArray("kernel").leftJustified(32, '\0');
    // Request words are big-endian, unlike the firmware file's. The second word counts what
    // follows the 32-byte header: 0x24 = 36, the 32-byte name block plus the 4-byte image size. 12
    // + 20 + 32 + 4 gives the 68 bytes checked below.
    const QByteArray expected = hex("00000000 00000024 0F000002") + zeros(20) + block + hex("00012345");
    QCOMPARE(zarim::firmwareUploadRequest(block, 0x12345), expected);
    QCOMPARE(expected.size(), 68);
    // The name block is copied as it is, bytes after a NUL included.
    block[20] = 'x';
    QCOMPARE(zarim::firmwareUploadRequest(block, 1).mid(32, 32), block);
    // The block must be exactly 32 bytes; 31 or 33 yields an empty request rather than a padded or
    // cut one.
    QVERIFY(zarim::firmwareUploadRequest(block.left(31), 1).isEmpty());
    QVERIFY(zarim::firmwareUploadRequest(block + 'y', 1).isEmpty());
}

void TstFirmwareFile::systemCommandBytes()
{
    // Here the length word is 0x220 = 544, the fixed size of the command field, whatever the
    // command's own length. With the 32-byte header that makes 576 bytes.
    const QByteArray expected = hex("00000000 00000220 0F000000") + zeros(20) + "reboot" + zeros(544 - 6);
    QCOMPARE(zarim::systemCommand(ZARIM_SYSTEM_REBOOT), expected);
    QCOMPARE(expected.size(), 576);
    // 543 characters is the longest command that fits, since the field's last byte is its NUL.
    QCOMPARE(zarim::systemCommand(QByteArray(543, 'a')).size(), 576);
    QVERIFY(zarim::systemCommand(QByteArray(544, 'a')).isEmpty()); // no room for its NUL
    // The explicit length 7 keeps the NUL inside the array; built from the literal alone it would
    // end at "re".
    QVERIFY(zarim::systemCommand(QByteArray("re\0boot", 7)).isEmpty());
}

void TstFirmwareFile::nameBlock_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("subUnits");

    const QByteArray plain = QByteArray("Firmware").leftJustified(32, '\0');
    QTest::newRow("no mask") << quint32(0) << plain << false;
    // Bit 31 on its own does not select channels, yet the last row shows it is kept as channel 32
    // when another bit is set.
    QTest::newRow("bit 31 alone") << quint32(0x80000000) << plain << false;
    // Bit n stands for channel n + 1, so channels 1 and 3 give 1 + 4 = 5. The mask sits big-endian
    // at offset 16, after the padded name: 16 + 4 + 12 = 32 bytes.
    QTest::newRow("channels 1 and 3") << quint32(5)
                                      << QByteArray("Firmware_SUB").leftJustified(16, '\0') + hex("00000005") + zeros(12)
                                      << true;
    QTest::newRow("channels 1 and 32") << quint32(0x80000001)
                                       << QByteArray("Firmware_SUB").leftJustified(16, '\0') + hex("80000001")
                                              + zeros(12)
                                       << true;
}

void TstFirmwareFile::nameBlock()
{
    QFETCH(quint32, mask);
    QFETCH(QByteArray, block);
    QFETCH(bool, subUnits);
    QCOMPARE(zarim::singleImageNameBlock(mask), block);
    QCOMPARE(zarim::namesSubUnits(mask), subUnits);
}

void TstFirmwareFile::singleImageProtocol_data()
{
    // The rows sit on both sides of each end of the range 0x200 to 0x2FF, plus a negative type.
    QTest::addColumn<int>("protocolType");
    QTest::addColumn<bool>("single");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("0x1FF") << 0x1FF << false;
    QTest::newRow("0x200") << 0x200 << true;
    QTest::newRow("0x2FF") << 0x2FF << true;
    QTest::newRow("0x300") << 0x300 << false;
    QTest::newRow("-1") << -1 << false;
}

void TstFirmwareFile::singleImageProtocol()
{
    QFETCH(int, protocolType);
    QFETCH(bool, single);
    QCOMPARE(zarim::isSingleImageProtocol(protocolType), single);
}

void TstFirmwareFile::fileCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize"); // > 0: a sparse file of that size instead of the bytes
    QTest::addColumn<bool>("singleImage");
    QTest::addColumn<int>("fault");
    QTest::addColumn<uint>("partCount");
    QTest::addColumn<uint>("faultPart");

    using F = zarim::FirmwareFault;
    const QByteArray image = randomBytes(3000, 1);
    const FirmwarePart a{"kernel", image};
    const FirmwarePart b{"rootfs", randomBytes(100, 2)};
    const QByteArray two = firmwareFile({a, b});
    QByteArray bigPart = firmwareFile({{"big", QByteArray()}});
    // Only the size word of the first part header, which starts at 204, is raised to one above the
    // limit. The image bytes it promises come from the row's sparse size.
    wire::writeU32LE(bigPart.data() + 204 + ZARIM_FIRMWARE_PART_SIZE_OFFSET, quint32(ZARIM_FIRMWARE_MAX_IMAGE + 1));

    QTest::newRow("two parts") << "two" << two << qint64(0) << false << int(F::None) << 2u << 0u;
    QTest::newRow("trailing bytes kept") << "trail" << two + "tail" << qint64(0) << false << int(F::None) << 2u << 0u;
    QTest::newRow("missing") << "" << QByteArray() << qint64(0) << false << int(F::Unreadable) << 0u << 0u;
    QTest::newRow("empty, headers") << "empty" << QByteArray() << qint64(0) << false << int(F::TooShort) << 0u << 0u;
    QTest::newRow("203 bytes") << "short" << two.left(203) << qint64(0) << false << int(F::TooShort) << 0u << 0u;
    // Same layout with the magic's 16-bit halves swapped; -1 keeps the real part count.
    QTest::newRow("no magic") << "nomagic" << firmwareFile({a}, -1, 0xFACEFADE) << qint64(0) << false
                              << int(F::NoMagic) << 0u << 0u;
    QTest::newRow("no parts") << "noparts" << firmwareFile({}) << qint64(0) << false << int(F::NoParts) << 0u << 0u;
    QTest::newRow("header only") << "headeronly" << firmwareFile({a}).left(204) << qint64(0) << false
                                 << int(F::PartOutside) << 1u << 0u;
    // One byte short of a complete 80-byte part header.
    QTest::newRow("part header cut") << "headercut" << firmwareFile({a}).left(204 + 79) << qint64(0) << false
                                     << int(F::PartOutside) << 1u << 0u;
    // Only the second image's last byte is missing, so the first part passes and the fault lands
    // on index 1.
    QTest::newRow("image cut") << "imagecut" << two.left(two.size() - 1) << qint64(0) << false
                               << int(F::PartOutside) << 2u << 1u;
    // The count is passed as a qint64, so 0xFFFFFFFF is not taken for the negative default. Parts
    // 0 and 1 are sound, and index 2 is the first one past the end of the file.
    QTest::newRow("count past the parts") << "count" << firmwareFile({a, b}, 0xFFFFFFFF) << qint64(0) << false
                                          << int(F::PartOutside) << 0xFFFFFFFFu << 2u;
    QTest::newRow("single image") << "single" << image << qint64(0) << true << int(F::None) << 1u << 0u;
    QTest::newRow("single image, 1 byte, no magic") << "one" << QByteArray("x") << qint64(0) << true << int(F::None)
                                                     << 1u << 0u;
    // A single image has no header to fall short of, so an empty file is Empty here and TooShort
    // above.
    QTest::newRow("single image, empty") << "emptysingle" << QByteArray() << qint64(0) << true << int(F::Empty) << 1u
                                         << 0u;
    QTest::newRow("single image, 256 MiB") << "limit" << QByteArray() << qint64(ZARIM_FIRMWARE_MAX_IMAGE) << true
                                           << int(F::None) << 1u << 0u;
    QTest::newRow("single image, above 256 MiB") << "big" << QByteArray() << qint64(ZARIM_FIRMWARE_MAX_IMAGE + 1)
                                                 << true << int(F::TooLarge) << 1u << 0u;
    // The file is long enough to hold the whole oversized part, so the size limit is what fails,
    // not PartOutside.
    QTest::newRow("part above 256 MiB") << "bigpart" << bigPart << qint64(204 + 80 + ZARIM_FIRMWARE_MAX_IMAGE + 1)
                                        << false << int(F::TooLarge) << 1u << 0u;
    // "." resolves to the temporary directory itself.
    QTest::newRow("folder") << "." << QByteArray() << qint64(0) << false << int(F::Unreadable) << 0u << 0u;
}

void TstFirmwareFile::fileCheck()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(bool, singleImage);
    QFETCH(int, fault);
    QFETCH(uint, partCount);
    QFETCH(uint, faultPart);

    const QString file = name.isEmpty() ? path(QStringLiteral("absent")) : path(name);
    // The absent file and the folder must not be written; the other rows create their file first.
    if (!name.isEmpty() && name != QLatin1String(".")) {
        QVERIFY(testfiles::writeAll(file, bytes));
        // Growing the file keeps the bytes just written at its start, which "bigpart" needs for
        // its headers.
        if (sparseSize > 0)
            QVERIFY(QFile::resize(file, sparseSize));
    }
    const zarim::FirmwareCheck check = zarim::checkFirmwareFile(file, singleImage);
    QCOMPARE(int(check.fault), fault);
    QCOMPARE(check.ok(), fault == int(zarim::FirmwareFault::None));
    // For these three faults the row's part count is not compared; the faulty part's index still
    // is.
    if (fault != int(zarim::FirmwareFault::TooShort) && fault != int(zarim::FirmwareFault::Unreadable)
        && fault != int(zarim::FirmwareFault::NoMagic))
        QCOMPARE(uint(check.partCount), partCount);
    QCOMPARE(uint(check.faultPart), faultPart);
    if (name != QLatin1String("."))
        QFile::remove(file);
}

void TstFirmwareFile::magic_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("magic");
    // On disk the word is little-endian: CE FA DE FA reads as 0xFADEFACE.
    QTest::newRow("magic alone") << hex("CEFADEFA") << true;
    QTest::newRow("whole file") << firmwareFile({{"a", "b"}}) << true;
    QTest::newRow("three bytes") << hex("CEFADE") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("big-endian word") << hex("FADEFACE") << false;
}

void TstFirmwareFile::magic()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, magic);
    const QString file = path(QStringLiteral("magic"));
    QVERIFY(testfiles::writeAll(file, bytes));
    QCOMPARE(zarim::hasFirmwareMagic(file), magic);
    // A path that cannot be read as a file answers false, just like a wrong magic.
    QVERIFY(!zarim::hasFirmwareMagic(path(QStringLiteral("absent"))));
    QVERIFY(!zarim::hasFirmwareMagic(m_dir.path())); // a folder
}

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TstFirmwareFile)
#include "tst_firmwarefile.moc"
