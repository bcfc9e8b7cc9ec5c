/*
 * Removes and copies folder trees by recursion, looking at each entry with lstat so that a link is
 * recognised before anything is done with it. removeTree and copyTree check the top path and hand
 * over to removeFolder and copyFolder, which stop at the first failure they can't pass over and
 * return false up through every level, each level reporting its own entry. copyTree also fixes the
 * canonical source root, which is passed unchanged through the recursion to detect links that lead
 * back into the tree.
 */
#include "platform/foldertree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderTree {

namespace {

// Callers read errno after a false result, so nothing that could change it belongs after the call.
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
    // QDir::System makes the listing include broken links, FIFOs and sockets; left out, they would
    // keep their folder from becoming empty.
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
    // rmdir takes only an empty folder, so an unlisted hidden entry makes this fail. That is not
    // reported here; the calling level reports the subfolder, and for the top folder only the
    // false result tells.
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr mode_t kPrivateFolderMode = 0700;

void tell(const CopyReport &report, CopyEvent event, const QString &argument)
{
    if (report)
        report(event, argument);
}

// The canonical form of a path that may not exist yet: its nearest existing
// parent made canonical, the missing rest appended.
QString canonicalOrParent(const QString &path)
{
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Moves one name per round from the path to rest. For /home/a/new/x with only /home/a
    // existing, rest grows to "x", then "new/x", and is appended to the canonical form of /home/a.
    while (!absolute.isEmpty()) {
        const QString canonical = QFileInfo(absolute).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        const int slash = absolute.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        const QString name = absolute.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        // For "/x" the slash is at 0 and left(0) would be empty, ending the loop before the root
        // was tried.
        absolute = slash == 0 ? QStringLiteral("/") : absolute.left(slash);
    }
    return QDir::cleanPath(path);
}

bool within(const QString &path, const QString &folder)
{
    // The added separator keeps /data/ab from counting as inside /data/a. The root needs its own
    // case, since "/" plus a separator would give "//".
    return path == folder || folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/'));
}

bool copyFile(const QString &from, const QString &to)
{
    // QFile::copy refuses an existing destination and checks every block.
    if (!QFile::copy(from, to))
        return false;
    QFile copied(to);
    // Masking only takes permissions away: a 0644 file becomes 0600. If they can't be set, the
    // copy counts as failed.
    return copied.setPermissions(copied.permissions() & kOwnerOnly);
}

bool copyFolder(const QString &src, const QString &dst, const QString &root, CopyMode mode, const CopyReport &report)
{
    // mkdir makes one level only, so the parent of dst must exist already.
    if (::mkdir(QFile::encodeName(dst).constData(), kPrivateFolderMode) != 0) {
        tell(report, CopyEvent::FolderNotCreated, dst);
        if (mode == CopyMode::Strict)
            return false;
    }
    // An unreadable folder would list as empty and pass for copied.
    if (::access(QFile::encodeName(src).constData(), R_OK | X_OK) != 0)
        return false;
    const QStringList names =
        QDir(src).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        const QString from = src + QLatin1Char('/') + name;
        const QString to = dst + QLatin1Char('/') + name;
        struct stat info {};
        if (!lstatPath(from, &info)) {
            tell(report, CopyEvent::UnknownItem, name);
            return false;
        }
        // For a link, stat replaces info with the target's data, so the type checks below judge
        // what the link leads to.
        if (S_ISLNK(info.st_mode) && ::stat(QFile::encodeName(from).constData(), &info) != 0) {
            tell(report, CopyEvent::UnknownItem, name); // a link to nothing
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            const QString target = QFileInfo(from).canonicalFilePath();
            // Both directions matter: with root /a/b, a link to /a/b/c and one to /a would each
            // recurse without end. Plain subfolders lie within root anyway, hence the isLink test.
            if (isLink(from) && (within(target, root) || within(root, target))) {
                tell(report, CopyEvent::LinkIntoTree, from);
                return false;
            }
            if (!copyFolder(from, to, root, mode, report)) {
                tell(report, CopyEvent::SubfolderNotCopied, from);
                return false;
            }
        } else if (S_ISREG(info.st_mode)) {
            if (copyFile(from, to))
                continue;
            tell(report, CopyEvent::FileNotCopied, name);
            if (mode == CopyMode::Strict)
                return false;
            if (!copyFile(from, to)) {
                tell(report, CopyEvent::FileRetryFailed, name);
                return false;
            }
        } else {
            tell(report, CopyEvent::UnknownItem, name);
            return false;
        }
    }
    return true;
}

} // namespace

bool isInside(const QString &path, const QString &folder)
{
    return within(canonicalOrParent(path), canonicalOrParent(folder));
}

bool copyTree(const QString &src, const QString &dst, CopyMode mode, const CopyReport &report)
{
    const QString root = canonicalOrParent(src);
    // A destination inside the source would be listed and copied into itself.
    if (isInside(dst, root)) {
        // Equal paths count as inside, so copying a folder onto itself ends here too.
        tell(report, CopyEvent::DestinationInSource, dst);
        return false;
    }
    return copyFolder(src, dst, root, mode, report);
}

bool isLink(const QString &path)
{
    struct stat info {};
    return lstatPath(path, &info) && S_ISLNK(info.st_mode);
}

bool removeTree(const QString &path, Listing listing, const FailureReport &report)
{
    struct stat info {};
    // A path that is already gone counts as removed; another lstat error, such as a denied parent
    // folder, is a failure.
    if (!lstatPath(path, &info))
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode))
        return removeEntry(path);
    if (!S_ISDIR(info.st_mode))
        return true; // no folder there
    return removeFolder(path, listing, report);
}

} // namespace FolderTree
