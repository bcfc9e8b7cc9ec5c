#pragma once

#include <QDateTime>
#include <QString>

// Where a search dialog suggests saving a chosen picture:
// "<home>/Downloads/<site>_CH<channel>_<yyyyMMdd>_<HHmmss>[DST].jpg". The site
// name is made a plain file name (no separators, wildcards, blanks at the
// ends, control characters, nor "." or ".."); empty when the result would
// not lie directly in the Downloads folder.
QString suggestedPicturePath(const QString &homeFolder, const QString &siteName, int channelNumber,
                             const QDateTime &time, bool dst);
// A text made a plain file name part: every character that could leave the
// folder or trouble a file system becomes "_".
QString plainFileNamePart(const QString &text);
