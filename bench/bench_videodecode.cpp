// Per-frame cost of the stream view's video path (frame header parse, decode,
// I420 copy or RGB conversion) next to bare libavcodec decoding of the same
// H.264 stream, measured in the same run. Prints "name: value" lines, the
// ratios last.
#include "common/media/zarimframeheader.h"
#include "common/media/zarimvideodecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QTextStream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>

namespace {

// Each decoder runs this often over each stream, and the lowest time is kept.
constexpr int kPasses = 5;

// The lists are filled together and match index for index, so the bare decoder and the view's path
// work on the same pictures in the same order.
struct Stream
{
    QVector<QByteArray> packets; // coded pictures
    QVector<bool> keys;
    QVector<QByteArray> frames;  // the same behind 64-byte frame headers
};

// Encodes a test pattern with the ffmpeg program, then splits the file into coded pictures.
// Returns false when the encoder or the demuxer fails or no picture came out, so the decode
// functions never divide by an empty stream's size.
bool makeStream(const QString &path, int w, int h, int count, Stream &out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Without B-frames (-bf 0) decoding order is display order, so a low-delay decoder can give a
    // picture for each packet. A key frame comes every 25 pictures, one second. The bit rate grows
    // with the area: 704 * 480 * 4 is about 1.35 Mbit/s.
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       QString("testsrc2=size=%1x%2:rate=25").arg(w).arg(h), "-frames:v", QString::number(count),
                       "-c:v", "libx264", "-profile:v", "main", "-bf", "0", "-g", "25", "-b:v",
                       QString::number(w * h * 4) , "-pix_fmt", "yuv420p", "-f", "h264", path});
    // waitForFinished also returns false when the program could not be started. The merged
    // channels put ffmpeg's error text into the output printed here.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAll().constData());
        return false;
    }
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), av_find_input_format("h264"), nullptr) < 0)
        return false;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        // A deep copy, since av_packet_unref below releases the packet's data.
        const QByteArray data(reinterpret_cast<const char *>(packet->data), packet->size);
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        zarimFrameHeader header;
        header.kind = ZARIM_FRAME_VIDEO | ZARIM_VIDEO_H264 | (key ? ZARIM_FRAME_KEY : 0);
        header.width = uint32_t(w);
        header.height = uint32_t(h);
        // The size of the coded picture alone, without the header put in front of it.
        header.size = uint32_t(data.size());
        out.packets.append(data);
        out.keys.append(key);
        out.frames.append(header.toBytes() + data);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return !out.packets.isEmpty();
}

// Bare libavcodec: send each packet, take its picture, nothing else.
double bareDecode(const Stream &s)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Frame threading would hold pictures back and spread the work over cores; one thread keeps
    // the time per frame comparable.
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    // libavcodec may read past the end of a packet, so each gets zero padding. The copies are made
    // before the timer starts and do not count as decoding.
    QVector<QByteArray> padded;
    for (const QByteArray &p : s.packets)
        padded.append(p + QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
    int pictures = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < padded.size(); ++i) {
        packet->data = reinterpret_cast<uint8_t *>(padded[i].data());
        // The size without the padding, taken from the original packet.
        packet->size = s.packets[i].size();
        avcodec_send_packet(ctx, packet);
        // Takes out every picture that is ready before the next packet is sent. The decoder is not
        // flushed at the end, so a picture still held back shows up in the count check below.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++pictures;
            av_frame_unref(frame);
        }
    }
    // Nanoseconds to microseconds, then per packet: 250 ms for 250 packets is 1000 us.
    const double us = timer.nsecsElapsed() / 1000.0 / s.packets.size();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (pictures != s.packets.size())
        std::fprintf(stderr, "bare decode: %d pictures of %d\n", pictures, int(s.packets.size()));
    return us;
}

// The view's path: header parse and checks, decode, picture delivered.
double zarimDecode(const Stream &s, ZarimVideoDecoder::Output output)
{
    // Built before the timer starts, as the bare decoder's context is, so opening the decoder is
    // in neither figure.
    ZarimVideoDecoder decoder(output, 1);
    int pictures = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &bytes : s.frames) {
        zarimFrameHeader header;
        // A frame whose header is refused is skipped but still counts in the divisor; the message
        // after the loop then reports the missing picture.
        if (!zarimFrameHeader::parse(bytes, header))
            continue;
        // The coded picture starts behind the 64-byte header, so a frame of 1064 bytes passes on
        // 1000. The pointer refers into the stream's own buffer, with no copy made. hasPicture
        // adds one for each picture delivered.
        pictures += decoder
                        .decodeFrame(header, reinterpret_cast<const uint8_t *>(bytes.constData()) + 64,
                                     size_t(bytes.size()) - 64)
                        .hasPicture();
    }
    const double us = timer.nsecsElapsed() / 1000.0 / s.frames.size();
    if (pictures != s.frames.size())
        std::fprintf(stderr, "view path: %d pictures of %d\n", pictures, int(s.frames.size()));
    return us;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString()); // decoder log lines are not wanted here
    QLoggingCategory::setFilterRules("*.debug=false");
    QTemporaryDir dir;
    QTextStream out(stdout);
    struct Size
    {
        int w, h, frames;
    };
    // At 25 pictures a second these are 10 s of the small size and 4 s of the large one.
    const Size sizes[] = {{704, 480, 250}, {1920, 1080, 100}};
    QStringList ratios;
    for (const Size &size : sizes) {
        Stream s;
        const QString name = QString("h264_%1x%2").arg(size.w).arg(size.h);
        if (!makeStream(dir.filePath(name + ".h264"), size.w, size.h, size.frames, s))
            return 1;
        // Start values far above any real time, so the first pass replaces them.
        double bare = 1e18, i420 = 1e18, rgb = 1e18;
        for (int pass = 0; pass < kPasses; ++pass) {
            // Interleaved, best of the passes, so both see the same machine.
            bare = std::min(bare, bareDecode(s));
            i420 = std::min(i420, zarimDecode(s, ZarimVideoDecoder::Output::I420));
            rgb = std::min(rgb, zarimDecode(s, ZarimVideoDecoder::Output::Rgb888));
        }
        out << name << "_frames: " << s.packets.size() << "\n";
        out << name << "_bare_libavcodec_us_per_frame: " << QString::number(bare, 'f', 1) << "\n";
        out << name << "_view_i420_us_per_frame: " << QString::number(i420, 'f', 1) << "\n";
        out << name << "_view_rgb_us_per_frame: " << QString::number(rgb, 'f', 1) << "\n";
        // Kept back until both sizes are done, so the ratios print last. 1200 us against 1000 us
        // bare gives 1.200.
        ratios << QString("%1_view_rgb_ratio: %2").arg(name).arg(rgb / bare, 0, 'f', 3);
        ratios << QString("%1_view_i420_ratio: %2").arg(name).arg(i420 / bare, 0, 'f', 3);
    }
    for (const QString &r : ratios)
        out << r << "\n";
    return 0;
}
