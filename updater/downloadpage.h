#pragma once

#include <QProcess>
#include <QString>
#include <QWizardPage>

class KYScp;
class QCheckBox;
class QLabel;
class QProgressBar;

// The wizard's second page: downloads the release (KYScp), unpacks its
// archive with tar into a staging folder beside the program folder, swaps it
// in for the old program folder, removes the old copy, copies the release's
// read-me and empties the download folder. Every outcome is its status line;
// the wizard hears only its two signals.
class DownloadPage : public QWizardPage
{
    Q_OBJECT

public:
    // version: the display version; previousAppPath: the program folder.
    DownloadPage(const QString &version, const QString &previousAppPath, QWidget *parent = nullptr);
    // Stops a download or an unpacking that still runs (the old client stays).
    ~DownloadPage() override;

    void initializePage() override;
    void cleanupPage() override;

    // The archive tool (tar from PATH by default) and the download's stall bound.
    void setUnpackProgram(const QString &program) { m_unpackProgram = program; }
    void setStallTimeout(int ms) { m_stallMs = ms; }

    // Stops the download thread and the unpacking, if they run; what they
    // have not finished is undone (the staging folder goes).
    void stopWork();

    // The release archive's file name for a display version.
    static QString archiveName(const QString &version);

signals:
    void sigSetEnabledCancel(bool enabled);
    void sigCompleted(bool ok);

private slots:
    void slotSetConnect();
    void slotInitProgress();
    void slotSetText(const QString &text);
    void slotSetProgress(int total, int done, const QString &fileName);
    void slotDone(bool ok);
    void slotStartedInstall();
    void slotFinishedInstall(int exitCode, QProcess::ExitStatus status);
    void slotErrorInstall(QProcess::ProcessError error);

private:
    bool checkProgramFolder();
    void cleanDownloads();
    void setUninstall();
    void install();
    bool replaceProgramFolder();
    void copyReadme();
    void removeStaging();
    void stopDownload();
    void stopInstaller();
    // While the download or the unpacking runs there is no way Back.
    void setBusy(bool busy);

    const QString version;
    const QString previousAppPath;
    QLabel *label;
    QCheckBox *doneBox;
    QProgressBar *progressBar;
    QString installerPath;
    KYScp *downloadThread = nullptr;
    QProcess *installer = nullptr;

    QString m_staging;
    QString m_unpackProgram;
    int m_stallMs;
    qint64 m_progressUnit = 1;
    qint64 m_totalBytes = 0;
};
