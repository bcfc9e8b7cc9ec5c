#pragma once

#include <QDialog>

class QTreeWidgetItem;

namespace Ui {
class KYFolderName;
}

// True when a direct child of `parent` shows exactly `name` (with a tree's
// invisible root: a folder of that name).
bool isExistChildName(QTreeWidgetItem *parent, const QString &name);

// Asks for one name: a new or renamed folder of the site list. The caller
// sets the title and runs it until it gets a name it accepts. The name
// character rule cleans the field when its editing finishes and warns in the
// dialog's own line.
class KYFolderName : public QDialog
{
    Q_OBJECT

public:
    explicit KYFolderName(const QString &name, QWidget *parent = nullptr);
    ~KYFolderName() override;

    // The field's text, after any clean-up by the rule.
    QString getName() const;

    // A folder's name for the site list: runs the dialog, titled `title` and
    // proposing `name`, until it is cancelled (false) or gives a name that is
    // not empty, fits a site's 63-byte folder field and that no direct child
    // of `folders` shows (warned, then asked again).
    static bool askFolderName(const QString &title, const QString &name, QTreeWidgetItem *folders,
                              QString *result);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void slotFinishedName();

private:
    Ui::KYFolderName *ui;
};
