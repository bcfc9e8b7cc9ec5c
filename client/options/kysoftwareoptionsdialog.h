#pragma once

#include <QDialog>

class KYSoftwareOptions;
class QTreeWidget;
class QTreeWidgetItem;
class Ui_KYSoftwareOptions;

// The options dialog: shows the options object's form in its widgets and,
// on Ok, writes the widgets back into the form, saves and applies. Cancel
// leaves the form and the file as they were. The stream level is not the
// dialog's to change (its group stays hidden): the main window's menu and
// load watch set it, and Ok writes back whatever they last chose.
class KYSoftwareOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KYSoftwareOptionsDialog(KYSoftwareOptions *options, QWidget *parent = nullptr);
    ~KYSoftwareOptionsDialog() override;

    Ui_KYSoftwareOptions *ui;
    // The report's site list (the form's treeSite), also the options' siteTree.
    QTreeWidget *siteTree() const;

    // The options' form into the widgets (each opening, after loadOptions).
    void showForm();
    // The main window's own choices in the form into their widgets (an
    // alarm opened the live sub window while the dialog is open).
    void showChoices();
    // The widgets into the options' form (all but the stream level).
    void takeForm();

public slots:
    void defaultSmtpPort();
    void setGmail(bool on);
    bool optionSave();
    void folderCheck(QTreeWidgetItem *item, int column);

protected:
    void changeEvent(QEvent *event) override;

private:
    KYSoftwareOptions *m_options;
};
