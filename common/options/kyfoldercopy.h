#pragma once

#include <QString>

// The folder tree removal and copy of the configuration transfer dialogs, one
// implementation for the three of them: the export copies strictly and
// traces nothing, the site configuration copy merges and the import copies
// strictly, each writing its own trace lines under its own source name.
// Removal never follows a link out of the tree; hidden entries are neither
// copied nor removed (a folder holding one stays).
class KYFolderCopy
{
public:
    enum class Owner {
        ExportConf,     // strict copy, no trace lines
        ExportSiteConf, // merging copy, source "kyexportsiteconf"
        ImportConf      // strict copy, source "kyimportconf"
    };

    explicit KYFolderCopy(Owner owner) : m_owner(owner) {}

    // True when the folder is gone or was never there; false at the first
    // failure, leaving what was not removed yet.
    bool rmDir(const QString &path) const;
    // True when every listed entry of src was copied to dst; false at the
    // first failure, leaving what was copied.
    bool cpDir(const QString &src, const QString &dst) const;

private:
    const char *source() const;
    Owner m_owner;
};
