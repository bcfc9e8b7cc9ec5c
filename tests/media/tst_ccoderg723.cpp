/*
 * Checks the sound decoders against hand-worked vectors and, for G.726, against ffmpeg's decode of
 * the same bit stream. CCoderG723 is tested directly: a call to decode24 or decodeAdpcmFrame
 * leaves 16-bit samples in the coder's buffer, which the tests read through output, outputBytes
 * and outputSize. The G.726 side carries leftover bits and predictor state from call to call, so
 * most cases start with a new coder. The last cases go through ZarimAudioDecoder, which takes the
 * coding from the frame's kind word and must be opened before it decodes compressed sound.
 */
#include "common/media/ccoderg723.h"
#include "common/media/zarimaudiodecoder.h"
#include "common/media/zarimframeheader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Sound coder vectors checked by hand, and G.726 cross-checked against
// libavcodec's decoder of the same bit stream.
class TestCCoderG723 : public QObject
{
    Q_OBJECT

private slots:
    void g726BlockSizes();
    void g726CarriesBits();
    // QTest calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, so the column names here must match the QFETCH names there.
    void g726FirstSamples_data();
    void g726FirstSamples();
    void g726MatchesLibavcodec();
    void imaBlock_data();
    void imaBlock();
    void imaFrameLayout();
    void imaShortFrame();
    void ownerDecode_data();
    void ownerDecode();
    void ratios();
};

// Each code is 3 bits and gives one 16-bit sample, so 48 bytes are 384 bits, or exactly 128 codes
// with nothing left over.
void TestCCoderG723::g726BlockSizes()
{
    CCoderG723 coder;
    const QByteArray zeros48(48, '\0');
    QVERIFY(coder.decode24(reinterpret_cast<const uint8_t *>(zeros48.constData()), 48));
    QCOMPARE(coder.outputSize(), 256); // 128 samples, 16 ms at 8000 Hz
    QCOMPARE(coder.pendingBits(), 0);
    for (int i = 0; i < 128; ++i)
        QCOMPARE(coder.output()[i], int16_t(0)); // code 0 from the reset state is silence
    // Freeing the buffer must also reset the reported size, or a caller would read samples that
    // are gone.
    coder.freeBuffer();
    QCOMPARE(coder.outputSize(), 0);

    // 49 bytes are 392 bits: 130 codes use 390 of them and 2 bits wait for the next call.
    CCoderG723 fresh;
    const QByteArray zeros49(49, '\0');
    QVERIFY(fresh.decode24(reinterpret_cast<const uint8_t *>(zeros49.constData()), 49));
    QCOMPARE(fresh.outputSize(), 260); // 130 samples
    QCOMPARE(fresh.pendingBits(), 2);
}

void TestCCoderG723::g726CarriesBits()
{
    // Bits left at the end of one call start the next; none are lost.
    CCoderG723 coder;
    const QByteArray block(49, '\x5A');
    const auto *p = reinterpret_cast<const uint8_t *>(block.constData());
    int samples = 0;
    // 392 new bits a call plus the carry: 392 gives 130 and leaves 2, 394 gives 131 and leaves 1,
    // 393 gives 131 and leaves 0, 392 gives 130 again.
    const int expected[] = {130, 131, 131, 130};
    for (int call = 0; call < 4; ++call) {
        QVERIFY(coder.decode24(p, 49));
        QCOMPARE(coder.outputSize() / 2, expected[call]);
        samples += coder.outputSize() / 2;
    }
    QCOMPARE(samples, 4 * 49 * 8 / 3);
    QCOMPARE(coder.pendingBits(), (4 * 49 * 8) % 3);

    // The same bytes in one call and split at odd places decode alike.
    QByteArray stream;
    // The multiplier 37 is odd, so the bytes run through all 256 values before they repeat and the
    // codes vary widely.
    for (int i = 0; i < 300; ++i)
        stream.append(char((i * 37 + 11) & 0xFF));
    CCoderG723 whole, split;
    QVERIFY(whole.decode24(reinterpret_cast<const uint8_t *>(stream.constData()), size_t(stream.size())));
    const QByteArray all = whole.outputBytes();
    QByteArray pieces;
    // Piece lengths run 1 to 7 and start over, so the cuts fall at changing places within a 3-bit
    // code. 300 bytes are 2400 bits, exactly 800 samples, so nothing may be left pending at the
    // end.
    for (int at = 0, len = 1; at < stream.size(); at += len, len = len % 7 + 1) {
        // The last piece is shortened to what remains: after ten rounds of 28 bytes and 1 + 2 + 3
        // + 4 + 5 more, only 5 bytes are left for a length of 6.
        const int n = qMin(len, int(stream.size()) - at);
        if (split.decode24(reinterpret_cast<const uint8_t *>(stream.constData()) + at, size_t(n)))
            pieces += split.outputBytes();
    }
    QCOMPARE(pieces, all);
}

