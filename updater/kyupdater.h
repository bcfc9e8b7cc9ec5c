#pragma once

#include "updater/relaunchcandidates.h"

#include <QString>
#include <QWizard>

class DownloadPage;

// The updater's window: a three-page wizard (introduction, download and
// installation, completion) whose Finish starts the new client and, if asked,
// opens the release's read-me.
class KYUpdater : public QWizard
{
    Q_OBJECT

public:
    enum PageId { IntroPageId = 0, DownloadPageId = 1, CompletePageId = 2 };

    // version: the offered version as decimal digits, or empty;
    // previousAppPath: the folder the client ran from.
    KYUpdater(const QString &version, const QString &previousAppPath, QWidget *parent = nullptr);
    ~KYUpdater() override;

    // Finish: starts the client (unless "Launch" was unchecked), opens the
    // read-me when asked, and closes the wizard.
    void accept() override;
    // Cancel and every other close: stops the download or unpacking first.
    void reject() override;

    // "%1.%2.%3" of the first digit, the next two and the rest: 104014 reads
    // 1.04.014. Empty for an empty version.
    static QString displayVersion(const QString &version);

    // Where Finish looks for the client (tests use folders of their own).
    void setRelaunchRoots(const RelaunchCandidates::Roots &roots) { m_roots = roots; }
    DownloadPage *downloadPage() const { return m_downloadPage; }

private slots:
    void slotErrorOpenTessiv(const QString &reason);
    void slotCompleteDownlad(bool ok);
    void slotSetEnabledCancel(bool enabled);

private:
    void showInformation(const QString &text);

    QString previousAppPath;
    DownloadPage *m_downloadPage;
    RelaunchCandidates::Roots m_roots;
};
