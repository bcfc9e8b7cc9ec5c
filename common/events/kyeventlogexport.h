#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The export of an event or system view: tab-separated UTF-8 text without a
// byte-order mark, one LF-ended line per table row after the header that
// both views share.
class KYEventLogExport
{
public:
    static QByteArray header();
    // A cell as one field: tab, CR and LF (a unit-sent user name may hold
    // them) become blanks.
    static QString field(const QString &cell);
    // Header and rows (each the four cell texts) as the file's bytes.
    static QByteArray bytes(const QList<QStringList> &rows);
    // Any header line and rows of cells, each a field, as the file's bytes.
    static QByteArray table(const QByteArray &header, const QList<QStringList> &rows);
    // Replaces the file at once through a temporary file (mode 0600); false
    // with the file untouched when it cannot be created or written whole.
    static bool save(const QString &path, const QList<QStringList> &rows);
};
