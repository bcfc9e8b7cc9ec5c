/*
 * Suggests the path a chosen picture is saved under: the site name is reduced to a plain file
 * name, joined with channel and time, and the finished path is checked against the Downloads
 * folder.
 */
#include "common/search/kysearchfiles.h"

#include <QDir>
#include <QFileInfo>

QString plainFileNamePart(const QString &text)
{
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || unsafe.contains(c))
                   ? QLatin1Char('_')
                   : c;
    // Trimmed after the replacement, so a tab at an end is already "_" and stays; spaces go.
    out = out.trimmed();
    // Never a hidden file, nor "." or "..".
    while (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString suggestedPicturePath(const QString &homeFolder, const QString &siteName, int channelNumber,
                             const QDateTime &time, bool dst)
{
    const QString folder = QDir::cleanPath(homeFolder + QStringLiteral("/Downloads"));
    const QString name = QStringLiteral("%1_CH%2_%3%4.jpg")
                             .arg(plainFileNamePart(siteName))
                             .arg(channelNumber)
                             .arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")))
                             .arg(dst ? QStringLiteral("DST") : QString());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // A relative home folder also gives an empty string, since absolutePath() does not equal it.
    return QFileInfo(path).absolutePath() == folder ? path : QString();
}
