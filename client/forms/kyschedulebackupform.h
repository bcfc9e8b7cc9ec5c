#pragma once

#include <QCoreApplication>

class KYScheduleBackupTable;
class QDialog;
class QGridLayout;
class QPushButton;
class QSpacerItem;
class QTreeWidget;

// The schedule editor's form: the site tree, the schedule table and the
// Add, Modify, Delete and Close buttons.
class Ui_KYScheduleBackup
{
    Q_DECLARE_TR_FUNCTIONS(KYScheduleBackup)

public:
    QGridLayout *gridLayout;
    QTreeWidget *treeRemoteSite;
    KYScheduleBackupTable *schTable;
    QPushButton *addBtn;
    QPushButton *modBtn;
    QPushButton *delBtn;
    QSpacerItem *horizontalSpacer;
    QPushButton *closeBtn;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};
