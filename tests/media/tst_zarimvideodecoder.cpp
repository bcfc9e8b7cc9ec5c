/*
 * Tests the path of a media frame from its 64-byte header to a finished picture, and the event
 * marks and time text carried with it. initTestCase makes short H.264 and MJPEG streams with
 * ffmpeg, splits them into coded pictures and keeps ffmpeg's own decode of the first one as
 * reference. The other tests read these shared fixtures: wrap puts a header before a coded
 * picture, and feed parses the result and hands it to a ZarimVideoDecoder. Decoders keep state
 * between frames, so the order of key frames, sizes and codings matters within a test. Two tests
 * run decoders on several threads.
 */
#include "common/media/zarimeventmarks.h"
#include "common/media/zarimframeheader.h"
#include "common/media/zarimscalecontext.h"
#include "common/media/zarimvideodecoder.h"
#include "common/wire/wirebytes.h"
#include "tests/support/messagecapture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <atomic>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// Media frames as a unit sends them: the coded pictures of fixtures made with
// the ffmpeg CLI at test time, each behind a 64-byte frame header.
struct Fixture
{
    // packets and keys run in step: entry i of each belongs to the same coded picture, in stream
    // order.
    QVector<QByteArray> packets;
    QVector<bool> keys;
    int width = 0;
    int height = 0;
    bool h264 = true;
    QByteArray referenceI420; // first picture decoded by the ffmpeg CLI
    // Three bytes a pixel with no padding between rows, unlike a QImage, whose rows may be padded.
    QByteArray referenceRgb;
};
Q_DECLARE_METATYPE(ZarimVideoDecoder::Output)

class TestZarimVideoDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headerParsing_data();
    void headerParsing();
    void headerRoundTrip();
    void decodesEveryFrame_data();
    void decodesEveryFrame();
    void fieldDrop_data();
    void fieldDrop();
    void fullRangeMjpegAsBefore();
    void scaleContextKeptForFullRange();
    void waitsForKeyFrame();
    void codingChangeReopens();
    void hostileFrames_data();
    void hostileFrames();
    void snapshotWhileDecoding();
    void picturesReuseTheirBuffers_data();
    void picturesReuseTheirBuffers();
    void parallelViewsReopen();
    void liveEvents_data();
    void liveEvents();
    void playbackHold();
    void frameTimeText();

private:
    bool runFfmpeg(const QStringList &args);
    Fixture makeFixture(const QString &name, const QStringList &encode, const QString &format, int w, int h,
                        bool h264);
    static QByteArray wrap(const QByteArray &data, int w, int h, uint32_t kind, uint32_t time = 1000);
    // The defaults, setting -1 and tile height 0, leave the picture at its full number of lines;
    // only fieldDrop and snapshotWhileDecoding pass others.
    static ZarimVideoDecoder::Result feed(ZarimVideoDecoder &d, const QByteArray &frame, int setting = -1,
                                          int tileHeight = 0);

    QTemporaryDir m_dir;
    QHash<QString, Fixture> m_fixtures;
};

// Runs ffmpeg and waits up to two minutes. A program that cannot be started, a timeout and a
// non-zero exit code all come back as false, with the output logged.
bool TestZarimVideoDecoder::runFfmpeg(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << args << p.readAll();
        return false;
    }
    return true;
}

// Encodes ffmpeg's test pattern, decodes its first picture to I420 and RGB as references, then
// cuts the stream into packets. On a failure it returns what it has so far; initTestCase finds
// that by the empty lists and references, so this function needs no error result of its own.
Fixture TestZarimVideoDecoder::makeFixture(const QString &name, const QStringList &encode, const QString &format,
                                           int w, int h, bool h264)
{
    Fixture f;
    f.width = w;
    f.height = h;
    f.h264 = h264;
    const QString stream = m_dir.filePath(name + "." + format);
    const QString size = QString("%1x%2").arg(w).arg(h);
    if (!runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25"} + encode
                   + QStringList{"-f", format, stream}))
        return f;
    // The same stream is decoded twice, once for each pixel format, and the pointer says which
    // reference the bytes go to.
    for (const auto &[pixFmt, target] : {std::pair{QString("yuv420p"), &f.referenceI420},
                                         std::pair{QString("rgb24"), &f.referenceRgb}}) {
        const QString ref = m_dir.filePath(name + "-" + pixFmt + ".raw");
        if (!runFfmpeg({"-f", format, "-i", stream, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pixFmt, ref}))
            return f;
        QFile file(ref);
        if (file.open(QIODevice::ReadOnly))
            *target = file.readAll();
    }

    // Split the stream into the coded pictures a unit would send one by one.
    AVFormatContext *input = nullptr;
    // The demuxer is named instead of guessed from the contents. The same string serves as
    // ffmpeg's output format and as the file extension, so it must be a name that both ffmpeg and
    // libavformat know.
    const AVInputFormat *demuxer = av_find_input_format(format.toUtf8().constData());
    if (avformat_open_input(&input, stream.toUtf8().constData(), demuxer, nullptr) < 0)
        return f;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        // The constructor copies the bytes, which is needed because av_packet_unref releases the
        // packet's data before the next read.
        f.packets.append(QByteArray(reinterpret_cast<const char *>(packet->data), packet->size));
        f.keys.append(packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return f;
}

// The size field is taken from the data, so the result is a consistent frame; tests that want a
// wrong size change the bytes afterwards. Header fields not set here keep their defaults.
QByteArray TestZarimVideoDecoder::wrap(const QByteArray &data, int w, int h, uint32_t kind, uint32_t time)
{
    zarimFrameHeader header;
    header.channel = 2;
    header.kind = kind;
    header.width = uint32_t(w);
    header.height = uint32_t(h);
    header.size = uint32_t(data.size());
    header.time = time;
    return header.toBytes() + data;
}

