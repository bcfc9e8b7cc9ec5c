#pragma once

#include "platform/surface/nativewindow.h"

#include <optional>

class QWindow;

namespace surface {

// The application's window whose native window has the id `id`, among all
// its windows (a tile's native child window included); null without a GUI
// application, off its GUI thread (the windows are the GUI thread's), or
// where none has it.
QWindow* applicationWindow(WindowId id);

// The device pixels to one of the toolkit's units of the window `id`: 2 on
// a screen the toolkit scales to 200 %. 1 where no window of the
// application has the id; empty off the GUI thread, where it cannot be
// asked.
std::optional<qreal> devicePixelRatioOf(WindowId id);

} // namespace surface
