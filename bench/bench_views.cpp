// N live stream views (16 and 64) against the unit emulator on loopback, each
// fed 704x480 H.264 at 25 fps, on two fixtures: the emulator's own test
// pattern and the realistic stream of bench_videodecode (moving picture,
// main profile, 1.35 Mbit/s). For each: pictures decoded, frames lost, and the
// process CPU time (user + system) per picture; next to it, bare libavcodec's
// CPU time per picture on the same fixture, measured two ways in the same run:
// one stream decoded flat out on one thread, and N streams decoded on N
// threads paced at 25 fps, which is the views' own load without the client.
// Prints "name: value" lines, the two 64-view ratios last.
//
//   bench_views                       the full run
//   bench_views --only N FIXTURE S    N views on "pattern" or "realistic" for S
//                                     seconds, for a profiler
#include "benchemulator.h"

#include "common/media/zarimview.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"
#include "platform/unitsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kWidth = 704;
constexpr int kHeight = 480;
constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;
constexpr int kBareFlatOutMs = 3000;
// A view keeps up when it decodes at least this share of what was sent.
constexpr double kSustainedShare = 0.98;

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Thread wake-ups of the whole process (voluntary context switches).
long processWakeUps()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A coded picture with the zero padding libavcodec reads past its end.
struct Packet
{
    std::vector<uint8_t> bytes;
    int size = 0;
};

struct Fixture
{
    QString name;
    QString path;
    std::vector<Packet> packets;
};

bool runFfmpeg(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAll().constData());
        return false;
    }
    return true;
}

// The emulator's default stream, made the way the emulator makes it.
QString makePatternFixture(const QString &dir)
{
    const QString path = dir + QStringLiteral("/h264-704x480-30-2-15.h264");
    const bool ok = runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=704x480:rate=30", "-t", "2", "-an", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "15", "-keyint_min",
                               "15", "-bf", "0", "-sc_threshold", "0", "-f", "h264", path});
    return ok ? path : QString();
}

// bench_videodecode's stream: a moving picture at a camera's bit rate.
QString makeRealisticFixture(const QString &dir)
{
    const QString path = dir + QStringLiteral("/realistic-704x480.h264");
    const bool ok = runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(kWidth).arg(kHeight),
                               "-frames:v", "250", "-c:v", "libx264", "-profile:v", "main", "-bf", "0", "-g", "25",
                               "-b:v", QString::number(kWidth * kHeight * 4), "-pix_fmt", "yuv420p", "-f", "h264",
                               path});
    return ok ? path : QString();
}

std::vector<Packet> readPackets(const QString &path)
{
    std::vector<Packet> packets;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), av_find_input_format("h264"), nullptr) < 0)
        return packets;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        Packet p;
        p.size = packet->size;
        p.bytes.assign(size_t(packet->size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(p.bytes.data(), packet->data, size_t(packet->size));
        packets.push_back(std::move(p));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return packets;
}

// One bare decoder as the views open theirs: one thread, low delay.
struct BareDecoder
{
    AVCodecContext *ctx = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    BareDecoder()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx = avcodec_alloc_context3(codec);
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
    }
    ~BareDecoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    int decode(const Packet &p)
    {
        packet->data = const_cast<uint8_t *>(p.bytes.data());
        packet->size = p.size;
        avcodec_send_packet(ctx, packet);
        int pictures = 0;
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++pictures;
            av_frame_unref(frame);
        }
        return pictures;
    }
};

// Bare libavcodec, one stream flat out on one thread: thread CPU per picture.
double bareFlatOutCpuPerPicture(const Fixture &f)
{
    BareDecoder d;
    int pictures = 0;
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kBareFlatOutMs) {
        for (const Packet &p : f.packets)
            pictures += d.decode(p);
    }
    return pictures ? (threadCpuSeconds() - cpu0) / pictures : 0;
}

