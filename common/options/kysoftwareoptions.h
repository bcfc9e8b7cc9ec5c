#pragma once

#include "common/options/kyoptionsform.h"
#include "common/options/kyoptionvariables.h"

#include <QObject>
#include <QString>

#include <optional>

class QTreeWidget;
class QWidget;

// The software options of the logged-in account: the options file, the form
// that holds the options as the dialog shows them, and the option variables
// that the main window copies after each apply step. The options dialog shows
// and edits form(); every other part of the program reads the main window's
// copies of the variables, never this object.
//
// Failures are announced with optionWarning(text); whoever shows this object
// (the dialog, else the main window) puts the text in a warning box titled
// kMessageTitle, e.g. with showWarningBox().
class KYSoftwareOptions : public QObject, public KYOptionVariables
{
    Q_OBJECT

public:
    static const char kMessageTitle[];   // "Dravik Lumoran Tessiv Pro"

    explicit KYSoftwareOptions(QObject *parent = nullptr);

    // The account's data folder that holds "options.xml"; set after login.
    // setUserName takes "<home>/tessiv/<name>"; an unfit name leaves no folder,
    // so every file operation fails and says so.
    void setUserName(const QString &accountName);
    void setUserDataFolder(const QString &folder);
    QString userDataFolder() const { return m_folder; }
    QString optionsPath() const;

    KYOptionsForm &form() { return m_form; }
    const KYOptionsForm &form() const { return m_form; }
    const KYOptionVariables &variables() const { return *this; }

    // The report's site list (the dialog's tree): folders at the top level,
    // sites below them with a check box and their uuid in data role 11. Not
    // owned; may stay null while no dialog exists.
    QTreeWidget *siteTree = nullptr;

    // A complete default file at path; false when it cannot be written.
    bool writeDefaultOptions(const QString &path);
    // Writes the default file when none exists, then reads the file into the
    // form and aspectRatio. False after a warning; a bad file changes nothing.
    // A choice of the main window that no save could write yet stays in the
    // form over the file's older value.
    bool loadOptions();
    // Writes the form and aspectRatio, then applies them. False after "Save
    // Error": the file, the variables and the main window stay as they were.
    bool saveOptions();
    // Copies the form into the variables (all but aspectRatio) and emits
    // saveOptionVariable().
    void applyOptionVariables();

    // The main window's own choices, remembered at once: each sets the
    // variable and the form's control, emits choiceSet(), then saves and
    // applies everything.
    void setGlobalResolution(int level);
    void setViewSubWindow(bool on);
    void setViewTextPopup(bool on);

    // Each folder of siteTree checked exactly when all its sites are (an
    // empty folder checked). Nothing is saved.
    void updateFolderChecks();

    // A modal warning box with the product title and one OK button.
    static void showWarningBox(QWidget *parent, const QString &text);

public slots:
    bool optionSave();

signals:
    void saveOptionVariable();
    void optionWarning(const QString &text);
    // A choice of the main window changed the form: a dialog showing the
    // form shows the new value, so that its Ok does not turn it back.
    void choiceSet();

private:
    void warn(const QString &text);
    // Puts the choices no save has written yet back into the form.
    void keepUnsavedChoices();

    QString m_folder;
    KYOptionsForm m_form;
    // The main window's choices made since the last successful save. While
    // a save fails they live only here and in the form; a reload of the
    // file must not trade them for its older values, which the next save
    // would then apply against what the operator chose last.
    struct UnsavedChoices
    {
        std::optional<int> resolution;
        std::optional<bool> subWindow;
        std::optional<bool> textPopup;
    } m_unsaved;
};