// Parses the raw bytes first, as a receiver must. A frame the parser refuses never reaches the
// decoder: its error is put into an otherwise default Result, so callers handle both kinds of
// failure in the same way.
ZarimVideoDecoder::Result TestZarimVideoDecoder::feed(ZarimVideoDecoder &d, const QByteArray &frame, int setting,
                                                      int tileHeight)
{
    ZarimMediaFrame parsed;
    QString error;
    if (!ZarimMediaFrame::fromBytes(frame, parsed, &error)) {
        ZarimVideoDecoder::Result r;
        r.error = error;
        return r;
    }
    return d.decodeFrame(parsed, setting, tileHeight);
}

static uint32_t h264Kind(bool key)
{
    // The key flag is what lets a newly opened decoder begin, so it must follow the packet's real
    // flag, except where a test means to mislead the decoder.
    return ZARIM_FRAME_VIDEO | ZARIM_VIDEO_H264 | (key ? ZARIM_FRAME_KEY : 0);
}
// The key flag is always set, since each JPEG picture decodes without the ones before it.
static constexpr uint32_t kJpegKind = ZARIM_FRAME_VIDEO | 0x20000 | ZARIM_FRAME_KEY;

// Runs before the other tests and their data functions, which take the fixtures by name. A name
// not made here would give them an empty Fixture from the hash, not an error.
void TestZarimVideoDecoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Without B-frames a packet gives its picture at once, with no reordering delay, so tests may
    // expect one picture for each packet. The key frame interval of 10 is relied on too: packets 0
    // and 10 are used as key frames by index.
    const QStringList h264 = {"-frames:v", "30", "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0",
                              "-g", "10", "-pix_fmt", "yuv420p"};
    // Full-range 4:2:2 is chosen on purpose: it makes the decoder convert to I420 and is the
    // source format fullRangeMjpegAsBefore needs.
    const QStringList mjpeg = {"-frames:v", "20", "-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "3"};
    m_fixtures["h264"] = makeFixture("h264", h264, "h264", 704, 480, true);
    m_fixtures["mjpeg"] = makeFixture("mjpeg", mjpeg, "mjpeg", 704, 480, false);
    m_fixtures["h264-small"] = makeFixture("h264-small", h264, "h264", 352, 240, true);
    for (auto it = m_fixtures.cbegin(); it != m_fixtures.cend(); ++it) {
        QVERIFY2(!it->packets.isEmpty(), qPrintable(it.key()));
        QVERIFY2(!it->referenceI420.isEmpty() && !it->referenceRgb.isEmpty(), qPrintable(it.key()));
    }
    // Later tests index packets directly, up to number 10, so the counts are settled here.
    QCOMPARE(m_fixtures["h264"].packets.size(), 30);
    QCOMPARE(m_fixtures["mjpeg"].packets.size(), 20);
}

void TestZarimVideoDecoder::headerParsing_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    const QByteArray data(100, 'x');
    const QByteArray good = wrap(data, 704, 480, h264Kind(true));
    QTest::newRow("whole frame") << good << true;
    QTest::newRow("trailing bytes ignored") << good + "extra" << true;
    // A size of 0 is a valid header with nothing behind it; whether such a frame can be decoded is
    // a separate matter, tried in hostileFrames.
    QTest::newRow("header only, size 0") << wrap({}, 704, 480, h264Kind(true)) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("63 bytes") << good.left(63) << false;
    QTest::newRow("data cut short") << good.left(good.size() - 1) << false;
    QByteArray huge = good;
    // Offset 24 is the size field. The largest value is tried because 64 + 0xFFFFFFFF wraps to 63
    // in 32 bits, and a length check done that way would let the frame through.
    wire::writeU32BE(huge.data() + 24, 0xFFFFFFFFu);
    QTest::newRow("size 0xFFFFFFFF") << huge << false;
    QByteArray over = good;
    wire::writeU32BE(over.data() + 24, zarimFrameHeader::kMaxDataSize + 1);
    QTest::newRow("size above the cap") << over << false;
}

