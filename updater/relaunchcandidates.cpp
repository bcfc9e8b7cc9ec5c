/*
 * Lists the places where the new client may be, in order of preference, and picks the first usable
 * one. paths() joins the root folders and the previous client folder into file paths; first()
 * walks that list and fills a Choice with the program and arguments to start. It tells desktop
 * entries from program files by position alone, so the order in paths() and kDesktopEntries must
 * change together. Nothing is started here.
 */
#include "updater/relaunchcandidates.h"

#include "updater/desktopentry.h"
#include "updater/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

// The two install folders, system-wide.
const char kOptFolder[] = "/opt/dravik-tessivpro";
const char kLocalFolder[] = "/usr/local/dravik-tessivpro";

// Must equal the number of desktop entry paths that paths() puts at the front. Were it too low,
// first() would offer a .desktop file itself as the program.
constexpr int kDesktopEntries = 4;

QString inFolder(const QString &folder, const char *name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

RelaunchCandidates::Roots RelaunchCandidates::Roots::standard()
{
    Roots roots;
    roots.localApplications = QStringLiteral("/usr/local/share/applications");
    roots.systemApplications = QStringLiteral("/usr/share/applications");
    roots.userApplications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    roots.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    roots.optFolder = QLatin1String(kOptFolder);
    roots.localFolder = QLatin1String(kLocalFolder);
    return roots;
}

RelaunchCandidates::RelaunchCandidates(Roots roots, QString previousAppPath)
    : m_roots(std::move(roots)), m_previousAppPath(std::move(previousAppPath))
{
}

QStringList RelaunchCandidates::paths() const
{
    QStringList out;
    out << inFolder(m_roots.localApplications, kDesktopEntryName)
        << inFolder(m_roots.systemApplications, kDesktopEntryName)
        << inFolder(m_roots.userApplications, kDesktopEntryName) << inFolder(m_roots.desktop, kDesktopEntryName)
        << inFolder(m_roots.optFolder, ProgramFolder::kProgramName)
        << inFolder(m_roots.localFolder, ProgramFolder::kProgramName);
    // Without a folder there is no last candidate (it would name "/TessivPro").
    if (!m_previousAppPath.isEmpty())
        out << inFolder(m_previousAppPath, ProgramFolder::kProgramName);
    return out;
}

RelaunchCandidates::Choice RelaunchCandidates::first() const
{
    const QStringList candidates = paths();
    for (int i = 0; i < candidates.size(); ++i) {
        const QString &path = candidates.at(i);
        Choice choice;
        // Numbers count from 1, leaving 0 for "none": index 4, the first program file, becomes
        // number 5.
        choice.number = i + 1;
        choice.source = path;
        if (i < kDesktopEntries) {
            DesktopCommand command;
            // An entry that gives no command is no error; the search goes on with the next
            // candidate.
            if (!DesktopEntry::readCommand(path, &command))
                continue;
            // A bare name is looked up as the desktop would; a missing one is
            // still taken, and its start then fails visibly.
            const QString found = QDir::isAbsolutePath(command.program)
                                      ? command.program
                                      : QStandardPaths::findExecutable(command.program);
            choice.program = found.isEmpty() ? command.program : found;
            choice.arguments = command.arguments;
            return choice;
        }
        const QFileInfo file(path);
        // QFileInfo follows links, so a link to a program file passes, while a folder of that name
        // or a dangling link does not.
        if (file.exists() && file.isFile()) {
            choice.program = path;
            return choice;
        }
    }
    return Choice();
}
