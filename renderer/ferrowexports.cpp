// The C exports: each turns the handle back into its object, tolerates a
// null handle, and keeps C++ exceptions (out of memory) from crossing into C.
#include "renderer/ferrow.h"

#include "renderer/core/ferrow.h"

#include <new>

namespace {

// The plain inverse of the cast in CreateFerrow, with no check of its own: the handle must come
// from there and not have been released. Null stays null, which ReleaseFerrow relies on.
ferrow::Ferrow* object(FerrowHandle handle)
{
    return reinterpret_cast<ferrow::Ferrow*>(handle);
}

// Booleans arrive as ints of which only the low byte counts.
bool flag(int value)
{
    // A value such as 0x100 is therefore false and 0x101 true.
    return (value & 0xFF) != 0;
}

QString text(const char16_t* value)
{
    // Reads up to the terminating zero and copies, so the caller's buffer need only live as long
    // as the call.
    return value ? QString::fromUtf16(value) : QString();
}

// Result is deduced from the failure value alone, and what the call returns is converted to it.
template <typename Result, typename Call>
Result guarded(FerrowHandle handle, Result failure, Call call)
{
    if (!handle)
        return failure;
    try {
        return call(*object(handle));
    } catch (...) {
        // The object stays as the throw left it and still belongs to the caller, who must release
        // it.
        return failure;
    }
}

} // namespace

extern "C" {

FerrowHandle CreateFerrow(int index)
{
    // The nothrow form gives null when the object's memory cannot be had, and the other exports
    // accept that null handle.
    return reinterpret_cast<FerrowHandle>(new (std::nothrow) ferrow::Ferrow(index));
}

void ReleaseFerrow(FerrowHandle handle)
{
    // Deleting null does nothing, so this needs no null check.
    delete object(handle);
}

int CreateDraw(FerrowHandle handle, FerrowWindow window, int width, int height)
{
    // The failure value is -1 here, because 0 is FERROW_DRAW_PLANAR and would read as success.
    return guarded(handle, int(FERROW_DRAW_FAILED),
                   [&](ferrow::Ferrow& f) { return f.createDraw(window, width, height); });
}

int SetResolution(FerrowHandle handle, int width, int height)
{
    return guarded(handle, 0, [&](ferrow::Ferrow& f) { return f.setResolution(width, height); });
}

int UpdateBounds(FerrowHandle handle, int redraw)
{
    return guarded(handle, 0, [&](ferrow::Ferrow& f) { return f.updateBounds(flag(redraw)); });
}

int Present(FerrowHandle handle)
{
    return guarded(handle, 0, [](ferrow::Ferrow& f) { return f.present(); });
}

void SetZoom(FerrowHandle handle, int on, int x, int y, int w, int h)
{
    guarded(handle, 0, [&](ferrow::Ferrow& f) {
        f.setZoom(flag(on), x, y, w, h);
        // A dummy result, as guarded has to return something; the export drops it.
        return 0;
    });
}

void SetColorTransform(FerrowHandle handle, int brightness, int contrast, int saturation, int hue)
{
    guarded(handle, 0, [&](ferrow::Ferrow& f) {
        f.setColorTransform(brightness, contrast, saturation, hue);
        return 0;
    });
}

int DrawImage(FerrowHandle handle, const unsigned char* frame, int crosshair, const unsigned char* const* grid)
{
    return guarded(handle, 0, [&](ferrow::Ferrow& f) { return f.drawImage(frame, flag(crosshair), grid); });
}

int DrawOsd(FerrowHandle handle, int recordState, int videoState, int playMode, int sensor, int ptz, int audio,
            int mic, int audioRecord, const char16_t* title, const char16_t* bottomLeft, const char16_t* info,
            int colour)
{
    return guarded(handle, 0, [&](ferrow::Ferrow& f) {
        ferrow::Ferrow::OsdState osd;
        // Both states go through whole because their sign counts: flag() would turn -1 (0xFF in
        // the low byte) into true, the same as 1.
        osd.recordState = recordState;
        osd.videoState = videoState;
        osd.playMode = flag(playMode);
        osd.sensor = flag(sensor);
        osd.ptz = flag(ptz);
        osd.audio = flag(audio);
        osd.mic = flag(mic);
        osd.audioRecord = flag(audioRecord);
        // The texts are converted inside the guarded call, so running out of memory here ends as a
        // 0 result.
        osd.title = text(title);
        osd.bottomLeft = text(bottomLeft);
        osd.info = text(info);
        osd.colour = colour;
        return f.drawOsd(osd);
    });
}

int GetImage(FerrowHandle handle, int width, int height, void* out)
{
    return guarded(handle, 0, [&](ferrow::Ferrow& f) { return f.getImage(width, height, out); });
}

} // extern "C"
