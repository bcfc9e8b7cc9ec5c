#pragma once

#include <QString>

// The client's program folder as the update replaces it: the release is
// unpacked into a staging folder beside it, then the old folder is renamed
// aside, the staging folder takes its name and the old copy is removed.
// Nothing else in the folder that holds it is touched, and a failure before
// the swap leaves the old client as it was.
class ProgramFolder
{
public:
    // The client's program file inside the folder.
    static constexpr char kProgramName[] = "TessivPro";
    // Removal attempts for the old copy.
    static constexpr int kRemoveTries = 10;

    enum class Check {
        Ready,            // a program folder, replaceable
        Missing,          // nothing there yet; its parent takes the new one
        NotProgramFolder, // not a folder this update may replace
        ParentNotWritable // the folder holding it cannot be changed by this user
    };

    ProgramFolder(const QString &path, const QString &homePath);

    const QString &path() const { return m_path; }
    QString parentPath() const;

    // What the update may do here; asked before anything is downloaded.
    Check check() const;

    // The guard in front of every removal of an old program folder: an
    // absolute path, neither "/" nor the home folder, naming a real folder
    // (not a link) that holds the program file.
    static bool isRemovable(const QString &path, const QString &homePath);

    // A new empty folder beside the program folder, with the program
    // folder's mode (0755 when there is none yet); empty on failure.
    QString makeStaging() const;

    // Puts the staging folder in the program folder's place. *aside gets the
    // old folder's new name (empty when there was none). On failure the old
    // folder is back in place and false is returned.
    bool swapIn(const QString &staging, QString *aside) const;

    // Removes an old copy behind the guard, link-safe, hidden entries too,
    // trying up to kRemoveTries times; failures are logged.
    static bool removeOld(const QString &path, const QString &homePath);

    // Removes a staging folder this update made (it need not hold the program).
    static bool removeStaging(const QString &staging);

private:
    QString siblingTemplate(const char *role) const;

    QString m_path;
    QString m_homePath;
};
