#pragma once

#include <QByteArray>
#include <QString>

// Writes the client's own files (site list, accounts, favourites): whole
// files replaced atomically, readable by their owner only.
class KYPrivateFile
{
public:
    // Replaces the file with `data` through a temporary file and a rename, mode
    // 0600. False (with the old file untouched) when any step fails.
    static bool write(const QString &path, const QByteArray &data);

    // Makes sure the folder exists; folders it creates get mode 0700 (existing
    // ones keep theirs). False when it is missing and cannot be made.
    static bool ensureFolder(const QString &path);

    // Reads a whole file; false when it cannot be opened or read, or when it
    // is larger than maxBytes (0: no limit), so a hostile file is refused
    // before it is held in memory.
    static bool read(const QString &path, QByteArray *data, qint64 maxBytes = 0);
};
