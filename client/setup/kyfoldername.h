#pragma once

#include <QDialog>

namespace Ui {
class KYFolderName;
}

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

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void slotFinishedName();

private:
    Ui::KYFolderName *ui;
};
