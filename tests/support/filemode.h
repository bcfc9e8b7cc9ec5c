#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits (07777) of a file or folder, or -1 when it cannot be
// read. A link gives its own bits, not its target's, so a link where a
// private file belongs never passes for one.
inline int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