// Both ways of parsing must agree on each row, and an error text must appear exactly when the
// frame is refused. The owned copy takes its length from the header, so the five bytes of "extra"
// are not part of it.
void TestZarimVideoDecoder::headerParsing()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    zarimFrameHeader header;
    QString error;
    QCOMPARE(zarimFrameHeader::parse(frame, header, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    ZarimMediaFrame owned;
    QCOMPARE(ZarimMediaFrame::fromBytes(frame, owned), ok);
    if (ok)
        QCOMPARE(uint32_t(owned.data.size()), owned.header.size);
}

void TestZarimVideoDecoder::headerRoundTrip()
{
    zarimFrameHeader h;
    h.channel = 5;
    h.flags = ZARIM_FRAME_COVERT;
    h.kind = h264Kind(true);
    h.width = 1920;
    h.height = 1080;
    // Must cover the three bytes appended below: a size larger than the data present makes parse
    // refuse the frame.
    h.size = 3;
    h.time = 0x5F000000;
    h.eventWord = ZARIM_EVENT_RECORD_ON | ZARIM_EVENT_MOTION_ON;
    h.dst = 1;
    const QByteArray bytes = h.toBytes() + "abc";
    QCOMPARE(bytes.size(), 67);
    // Big-endian words at their offsets, the DST byte at 45.
    QCOMPARE(bytes.mid(4, 4).toHex(), QByteArray("00000005"));
    QCOMPARE(bytes.mid(8, 4).toHex(), QByteArray("00008000"));
    QCOMPARE(bytes.mid(12, 4).toHex(), QByteArray("00010101"));
    // Width and height lie side by side: 1920 is 0x780 and 1080 is 0x438.
    QCOMPARE(bytes.mid(16, 8).toHex(), QByteArray("0000078000000438"));
    QCOMPARE(bytes.mid(24, 4).toHex(), QByteArray("00000003"));
    QCOMPARE(bytes.mid(28, 4).toHex(), QByteArray("5f000000"));
    QCOMPARE(bytes.mid(36, 4).toHex(), QByteArray("00000011"));
    QCOMPARE(bytes.at(45), char(1));
    zarimFrameHeader back;
    QVERIFY(zarimFrameHeader::parse(bytes, back));
    // Comparing the bytes of both headers covers the fields that toBytes writes without naming
    // each one again.
    QCOMPARE(back.toBytes(), h.toBytes());
    QVERIFY(back.isCovert() && back.isVideo() && back.isKey() && back.isH264() && !back.isAudio());
}

static double meanAbsDiff(const uint8_t *a, const uint8_t *b, int n, int *maxDiff)
{
    // Returns the mean difference and gives the largest through the pointer: differences of 0, 0,
    // 3 and 1 give mean 1 and maximum 3. With n = 0 both are 0, which looks like a perfect match,
    // so callers compare the sizes before they call it.
    double sum = 0;
    *maxDiff = 0;
    for (int i = 0; i < n; ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        sum += d;
        *maxDiff = qMax(*maxDiff, d);
    }
    return n ? sum / n : 0;
}

// The mean tolerance is in steps of an 8-bit value. A tolerance of 0 asks for identical bytes,
// which also shows that decoding with four slice threads changes nothing.
void TestZarimVideoDecoder::decodesEveryFrame_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ZarimVideoDecoder::Output>("output");
    QTest::addColumn<int>("threads");
    QTest::addColumn<double>("meanTolerance");
    // H.264 decoding is exact and its I420 is copied; conversions round.
    QTest::newRow("h264 i420") << "h264" << ZarimVideoDecoder::Output::I420 << 1 << 0.0;
    QTest::newRow("h264 i420 slice threads") << "h264" << ZarimVideoDecoder::Output::I420 << 4 << 0.0;
    QTest::newRow("h264 rgb") << "h264" << ZarimVideoDecoder::Output::Rgb888 << 1 << 3.0;
    QTest::newRow("h264 yuyv") << "h264" << ZarimVideoDecoder::Output::Yuyv << 1 << 1.0;
    QTest::newRow("mjpeg i420") << "mjpeg" << ZarimVideoDecoder::Output::I420 << 1 << 2.0;
    QTest::newRow("mjpeg rgb (picture loader)") << "mjpeg" << ZarimVideoDecoder::Output::Rgb888 << 1 << 4.0;
}

// Feeds a whole stream to one decoder and expects a picture from every packet, then compares the
// first picture with ffmpeg's. Only the first has a reference; for the later ones the count and
// the size are checked.
void TestZarimVideoDecoder::decodesEveryFrame()
{
    QFETCH(QString, fixture);
    QFETCH(ZarimVideoDecoder::Output, output);
    QFETCH(int, threads);
    QFETCH(double, meanTolerance);
    const Fixture &f = m_fixtures[fixture];
    ZarimVideoDecoder decoder(output, threads);

    int pictures = 0;
    QByteArray first;
    QImage firstImage;
    for (int i = 0; i < f.packets.size(); ++i) {
        const uint32_t kind = f.h264 ? h264Kind(f.keys[i]) : kJpegKind;
        const auto r = feed(decoder, wrap(f.packets[i], f.width, f.height, kind));
        QVERIFY2(r.hasPicture(), qPrintable(QString("frame %1: %2").arg(i).arg(r.error)));
        // Going from no picture to the first one counts as a size change; after that the size
        // stays the same and the flag must stay off.
        QCOMPARE(r.sizeChanged, i == 0);
        ++pictures;
        if (i == 0) {
            // These copies must outlive the rest of the loop. The decoder does not overwrite a
            // picture that a reader still holds, as picturesReuseTheirBuffers checks.
            first = decoder.picture();
            firstImage = decoder.image();
        }
    }
    QCOMPARE(pictures, f.packets.size());
    QCOMPARE(decoder.pictureCounter(), f.packets.size());
    QVERIFY(!decoder.pictureCleared());
    QCOMPARE(decoder.width(), f.width);
    QCOMPARE(decoder.height(), f.height);

    int maxDiff = 0;
    double mean = 0;
    if (output == ZarimVideoDecoder::Output::Yuyv) {
        // Packed Y0 U Y1 V: the luma must be the reference's Y plane.
        QCOMPARE(first.size(), f.width * f.height * 2);
        QByteArray luma;
        // Two pixels take four bytes, so luma is every second byte from the first one on. The
        // chroma bytes are not compared.
        for (int i = 0; i < first.size(); i += 2)
            luma.append(first.at(i));
        mean = meanAbsDiff(reinterpret_cast<const uint8_t *>(luma.constData()),
                           reinterpret_cast<const uint8_t *>(f.referenceI420.constData()), luma.size(), &maxDiff);
    } else if (output == ZarimVideoDecoder::Output::I420) {
        QCOMPARE(first.size(), f.referenceI420.size());
        mean = meanAbsDiff(reinterpret_cast<const uint8_t *>(first.constData()),
                           reinterpret_cast<const uint8_t *>(f.referenceI420.constData()), first.size(), &maxDiff);
    } else {
        QCOMPARE(firstImage.size(), QSize(f.width, f.height));
        QCOMPARE(firstImage.format(), QImage::Format_RGB888);
        QByteArray packed;
        // Rows are copied one by one with only their width x 3 pixel bytes, because a QImage may
        // pad each row to a multiple of four bytes and the reference has no such gaps.
        for (int y = 0; y < firstImage.height(); ++y)
            packed.append(reinterpret_cast<const char *>(firstImage.constScanLine(y)), f.width * 3);
        QCOMPARE(packed.size(), f.referenceRgb.size());
        mean = meanAbsDiff(reinterpret_cast<const uint8_t *>(packed.constData()),
                           reinterpret_cast<const uint8_t *>(f.referenceRgb.constData()), packed.size(), &maxDiff);
    }
    qInfo() << fixture << "first picture vs ffmpeg: mean" << mean << "max" << maxDiff;
    QVERIFY2(mean <= meanTolerance, qPrintable(QString("mean difference %1").arg(mean)));
    if (meanTolerance == 0.0)
        QCOMPARE(maxDiff, 0);
}

