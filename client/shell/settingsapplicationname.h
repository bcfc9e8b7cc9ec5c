#pragma once

#include <QString>

// The per-user settings store of the main window and the video windows:
// organisation "Dravik, Inc.", application "<product>-<OS user>-<account>".
extern const char KY_SETTINGS_ORGANIZATION[];
extern const char KY_PRODUCT_NAME[];

// The operating system's user name: USERNAME, else USER, else the password
// database entry of the real user id; empty when none of them names one.
QString operatingSystemUserName();

// "Dravik Lumoran Tessiv Pro-<OS user>-<account>"; path separators and
// control characters become "_".
QString settingsApplicationName(const QString &accountName);
