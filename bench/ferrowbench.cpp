// Upload and present of I420 frames through Ferrow, against the bare
// libswscale conversion of the same frames to the display format in the
// same run. The window's video area is the frame size, as in a 1x1 tile.
// Run under xvfb-run (or any X display) to present through xcb; with the
// offscreen platform it presents to the memory target.

#include "renderer/ferrow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// CPU time of the calling thread: what drawing costs the tile's stream
// thread, without the display server's own copy of each picture.
double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

constexpr int kFrameCount = 8; // distinct frames, drawn in turn
constexpr int kWarmUp = 10;

struct Size
{
    int width;
    int height;
    int iterations;
};

std::vector<std::vector<unsigned char>> makeFrames(int width, int height)
{
    std::vector<std::vector<unsigned char>> frames;
    const int cw = width / 2;
    const int ch = height / 2;
    for (int f = 0; f < kFrameCount; ++f) {
        std::vector<unsigned char> frame(size_t(width) * height + 2 * size_t(cw) * ch);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame[size_t(y) * width + x] = static_cast<unsigned char>(16 + (x + y * 3 + f * 11) % 220);
        unsigned char* u = frame.data() + size_t(width) * height;
        unsigned char* v = u + size_t(cw) * ch;
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                u[size_t(y) * cw + x] = static_cast<unsigned char>(64 + (x + f * 5) % 128);
                v[size_t(y) * cw + x] = static_cast<unsigned char>(64 + (y + f * 7) % 128);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

struct FerrowCost
{
    double uploadPresent = -1.0; // DrawImage then Present, per frame
    double uploadPresentCpu = -1.0; // the same in CPU time of the calling thread
    double uploadOnly = -1.0;    // DrawImage alone
    double presentOnly = -1.0;   // Present alone (the window's copy of the picture)
};

FerrowCost ferrowMicroseconds(const Size& size, const std::vector<std::vector<unsigned char>>& frames)
{
    FerrowCost cost;
    QWindow window;
    window.resize(size.width, size.height + 2 * FERROW_BAR_HEIGHT);
    window.show();
    for (int i = 0; i < 100 && !window.isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FerrowHandle handle = CreateFerrow(0);
    if (CreateDraw(handle, FerrowWindow(window.winId()), size.width, size.height) != FERROW_DRAW_PLANAR) {
        ReleaseFerrow(handle);
        return cost;
    }
    for (int i = 0; i < kWarmUp; ++i) {
        DrawImage(handle, frames[i % kFrameCount].data(), 0, nullptr);
        Present(handle);
    }
    QElapsedTimer timer;
    const double cpuStart = threadCpuMicroseconds();
    timer.start();
    for (int i = 0; i < size.iterations; ++i) {
        DrawImage(handle, frames[i % kFrameCount].data(), 0, nullptr);
        Present(handle);
    }
    cost.uploadPresent = double(timer.nsecsElapsed()) / 1000.0 / size.iterations;
    cost.uploadPresentCpu = (threadCpuMicroseconds() - cpuStart) / size.iterations;
    timer.restart();
    for (int i = 0; i < size.iterations; ++i)
        DrawImage(handle, frames[i % kFrameCount].data(), 0, nullptr);
    cost.uploadOnly = double(timer.nsecsElapsed()) / 1000.0 / size.iterations;
    timer.restart();
    for (int i = 0; i < size.iterations; ++i)
        Present(handle);
    cost.presentOnly = double(timer.nsecsElapsed()) / 1000.0 / size.iterations;
    ReleaseFerrow(handle);
    return cost;
}

double swscaleMicroseconds(const Size& size, const std::vector<std::vector<unsigned char>>& frames)
{
    SwsContext* context = sws_getContext(size.width, size.height, AV_PIX_FMT_YUV420P, size.width, size.height,
                                         AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int pitch = (size.width * 4 + 63) / 64 * 64;
    auto* target = static_cast<uint8_t*>(av_malloc(size_t(pitch) * size.height));
    const auto convert = [&](const std::vector<unsigned char>& frame) {
        const uint8_t* planes[3] = {frame.data(), frame.data() + size_t(size.width) * size.height,
                                    frame.data() + size_t(size.width) * size.height
                                        + size_t(size.width / 2) * (size.height / 2)};
        const int strides[3] = {size.width, size.width / 2, size.width / 2};
        uint8_t* targets[1] = {target};
        const int targetStrides[1] = {pitch};
        sws_scale(context, planes, strides, 0, size.height, targets, targetStrides);
    };
    for (int i = 0; i < kWarmUp; ++i)
        convert(frames[i % kFrameCount]);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < size.iterations; ++i)
        convert(frames[i % kFrameCount]);
    const double elapsed = double(timer.nsecsElapsed()) / 1000.0;
    av_free(target);
    sws_freeContext(context);
    return elapsed / size.iterations;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const Size sizes[] = {{704, 480, 400}, {1920, 1080, 120}};
    std::printf("present_target: %s\n", QGuiApplication::platformName() == QLatin1String("xcb") ? "x11" : "memory");
    double ratios[2] = {};
    int index = 0;
    for (const Size& size : sizes) {
        const auto frames = makeFrames(size.width, size.height);
        const double bare = swscaleMicroseconds(size, frames);
        const FerrowCost library = ferrowMicroseconds(size, frames);
        std::printf("ferrow_upload_present_%dx%d_us_per_frame: %.1f\n", size.width, size.height,
                    library.uploadPresent);
        std::printf("swscale_convert_%dx%d_us_per_frame: %.1f\n", size.width, size.height, bare);
        std::printf("ferrow_upload_present_%dx%d_cpu_us_per_frame: %.1f\n", size.width, size.height,
                    library.uploadPresentCpu);
        std::printf("ferrow_upload_only_%dx%d_us_per_frame: %.1f\n", size.width, size.height, library.uploadOnly);
        std::printf("ferrow_present_only_%dx%d_us_per_frame: %.1f\n", size.width, size.height,
                    library.presentOnly);
        ratios[index++] = library.uploadPresent / bare;
    }
    std::printf("ratio_704x480: %.2f\n", ratios[0]);
    std::printf("ratio_1920x1080: %.2f\n", ratios[1]);
    return 0;
}
