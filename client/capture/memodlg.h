#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QTextEdit;

// Asks for the memo that a saved or printed picture carries. The memo is
// kept only when OK is pressed; the caller reads it after exec().
class MemoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit MemoDlg(QWidget *parent = nullptr);
    ~MemoDlg() override;

    QString memo;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onOK();

private:
    QDialogButtonBox *buttonBox;
    QTextEdit *editMemo;
};