// Bare libavcodec, N streams on N threads at 25 fps each, as N views load the
// machine: process CPU per picture over the same windows as the views.
double barePacedCpuPerPicture(const Fixture &f, int streams)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    std::atomic<long> pictures{0};
    std::vector<std::thread> threads;
    const auto begin = Clock::now();
    const auto interval = std::chrono::microseconds(1000000 / kFps);
    for (int s = 0; s < streams; ++s) {
        threads.emplace_back([&, s] {
            BareDecoder d;
            // Spread the streams over the frame interval, as independent cameras are.
            auto next = begin + interval * s / streams;
            size_t index = 0;
            while (!done.load()) {
                std::this_thread::sleep_until(next);
                next += interval;
                const int got = d.decode(f.packets[index++ % f.packets.size()]);
                if (measuring.load())
                    pictures += got;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));
    const double cpu0 = processCpuSeconds();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kMeasureMs));
    measuring = false;
    const double cpu = processCpuSeconds() - cpu0;
    done = true;
    for (std::thread &t : threads)
        t.join();
    return pictures.load() ? cpu / double(pictures.load()) : 0;
}

// One unit with a camera per view, each streaming the fixture at 25 fps.
QStringList emulatorArguments(int cameras, const Fixture &fixture)
{
    return {"--cameras", QString::number(cameras), "--fps", QString::number(kFps), "--fixture", fixture.path,
            "--fixture-size", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)};
}

QByteArray logIn(quint16 port)
{
    UnitSocket socket;
    if (!socket.create("127.0.0.1", port) || !socket.connectTo(3000))
        return {};
    const QByteArray request = zarim::loginRequest("admin", "admin");
    socket.sendAll(request.constData(), size_t(request.size()));
    uint8_t bytes[sizeof(zarimResponseLogin)];
    size_t have = 0;
    while (have < sizeof bytes) {
        const UnitSocket::ReadResult r = socket.receive(bytes + have, sizeof bytes - have);
        if (r.status == UnitSocket::ReadStatus::Retry)
            continue;
        if (r.status != UnitSocket::ReadStatus::Data)
            return {};
        have += size_t(r.bytes);
    }
    zarim::LoginReply reply;
    if (!zarim::parseLoginReply(bytes, sizeof bytes, &reply) || !reply.ok())
        return {};
    return reply.sessionId;
}

struct RunResult
{
    double picturesPerSecond = 0;
    qint64 received = 0; // frames received in the window
    qint64 decoded = 0;  // pictures decoded in the window
    qint64 lost = 0;     // frames received but never shown, over the whole run
    int keepingUp = 0;   // views that decoded kSustainedShare of the nominal rate
    double cpuPerPicture = 0;
    double wakeUpsPerPicture = 0;
};

RunResult runViews(int count, quint16 port, const QByteArray &session, int measureMs)
{
    siteInfo site;
    std::memset(static_cast<void *>(&site), 0, sizeof site);
    siteSetSessionId(site, session);
    site.camera = count;
    site.curChannel = -1;
    std::vector<std::unique_ptr<ZarimView>> views;
    for (int i = 0; i < count; ++i) {
        auto view = std::make_unique<ZarimView>(&site);
        ZarimView::Settings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.channel = i;
        s.streamType = ZARIM_STREAM_SECONDARY;
        view->configure(s);
        view->start();
        views.push_back(std::move(view));
    }
    QThread::msleep(kWarmUpMs);
    std::vector<int> received0, decoded0;
    for (auto &v : views) {
        received0.push_back(v->framesReceived());
        decoded0.push_back(v->decoder().pictureCounter());
    }
    const double cpu0 = processCpuSeconds();
    const long wakeUps0 = processWakeUps();
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(ulong(measureMs));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = processCpuSeconds() - cpu0;
    const long wakeUps = processWakeUps() - wakeUps0;
    RunResult r;
    for (size_t i = 0; i < views.size(); ++i) {
        const qint64 got = views[i]->framesReceived() - received0[i];
        const qint64 done = views[i]->decoder().pictureCounter() - decoded0[i];
        r.received += got;
        r.decoded += done;
        if (double(done) >= kSustainedShare * kFps * seconds)
            ++r.keepingUp;
    }
    // Once stopped no frame is in flight: what was received and not shown
    // since the start is lost (each stream starts on a key frame).
    for (auto &v : views) {
        v->stop(true);
        r.lost += std::max(0, v->framesReceived() - v->decoder().pictureCounter());
    }
    r.picturesPerSecond = double(r.decoded) / seconds;
    r.cpuPerPicture = r.decoded ? cpu / double(r.decoded) : 0;
    r.wakeUpsPerPicture = r.decoded ? double(wakeUps) / double(r.decoded) : 0;
    return r;
}

