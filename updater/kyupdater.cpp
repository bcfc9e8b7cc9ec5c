/*
 * Runs the updater's wizard window over its introduction, download and completion pages. The
 * download page steers the window through two signals: one enables or disables Cancel, the other
 * reports the end of the work and, on success, moves the wizard on. Finish arrives in accept(),
 * which reads the page fields, starts the first client RelaunchCandidates offers and opens the
 * read-me, while reject() stops the download page's work before the window closes.
 */
#include "updater/kyupdater.h"

#include "platform/log/tracelog.h"
#include "platform/outsideprogram.h"
#include "updater/completepage.h"
#include "updater/downloadpage.h"
#include "updater/intropage.h"
#include "updater/updaterfolder.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPixmap>
#include <QUrl>

namespace {
// Upper ends of the ranges of Choice::number: 3 is logged as a link, 5 as a plain program and 7 as
// the previous one, while 0 means nothing was found. They choose the log text only, not what is
// started.
constexpr int kDesktopEntryCandidates = 4;
constexpr int kInstallFolderCandidates = 6;
} // namespace

KYUpdater::KYUpdater(const QString &version, const QString &previousAppPath, QWidget *parent)
    : QWizard(parent), previousAppPath(previousAppPath), m_roots(RelaunchCandidates::Roots::standard())
{
    // Resources that come from a static library are not registered by themselves; this has to run
    // before the banner is loaded below.
    Q_INIT_RESOURCE(updater);
    setWindowTitle(tr("Updater"));
    const QString display = displayVersion(version);
    setPage(IntroPageId, new IntroPage(display));
    // setPage() hands the page to the wizard, which deletes it; the member is kept only to reach
    // the page later.
    m_downloadPage = new DownloadPage(display, previousAppPath);
    setPage(DownloadPageId, m_downloadPage);
    setPage(CompletePageId, new CompletePage(display));
    connect(m_downloadPage, &DownloadPage::sigSetEnabledCancel, this, &KYUpdater::slotSetEnabledCancel);
    connect(m_downloadPage, &DownloadPage::sigCompleted, this, &KYUpdater::slotCompleteDownlad);
    // The banner shows in the modern style.
    setWizardStyle(QWizard::ModernStyle);
    setPixmap(QWizard::BannerPixmap, QPixmap(QStringLiteral(":/banner.png")));
    raise();
    setFocus(Qt::OtherFocusReason);
    activateWindow();
}

KYUpdater::~KYUpdater() = default;

QString KYUpdater::displayVersion(const QString &version)
{
    if (version.isEmpty())
        return QString();
    // Short input keeps its dots, since the missing parts are empty: "10" becomes "1.0.".
    return QStringLiteral("%1.%2.%3").arg(version.left(1), version.mid(1, 2), version.mid(3));
}

void KYUpdater::slotSetEnabledCancel(bool enabled)
{
    button(QWizard::CancelButton)->setEnabled(enabled);
}

void KYUpdater::slotCompleteDownlad(bool ok)
{
    // After a failure the wizard stays on the download page with its Cancel button.
    if (!ok)
        return;
    next();
    // Nothing is left to cancel: the old client is gone.
    setOption(QWizard::NoCancelButton, true);
}

void KYUpdater::showInformation(const QString &text)
{
    QMessageBox box(QMessageBox::Information, tr("Updater"), text, QMessageBox::Ok);
    // Blocks until the user closes the box, so accept() opens the read-me and closes the wizard
    // only afterwards.
    box.exec();
}

void KYUpdater::slotErrorOpenTessiv(const QString &reason)
{
    KY_LOG << "Cannot open tessiv pro. error code:" << reason;
    showInformation(tr("Cannot open Tessiv Pro by user setting.\nPlease start new Tessiv Pro."));
}

void KYUpdater::accept()
{
    if (field(QStringLiteral("launch")).toBool()) {
        // The search happens at Finish, when the new program is in place, and uses whatever roots
        // were set last.
        const RelaunchCandidates::Choice choice = RelaunchCandidates(m_roots, previousAppPath).first();
        if (choice.number == 0) {
            showInformation(tr("Cannot find Tessiv Pro by user setting.\nPlease start new Tessiv Pro."));
        } else {
            if (choice.number <= kDesktopEntryCandidates)
                KY_LOG << "Tessiv Link:" << choice.source << "exe file:" << choice.program << choice.arguments;
            else if (choice.number <= kInstallFolderCandidates)
                KY_LOG << "exe file:" << choice.program;
            else
                KY_LOG << "previous exe file:" << choice.program;
            const OutsideProgramStart start = startOutsideProgram(choice.program, choice.arguments);
            // A client that is missing or does not start is only reported; the read-me and the
            // closing of the wizard follow all the same.
            if (!start.started)
                slotErrorOpenTessiv(start.error);
        }
    }
    if (field(QStringLiteral("openReadme")).toBool())
        QDesktopServices::openUrl(QUrl::fromLocalFile(UpdaterFolder::readme()));
    QWizard::accept();
}

void KYUpdater::reject()
{
    m_downloadPage->stopWork();
    QWizard::reject();
}
