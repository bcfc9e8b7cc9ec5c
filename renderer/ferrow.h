/*
 * Ferrow: draws one video tile's pictures, its on-screen display bars,
 * digital zoom and colour adjustment into the tile's native window.
 *
 * Plain C exports on an opaque handle. Results are 1 for success and 0 for
 * failure unless said otherwise. Booleans are ints of which only the low byte
 * counts. Texts are NUL-terminated UTF-16. Every function accepts a null
 * handle and then does nothing (giving its failure value).
 *
 * Calls on one handle must not overlap; different handles may be used from
 * different threads at once. CreateDraw is called from the GUI thread.
 */
#ifndef FERROW_H
#define FERROW_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(FERROW_BUILDING)
#define FERROW_EXPORT __attribute__((visibility("default")))
#else
#define FERROW_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The handle: the address of one drawing object. */
typedef struct FerrowObject* FerrowHandle;
/* A native window: the X11 window id (QWidget::winId()). A window that is
   not an X11 window is drawn into a memory picture instead. */
typedef uintptr_t FerrowWindow;

/* CreateDraw results. */
#define FERROW_DRAW_PLANAR 0  /* DrawImage takes I420 frames */
#define FERROW_DRAW_PACKED 1  /* DrawImage takes YUY2 frames */
#define FERROW_DRAW_FAILED (-1)

/* Formats of the video surfaces. */
#define FERROW_FORMAT_NONE (-1)
#define FERROW_FORMAT_I420 0
#define FERROW_FORMAT_YV12 1
#define FERROW_FORMAT_YUY2 2

/* The zoom reference grid: (0, 0, 176, 120) is the whole picture. */
#define FERROW_ZOOM_GRID_WIDTH 176
#define FERROW_ZOOM_GRID_HEIGHT 120

/* Height of each on-screen display bar, above and below the picture, in the
   toolkit's units: the bars, their icons and text are drawn at the window's
   device pixel ratio (learnt by CreateDraw and UpdateBounds), so a window on
   a screen scaled to 200 % has 32-pixel bars. */
#define FERROW_BAR_HEIGHT 16
/* Width of the icon area at the right of the top bar, in the same units. */
#define FERROW_ICON_AREA_WIDTH 96

/* The search grid of DrawImage: 8 columns of 6 cells. */
#define FERROW_GRID_COLUMNS 8
#define FERROW_GRID_ROWS 6

/* DrawOsd record and video states (any positive / zero / negative value). */
#define OSD_RECORD_ON 1
#define OSD_RECORD_NONE 0
#define OSD_RECORD_OFF (-1)
#define OSD_VIDEO_MOTION 1
#define OSD_VIDEO_NORMAL 0
#define OSD_VIDEO_LOSS (-1)

/* DrawOsd text colours (last argument). */
#define KY_OSD_COLOR_WHITE 0
#define KY_OSD_COLOR_YELLOW 1
#define KY_OSD_COLOR_RED 2
#define KY_OSD_COLOR_GREEN 3
#define KY_OSD_COLOR_BLUE 4
#define KY_OSD_COLOR_BLACK 5

/* A new handle for the tile with this index (the idle picture shows index + 1);
   null when memory runs out. Touches no window. */
FERROW_EXPORT FerrowHandle CreateFerrow(int index);

/* Frees the handle and everything it holds. */
FERROW_EXPORT void ReleaseFerrow(FerrowHandle handle);

/* Builds the surfaces for window and a video of width x height, draws the idle
   picture and gives FERROW_DRAW_PLANAR, FERROW_DRAW_PACKED or FERROW_DRAW_FAILED
   (the handle then has no surfaces). The caller presents afterwards. */
FERROW_EXPORT int CreateDraw(FerrowHandle handle, FerrowWindow window, int width, int height);

/* Rebuilds the surfaces for a new video size; 1 when done or unchanged, 0 on
   failure (the handle then draws nothing until the next CreateDraw). */
FERROW_EXPORT int SetResolution(FerrowHandle handle, int width, int height);

/* Takes the window's current client area and device pixel ratio (from the GUI
   thread, as CreateDraw); the picture goes between the bars. With redraw also
   draws the idle picture and gives its result, else 1. */
FERROW_EXPORT int UpdateBounds(FerrowHandle handle, int redraw);

/* Shows the last drawn picture in the window; 0 when the handle has no
   surfaces, else 1. */
FERROW_EXPORT int Present(FerrowHandle handle);

/* Digital zoom: the rectangle is given in the 176 x 120 reference grid. */
FERROW_EXPORT void SetZoom(FerrowHandle handle, int on, int x, int y, int w, int h);

/* Brightness (luma offset), contrast and saturation (gains in 1/512 around
   512) and hue (degrees); all zero switches the adjustment off. */
FERROW_EXPORT void SetColorTransform(FerrowHandle handle, int brightness, int contrast, int saturation, int hue);

/* Draws one frame: I420 (width x height luma bytes, then the U and the V plane
   of (width / 2) x (height / 2) bytes each, unpadded) after FERROW_DRAW_PLANAR,
   or YUY2 (height rows of 2 x width bytes) after FERROW_DRAW_PACKED. grid is
   null or FERROW_GRID_COLUMNS pointers to FERROW_GRID_ROWS bytes each (non-zero
   marks a cell). 1 when the picture was drawn. */
FERROW_EXPORT int DrawImage(FerrowHandle handle, const unsigned char* frame, int crosshair,
                            const unsigned char* const* grid);

/* Paints both bars into the window: title at the top left, status icons at
   the top right, bottomLeft and info in the bottom bar. Null texts count as
   empty; a colour outside 0 to 5 is drawn white. 0 when the handle has no
   window. */
FERROW_EXPORT int DrawOsd(FerrowHandle handle, int recordState, int videoState, int playMode, int sensor, int ptz,
                          int audio, int mic, int audioRecord, const char16_t* title, const char16_t* bottomLeft,
                          const char16_t* info, int colour);

/* Writes bars and picture, scaled to width x height, into out: height rows top
   row first, each of width pixels at the display's bits per pixel (blue, green,
   red, and an unused byte at 32 bits) with no padding between rows, so out
   must hold (bits per pixel / 8) x width x height bytes. 0 (out untouched) when
   there is no picture or no bars were ever drawn. */
FERROW_EXPORT int GetImage(FerrowHandle handle, int width, int height, void* out);

#ifdef __cplusplus
}
#endif

#endif /* FERROW_H */