// The setting decides together with the heights: 0 drops a field only when the tile is too low for
// the picture, 1 drops it whatever the tile, and -1 never does. A picture of 240 lines keeps them
// all, even with setting 1.
void TestZarimVideoDecoder::fieldDrop_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("tileHeight");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("480 lines in a 300 px tile, setting 0") << "h264" << 0 << 300 << true;
    QTest::newRow("480 lines in a 600 px tile, setting 0") << "h264" << 0 << 600 << false;
    QTest::newRow("setting 1 in a big tile") << "h264" << 1 << 1000 << true;
    QTest::newRow("no site copy") << "h264" << -1 << 100 << false;
    QTest::newRow("240 lines never") << "h264-small" << 1 << 100 << false;
    QTest::newRow("mjpeg 4:2:2, setting 1") << "mjpeg" << 1 << 1000 << true;
}

void TestZarimVideoDecoder::fieldDrop()
{
    QFETCH(QString, fixture);
    QFETCH(int, setting);
    QFETCH(int, tileHeight);
    QFETCH(bool, dropped);
    const Fixture &f = m_fixtures[fixture];
    ZarimVideoDecoder decoder;
    const uint32_t kind = f.h264 ? h264Kind(true) : kJpegKind;
    QVERIFY(feed(decoder, wrap(f.packets[0], f.width, f.height, kind), setting, tileHeight).hasPicture());
    // A dropped field halves the lines but not the width: 704 x 480 becomes 704 x 240, and the
    // I420 picture takes 704 x 240 x 3 / 2 = 253440 bytes.
    const int lines = dropped ? f.height / 2 : f.height;
    QCOMPARE(decoder.fieldDropped(), dropped);
    QCOMPARE(decoder.outputHeight(), lines);
    QCOMPARE(decoder.pictureWidth(), f.width);
    QCOMPARE(decoder.picture().size(), f.width * lines * 3 / 2);
    if (dropped && f.h264) {
        // The top field: every second line of the full picture.
        const QByteArray pic = decoder.picture();
        for (int y = 0; y < lines; y += 37)
            QCOMPARE(pic.mid(y * f.width, f.width), f.referenceI420.mid(2 * y * f.width, f.width));
    }
    // The snapshot is stretched back to the full height.
    QImage snap;
    QVERIFY(decoder.snapshot(&snap));
    QCOMPARE(snap.size(), QSize(f.width, f.height));
}

// The conversion as it was made before: libswscale given the decoder's
// full-range "J" format itself.
static QByteArray convertAsBefore(const AVFrame *frame, AVPixelFormat to, int *lineBytes)
{
    // Input and output have the same size, so only the pixel format is converted and no scaling
    // blurs the comparison.
    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, to, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    // An alignment of 1 packs the rows without padding, so the result can be compared with the
    // decoder's packed I420 picture byte for byte.
    QByteArray out(av_image_get_buffer_size(to, frame->width, frame->height, 1), 0);
    uint8_t *dst[4] = {};
    int dstLinesize[4] = {};
    av_image_fill_arrays(dst, dstLinesize, reinterpret_cast<uint8_t *>(out.data()), to, frame->width, frame->height, 1);
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstLinesize);
    sws_freeContext(sws);
    *lineBytes = dstLinesize[0];
    return out;
}

void TestZarimVideoDecoder::fullRangeMjpegAsBefore()
{
    // The MJPEG decoder puts out full-range 4:2:2 ("yuvj422p"). Given to
    // libswscale as plain 4:2:2 with the range set, the I420 picture and the
    // RGB snapshot are those of before within 1, and libswscale has no
    // deprecated format to warn about.
    const Fixture &f = m_fixtures["mjpeg"];
    // Capturing starts before the decoder exists and ends after the snapshot, so messages from
    // setting up either conversion are caught. It is ended before the checks, so that their own
    // output goes the normal way.
    captureMessages();
    ZarimVideoDecoder decoder(ZarimVideoDecoder::Output::I420);
    for (int i = 0; i < 3; ++i)
        QVERIFY(feed(decoder, wrap(f.packets[i], f.width, f.height, kJpegKind)).hasPicture());
    QImage snapshot;
    QVERIFY(decoder.snapshot(&snapshot));
    restoreMessages();
    for (const QString &message : capturedMessages())
        QVERIFY2(!message.contains(QStringLiteral("deprecated pixel format")), qPrintable(message));

    // The last picture decoded on its own, converted the way of before.
    AVCodecContext *context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_MJPEG));
    QVERIFY(context && avcodec_open2(context, context->codec, nullptr) == 0);
    AVPacket *packet = av_packet_alloc();
    QByteArray data = f.packets[2];
    // libavcodec may read past the end of its input and asks for this many zero bytes after it.
    // The packet's size below leaves them out, so they are not taken for picture data.
    data.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, 0));
    packet->data = reinterpret_cast<uint8_t *>(data.data());
    packet->size = int(f.packets[2].size());
    AVFrame *frame = av_frame_alloc();
    QCOMPARE(avcodec_send_packet(context, packet), 0);
    QCOMPARE(avcodec_receive_frame(context, frame), 0);
    QCOMPARE(AVPixelFormat(frame->format), AV_PIX_FMT_YUVJ422P);
    int i420Line = 0, rgbLine = 0;
    const QByteArray i420 = convertAsBefore(frame, AV_PIX_FMT_YUV420P, &i420Line);
    const QByteArray rgb = convertAsBefore(frame, AV_PIX_FMT_RGB24, &rgbLine);
    av_frame_free(&frame);
    // The packet only points into data and owns no buffer, so freeing it leaves the bytes to the
    // QByteArray.
    av_packet_free(&packet);
    avcodec_free_context(&context);

    int maxDiff = 0;
    const QByteArray picture = decoder.picture();
    QCOMPARE(picture.size(), i420.size());
    meanAbsDiff(reinterpret_cast<const uint8_t *>(picture.constData()),
                reinterpret_cast<const uint8_t *>(i420.constData()), int(picture.size()), &maxDiff);
    QVERIFY2(maxDiff <= 1, qPrintable(QStringLiteral("I420 differs by %1").arg(maxDiff)));

    QCOMPARE(snapshot.size(), QSize(f.width, f.height));
    QCOMPARE(rgbLine, f.width * 3);
    int rgbMax = 0;
    // Compared row by row, as the snapshot's rows may be padded while those of rgb are exactly
    // rgbLine bytes long.
    for (int y = 0; y < f.height; ++y) {
        int lineMax = 0;
        meanAbsDiff(snapshot.constScanLine(y), reinterpret_cast<const uint8_t *>(rgb.constData()) + y * rgbLine,
                    f.width * 3, &lineMax);
        rgbMax = qMax(rgbMax, lineMax);
    }
    QVERIFY2(rgbMax <= 1, qPrintable(QStringLiteral("RGB differs by %1").arg(rgbMax)));
}

