/*
 * Makes and adjusts the file names of downloads by plain string work, with no state between calls.
 * Part and channel suffixes share one insertion helper, and their callers decide whether the name
 * has an extension to insert before. Placing a local file takes two steps: the name is cleaned,
 * then joined to a folder by a function that looks at the disk and refuses unfit names.
 */
#include "common/backup/kybackupnames.h"

#include "common/backup/backupinfo.h"

#include <QDir>
#include <QFileInfo>

namespace KYBackupNames {

const char kDialogNameCharacters[] = " :/\\*?<>|";
const char kRunnerNameCharacters[] = " :/";

namespace {

// The length of each known extension with its dot. Names are cut by this count, so an extension of
// another length cannot simply join the table.
constexpr int kExtensionLength = 4;
const char *const kKnownExtensions[] = {".qbv", ".exe", ".mp4", ".QBV", ".EXE", ".MP4"};
// Every character a generated local name loses.
const char kLocalNameCharacters[] = " :/\\*?<>|\"";

// "clip.mp4" with "_2" gives "clip_2.mp4". Pass atExtension as true only for a name that ends in a
// four-character extension; the position is counted back from the end.
QString insertBeforeExtension(const QString &name, const QString &suffix, bool atExtension)
{
    if (!atExtension)
        return name + suffix;
    QString out = name;
    out.insert(name.size() - kExtensionLength, suffix);
    return out;
}

} // namespace

QString extensionWord(int fileFormat)
{
    switch (fileFormat) {
    case BACKUP_FORMAT_EXE:
        return QStringLiteral("exe");
    case BACKUP_FORMAT_MP4:
        return QStringLiteral("mp4");
    default:
        return QStringLiteral("qbv");
    }
}

bool hasKnownExtension(const QString &name)
{
    for (const char *extension : kKnownExtensions) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool hasKnownExtensionAnyCase(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".qbv")) || lower.endsWith(QLatin1String(".exe")) ||
           lower.endsWith(QLatin1String(".mp4"));
}

QString splitName(const QString &target, int index)
{
    if (index <= 0)
        return target;
    return insertBeforeExtension(target, QStringLiteral("_%1").arg(index), hasKnownExtension(target));
}

QString withExtension(const QString &name, int fileFormat)
{
    const QString extension = QLatin1Char('.') + extensionWord(fileFormat);
    // For MP4, "clip.qbv" becomes "clip.mp4", while "clip.avi" becomes "clip.avi.mp4".
    if (hasKnownExtension(name))
        return name.left(name.size() - kExtensionLength) + extension;
    return name.isEmpty() ? name : name + extension;
}

QString withChannel(const QString &name, int channel)
{
    // Just ".mp4" counts here: channel 3 turns "a.mp4" into "a_CH3.mp4" but "a.qbv" into
    // "a.qbv_CH3".
    return insertBeforeExtension(name, QStringLiteral("_CH%1").arg(channel),
                                 name.toLower().endsWith(QLatin1String(".mp4")));
}

QString unitMediaName(const QString &name)
{
    return hasKnownExtensionAnyCase(name) ? name.left(name.size() - kExtensionLength) : name;
}

QString spanName(const QString &siteName, const QDateTime &from, const QDateTime &to, const QString &dateFormat,
                 const QString &timeFormat, const QString &extension)
{
    // One arg() call fills all the places in a single pass, so a "%2" inside a site name is not
    // taken for a place marker.
    return QStringLiteral("%1_%2-%3_%4-%5.%6")
        .arg(siteName, from.date().toString(dateFormat), from.time().toString(timeFormat),
             to.date().toString(dateFormat), to.time().toString(timeFormat), extension);
}

QString removeCharacters(QString name, const QString &characters)
{
    for (const QChar c : characters)
        name.remove(c);
    return name;
}

QString sanitizedLocalName(const QString &name)
{
    QString out = removeCharacters(name, QLatin1String(kLocalNameCharacters));
    out.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // Tested after the removals, which can themselves leave such a name: "./." shrinks to "..".
    // The empty result is then refused by localTargetPath.
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out.clear();
    return out;
}

QString localTargetPath(const QString &homeFolder, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return QString();
    const QString downloads = homeFolder + QStringLiteral("/Downloads");
    const QString folder = QFileInfo(downloads).isDir() ? downloads : homeFolder;
    const QString path = folder + QLatin1Char('/') + name;
    // The name is one plain entry of the folder.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return QString();
    return path;
}

} // namespace KYBackupNames
