#pragma once

#include <QString>

// The updater's per-user folder (the application's local data folder, mode
// 0700 when made here). It holds the download folder, the read-me copy the
// Finish step opens, and the pinned host keys.
namespace UpdaterFolder {

inline constexpr char kDownloadFolderName[] = "tessivDownloads";
inline constexpr char kReadmeName[] = "Readme.txt";
inline constexpr char kHostKeysName[] = "hostkeys";

// The folder itself, without a "/" at its end. Whoever writes into it first
// makes it (KYPrivateFile::ensureFolder, 0700).
QString path();

inline QString downloads() { return path() + QLatin1Char('/') + QLatin1String(kDownloadFolderName); }
inline QString readme() { return path() + QLatin1Char('/') + QLatin1String(kReadmeName); }
inline QString hostKeys() { return path() + QLatin1Char('/') + QLatin1String(kHostKeysName); }

} // namespace UpdaterFolder
