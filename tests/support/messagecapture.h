#pragma once

#include <QStringList>

// Keeps every message of every thread, for the checks that no secret reaches
// the trace log. Each message still goes on to the handler that was in place.
void captureMessages();
// Puts that handler back; what was kept stays readable.
void restoreMessages();
// The messages kept so far.
QStringList capturedMessages();
// The messages kept so far as one text, without the named folders, the
// test's home and the temporary folder: a check that no secret reaches the
// trace must not take a folder's name (one of hexadecimal digits, say) for
// one.
QString capturedTextOutsideFolders(const QStringList &folders);
