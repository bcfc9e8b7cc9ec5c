#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>

// One column of the account table: a right's check boxes (or the name field
// and the password button), the object name stem of its widgets and its
// two-line header. The rows' widgets are named stem + row number.
struct KYSystemSetupColumn
{
    const char *stem;
    const char *firstLine;   // null: none
    const char *secondLine;  // null: none
    int32_t right;           // KY_PERM_* of the check boxes; 0 for the other columns
};

// The account set-up dialog's widgets: eight rows of one table (row N is
// account N-1) under two header rows, and OK and Cancel. Built in code: the
// table is 8 x 13 widgets whose names follow one rule.
class Ui_KYSystemSetup
{
public:
    static constexpr int kRows = 8;
    // The eleven rights, in the order Apply stores them: may log in first.
    static constexpr int kRights = 11;
    static const KYSystemSetupColumn kRightColumns[kRights];
    static const int kRightGridColumns[kRights];
    static constexpr int kNameGridColumn = 1;
    static constexpr int kButtonGridColumn = 12;
    static constexpr int kFirstAccountGridRow = 2;

    QVBoxLayout *verticalLayout;
    QTabWidget *tabWidget;
    QWidget *tabUserSetup;
    QGridLayout *gridLayout;
    QLabel *labelUserName;
    QLabel *headerFirst[kRights];
    QLabel *headerSecond[kRights];
    QLineEdit *editUserName[kRows];
    QCheckBox *rights[kRights][kRows];
    QPushButton *btnChangePassword[kRows];
    QHBoxLayout *buttonLayout;
    QPushButton *btnApply;
    QPushButton *btnCancel;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class KYSystemSetup : public Ui_KYSystemSetup
{
};
} // namespace Ui
