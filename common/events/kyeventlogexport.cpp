/*
 * Turns rows of cell texts into tab-separated UTF-8 bytes and passes them to KYPrivateFile for
 * writing.
 */
#include "common/events/kyeventlogexport.h"

#include "common/sites/kyprivatefile.h"

namespace {

constexpr char kSeparator = '\t';
constexpr char kLineEnd = '\n';

} // namespace

QByteArray KYEventLogExport::header()
{
    return QByteArrayLiteral("Site Name\tMAC Address\tDate/Time\tEvent\n");
}

QString KYEventLogExport::field(const QString &cell)
{
    QString text = cell;
    // Each such character becomes one blank, so "a\tb" stays a single column and CR LF gives two
    // blanks.
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

QByteArray KYEventLogExport::bytes(const QList<QStringList> &rows)
{
    return table(header(), rows);
}

QByteArray KYEventLogExport::table(const QByteArray &header, const QList<QStringList> &rows)
{
    // The header is copied as it is and must bring its own line end.
    QByteArray out = header;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            out += field(row.at(i)).toUtf8();
            // Cells A and B give "A\tB\n"; a row without cells adds nothing, not even a line end.
            out += i + 1 < row.size() ? kSeparator : kLineEnd;
        }
    }
    return out;
}

bool KYEventLogExport::save(const QString &path, const QList<QStringList> &rows)
{
    // The operator's own file: written whole or not at all, readable by its owner.
    return KYPrivateFile::write(path, bytes(rows));
}
