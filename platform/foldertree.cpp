#include "platform/foldertree.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderTree {

namespace {

bool lstatPath(const QString &path, struct stat *info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool removeEntry(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool removeFolder(const QString &path, Listing listing, const FailureReport &report)
{
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (listing == Listing::All)
        filters |= QDir::Hidden;
    const QDir folder(path);
    // Unsorted: the order the file system gives.
    const QStringList names = folder.entryList(filters, QDir::Unsorted);
    for (const QString &name : names) {
        const QString entry = path + QLatin1Char('/') + name;
        struct stat info {};
        if (!lstatPath(entry, &info)) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            if (report)
                report(Failure::FileNotRemoved, name);
            return false;
        }
        // lstat: a link is never a folder here, so it is unlinked, not entered.
        if (S_ISDIR(info.st_mode)) {
            if (!removeFolder(entry, listing, report)) {
                if (report)
                    report(Failure::FolderNotRemoved, entry);
                return false;
            }
        } else if (!removeEntry(entry)) {
            if (report)
                report(Failure::FileNotRemoved, name);
            return false;
        }
    }
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

} // namespace

bool isLink(const QString &path)
{
    struct stat info {};
    return lstatPath(path, &info) && S_ISLNK(info.st_mode);
}

bool removeTree(const QString &path, Listing listing, const FailureReport &report)
{
    struct stat info {};
    if (!lstatPath(path, &info))
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode))
        return removeEntry(path);
    if (!S_ISDIR(info.st_mode))
        return true; // no folder there
    return removeFolder(path, listing, report);
}

} // namespace FolderTree
