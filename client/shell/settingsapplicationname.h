#pragma once

#include <QString>

// The per-user settings store of the main window and the video windows:
// organisation "Dravik, Inc.", application "<product>-<OS user>-<account>".
extern const char KY_SETTINGS_ORGANIZATION[];
extern const char KY_PRODUCT_NAME[];
// The program-wide settings (discovery, the default administrator password,
// the update server) are one store per OS user, as the updater's are: the
// application's default QSettings, organisation "Dravik, Inc.", application
// "TessivPro" (~/.config/Dravik, Inc./TessivPro.conf).
extern const char KY_PROGRAM_SETTINGS_NAME[];

// Names the application so that its default QSettings is the program-wide
// store, which takes over the settings of an earlier release's file
// (~/.config/Unknown Organization/TessivPro.conf) while it has none; called
// by main before anything reads a setting.
void useProgramSettingsStore();

// The operating system's user name: USERNAME, else USER, else the password
// database entry of the real user id; empty when none of them names one.
QString operatingSystemUserName();

// "Dravik Lumoran Tessiv Pro-<OS user>-<account>"; path separators and
// control characters become "_".
QString settingsApplicationName(const QString &accountName);
