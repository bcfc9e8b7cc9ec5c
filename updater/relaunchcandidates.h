#pragma once

#include <QString>
#include <QStringList>

// Where the Finish step looks for the newly installed client, in order:
// desktop entries "tessivpro.desktop" in the system's application folders
// (1, 2), the user's (3) and on the user's desktop (4), whose Exec command is
// taken; the program file in the two install folders (5, 6); the program
// file in the folder the client ran from (7).
class RelaunchCandidates
{
public:
    struct Roots {
        QString localApplications;  // candidate 1
        QString systemApplications; // candidate 2
        QString userApplications;   // candidate 3
        QString desktop;            // candidate 4
        QString optFolder;          // candidate 5
        QString localFolder;        // candidate 6
        // The folders of this system.
        static Roots standard();
    };

    struct Choice {
        int number = 0; // 1 to 7; 0 when none passed
        QString source; // the desktop entry or program file that passed
        QString program;
        QStringList arguments;
    };

    static constexpr char kDesktopEntryName[] = "tessivpro.desktop";

    RelaunchCandidates(Roots roots, QString previousAppPath);

    // The first candidate that passes: a desktop entry with a command (its
    // program need not exist; a failed start is told then), or an existing
    // program file.
    Choice first() const;

    // Every candidate's path in order; the first four are desktop entries.
    QStringList paths() const;

private:
    Roots m_roots;
    QString m_previousAppPath;
};
