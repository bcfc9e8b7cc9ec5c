#include "common/sites/kyprivatefile.h"

#include "platform/log/tracelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr QFileDevice::Permissions kPrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
} // namespace

bool KYPrivateFile::write(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // Unbuffered, so a short write shows in write()'s count: a buffered
    // QSaveFile commits a file cut short by a failed flush as success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        KY_WARN << "cannot open for writing" << path << file.errorString();
        return false;
    }
    // The temporary file would otherwise take the old file's or the umask's mode.
    if (!file.setPermissions(kPrivateFileMode)) {
        KY_WARN << "cannot restrict the mode of" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size()) {
        KY_WARN << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        KY_WARN << "cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}

bool KYPrivateFile::ensureFolder(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists()) {
        KY_WARN << "not a folder:" << path;
        return false;
    }
    // Create level by level so every folder made here gets the private mode.
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !ensureFolder(parent))
        return false;
    if (!QDir().mkdir(absolute, kPrivateFolderMode)) {
        if (QFileInfo(absolute).isDir())
            return true; // made meanwhile by someone else
        KY_WARN << "cannot create folder" << absolute;
        return false;
    }
    return true;
}

bool KYPrivateFile::read(const QString &path, QByteArray *data, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte past the limit tells a file that is too large, also one that
    // grows or reports no size.
    const QByteArray bytes = maxBytes > 0 ? file.read(maxBytes + 1) : file.readAll();
    if (maxBytes > 0 && bytes.size() > maxBytes)
        return false;
    if (file.error() != QFileDevice::NoError)
        return false;
    if (data)
        *data = bytes;
    return true;
}
