#pragma once

// Whether the X server named by DISPLAY offers direct rendering (the DRI3 or
// DRI2 extension). Virtual servers (Xvfb, remote and nested displays) have
// none; a program then renders web pages without a GPU process. False also
// when no X server can be reached.
bool x11DirectRenderingAvailable();