void TestCCoderG723::g726FirstSamples_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("first");
    // From the reset state: y = 544, dql = dqln + 136; code 3 gives dq 15, code 4
    // the same negative, code 7 the smallest step (0); the sample is sr x 4.
    QTest::newRow("code 3") << 0x03 << 60;
    QTest::newRow("code 4") << 0x04 << -60;
    QTest::newRow("code 1") << 0x01 << 16; // dql 271: dex 2, dqt 143, dq 4
    QTest::newRow("code 2") << 0x02 << 36; // dql 409: dex 3, dqt 153, dq 9
    QTest::newRow("code 7") << 0x07 << 0;
}

// One byte holds two whole codes, hence 4 bytes of output. The code under test sits in the low
// three bits and comes out first.
void TestCCoderG723::g726FirstSamples()
{
    QFETCH(int, byte);
    QFETCH(int, first);
    CCoderG723 coder;
    const uint8_t b = uint8_t(byte);
    QVERIFY(coder.decode24(&b, 1));
    QCOMPARE(coder.outputSize(), 4);
    QCOMPARE(int(coder.output()[0]), first);
}

// Goertzel's recurrence: the squared strength of one frequency without a full transform. The
// result is not scaled by the number of samples, so only values taken over the same samples may be
// compared.
static double goertzelPower(const QVector<double> &x, double freq, double rate)
{
    const double k = 2 * std::cos(2 * M_PI * freq / rate);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

void TestCCoderG723::g726MatchesLibavcodec()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString coded = dir.filePath("tone.g726");
    const QString reference = dir.filePath("tone.pcm");
    auto run = [](const QStringList &args) {
        QProcess p;
        // Merged channels put ffmpeg's error text into readAll, so a failed run shows its reason
        // in the test log.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
        const bool ok = p.waitForFinished(60000) && p.exitCode() == 0;
        if (!ok)
            qWarning() << p.readAll();
        return ok;
    };
    // A 1 kHz tone coded at 24 kbit/s, 3-bit codes packed from the low bits.
    QVERIFY(run({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=8000:duration=1", "-c:a", "g726le", "-b:a",
                 "24k", "-f", "g726le", coded}));
    // The raw G.726 file has no header, so the code size and the sample rate must be given again
    // for reading.
    QVERIFY(run({"-f", "g726le", "-code_size", "3", "-sample_rate", "8000", "-i", coded, "-f", "s16le", "-c:a",
                 "pcm_s16le", reference}));
    QFile in(coded), ref(reference);
    QVERIFY(in.open(QIODevice::ReadOnly) && ref.open(QIODevice::ReadOnly));
    const QByteArray bits = in.readAll();
    const QByteArray expected = ref.readAll();

    // Decoded in 48-byte blocks as the unit sends them.
    CCoderG723 coder;
    QByteArray ours;
    // A tail shorter than 48 bytes is left out. One second at 24 kbit/s is about 3000 bytes: 62
    // blocks, or 7936 samples, which clears the 7000 asked for below.
    for (int at = 0; at + 48 <= bits.size(); at += 48) {
        QVERIFY(coder.decode24(reinterpret_cast<const uint8_t *>(bits.constData()) + at, 48));
        // The bytes are taken before freeBuffer empties the output. The same coder serves all
        // blocks, because the reference was decoded as one unbroken stream.
        ours += coder.outputBytes();
        coder.freeBuffer();
    }
    const int n = qMin(ours.size(), expected.size()) / 2;
    QVERIFY(n >= 7000);
    const auto *a = reinterpret_cast<const int16_t *>(ours.constData());
    const auto *b = reinterpret_cast<const int16_t *>(expected.constData());
    double signal = 0, noise = 0;
    int maxDiff = 0;
    QVector<double> samples;
    for (int i = 0; i < n; ++i) {
        signal += double(b[i]) * b[i];
        noise += double(a[i] - b[i]) * (a[i] - b[i]);
        maxDiff = qMax(maxDiff, std::abs(a[i] - b[i]));
        samples.append(a[i]);
    }
    // The floor of 1 keeps the division defined when both decodes are identical. The 30 dB asked
    // for means the signal has 1000 times the energy of the difference.
    const double snr = 10 * std::log10(signal / qMax(noise, 1.0));
    qInfo() << "G.726 against libavcodec: SNR" << snr << "dB, largest difference" << maxDiff;
    // libavcodec's decoder rounds its floating-format products a little
    // differently; the two decodes must still agree closely.
    QVERIFY2(snr > 30, qPrintable(QString::number(snr)));
    // And the tone is there.
    QVERIFY(goertzelPower(samples, 1000, 8000) > 100 * goertzelPower(samples, 1500, 8000));
}

