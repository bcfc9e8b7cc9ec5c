#pragma once

#include <QString>

class KYAccountManager;
class MainWindow;

// Program-wide objects, published by main once both constructors returned.
extern KYAccountManager *g_accountManager;
extern MainWindow *g_mainWindow;

// The system locale's short date, time and date-time formats (set by the
// main window's constructor).
extern QString g_dateFormat;
extern QString g_timeFormat;
extern QString g_dateTimeFormat;

// UTC minus local time in seconds, computed once at start-up.
extern int g_utcOffset;

// Last file chosen in a "Save Capture File" dialog; not stored.
extern QString g_lastCaptureFile;

// Registers the icon tree (":/img/") of the static client library; every
// window that shows its icons calls it before it builds them (repeats are harmless).
void initClientResources();

// The client's version number: 1.04.014.
constexpr int KY_APP_VERSION = 104014;
