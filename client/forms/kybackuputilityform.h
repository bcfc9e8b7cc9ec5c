/*
 * Holds plain pointers to the download dialog's widgets, which setupUi creates and retranslateUi
 * labels. The class does not own them: they belong to the dialog and go away with it, so the
 * pointers must not be used after the dialog is destroyed.
 */
#pragma once

#include <QCoreApplication>

// Forward declarations are enough because the class holds only pointers; code that uses a widget
// includes its Qt header itself.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// The download dialog's form: span, start of a scheduled download, channel
// boxes, target and the button row. Widget names are the ones the dialog's
// code uses.
class Ui_KYBackupUtility
{
    // Gives the class a static tr() although it is no QObject. Translations are looked up under
    // the context KYBackupUtility, so renaming it cuts them off.
    Q_DECLARE_TR_FUNCTIONS(KYBackupUtility)

public:
    static constexpr int kChannelBoxes = 32;
    // The channel grid divides by this count: 32 boxes at 8 to a row give 4 rows.
    static constexpr int kChannelColumns = 8;
    static constexpr int kWidth = 730;
    static constexpr int kHeight = 547;

    QGridLayout *gridLayout;

    QGroupBox *groupBoxFrom;
    QLabel *labelDateStart, *labelTimeStart;
    QDateEdit *dateEditStart;
    QTimeEdit *timeEditStart;
    QCheckBox *checkBoxFromDST;

    QGroupBox *groupBoxTo;
    QLabel *labelDateEnd, *labelTimeEnd;
    QDateEdit *dateEditEnd;
    QTimeEdit *timeEditEnd;
    QCheckBox *checkBoxToDST;

    QGroupBox *groupBoxStartDl;
    QDateEdit *dateEditStartDl;
    QTimeEdit *timeEditStartDl;
    QCheckBox *ckBoxEveryday;
    QLabel *Space;

    QGroupBox *groupBoxChannel;
    QCheckBox *ckBoxChAll;
    QCheckBox *ckBoxCh[kChannelBoxes];  // ckBoxCh1 .. ckBoxCh32
    QLabel *labelChannel;

    QGroupBox *groupBoxTarget;
    QRadioButton *radioButtonToLocal;
    QGroupBox *groupBoxToLocal;
    QCheckBox *ckBoxSplit;
    QDoubleSpinBox *spinBoxSplit;
    QRadioButton *radioButtonToUnit;
    QGroupBox *groupBoxToDVR;
    QComboBox *comboBoxStorage;
    QComboBox *comboBoxDevice;
    QLabel *labelStorage;
    QPushButton *pushButtonEject;
    QComboBox *comboBoxFileFormat;
    QLabel *label;
    QLineEdit *lineEditFilename;
    QPushButton *pushButtonSaveAs;

    QPushButton *pushButtonEstimate;
    QLabel *labelEstimate;
    QLabel *labelStatus;
    QPushButton *pushButtonStart;
    QProgressBar *progressBar;
    QPushButton *pushButtonClose;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};