static int sourceRange(SwsContext *context)
{
    int *inverse = nullptr, *table = nullptr;
    // libswscale reports 1 for full range and 0 for limited. Starting at -1 keeps a call that
    // fills in nothing from looking like either.
    int srcRange = -1, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(context, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
    return srcRange;
}

// Follows one context through repeated calls. An unchanged pointer shows that it was kept and not
// built anew, and the source range read back shows that full range is set and cleared on it as the
// format changes.
void TestZarimVideoDecoder::scaleContextKeptForFullRange()
{
    // Given the "J" format, libswscale rebuilt its cached context for every
    // picture; given the plain format and the range, it keeps it.
    SwsContext *context = zarimScaleContext(nullptr, 704, 480, AV_PIX_FMT_YUVJ422P, 704, 480, AV_PIX_FMT_YUV420P);
    QVERIFY(context);
    QCOMPARE(sourceRange(context), 1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(zarimScaleContext(context, 704, 480, AV_PIX_FMT_YUVJ422P, 704, 480, AV_PIX_FMT_YUV420P), context);
    // The same size in a limited-range format: plain 4:2:2 again, range back to limited.
    QCOMPARE(zarimScaleContext(context, 704, 480, AV_PIX_FMT_YUV422P, 704, 480, AV_PIX_FMT_YUV420P), context);
    QCOMPARE(sourceRange(context), 0);
    // Another output format may need a different context, so the returned pointer replaces the old
    // one, which must not be used again. Only this last one is freed.
    context = zarimScaleContext(context, 704, 480, AV_PIX_FMT_YUVJ420P, 704, 480, AV_PIX_FMT_RGB24);
    QVERIFY(context);
    QCOMPARE(sourceRange(context), 1);
    sws_freeContext(context);

    bool full = true;
    QCOMPARE(zarimPlainPixelFormat(AV_PIX_FMT_YUVJ444P, &full), AV_PIX_FMT_YUV444P);
    QVERIFY(full);
    // The flag is still true from the call before, so this also checks that a format without full
    // range clears it and does not merely leave it alone.
    QCOMPARE(zarimPlainPixelFormat(AV_PIX_FMT_NV12, &full), AV_PIX_FMT_NV12);
    QVERIFY(!full);
}

// Starts at packet 1, as when a view joins a running stream. Packets 1 to 9 depend on the missing
// key frame and must be turned away without counting as pictures; from packet 10 on each one
// decodes, so 30 - 10 = 20 pictures are counted.
void TestZarimVideoDecoder::waitsForKeyFrame()
{
    const Fixture &f = m_fixtures["h264"];
    ZarimVideoDecoder decoder;
    int firstPicture = -1;
    for (int i = 1; i < f.packets.size(); ++i) {
        const auto r = feed(decoder, wrap(f.packets[i], f.width, f.height, h264Kind(f.keys[i])));
        if (firstPicture < 0 && !f.keys[i]) {
            QCOMPARE(r.status, ZarimVideoDecoder::Status::WaitingForKey);
            QCOMPARE(decoder.pictureCounter(), 0);
        }
        if (r.hasPicture() && firstPicture < 0)
            firstPicture = i;
    }
    QCOMPARE(firstPicture, 10); // the next key frame (GOP of 10)
    QCOMPARE(decoder.pictureCounter(), f.packets.size() - 10);
}

// One decoder is led from H.264 to JPEG, back again, and then to a smaller size. The two change
// flags are separate: a new coding at 704 x 480 sets codingChanged but not sizeChanged.
void TestZarimVideoDecoder::codingChangeReopens()
{
    const Fixture &h = m_fixtures["h264"];
    const Fixture &j = m_fixtures["mjpeg"];
    ZarimVideoDecoder decoder;
    QVERIFY(feed(decoder, wrap(h.packets[0], 704, 480, h264Kind(true))).hasPicture());
    QCOMPARE(decoder.videoType(), int(ZARIM_VIDEO_TYPE_H264));
    auto r = feed(decoder, wrap(j.packets[0], 704, 480, kJpegKind));
    QVERIFY(r.hasPicture());
    QVERIFY(r.codingChanged);
    QVERIFY(!r.sizeChanged);
    QCOMPARE(decoder.videoType(), int(ZARIM_VIDEO_TYPE_JPEG));
    // Back to H.264: a non-key frame waits for the next key frame.
    r = feed(decoder, wrap(h.packets[1], 704, 480, h264Kind(false)));
    QVERIFY(r.codingChanged);
    QCOMPARE(r.status, ZarimVideoDecoder::Status::WaitingForKey);
    // Packet 10 is a key frame because the fixture has one every 10 pictures.
    QVERIFY(feed(decoder, wrap(h.packets[10], 704, 480, h264Kind(true))).hasPicture());
    // A smaller picture reopens with the new size.
    const Fixture &s = m_fixtures["h264-small"];
    r = feed(decoder, wrap(s.packets[0], 352, 240, h264Kind(true)));
    QVERIFY(r.hasPicture());
    QVERIFY(r.sizeChanged);
    QCOMPARE(decoder.picture().size(), 352 * 240 * 3 / 2);
}

// Broken and misleading frames, each tried with both outputs. Some must be refused by the header
// parser; in others the header agrees with its data and the damage lies in the coded picture, so
// that the codec itself meets it.
void TestZarimVideoDecoder::hostileFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("output");
    const Fixture &h = m_fixtures["h264"];
    const Fixture &j = m_fixtures["mjpeg"];
    const QByteArray key = h.packets[0];
    const QByteArray jpeg = j.packets[0];
    // The noise comes from a formula and not a random source, so a failure can be repeated with
    // the same bytes.
    QByteArray noise(5000, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xFF);

    for (int out = 0; out < 2; ++out) {
        const char *o = out ? " rgb" : " i420";
        QTest::newRow(QByteArray("short header") + o) << wrap(key, 704, 480, h264Kind(true)).left(40) << out;
        // The header is complete but announces the full size, so the parser finds too little data.
        // The rows with a picture cut in half are different: wrap gives them a matching size, and
        // the decoder gets to see them.
        QTest::newRow(QByteArray("data cut short") + o)
            << wrap(key, 704, 480, h264Kind(true)).left(64 + key.size() / 2) << out;
        QTest::newRow(QByteArray("huge size") + o) << [&] {
            QByteArray f = wrap(key, 704, 480, h264Kind(true));
            // Just below 2 to the power 31: adding the 64 header bytes overflows a signed 32-bit
            // length.
            wire::writeU32BE(f.data() + 24, 0x7FFFFFF0u);
            return f;
        }() << out;
        // 100000 x 100000 is 10 to the power 10 pixels, more than 32 bits can count, so the limits
        // have to be applied before any size is multiplied out.
        QTest::newRow(QByteArray("huge picture") + o) << wrap(key, 100000, 100000, h264Kind(true)) << out;
        QTest::newRow(QByteArray("width 0") + o) << wrap(key, 0, 480, h264Kind(true)) << out;
        QTest::newRow(QByteArray("audio frame") + o) << wrap(key, 704, 480, ZARIM_FRAME_AUDIO | ZARIM_AUDIO_PCM)
                                                      << out;
        QTest::newRow(QByteArray("video without data") + o) << wrap({}, 704, 480, h264Kind(true)) << out;
        QTest::newRow(QByteArray("noise as h264 key") + o) << wrap(noise, 704, 480, h264Kind(true)) << out;
        QTest::newRow(QByteArray("noise as jpeg") + o) << wrap(noise, 704, 480, kJpegKind) << out;
        QTest::newRow(QByteArray("h264 as jpeg") + o) << wrap(key, 704, 480, kJpegKind) << out;
        QTest::newRow(QByteArray("jpeg cut in half") + o) << wrap(jpeg.left(jpeg.size() / 2), 704, 480, kJpegKind)
                                                          << out;
        // Announced sizes that do not match the coded picture: decoded at its own size.
        QTest::newRow(QByteArray("header smaller than picture") + o) << wrap(key, 352, 240, h264Kind(true)) << out;
        QTest::newRow(QByteArray("jpeg header smaller than picture") + o) << wrap(jpeg, 352, 240, kJpegKind) << out;
        QTest::newRow(QByteArray("header at the cap") + o) << wrap(jpeg, 4096, 4096, kJpegKind) << out;
        // A JPEG whose own header claims 60000 x 60000 lines.
        QTest::newRow(QByteArray("jpeg claiming a huge picture") + o) << [&] {
            QByteArray big = jpeg;
            // FF C0 marks the start of a baseline JPEG frame. After the marker come two length
            // bytes and one for the precision, which puts the height at offset 5 and the width at
            // offset 7. Here the frame header looks normal and only the JPEG lies.
            const int sof = big.indexOf("\xFF\xC0");
            if (sof >= 0) {
                wire::writeU16BE(big.data() + sof + 5, 60000);
                wire::writeU16BE(big.data() + sof + 7, 60000);
            }
            return wrap(big, 704, 480, kJpegKind);
        }() << out;
        QTest::newRow(QByteArray("h264 key cut in half") + o)
            << wrap(key.left(key.size() / 2), 704, 480, h264Kind(true)) << out;
    }
}

void TestZarimVideoDecoder::hostileFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, output);
    const auto kind = output ? ZarimVideoDecoder::Output::Rgb888 : ZarimVideoDecoder::Output::I420;
    ZarimVideoDecoder decoder(kind);
    const auto r = feed(decoder, frame);
    // A picture from a damaged frame is allowed (decoders conceal); a crash or
    // an unbounded allocation is not. Whatever came out stays within bounds.
    if (r.hasPicture()) {
        QVERIFY(decoder.pictureWidth() <= ZarimVideoDecoder::kMaxWidth);
        QVERIFY(decoder.outputHeight() <= ZarimVideoDecoder::kMaxHeight);
    } else {
        // A frame that gives no picture must say why, either with an error text or with the
        // NoPicture status; a silent result of another kind fails.
        QVERIFY(!r.error.isEmpty() || r.status == ZarimVideoDecoder::Status::NoPicture);
    }
    // The decoder still works afterwards.
    const Fixture &h = m_fixtures["h264"];
    QVERIFY(feed(decoder, wrap(h.packets[0], 704, 480, h264Kind(true))).hasPicture());
}

