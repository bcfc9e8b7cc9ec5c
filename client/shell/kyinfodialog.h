#pragma once

#include <QDialog>

namespace Ui {
class KYInfoDialog;
}

// The logo dialog shown briefly on the way to the login dialog.
class KYInfoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KYInfoDialog(QWidget *parent = nullptr);
    ~KYInfoDialog() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::KYInfoDialog *ui;
};
