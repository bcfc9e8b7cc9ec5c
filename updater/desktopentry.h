#pragma once

#include <QString>
#include <QStringList>

// The command of a desktop entry file ("[Desktop Entry]", key "Exec"), the
// Linux form of a program shortcut.
struct DesktopCommand {
    QString program;
    QStringList arguments;
};

namespace DesktopEntry {

// Reads the file's Exec key. False when the file cannot be read, has no
// Exec in its "[Desktop Entry]" group, or the command names no program.
bool readCommand(const QString &filePath, DesktopCommand *command);

// Splits an Exec value by the Desktop Entry rules: the value's escapes (\s,
// \n, \t, \r, \\) first, then arguments separated by blanks, each either
// plain or in double quotes (inside which \", \`, \$ and \\ stand for the
// character); "%%" is a percent sign, in quotes too, and every other field
// code (%f, %u, ...) outside quotes is dropped, an argument made of one alone
// with it.
bool parseExec(const QString &value, DesktopCommand *command);

} // namespace DesktopEntry