void TestZarimVideoDecoder::picturesReuseTheirBuffers_data()
{
    QTest::addColumn<ZarimVideoDecoder::Output>("output");
    QTest::newRow("i420") << ZarimVideoDecoder::Output::I420;
    QTest::newRow("rgb") << ZarimVideoDecoder::Output::Rgb888;
}

// Watches the address of the current picture's bytes over six frames. The expected order is first,
// first, then second, second while the first is held, then first again once it is let go and the
// second is held.
void TestZarimVideoDecoder::picturesReuseTheirBuffers()
{
    // A picture nobody holds is overwritten in place by the next; one a
    // reader holds keeps its bytes, and the next goes to the second buffer:
    // never a copy of the held picture, never a new buffer per frame.
    QFETCH(ZarimVideoDecoder::Output, output);
    const Fixture &f = m_fixtures["h264"];
    QVERIFY(f.packets.size() >= 6);
    ZarimVideoDecoder decoder(output);
    const bool rgb = output == ZarimVideoDecoder::Output::Rgb888;
    // Gives the address only for comparing; it is not read through, as the picture returned here
    // is gone when the call ends. The const accessors matter: data() or bits() on a shared picture
    // would make a private copy and return a different address.
    const auto where = [&decoder, rgb]() -> const void * {
        return rgb ? static_cast<const void *>(decoder.image().constBits())
                   : static_cast<const void *>(decoder.picture().constData());
    };
    const auto bytesOf = [&decoder, rgb]() {
        if (!rgb)
            return decoder.picture();
        const QImage image = decoder.image();
        return QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
    };
    int next = 0;
    // Takes the packets in order through the shared index. H.264 pictures build on the ones
    // before, so none may be skipped.
    const auto decodeNext = [&] {
        const auto r = feed(decoder, wrap(f.packets[next], f.width, f.height, h264Kind(f.keys[next])));
        ++next;
        return r.hasPicture();
    };

    QVERIFY(decodeNext());
    const void *first = where();
    QVERIFY(decodeNext());
    QCOMPARE(where(), first);

    // A reader holds the picture while the next ones are decoded.
    QByteArray heldPicture = decoder.picture();
    QImage heldImage = decoder.image();
    // A deep copy, made through pointer and length. A plain QByteArray copy would share the
    // decoder's buffer, and if that were overwritten in place both sides would change together and
    // still compare equal.
    const QByteArray heldBytes = QByteArray(bytesOf().constData(), bytesOf().size());
    QVERIFY(decodeNext());
    const void *second = where();
    QVERIFY(second != first);
    QVERIFY(decodeNext());
    // Nobody holds the second buffer, so it is overwritten in place while the first stays with its
    // reader.
    QCOMPARE(where(), second);
    QVERIFY(bytesOf() != heldBytes); // the stream moves
    if (rgb)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(heldImage.constBits()), int(heldImage.sizeInBytes())),
                 heldBytes);
    else
        QCOMPARE(heldPicture, heldBytes);

    // Released, and the current one held: back to the first buffer.
    heldPicture = QByteArray();
    heldImage = QImage();
    // Now the second buffer is the held one and the first is free. The old references have to go
    // first, or both buffers would be taken.
    heldPicture = decoder.picture();
    heldImage = decoder.image();
    QVERIFY(decodeNext());
    QCOMPARE(where(), first);
}

