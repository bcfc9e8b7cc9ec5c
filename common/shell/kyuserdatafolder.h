#pragma once

#include <QString>

// The per-user data folder, "<home>/tessiv/<account name>", which holds the
// account's site list, favourites, maps, options (with the mail password),
// layouts and schedules. It is private to the operating-system user: created
// with mode 0700, and an existing one is narrowed to 0700.
class KYUserDataFolder
{
public:
    static const char kRootName[];   // "tessiv"

    // "<home>/tessiv/<name>", or an empty text when the account name is not a
    // single plain folder name (empty, ".", "..", or holding "/" or a NUL),
    // so no account name can lead outside the configuration root.
    static QString path(const QString &homePath, const QString &accountName);

    // Creates the folder and any missing parent with mode 0700 and sets the
    // folder itself to 0700. False, with the reason logged, when that fails.
    static bool create(const QString &folderPath);
};