using Samples = QVector<int>;
Q_DECLARE_METATYPE(Samples)

static QByteArray makeImaBlock(int first, int index, const QByteArray &codes)
{
    // A block is a 4-byte head and 100 bytes of codes, two to a byte with the low half first: 1 +
    // 200 = 201 samples. Four blocks give 804 samples, or 1608 bytes.
    QByteArray block(int(CCoderG723::kAdpcmBlockBytes), '\0');
    // The first sample is stored low byte first: -1234 is 0xFB2E and is written as 2E FB.
    block[0] = char(first & 0xFF);
    block[1] = char((first >> 8) & 0xFF);
    block[2] = char(index);
    // Overwrites zeros in place, so the block keeps its length as long as there are at most 100
    // bytes of codes.
    block.replace(4, codes.size(), codes);
    return block;
}

void TestCCoderG723::imaBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<Samples>("start");
    // 1000, then step 7 x (2 x 7 + 1) / 8 = 13 (the reference's shift-and-add
    // form would give 11); then index 8, step 16, code 0xB: -(16 x 7) / 8 = -14;
    // then index 7, step 14, code 0: +14 / 8 = +1.
    QTest::newRow("1000, index 0, codes 7 and B") << makeImaBlock(1000, 0, "\xB7") << Samples{1000, 1013, 999, 1000};
    // At index 0 the step is 7 and code 0 adds 7 / 8 = 0, while the index cannot fall below 0, so
    // the value never moves.
    QTest::newRow("all codes 0 keep the first sample") << makeImaBlock(-1234, 0, {}) << Samples{-1234, -1234, -1234};
    // At index 88 the step is 32767, and code 7 adds 32767 x 15 / 8 = 61438, far past the top of a
    // 16-bit sample.
    QTest::newRow("index above 88 is clamped, sample too") << makeImaBlock(32000, 200, "\x07") << Samples{32000, 32767};
    QTest::newRow("clamped at the bottom") << makeImaBlock(-32000, 88, "\x0F") << Samples{-32000, -32768};
    // Index 10 (step 19), code 4: 19 x 9 / 8 = 21; index 12 (step 23), code 1: 23 x 3 / 8 = 8.
    QTest::newRow("index 10, codes 4 then 1") << makeImaBlock(0, 10, "\x14") << Samples{0, 21, 29};
}

void TestCCoderG723::imaBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(Samples, start);
    // The frame decoder wants four blocks, so the one under test is repeated; the expected values
    // are compared with the first copy only.
    QByteArray frame = block + block + block + block;
    CCoderG723 coder;
    QVERIFY(coder.decodeAdpcmFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size())));
    QCOMPARE(coder.outputSize(), 1608);
    for (int i = 0; i < start.size(); ++i)
        QCOMPARE(int(coder.output()[i]), start[i]);
    if (QByteArray(QTest::currentDataTag()).startsWith("all codes 0")) {
        for (int i = 0; i < 201; ++i)
            QCOMPARE(int(coder.output()[i]), -1234);
    }
}

