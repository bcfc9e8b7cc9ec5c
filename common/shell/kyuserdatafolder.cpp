/*
 * Works out where an account's data lives and makes that folder exist with owner-only access.
 * path() checks the account name and joins text without touching the disk. create() takes such a
 * path, answers false to the empty text path() gives for a bad name, builds the folder level by
 * level and then checks the last one.
 */
#include "common/shell/kyuserdatafolder.h"

#include "platform/log/tracelog.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

const char KYUserDataFolder::kRootName[] = "tessiv";

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

} // namespace

QString KYUserDataFolder::path(const QString &homePath, const QString &accountName)
{
    // A NUL is refused too, because it would end the name early in the C calls create() makes.
    if (accountName.isEmpty() || accountName == QLatin1String(".") || accountName == QLatin1String("..")
        || accountName.contains(QLatin1Char('/')) || accountName.contains(QChar(0))) {
        KY_WARN << "account name unfit for a folder name:" << accountName;
        return QString();
    }
    return homePath + QLatin1Char('/') + QLatin1String(kRootName) + QLatin1Char('/') + accountName;
}

bool KYUserDataFolder::create(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(folderPath);
    // Walk down from the top and make each missing folder private.
    const QStringList parts = clean.split(QLatin1Char('/'));
    // "/home/a" is tried as "/home", then "/home/a"; a relative path starts empty and grows from
    // the working directory.
    QString current = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += part;
        const QByteArray native = QFile::encodeName(current);
        // Creating first and accepting EEXIST needs no separate existence check. Parents that
        // already exist keep their mode; only folders made here get 0700.
        if (::mkdir(native.constData(), kPrivateFolderMode) == 0) {
            // The umask may have taken bits the owner needs.
            ::chmod(native.constData(), kPrivateFolderMode);
        } else if (errno != EEXIST) {
            KY_WARN << "cannot create" << current << std::strerror(errno);
            return false;
        }
    }
    const QByteArray native = QFile::encodeName(clean);
    struct stat info {};
    // mkdir also reports EEXIST for a plain file, so the last entry must be shown to be a folder.
    // stat() follows links, so a link to a folder passes.
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        KY_WARN << "not a folder:" << clean;
        return false;
    }
    // The mask includes the set-id and sticky bits, so 02700 also counts as different from 0700.
    if ((info.st_mode & 07777) != kPrivateFolderMode && ::chmod(native.constData(), kPrivateFolderMode) != 0) {
        KY_WARN << "cannot make private" << clean << std::strerror(errno);
        return false;
    }
    return true;
}
