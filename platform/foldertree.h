#pragma once

#include <QString>

#include <functional>

// Removal of a folder tree that never leaves the tree: a symbolic link inside
// it (to a folder, a file or nothing) is removed as a link, its target is
// never entered or touched. Shared by the configuration transfer and the
// updater's removal of the old program folder.
namespace FolderTree {

enum class Listing {
    Visible, // hidden entries (a leading ".") are not listed: a folder holding one stays
    All      // hidden entries are removed too
};

enum class Failure {
    FileNotRemoved,  // argument: the entry's name
    FolderNotRemoved // argument: the subfolder's path
};

// Called at each failure on the way out (innermost first), so each caller can
// write its own trace lines.
using FailureReport = std::function<void(Failure, const QString &)>;

// Removes the folder at path with everything listed below it. True when the
// folder is gone or was never there; false at the first failure, leaving what
// was not removed yet. A path that is itself a link is removed as a link.
bool removeTree(const QString &path, Listing listing, const FailureReport &report = FailureReport());

// True when path names a symbolic link (lstat), whatever its target.
bool isLink(const QString &path);

// Copy of a folder tree. Hidden entries (a leading ".") are never listed, so
// never copied. A link to a folder is copied as a folder and a link to a file
// as a file, but a link that leads back into the source tree (or to a folder
// holding it) fails the copy instead of recursing without end; a link to
// nothing, a FIFO, a socket or a device is an unknown item and fails it.
// Files are copied without ever overwriting one; folders made here are 0700
// and files keep only their owner's permissions (the trees hold credentials).
enum class CopyMode {
    Strict, // the destination folder must not exist; any failure ends the copy
    Merging // an existing destination is copied into; a file is tried twice
};

enum class CopyEvent {
    FolderNotCreated,    // argument: the destination folder's path (Merging goes on)
    DestinationInSource, // argument: the destination's path; nothing is copied
    SubfolderNotCopied,  // argument: the subfolder's source path
    FileNotCopied,       // argument: the file's name (Merging: before the second try)
    FileRetryFailed,     // Merging only: the second try failed too; argument: the name
    UnknownItem,         // argument: the entry's name
    LinkIntoTree         // argument: the link's path
};

using CopyReport = std::function<void(CopyEvent, const QString &)>;

// Copies src to dst. True when every listed entry was copied; false at the
// first failure, leaving what was copied (the callers clean up).
bool copyTree(const QString &src, const QString &dst, CopyMode mode, const CopyReport &report = CopyReport());

// Whether `path` is `folder` or lies inside it, by canonical paths (a path
// that does not exist yet is judged by its nearest existing parent).
bool isInside(const QString &path, const QString &folder);

} // namespace FolderTree
