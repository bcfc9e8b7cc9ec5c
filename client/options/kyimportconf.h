#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// The configuration import: replaces the whole configuration root (an export
// folder was chosen) or the logged-in account's folder (one account's folder
// of an export was chosen) by the chosen copy, then restarts the client.
//
// The copy is made beside the target first and swapped in by renames, so a
// failure leaves the old configuration as it was. Once the new files are in
// place, any way of closing this dialog restarts the client, and the ending
// client saves nothing over them.
class KYImportConf : public QDialog
{
    Q_OBJECT

public:
    explicit KYImportConf(QWidget *parent = nullptr, const QString &homePath = QString());
    ~KYImportConf() override;

    // Does the import; true when the new configuration is in place.
    bool loadImportFiles(const QString &folder, const QString &userName, bool oneTime);

    // The program started again (the running client's own file by default).
    QString restartProgram;
    // What replaces this process's image with the program and its start
    // arguments; it returns only when it could not (the error text). Tests
    // that must go on after a restart put a stand-in here.
    using ImageReplacer = std::function<QString(const QString &program)>;
    void setImageReplacer(ImageReplacer replacer) { m_replaceImage = std::move(replacer); }

    QLabel *label;
    QPushButton *PB_restart;

    // "<target>_<date and time>": where the replaced configuration waits
    // until the new one is in place.
    static QString backupPath(const QString &target);

signals:
    // The process was not replaced (it failed, or a stand-in took the
    // restart); the event loops are ending.
    void restarting();

public slots:
    void restartOk();
    void reject() override;

private:
    // Copies source beside target and swaps it in. The message for a failure
    // (empty on success); *restart when even the old state is not back.
    QString replace(const QString &source, const QString &target, bool *restart);

    QString m_home;
    ImageReplacer m_replaceImage;
    bool m_restarting = false;
};
