#pragma once

#include <QStringList>

// Keeps every message of every thread, for the checks that no secret reaches
// the trace log. Each message still goes on to the handler that was in place.
void captureMessages();
// Puts that handler back; what was kept stays readable.
void restoreMessages();
// The messages kept so far.
QStringList capturedMessages();
