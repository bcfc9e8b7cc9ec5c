/*
 * Runs folder removal and copying through FolderTree and turns the events it reports into trace
 * lines. The owner given at construction decides the copy mode as well as the wording, level and
 * source name of the lines. The callbacks only trace; the results of rmDir and cpDir are whatever
 * FolderTree returns. A null source name silences every line, so the callbacks need no check of
 * their own.
 */
#include "common/options/kyfoldercopy.h"

#include "platform/foldertree.h"

#include <QDebug>

namespace {

// One trace line as the log call writes it, under the owning class's source
// and function names.
void trace(int lineNumber, QtMsgType level, const char *source, const char *function, const char *text,
           const QString &argument = {},
           bool withArgument = false)
{
    if (!source)
        return;
    // Both branches yield a QDebug by value. The message is output when this object is destroyed
    // at the end of the function, so the argument can still be appended below.
    QDebug line = level == QtWarningMsg ? qWarning() : qDebug();
    line << "{" << source << function << lineNumber << "}" << text;
    // A separate flag decides this, not an empty argument, so an empty path still shows up in the
    // line as a pair of quotes.
    if (withArgument)
        line << argument;
}

} // namespace

const char *KYFolderCopy::source() const
{
    // There is no default case, so a compiler that checks enum switches can point out a new Owner
    // missing here. The return after the switch covers values outside the enum.
    switch (m_owner) {
    case Owner::ExportConf:
        return nullptr;
    case Owner::ExportSiteConf:
        return "kyexportsiteconf";
    case Owner::ImportConf:
        return "kyimportconf";
    }
    return nullptr;
}

bool KYFolderCopy::rmDir(const QString &path) const
{
    // Worked out once and captured by value: the callback holds a pointer to a string literal, or
    // null, and does not depend on this object.
    const char *src = source();
    const bool site = m_owner == Owner::ExportSiteConf;
    return FolderTree::removeTree(path, FolderTree::Listing::Visible,
                                  [src, site](FolderTree::Failure failure, const QString &argument) {
                                      if (failure == FolderTree::Failure::FileNotRemoved) {
                                          if (site)
                                              trace(__LINE__, QtWarningMsg, src, "rmDir", "@ Error: Can't remove");
                                          else
                                              trace(__LINE__, QtDebugMsg, src, "rmDir", "Failed to remove file.", argument, true);
                                      } else if (site) {
                                          trace(__LINE__, QtWarningMsg, src, "rmDir", "@ Error: rmDir");
                                      } else {
                                          trace(__LINE__, QtDebugMsg, src, "rmDir", "Failed to remove dir. ", argument, true);
                                      }
                                  });
}

bool KYFolderCopy::cpDir(const QString &srcPath, const QString &dst) const
{
    const char *src = source();
    const bool site = m_owner == Owner::ExportSiteConf;
    const FolderTree::CopyMode mode = site ? FolderTree::CopyMode::Merging : FolderTree::CopyMode::Strict;
    return FolderTree::copyTree(srcPath, dst, mode, [src, site](FolderTree::CopyEvent event, const QString &argument) {
        switch (event) {
        case FolderTree::CopyEvent::FolderNotCreated:
            // Section -1 keeps the text after the last slash: "/a/b/conf" is traced as "conf".
            if (site)
                trace(__LINE__, QtDebugMsg, src, "cpDir", "Already exist folder:", argument.section(QLatin1Char('/'), -1), true);
            else
                trace(__LINE__, QtDebugMsg, src, "cpDir", "Failed to make dirctory");
            break;
        case FolderTree::CopyEvent::DestinationInSource:
            trace(__LINE__, QtWarningMsg, src, "cpDir", "Destination inside the source:", argument, true);
            break;
        case FolderTree::CopyEvent::SubfolderNotCopied:
            if (site)
                trace(__LINE__, QtWarningMsg, src, "cpDir", "@ Error: cpDir");
            else
                trace(__LINE__, QtDebugMsg, src, "cpDir", "Failed to copy dirctory");
            break;
        case FolderTree::CopyEvent::FileNotCopied:
            if (site)
                trace(__LINE__, QtDebugMsg, src, "cpDir", "Can't copy but retry one more.");
            else
                trace(__LINE__, QtDebugMsg, src, "cpDir", "Failed to copy files");
            break;
        case FolderTree::CopyEvent::FileRetryFailed:
            break;
        case FolderTree::CopyEvent::UnknownItem:
            trace(__LINE__, site ? QtWarningMsg : QtDebugMsg, src, "cpDir", "Unknown Item");
            break;
        case FolderTree::CopyEvent::LinkIntoTree:
            trace(__LINE__, QtWarningMsg, src, "cpDir", "Link back into the tree:", argument, true);
            break;
        }
    });
}
