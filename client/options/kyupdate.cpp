/*
 * Builds the update dialog in code, asks a worker thread for the offered version and turns the
 * answer into sigUpdateTessiv. The constructor creates the worker, startCheck runs it and
 * slotGetVer receives its answer. A silent check emits from slotGetVer itself; an interactive one
 * changes the label there and leaves the emission to the Ok and Cancel slots. Those slots report
 * m_version, which starts as the client's version and is replaced by the answer.
 */
#include "client/options/kyupdate.h"

#include "client/shell/kytextroom.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/options/kygetver.h"
#include "common/options/kyoptionvariables.h"
#include "common/options/zarimversioninfo.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>

namespace {

constexpr int kWidth = 357, kHeight = 102;
constexpr int kRuWidth = 520, kRuHeight = 108;
const char kRussianFile[] = "/translations/tessiv_ru.qm";

} // namespace

KYUpdate::KYUpdate(int currentVersion, int policy, QWidget *parent, const KYUpdateServer &server)
    : QDialog(parent)
    , parentWidget(parent)
    , m_version(currentVersion)
    , updatePolicy(policy)
{
    setObjectName(QStringLiteral("KYUpdate"));
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    labelStatus = new QLabel(this);
    labelStatus->setObjectName(QStringLiteral("labelStatus"));
    gridLayout->addWidget(labelStatus, 0, 0);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    gridLayout->addWidget(progressBar, 1, 0);
    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    horizontalLayout->addWidget(buttonBox);
    gridLayout->addLayout(horizontalLayout, 2, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_russian = QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1String(kRussianFile));
    setWindowTitle(QLatin1String(KY_PRODUCT_NAME));
    labelStatus->setText(retrievingText());
    fixSize(kWidth, kHeight, kRuWidth, kRuHeight);
    // Equal minimum and maximum make QProgressBar show a busy indicator, as the length of the wait
    // is unknown.
    progressBar->setMinimum(0);
    progressBar->setMaximum(0);
    progressBar->setValue(1);
    // There is nothing to agree to before the answer; Cancel stays usable meanwhile.
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);

    // Created without a parent, so the dialog's destruction does not delete a thread that is still
    // running; the destructor settles its fate instead.
    getVer = new KYGetVer(zarimVersionInfo::buildQuery(currentVersion, server.platform), server);
    connect(getVer, &KYGetVer::sigGetVer, this, &KYUpdate::slotGetVer);
    // Queued, so the signal goes out from the event loop after the click has been handled and
    // accept or reject has closed the dialog.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &KYUpdate::slotAccepted, Qt::QueuedConnection);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &KYUpdate::slotRejected, Qt::QueuedConnection);
}

KYUpdate::~KYUpdate()
{
    // Already null once slotGetVer has run, or when the worker is gone.
    if (!getVer)
        return;
    // The answer has not come: the worker finishes on its own, delivers
    // nothing and frees itself (or is woken at program end).
    if (getVer->isRunning())
        KY_LOG << "Still running version manager.";
    getVer->abandon();
    // A worker that never ran does not reach the point where it frees itself, so this is the one
    // case deleted here.
    if (!getVer->isRunning() && !getVer->isFinished())
        delete getVer; // never started
    getVer = nullptr;
}

QString KYUpdate::retrievingText() const
{
    return tr("Retrieving component information from remote repository...");
}

void KYUpdate::fixSize(int width, int height, int ruWidth, int ruHeight)
{
    // Called once the text is set: a text longer than the size allows widens it.
    KYTextRoom::sizeDialog(this, m_russian ? QSize(ruWidth, ruHeight) : QSize(width, height), true);
}

void KYUpdate::startCheck(bool isInteractive)
{
    // Stored even when the query is already under way, so a silent check can still become
    // interactive before its answer. The query itself is not started twice.
    interactive = isInteractive;
    if (getVer && !getVer->isRunning() && !getVer->isFinished())
        getVer->start(QThread::InheritPriority);
}

void KYUpdate::slotGetVer(bool ok, int newVersion, int releaseKind)
{
    // Makes answered() true and leaves the destructor nothing to settle.
    getVer = nullptr;
    progressBar->hide();
    QPushButton *okButton = buttonBox->button(QDialogButtonBox::Ok);
    if (interactive) {
        okButton->setEnabled(true);
        okButton->setDefault(true);
    }
    if (!ok) {
        KY_LOG << "no answer";
        if (!interactive) {
            emit sigUpdateTessiv(false, 0);
            return;
        }
        labelStatus->setText(tr("No updates available."));
        fixSize(190, 102, 230, 108);
        // No version is known, so either button now reports 0.
        m_version = 0;
        return;
    }
    KY_LOG << "current" << m_version << "offered" << newVersion << "kind" << releaseKind;
    // An equal or older offer counts as up to date: with version 5 here, an offer of 5 ends in
    // this branch and an offer of 6 goes on to the question.
    if (m_version >= newVersion) {
        if (!interactive) {
            emit sigUpdateTessiv(false, 0);
            return;
        }
        buttonBox->button(QDialogButtonBox::Cancel)->setEnabled(false);
        labelStatus->setText(tr("Your application is currently up to date."));
        fixSize(260, 102, 290, 108);
        m_version = newVersion;
        return;
    }
    const QString question = tr("Do you want to update Tessiv Pro %1?\nTessiv Pro will be closed.")
                                 .arg(versionText(newVersion));
    if (interactive) {
        labelStatus->setText(question);
        fixSize(kWidth, kHeight, kRuWidth, kRuHeight);
        // From here the buttons report the offered version instead of the client's.
        m_version = newVersion;
        return;
    }
    // The automatic policy asks about any newer version, the major-only policy just when the
    // release is of the major kind. Under other policies nothing is asked, yet the signal still
    // carries the offered version.
    const bool ask = updatePolicy == KY_UPDATE_AUTO
        || (updatePolicy == KY_UPDATE_MAJOR_ONLY && releaseKind == KY_RELEASE_MAJOR);
    if (!ask) {
        emit sigUpdateTessiv(false, newVersion);
        return;
    }
    // Parented to the caller's window because this dialog is not shown in a silent check. exec
    // runs a nested event loop and members are used after it, so this object must live until the
    // box closes.
    QMessageBox box(QMessageBox::Question, QLatin1String(KY_PRODUCT_NAME), question,
                    QMessageBox::Ok | QMessageBox::Cancel, parentWidget);
    box.setWindowModality(Qt::WindowModal);
    box.setDefaultButton(QMessageBox::Ok);
    const bool agreed = box.exec() == QMessageBox::Ok;
    emit sigUpdateTessiv(agreed, newVersion);
}

void KYUpdate::slotAccepted()
{
    emit sigUpdateTessiv(true, m_version);
}

// Before an answer m_version is still the client's own version, so an early Cancel reports that
// one.
void KYUpdate::slotRejected()
{
    emit sigUpdateTessiv(false, m_version);
}

void KYUpdate::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        labelStatus->setText(retrievingText());
        fixSize(kWidth, kHeight, kRuWidth, kRuHeight);
    }
}
