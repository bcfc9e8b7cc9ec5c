#pragma once

#include <QIcon>

// How the program's windows tell the desktop whose they are: the program's
// logo as the icon of every window (title bars, task bars and window
// switchers show it), and the desktop entry that starts the program, under
// which a desktop groups the windows.
class ProgramIdentity
{
public:
    // The desktop entry's name, its file name without ".desktop".
    static const char kDesktopEntryName[];

    // The logo at every size the build draws it, built into the program.
    static QIcon icon();
    // Both for the whole application, before its first window is made: a
    // window that sets no icon of its own carries the logo.
    static void apply();
};
