#pragma once

#include <QDateTime>
#include <QString>

// File names of downloads: extensions, the names of the parts of a split
// copy, generated names and what keeps them inside their folder.
namespace KYBackupNames {

// "qbv", "exe" or "mp4" for a file format (QBV for anything unknown).
QString extensionWord(int fileFormat);
// Ends with one of ".qbv", ".exe", ".mp4", ".QBV", ".EXE", ".MP4" (exact case).
bool hasKnownExtension(const QString &name);
// Ends with .qbv, .exe or .mp4 in any case.
bool hasKnownExtensionAnyCase(const QString &name);
// The name of output file `index` of a copy: the target itself for 0, else
// "_<index>" before a known extension or at the end.
QString splitName(const QString &target, int index);
// A local file name after a format change: a known extension replaced,
// otherwise the new one appended (an empty name stays empty).
QString withExtension(const QString &name, int fileFormat);
// "_CH<channel>" before ".mp4" (any case) or at the end.
QString withChannel(const QString &name, int channel);
// The name sent for a copy onto the unit's own medium: a known extension
// (any case) taken off.
QString unitMediaName(const QString &name);

// "<site>_<from date>-<from time>_<to date>-<to time>.<ext>".
QString spanName(const QString &siteName, const QDateTime &from, const QDateTime &to, const QString &dateFormat,
                 const QString &timeFormat, const QString &extension);
// Removes every character of `characters` from `name`.
QString removeCharacters(QString name, const QString &characters);
// What the download dialog removes from names it generates: " :/\*?<>|".
extern const char kDialogNameCharacters[];
// What the scheduled download removes from the names it sends: " :/".
extern const char kRunnerNameCharacters[];

// A generated name for a file on this PC: no blank, path separator,
// wildcard or control character, never "." or "..". The one rule for every
// local name the program makes up (site names come from units).
QString sanitizedLocalName(const QString &name);
// "<home>/Downloads/<name>" when that folder exists, else "<home>/<name>";
// empty when the result would not lie directly in that folder.
QString localTargetPath(const QString &homeFolder, const QString &name);

} // namespace KYBackupNames