// The worker decodes all packets three times while this thread keeps asking for snapshots and
// pictures. Both must be whole at any moment: the right size, or nothing at all before the first
// picture.
void TestZarimVideoDecoder::snapshotWhileDecoding()
{
    // The tile takes snapshots and reads pictures on its own thread while the
    // view decodes.
    const Fixture &f = m_fixtures["h264"];
    ZarimVideoDecoder decoder;
    std::atomic<bool> done{false};
    // A plain int is enough: only the worker changes it, and it is read after wait() has returned.
    int pictures = 0;
    QThread *worker = QThread::create([&] {
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < f.packets.size(); ++i)
                pictures += feed(decoder, wrap(f.packets[i], 704, 480, h264Kind(f.keys[i])), 0, 300).hasPicture();
        done = true;
    });
    worker->start();
    int snapshots = 0;
    while (!done) {
        QImage snap;
        // False until the first picture is there, which is no error here: the loop may run before
        // the worker has decoded anything.
        if (decoder.snapshot(&snap)) {
            QCOMPARE(snap.size(), QSize(704, 480));
            ++snapshots;
        }
        const QByteArray pic = decoder.picture();
        QVERIFY(pic.isEmpty() || pic.size() == 704 * 240 * 3 / 2);
    }
    worker->wait();
    delete worker;
    QCOMPARE(pictures, 3 * f.packets.size());
    QImage snap;
    QVERIFY(decoder.snapshot(&snap));
    // Closing drops the picture as well, so the snapshot that worked a moment ago must now be
    // refused.
    decoder.close();
    QVERIFY(decoder.pictureCleared());
    QVERIFY(!decoder.snapshot(&snap));
}

