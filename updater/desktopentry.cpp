/*
 * Turns the Exec line of a desktop entry file into a program and its arguments. readCommand finds
 * the line and hands its value to parseExec, which undoes the value escapes in a first pass and
 * splits the result into words in a second. No shell is involved, and the caller's command is
 * written only when parsing succeeds.
 */
#include "updater/desktopentry.h"

#include <QFile>

namespace DesktopEntry {

namespace {

const char kGroup[] = "[Desktop Entry]";
const char kExecKey[] = "Exec";
// Larger files are no desktop entries.
constexpr qint64 kMaxEntryBytes = 1 << 20;

QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: // not a value escape: the Exec rules read it
            // Both characters stay, so an escaped quote or dollar sign still has its backslash
            // when parseExec reads it.
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace

bool parseExec(const QString &value, DesktopCommand *command)
{
    // This pass must come first: four backslashes inside quotes become two here and one in the
    // loop below.
    const QString text = unescapeValue(value);
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    bool hadFieldCode = false;
    auto finishWord = [&] {
        if (!inWord)
            return;
        // A word that was only field codes goes with them.
        if (!(word.isEmpty() && hadFieldCode))
            words << word;
        word.clear();
        inWord = false;
        hadFieldCode = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
                // The literal percent sign of the Exec rules, quoted or not
                // (a path with a blank and a percent sign is quoted).
                word += QLatin1Char('%');
                ++i;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size()
                       && QStringLiteral("\"`$\\").contains(text.at(i + 1))) {
                word += text.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            finishWord();
            continue;
        }
        // Set before the character is examined, so an empty pair of quotes still yields an empty
        // argument. Quotes may also open inside a word: a"b c"d is the one word ab cd.
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('%') && i + 1 < text.size()) {
            // An argument --file=%f leaves --file=, while %f alone leaves nothing and is dropped
            // by finishWord.
            const QString code = text.mid(i, 2);
            ++i;
            if (code == QStringLiteral("%%"))
                word += QLatin1Char('%');
            else
                hadFieldCode = true;
        } else {
            word += c;
        }
    }
    if (quoted)
        return false; // an unterminated quote: not a command to run
    finishWord();
    if (words.isEmpty() || words.first().isEmpty())
        return false;
    command->program = words.takeFirst();
    command->arguments = words;
    return true;
}

bool readCommand(const QString &filePath, DesktopCommand *command)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inGroup = false;
    for (QString line : lines) {
        // Trimming also drops the carriage return of a file with CRLF line ends.
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String(kGroup);
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        // The whole key is compared, so TryExec or Exec[de] does not match.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String(kExecKey))
            continue;
        // The first Exec key of the group decides, even when its value fails to parse.
        return parseExec(line.mid(equals + 1).trimmed(), command);
    }
    return false;
}

} // namespace DesktopEntry
