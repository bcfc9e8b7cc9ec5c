/*
 * Keeps an account's options file, the form and the option variables in step. Loading fills the
 * form and aspectRatio from the file but leaves the other variables alone; saving writes the file
 * first and only after success copies the form into the variables and signals the change. The
 * three choice setters change variable and form at once and remember the choice in m_unsaved until
 * a save succeeds, so a reload in between cannot undo it. A folder must be set before loading or
 * saving, since an empty path makes both fail with a warning.
 */
#include "common/options/kysoftwareoptions.h"

#include "platform/log/tracelog.h"
#include "common/options/kyoptionsfile.h"
#include "common/shell/kyuserdatafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidget>

const char KYSoftwareOptions::kMessageTitle[] = "Dravik Lumoran Tessiv Pro";

KYSoftwareOptions::KYSoftwareOptions(QObject *parent)
    : QObject(parent)
{
}

void KYSoftwareOptions::setUserName(const QString &accountName)
{
    m_folder = KYUserDataFolder::path(QDir::homePath(), accountName);
}

void KYSoftwareOptions::setUserDataFolder(const QString &folder)
{
    m_folder = folder;
}

QString KYSoftwareOptions::optionsPath() const
{
    // Without this check an empty folder would yield a path at the root of the file system.
    if (m_folder.isEmpty())
        return QString();
    return m_folder + QLatin1Char('/') + QLatin1String(KYOptionsFile::kFileName);
}

// Logs and signals but opens no box, so loading and saving need no widget.
void KYSoftwareOptions::warn(const QString &text)
{
    KY_WARN << text;
    emit optionWarning(text);
}

bool KYSoftwareOptions::writeDefaultOptions(const QString &path)
{
    KY_LOG << path;
    return !path.isEmpty() && KYOptionsFile::writeDefaults(path) == KYOptionsFile::Status::Ok;
}

bool KYSoftwareOptions::loadOptions()
{
    const QString path = optionsPath();
    KY_LOG << path;
    // A broken link or a folder in its place is not "no file": only a missing
    // entry gets the defaults.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        // An empty path gets here too, as it names no existing entry, and is refused before any
        // write is tried.
        if (!writeDefaultOptions(path)) {
            warn(tr("Option File Create Error"));
            return false;
        }
    }
    // A file from an older build may still be readable by others; it holds
    // the mail password.
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo info(path);
    // A failed permission change is only logged and the load goes on, because the options may
    // still be readable.
    if (info.isFile() && (info.permissions() & open)
        && !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        KY_WARN << "cannot make private" << path;
    switch (KYOptionsFile::read(path, m_form, aspectRatio)) {
    case KYOptionsFile::Status::Ok:
        keepUnsavedChoices();
        return true;
    case KYOptionsFile::Status::CannotOpen:
    case KYOptionsFile::Status::WriteFailed:
        warn(tr("File Open Error"));
        return false;
    case KYOptionsFile::Status::NotWellFormed:
        warn(tr("Open Error"));
        return false;
    case KYOptionsFile::Status::UnknownLayout:
        warn(tr("Unknown Option File\n"));
        return false;
    }
    return false;
}

bool KYSoftwareOptions::saveOptions()
{
    const QString path = optionsPath();
    KY_LOG << path;
    // The write comes before everything else: on failure m_unsaved still holds the choices and no
    // saveOptionVariable() goes out.
    if (path.isEmpty() || KYOptionsFile::write(path, m_form, aspectRatio) != KYOptionsFile::Status::Ok) {
        warn(tr("Save Error"));
        return false;
    }
    // The file holds the whole form now, the choices included.
    m_unsaved = UnsavedChoices();
    applyOptionVariables();
    return true;
}

bool KYSoftwareOptions::optionSave()
{
    return saveOptions();
}

void KYSoftwareOptions::applyOptionVariables()
{
    // The variables must be complete before the signal, because a directly connected receiver
    // reads them during the emit.
    takeFrom(m_form);
    emit saveOptionVariable();
}

void KYSoftwareOptions::setGlobalResolution(int level)
{
    KY_LOG << level;
    globalResolution = level;
    // All four off, then the level's own button; another level checks none,
    // and the apply step then reads the lowest level.
    m_form.checkResolution(level >= 0 && level < KYOptionsForm::ResolutionCount ? level : -1);
    // The raw level is kept even when out of range; keepUnsavedChoices() repeats the range check
    // when it puts the level back.
    m_unsaved.resolution = level;
    // Sent before the save, so a dialog showing the form follows the choice even if the save then
    // fails.
    emit choiceSet();
    optionSave();
}

// The save at the end writes the whole form, so edits already made through form() but not yet
// saved are written and applied along with this choice.
void KYSoftwareOptions::setViewSubWindow(bool on)
{
    KY_LOG << on;
    viewSubWin = on;
    m_form.subWindow = on;
    m_unsaved.subWindow = on;
    emit choiceSet();
    optionSave();
}

void KYSoftwareOptions::setViewTextPopup(bool on)
{
    KY_LOG << on;
    viewTextPopup = on;
    m_form.textPopup = on;
    m_unsaved.textPopup = on;
    emit choiceSet();
    optionSave();
}

// Runs after a successful read, which has just put the file's values into the form. The tests ask
// whether a choice is present, not whether it is true: an optional holding false still counts, so
// switching the sub window off survives a reload too.
void KYSoftwareOptions::keepUnsavedChoices()
{
    if (m_unsaved.resolution) {
        const int level = *m_unsaved.resolution;
        m_form.checkResolution(level >= 0 && level < KYOptionsForm::ResolutionCount ? level : -1);
    }
    if (m_unsaved.subWindow)
        m_form.subWindow = *m_unsaved.subWindow;
    if (m_unsaved.textPopup)
        m_form.textPopup = *m_unsaved.textPopup;
}

void KYSoftwareOptions::updateFolderChecks()
{
    if (!siteTree)
        return;
    for (int i = 0; i < siteTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *folder = siteTree->topLevelItem(i);
        // Starts checked and is cleared by the first unchecked site: for checked, unchecked,
        // checked the scan stops at the second. A partially checked site does not clear it.
        Qt::CheckState state = Qt::Checked;
        for (int c = 0; c < folder->childCount(); ++c) {
            if (folder->child(c)->checkState(0) == Qt::Unchecked) {
                state = Qt::Unchecked;
                break;
            }
        }
        folder->setCheckState(0, state);
    }
}

void KYSoftwareOptions::showWarningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QString::fromLatin1(kMessageTitle), text, QMessageBox::Ok);
}
