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

} // namespace FolderTree