void TestCCoderG723::imaFrameLayout()
{
    // Four standalone blocks: block n starts at sample 201 x n with its own first sample.
    QByteArray frame;
    // Codes of 7 push each block's value steadily upwards, so a block that went on from its
    // neighbour instead of its own head would miss the round numbers 100, 200, 300 and 400.
    for (int n = 0; n < 4; ++n)
        frame += makeImaBlock(100 * (n + 1), n, QByteArray(100, '\x77'));
    CCoderG723 coder;
    QVERIFY(coder.decodeAdpcmFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size())));
    for (int n = 0; n < 4; ++n)
        QCOMPARE(int(coder.output()[201 * n]), 100 * (n + 1));
    QCOMPARE(coder.outputBytes().size(), 1608);
}

// One byte short of four blocks is refused whole, with no partial output, and a null pointer is
// refused whatever length is given.
void TestCCoderG723::imaShortFrame()
{
    const QByteArray frame(415, '\x11');
    CCoderG723 coder;
    QVERIFY(!coder.decodeAdpcmFrame(reinterpret_cast<const uint8_t *>(frame.constData()), 415));
    QCOMPARE(coder.outputSize(), 0);
    QVERIFY(!coder.decodeAdpcmFrame(nullptr, 416));
}

void TestCCoderG723::ownerDecode_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("pcmBytes");
    const uint a = ZARIM_FRAME_AUDIO;
    QTest::newRow("G.726 48 bytes") << (a | ZARIM_AUDIO_G723_24K) << QByteArray(48, '\0') << true << 256;
    QTest::newRow("IMA 416 bytes") << (a | ZARIM_AUDIO_ADPCM_32K) << QByteArray(416, '\0') << true << 1608;
    QTest::newRow("IMA short") << (a | ZARIM_AUDIO_ADPCM_32K) << QByteArray(104, '\0') << true << 0;
    QTest::newRow("IMA empty") << (a | ZARIM_AUDIO_ADPCM_32K) << QByteArray() << true << 0;
    QTest::newRow("G.726 with sound off") << (a | ZARIM_AUDIO_G723_24K) << QByteArray(48, '\0') << false << 0;
    QTest::newRow("PCM unchanged") << (a | ZARIM_AUDIO_PCM) << QByteArray("\x01\x02\x03\x04", 4) << false << 4;
    // A trailing half sample is dropped: 3 bytes give 2. The PCM rows also show that plain samples
    // pass without the decoder being opened.
    QTest::newRow("PCM odd length") << (a | ZARIM_AUDIO_PCM) << QByteArray("\x01\x02\x03", 3) << false << 2;
    QTest::newRow("no coding") << a << QByteArray(48, '\0') << true << 0;
}

void TestCCoderG723::ownerDecode()
{
    QFETCH(uint, kind);
    QFETCH(QByteArray, data);
    QFETCH(bool, open);
    QFETCH(int, pcmBytes);
    ZarimAudioDecoder decoder;
    if (open)
        QVERIFY(decoder.open());
    QByteArray pcm;
    QString error;
    // The return value, the output and the error text must agree: success has samples and no
    // error, failure has an error and no samples.
    QCOMPARE(decoder.decode(kind, data, &pcm, &error), pcmBytes > 0);
    QCOMPARE(pcm.size(), pcmBytes);
    QCOMPARE(error.isEmpty(), pcmBytes > 0);
    if (kind & ZARIM_AUDIO_PCM && pcmBytes > 0)
        QCOMPARE(pcm, data.left(pcmBytes));
}

void TestCCoderG723::ratios()
{
    const auto g = ZarimAudioDecoder::ratioFor(ZARIM_FRAME_AUDIO | ZARIM_AUDIO_G723_24K);
    // Multiplying before dividing keeps the integer result exact; dividing first would cut off the
    // fraction of a ratio such as 16 to 3.
    QCOMPARE(48 * g.pcm / g.coded, 256);
    const auto i = ZarimAudioDecoder::ratioFor(ZARIM_FRAME_AUDIO | ZARIM_AUDIO_ADPCM_32K);
    QCOMPARE(416 * i.pcm / i.coded, 1608);
    const auto p = ZarimAudioDecoder::ratioFor(ZARIM_FRAME_AUDIO | ZARIM_AUDIO_PCM);
    QCOMPARE(p.pcm, p.coded);
    // A kind without a coding has no ratio, so callers must ask isValid before they divide by
    // coded.
    QVERIFY(!ZarimAudioDecoder::ratioFor(ZARIM_FRAME_AUDIO).isValid());
}

QTEST_GUILESS_MAIN(TestCCoderG723)
#include "tst_ccoderg723.moc"