bool loadFixture(Fixture &f, const QString &name, const QString &path)
{
    f.name = name;
    f.path = path;
    if (!path.isEmpty())
        f.packets = readPackets(path);
    if (f.packets.empty()) {
        std::fprintf(stderr, "no fixture %s\n", qPrintable(name));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    av_log_set_level(AV_LOG_QUIET);
    QTextStream out(stdout);
    QTemporaryDir cache;
    Fixture fixtures[2];
    if (!loadFixture(fixtures[0], QStringLiteral("pattern"), makePatternFixture(cache.path()))
        || !loadFixture(fixtures[1], QStringLiteral("realistic"), makeRealisticFixture(cache.path())))
        return 1;

    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--only")) {
        // One configuration for a profiler: N views on one fixture for S seconds.
        const int count = args.at(2).toInt();
        const Fixture &f = args.at(3) == QLatin1String("realistic") ? fixtures[1] : fixtures[0];
        BenchEmulator emulator;
        if (count <= 0 || !emulator.start(emulatorArguments(count, f), cache.path()))
            return 1;
        const RunResult r = runViews(count, emulator.port(), logIn(emulator.port()), args.at(4).toInt() * 1000);
        out << "cpu_seconds_per_picture: " << QString::number(r.cpuPerPicture, 'f', 6) << "\n";
        out << "wakeups_per_picture: " << QString::number(r.wakeUpsPerPicture, 'f', 2) << "\n";
        out << "frames_lost: " << r.lost << "\n";
        return 0;
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    out << "cores: " << cores << "\n";
    out.flush();
    QStringList ratios;
    for (const Fixture &f : fixtures) {
        const QString p = f.name + QLatin1Char('_');
        const double flatOut = bareFlatOutCpuPerPicture(f);
        out << p << "bare_libavcodec_cpu_seconds_per_picture_one_stream: " << QString::number(flatOut, 'f', 6) << "\n";
        out.flush();
        for (int count : {16, 64}) {
            const QString n = p + QStringLiteral("views_%1_").arg(count);
            const double bare = barePacedCpuPerPicture(f, count);
            out << n << "bare_libavcodec_cpu_seconds_per_picture: " << QString::number(bare, 'f', 6) << "\n";
            out.flush();
            BenchEmulator emulator;
            if (!emulator.start(emulatorArguments(count, f), cache.path())) {
                std::fprintf(stderr, "emulator did not start\n");
                return 1;
            }
            const QByteArray session = logIn(emulator.port());
            if (session.isEmpty()) {
                std::fprintf(stderr, "login failed\n");
                return 1;
            }
            const RunResult r = runViews(count, emulator.port(), session, kMeasureMs);
            out << n << "pictures_decoded_per_second: " << QString::number(r.picturesPerSecond, 'f', 1) << "\n";
            out << n << "nominal_pictures_per_second: " << count * kFps << "\n";
            out << n << "frames_received: " << r.received << "\n";
            out << n << "frames_lost: " << r.lost << "\n";
            out << n << "views_keeping_25fps: " << r.keepingUp << "\n";
            out << n << "wakeups_per_picture: " << QString::number(r.wakeUpsPerPicture, 'f', 2) << "\n";
            out << n << "cpu_seconds_per_picture: " << QString::number(r.cpuPerPicture, 'f', 6) << "\n";
            out << n << "cpu_per_picture_ratio_to_one_stream: "
                << QString::number(r.cpuPerPicture / flatOut, 'f', 3) << "\n";
            out.flush();
            if (count == 64)
                ratios << QStringLiteral("%1views_64_cpu_per_picture_ratio: %2")
                              .arg(p)
                              .arg(r.cpuPerPicture / bare, 0, 'f', 3);
        }
    }
    for (const QString &r : std::as_const(ratios))
        out << r << "\n";
    return 0;
}