void TestZarimVideoDecoder::parallelViewsReopen()
{
    // Several views reopening their decoders at once (size changes every
    // frame): opening and closing are serialised by g_decoderMutex.
    const Fixture &big = m_fixtures["h264"];
    const Fixture &small = m_fixtures["h264-small"];
    constexpr int kViews = 4;
    // Atomic because all four threads add to it.
    std::atomic<int> pictures{0};
    QVector<QThread *> threads;
    for (int v = 0; v < kViews; ++v) {
        // The view number is captured by value, since the loop changes it while the threads run.
        // The rest is captured by reference and stays valid because this function waits for each
        // thread before it returns.
        threads.append(QThread::create([&, v] {
            ZarimVideoDecoder decoder(v % 2 ? ZarimVideoDecoder::Output::Rgb888 : ZarimVideoDecoder::Output::I420);
            for (int i = 0; i < 8; ++i) {
                // The sizes alternate from frame to frame and neighbouring views are out of step,
                // so each frame makes its decoder reopen while others do the same. Packet 0 is a
                // key frame, so each of the 4 x 8 = 32 frames must give a picture.
                const Fixture &f = (i + v) % 2 ? big : small;
                pictures += feed(decoder, wrap(f.packets[0], f.width, f.height, h264Kind(true))).hasPicture();
            }
        }));
        threads.last()->start();
    }
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    QCOMPARE(pictures.load(), kViews * 8);
}

using Changes = ZarimEventChanges;
Q_DECLARE_METATYPE(Changes)

void TestZarimVideoDecoder::liveEvents_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<Changes>("expected");
    using S = ZarimEventSignal;
    QTest::newRow("recording with motion") << 0x11u
                                           << Changes{{S::Record, 1}, {S::Motion, 1}, {S::Sensor, 0}, {S::Panic, 0},
                                                      {S::AudioRecord, 0}};
    QTest::newRow("clear") << 0x8000000u
                           << Changes{{S::Record, 0}, {S::Motion, 0}, {S::Sensor, 0}, {S::Panic, 0},
                                      {S::AudioRecord, 0}};
    // A loss and its recovery in one word give two changes for the same signal, the loss first, so
    // that the view ends up in the recovered state. Without a record or clear bit, nothing is said
    // about Record, Motion, Sensor or Panic.
    QTest::newRow("video loss, recovered, audio on") << 0x1180u
                                                     << Changes{{S::NoVideo, 1}, {S::NoVideo, 0}, {S::AudioRecord, 1}};
    QTest::newRow("both audio bits: the later wins") << 0x3000u << Changes{{S::AudioRecord, 0}};
    // Record goes to -1 here, not to the 0 of the clear row, so code that handles it must tell the
    // two apart. Panic is still reported as 0.
    QTest::newRow("record off with panic bit") << 0x420u
                                               << Changes{{S::Record, -1}, {S::Motion, 0}, {S::Sensor, 0},
                                                          {S::Panic, 0}, {S::AudioRecord, 0}};
    // A word with none of the known bits still reports audio recording as off, so this list is
    // never empty in the rows here.
    QTest::newRow("unknown bits") << 0x40000040u << Changes{{S::AudioRecord, 0}};
}

void TestZarimVideoDecoder::liveEvents()
{
    QFETCH(uint, word);
    QFETCH(Changes, expected);
    QCOMPARE(ZarimEventMarks::liveEvents(word), expected);
}

// Feeds one object event words with rising times in seconds. A mark is reported once when it comes
// on and once when its hold runs out. The limits differ: Motion last seen at 100 goes off at 102,
// a gap of 2, while AudioRecord is still held at a gap of 5 and goes off at 106.
void TestZarimVideoDecoder::playbackHold()
{
    using S = ZarimEventSignal;
    ZarimEventMarks marks;
    QCOMPARE(marks.holdPlayback(ZARIM_EVENT_MOTION_ON | ZARIM_EVENT_AUDIO_REC_ON, 100),
             (Changes{{S::Motion, 1}, {S::AudioRecord, 1}}));
    QCOMPARE(marks.holdPlayback(ZARIM_EVENT_MOTION_ON, 100), Changes{}); // already on
    QCOMPARE(marks.holdPlayback(0, 101), Changes{});                     // 1 s: still held
    QCOMPARE(marks.holdPlayback(0, 102), (Changes{{S::Motion, 0}}));     // 2 s: off
    QCOMPARE(marks.holdPlayback(0, 105), Changes{});                     // audio held 5 s
    QCOMPARE(marks.holdPlayback(0, 106), (Changes{{S::AudioRecord, 0}}));
    // The expected order, Sensor, NoVideo, Panic, belongs to the result and does not depend on how
    // the flags are combined in the word.
    QCOMPARE(marks.holdPlayback(ZARIM_EVENT_VIDEO_LOSS | ZARIM_EVENT_PANIC_ON | ZARIM_EVENT_ALARM_ON, 200),
             (Changes{{S::Sensor, 1}, {S::NoVideo, 1}, {S::Panic, 1}}));
    QCOMPARE(marks.since(S::Panic), 200u);
    // Clearing resets the start times to 0 and forgets the marks, so a later call with no events
    // has nothing to switch off.
    marks.clearMarks();
    QCOMPARE(marks.since(S::Panic), 0u);
    QCOMPARE(marks.holdPlayback(0, 300), Changes{}); // cleared without signals
}

// The expected texts are in UTC: 1700000000 is 22:13:20 on 14 November 2023. The DST flag only
// adds the suffix and does not move the hour.
void TestZarimVideoDecoder::frameTimeText()
{
    QCOMPARE(zarimFrameTimeText(0, false, "yyyy/MM/dd hh:mm:ss"), QString("1970/01/01 00:00:00"));
    QCOMPARE(zarimFrameTimeText(1700000000, true, "yyyy/MM/dd hh:mm:ss"), QString("2023/11/14 22:13:20 DST"));
}

QTEST_GUILESS_MAIN(TestZarimVideoDecoder)
#include "tst_zarimvideodecoder.moc"
