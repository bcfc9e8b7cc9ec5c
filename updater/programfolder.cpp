/*
 * Replaces a program folder by renaming whole folders beside it. A caller asks check() first,
 * fills the folder from makeStaging(), exchanges the two with swapIn() and then gives the old one
 * to removeOld(). Staging and set-aside folders are made in the program folder's parent, so the
 * renames normally stay within one file system and need no copying. Nothing is remembered between
 * the steps except the program and home paths, so the caller carries the staging and set-aside
 * paths along.
 */
#include "updater/programfolder.h"

#include "platform/log/tracelog.h"
#include "platform/foldertree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kDefaultFolderMode = 0755;
constexpr mode_t kPermissionBits = 07777;

bool lstatPath(const QString &path, struct stat *info)
{
    // Does not follow a link in the last part of the path, so a link to a folder fails the S_ISDIR
    // tests instead of leading to its target.
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool writableFolder(const QString &path)
{
    // Creating or renaming entries in a folder takes both write and search permission; AT_EACCESS
    // asks for the effective user, under whom the renames run.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool renamePath(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    KY_WARN << "@ Error: cannot rename" << from << "to" << to << ":" << qt_error_string(errno);
    return false;
}

// The same folder, whatever the spelling.
bool sameFolder(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // The canonical path is empty for something that does not exist; without the test, two
    // different missing folders would count as the same.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

void reportRemoval(FolderTree::Failure failure, const QString &what)
{
    if (failure == FolderTree::Failure::FileNotRemoved)
        KY_WARN << "@ Error: Can't remove:" << what;
    else
        KY_WARN << "@ Error: rmDir" << what;
}

} // namespace

ProgramFolder::ProgramFolder(const QString &path, const QString &homePath)
    : m_path(path.isEmpty() ? QString() : QDir::cleanPath(path)), m_homePath(homePath)
{
}

QString ProgramFolder::parentPath() const
{
    return QFileInfo(m_path).path();
}

bool ProgramFolder::isRemovable(const QString &path, const QString &homePath)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    // The canonical path catches a spelling that reaches the root through links, which comparing
    // the text alone would miss.
    if (clean == QDir::rootPath() || QFileInfo(clean).canonicalFilePath() == QDir::rootPath()
        || sameFolder(clean, homePath))
        return false;
    struct stat info {};
    if (!lstatPath(clean, &info) || !S_ISDIR(info.st_mode))
        return false;
    struct stat program {};
    // The folder has to hold an entry of the program's name, or it is not taken for a program
    // folder. A link of that name is enough, as lstat looks at the entry itself.
    return lstatPath(clean + QLatin1Char('/') + QLatin1String(kProgramName), &program);
}

ProgramFolder::Check ProgramFolder::check() const
{
    if (m_path.isEmpty() || !QDir::isAbsolutePath(m_path) || m_path == QDir::rootPath()
        || sameFolder(m_path, m_homePath))
        return Check::NotProgramFolder;
    struct stat info {};
    if (!lstatPath(m_path, &info)) {
        // Only ENOENT proves that the folder is missing. Any other error, such as a denied search,
        // leaves open what is there, so the path is refused.
        if (errno != ENOENT)
            return Check::NotProgramFolder;
        return writableFolder(parentPath()) ? Check::Missing : Check::ParentNotWritable;
    }
    if (!S_ISDIR(info.st_mode))
        return Check::NotProgramFolder;
    // Asked before the look inside, which this user may not be allowed either.
    if (!writableFolder(parentPath()))
        return Check::ParentNotWritable;
    return isRemovable(m_path, m_homePath) ? Check::Ready : Check::NotProgramFolder;
}

QString ProgramFolder::siblingTemplate(const char *role) const
{
    // For "/opt/app" and the role "update" this gives "/opt/.app.update-XXXXXX"; QTemporaryDir
    // replaces the X's to make the name unique.
    return parentPath() + QStringLiteral("/.") + QFileInfo(m_path).fileName() + QLatin1Char('.')
           + QLatin1String(role) + QStringLiteral("-XXXXXX");
}

QString ProgramFolder::makeStaging() const
{
    QTemporaryDir staging(siblingTemplate("update"));
    if (!staging.isValid()) {
        KY_WARN << "@ Error: cannot make a staging folder beside" << m_path << staging.errorString();
        return QString();
    }
    // The folder has to outlive this object, whose destructor would otherwise delete it on return.
    staging.setAutoRemove(false);
    // The new program folder must stay usable by whoever could use the old one.
    struct stat info {};
    // QTemporaryDir creates folders for their owner alone, so the old folder's mode is carried
    // over, or the default where there is none.
    const mode_t mode = lstatPath(m_path, &info) && S_ISDIR(info.st_mode) ? (info.st_mode & kPermissionBits)
                                                                          : kDefaultFolderMode;
    if (::chmod(QFile::encodeName(staging.path()).constData(), mode) != 0) {
        KY_WARN << "@ Error: cannot set the mode of" << staging.path();
        removeStaging(staging.path());
        return QString();
    }
    return staging.path();
}

bool ProgramFolder::swapIn(const QString &staging, QString *aside) const
{
    // On return aside names where the old folder lies. It is empty if there was none or it never
    // left its place or was put back; false with a path in it means that putting it back failed
    // too.
    aside->clear();
    struct stat info {};
    if (lstatPath(m_path, &info)) {
        // An empty folder of a unique name: rename replaces it with the old one.
        QTemporaryDir slot(siblingTemplate("old"));
        if (!slot.isValid()) {
            KY_WARN << "@ Error: cannot make room beside" << m_path << slot.errorString();
            return false;
        }
        slot.setAutoRemove(false);
        if (!renamePath(m_path, slot.path())) {
            // rmdir removes only an empty folder, so this can take away nothing but the unused
            // slot.
            QDir().rmdir(slot.path());
            return false;
        }
        *aside = slot.path();
    }
    if (!renamePath(staging, m_path)) {
        if (!aside->isEmpty() && renamePath(*aside, m_path))
            aside->clear();
        return false;
    }
    return true;
}

bool ProgramFolder::removeOld(const QString &path, const QString &homePath)
{
    // Asked once, ahead of the loop: a first try may already have deleted the program file, and
    // the same question would then refuse to finish the rest.
    if (!isRemovable(path, homePath)) {
        KY_WARN << "@ Error: not removed, not a program folder:" << path;
        return false;
    }
    for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
        if (FolderTree::removeTree(path, FolderTree::Listing::All, reportRemoval))
            return true;
    }
    return false;
}

bool ProgramFolder::removeStaging(const QString &staging)
{
    // No isRemovable() test here, because a staging folder may not hold the program yet. The path
    // must therefore be one that makeStaging() returned.
    return FolderTree::removeTree(staging, FolderTree::Listing::All, reportRemoval);
}
