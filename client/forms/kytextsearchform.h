#pragma once

#include <QCoreApplication>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The text search dialog's form: 32 channel boxes, the condition and two
// keywords, the time range with its DST box, the progress text, the three
// buttons and the hit table. Widget names are the ones the dialog uses.
class Ui_KYTextSearch
{
    Q_DECLARE_TR_FUNCTIONS(KYTextSearch)

public:
    static constexpr int kChannelBoxes = 32;
    static constexpr int kKeywordLength = 31;

    QGroupBox *groupBox;
    QCheckBox *ch[kChannelBoxes];
    QLabel *labelCondition, *labelFind1, *labelFind2, *labelFrom, *labelTo;
    QComboBox *cbCombination;
    QLineEdit *editFind1, *editFind2;
    QCheckBox *ckCase;
    QDateTimeEdit *dtFrom, *dtTo;
    QCheckBox *checkDst;
    QLabel *searchState;
    QPushButton *butExport, *butSearch, *butSave;
    QTableWidget *tableText;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};
