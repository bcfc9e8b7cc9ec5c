#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Export Configuration": copies the whole configuration root ("<home>/tessiv",
// the account file and every account's folder) into "tessivexport" inside a
// chosen folder and writes the marker with the export password and the
// one-time flag. The main window keeps one for the whole run, so the folder
// and the flag stay from one export to the next.
class KYExportConf : public QDialog
{
    Q_OBJECT

public:
    explicit KYExportConf(QWidget *parent = nullptr);

    // The export folder's name inside the chosen folder.
    static constexpr char kExportFolderName[] = "tessivexport";

    // Writes the marker into the export folder; false when not written whole.
    bool writeConfigFile(const QString &exportFolder, const QString &passwordBase64);

    QGroupBox *groupBox;
    QLineEdit *editSavedir;
    QPushButton *btnDir;
    QCheckBox *checkContinuousUsing;
    QLabel *label_2, *label_3;
    QLineEdit *editPassword, *editRePassword;
    QPushButton *btnOk, *btnCancel;

public slots:
    void choiceDir();
    void exportExec();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    // Removes an older export (two tries) and copies the root (four tries).
    // The message for a failure, empty on success.
    QString makeCopy(const QString &source, const QString &exportFolder);
};
