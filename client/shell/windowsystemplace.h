#pragma once

#include <QMargins>
#include <QRect>

#include <optional>

class QWidget;

// What the window system has of a top-level window's place, beside what
// the toolkit knows: the toolkit learns of the window manager's moves (a
// user's drag) only as it handles their events, which wait while the
// program is busy.
namespace WindowSystemPlace {

// The window system has the shown window elsewhere, or at another size,
// than the toolkit knows: the window manager moved or resized it, and the
// program has not handled that yet. False where the window system cannot
// be asked (no native window, not an X11 window), and for a window the
// window manager has minimised (its frame may be on its way off).
bool changedUnseen(const QWidget *window);

// The window manager has minimised the window, also when the program has
// not handled that yet; false where the window system cannot be asked.
bool minimisedUnseen(const QWidget *window);

// The shown window's place (without its frame) as the window system has it
// now; what the toolkit knows where the window system cannot be asked.
QRect current(const QWidget *window);

// The frame the window manager will put around `window`, shown by the
// program but not mapped yet, as the window manager answers when asked
// before the map: in the window system's pixels. Empty where it does not
// answer (none runs, it takes no such requests, not an X11 window).
std::optional<QMargins> frameBeforeMap(const QWidget *window);

} // namespace WindowSystemPlace
