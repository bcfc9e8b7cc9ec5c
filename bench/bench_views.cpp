// N live stream views (16 and 64) against the unit emulator on loopback, each
// fed 704x480 H.264 at 25 fps: pictures decoded per second, dropped frames
// and CPU seconds per picture; next to it, how many such streams bare
// libavcodec decodes on this machine's cores (one thread per stream, the
// same fixture). Prints "name: value" lines.
#include "common/media/zarimview.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"
#include "platform/unitsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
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
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;
// A view keeps up when it decodes at least this share of what was sent.
constexpr double kSustainedShare = 0.98;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The emulator's default fixture, made the way the emulator makes it.
QString makeFixture(const QString &dir)
{
    const QString path = dir + QStringLiteral("/h264-704x480-30-2-15.h264");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=704x480:rate=30", "-t",
             "2", "-an", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "15",
             "-keyint_min", "15", "-bf", "0", "-sc_threshold", "0", "-f", "h264", path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return path;
}

std::vector<QByteArray> readPackets(const QString &path)
{
    std::vector<QByteArray> packets;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), av_find_input_format("h264"), nullptr) < 0)
        return packets;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        packets.emplace_back(reinterpret_cast<const char *>(packet->data), packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return packets;
}

// Pictures per second one core decodes with bare libavcodec (one thread).
double bareFramesPerSecond(const std::vector<QByteArray> &packets)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int pictures = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        for (const QByteArray &data : packets) {
            av_new_packet(packet, int(data.size()));
            std::memcpy(packet->data, data.constData(), size_t(data.size()));
            avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(ctx, frame) == 0)
                ++pictures;
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return pictures / seconds;
}

struct Emulator
{
    QProcess process;
    quint16 port = 0;
    bool start(const QString &script, const QString &cache, int cameras)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSIV_EMULATOR_CACHE"), cache);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("python3"), {script, "--port", "0", "--cameras", QString::number(cameras),
                                                   "--fps", QString::number(kFps)});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray line;
        while (t.elapsed() < 60000 && !line.endsWith('\n')) {
            process.waitForReadyRead(1000);
            line += process.readAllStandardOutput();
        }
        port = quint16(QJsonDocument::fromJson(line.trimmed()).object().value("port").toInt());
        return port != 0;
    }
    ~Emulator()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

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
    qint64 sent = 0;     // what the emulator sent in the window (N x 25 fps)
    qint64 received = 0;
    qint64 decoded = 0;
    qint64 dropped = 0;  // received but not decoded
    int keepingUp = 0;   // views that decoded kSustainedShare of the nominal rate
    double cpuPerPicture = 0;
};

RunResult runViews(int count, quint16 port, const QByteArray &session)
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
    const double cpu0 = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(kMeasureMs);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    RunResult r;
    for (size_t i = 0; i < views.size(); ++i) {
        const qint64 got = views[i]->framesReceived() - received0[i];
        const qint64 done = views[i]->decoder().pictureCounter() - decoded0[i];
        r.received += got;
        r.decoded += done;
        if (double(done) >= kSustainedShare * kFps * seconds)
            ++r.keepingUp;
    }
    for (auto &v : views)
        v->stop(true);
    r.sent = qint64(double(count) * kFps * seconds);
    r.dropped = std::max<qint64>(0, r.received - r.decoded);
    r.picturesPerSecond = double(r.decoded) / seconds;
    r.cpuPerPicture = r.decoded ? cpu / double(r.decoded) : 0;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    av_log_set_level(AV_LOG_QUIET);
    QTextStream out(stdout);
    QTemporaryDir cache;
    const QString fixture = makeFixture(cache.path());
    if (fixture.isEmpty()) {
        std::fprintf(stderr, "cannot make the fixture with ffmpeg\n");
        return 1;
    }
    const std::vector<QByteArray> packets = readPackets(fixture);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double perCore = bareFramesPerSecond(packets);
    const int bareStreams = int(perCore * cores / kFps);
    out << "cores: " << cores << "\n";
    out << "bare_libavcodec_704x480_pictures_per_second_one_core: " << QString::number(perCore, 'f', 1) << "\n";
    out << "bare_libavcodec_704x480_25fps_streams_all_cores: " << bareStreams << "\n";
    out.flush();

    const QString script = QStringLiteral(TESSIV_SOURCE_DIR "/tools/unit-emulator/unit_emulator.py");
    int sustained = 0;
    for (int count : {16, 64}) {
        Emulator emulator;
        if (!emulator.start(script, cache.path(), count)) {
            std::fprintf(stderr, "emulator did not start\n");
            return 1;
        }
        const QByteArray session = logIn(emulator.port);
        if (session.isEmpty()) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
        const RunResult r = runViews(count, emulator.port, session);
        const QString n = QString::number(count);
        out << "views_" << n << "_pictures_decoded_per_second: " << QString::number(r.picturesPerSecond, 'f', 1)
            << "\n";
        out << "views_" << n << "_nominal_pictures_per_second: " << count * kFps << "\n";
        out << "views_" << n << "_frames_received: " << r.received << "\n";
        out << "views_" << n << "_frames_dropped: " << r.dropped << "\n";
        out << "views_" << n << "_views_keeping_25fps: " << r.keepingUp << "\n";
        out << "views_" << n << "_cpu_seconds_per_picture: " << QString::number(r.cpuPerPicture, 'f', 5) << "\n";
        out.flush();
        if (r.keepingUp == count && r.dropped == 0)
            sustained = std::max(sustained, count);
    }
    out << "bare_libavcodec_streams: " << bareStreams << "\n";
    out << "views_sustained_without_drops: " << sustained << "\n";
    return 0;
}
