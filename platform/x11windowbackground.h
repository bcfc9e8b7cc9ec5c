#pragma once

#include <QtGui/qwindowdefs.h>

// Gives a native X11 window a black background, so that wherever the window
// becomes uncovered (a child window moved, made smaller or unmapped) the X
// server paints it black at once. Qt makes its windows without a background:
// the server then leaves there whatever was shown before, until the program
// gets round to painting. False where windows are not X11 windows (the
// offscreen platform) or the server refused.
bool x11SetBlackBackground(WId window);
