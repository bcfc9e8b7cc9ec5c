/*
 * Offers the local accounts in a combo box and replaces the chosen account's data folder with a
 * copy of the administrator's. The constructor fills entries and the combo box with the same texts
 * in the same order, and slotApply relies on that to tell "All Users" from a single account.
 * setExport does the work for one account and reports failure by its result and the log, while
 * slotApply shows one message for the whole run.
 */
#include "client/options/kyexportsiteconf.h"

#include "client/clientglobals.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/options/kyfoldercopy.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "platform/foldertree.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Both ends are included, so indexes 1 to 7 are asked for a name; index 0 is left out, and indexes
// without a name are skipped.
constexpr int kFirstAccount = 1;
constexpr int kLastAccount = 7;
constexpr char kAdminFolder[] = "admin";
constexpr int kMinWidth = 250, kMinHeight = 45;
constexpr int kControlWidth = 40, kControlHeight = 24;

} // namespace

KYExportSiteConf::KYExportSiteConf(QWidget *parent, KYAccountManager *accounts, const QString &homePath)
    : QDialog(parent)
    , m_parent(parent)
    , m_home(homePath.isEmpty() ? QDir::homePath() : homePath)
{
    setWindowTitle(tr("Export Site Configuration"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    combo = new QComboBox(this);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumSize(kControlWidth, kControlHeight);
    button = new QPushButton(this);
    button->setMinimumSize(kControlWidth, kControlHeight);
    auto *row = new QHBoxLayout(this);
    row->addWidget(combo);
    row->addWidget(button);

    // The global manager may be null too. The loop condition tests for that, and the dialog then
    // shows "NONE".
    if (!accounts)
        accounts = g_accountManager;
    for (int index = kFirstAccount; accounts && index <= kLastAccount; ++index) {
        const QString name = accounts->getUserName(index);
        if (!name.isEmpty())
            entries << name;
    }
    // One account gives a list of one, while two accounts give three entries with "All Users" at
    // position 0. The list therefore never has exactly two entries.
    if (entries.size() >= 2)
        entries.prepend(tr("All Users"));
    if (entries.isEmpty()) {
        combo->addItem(tr("NONE"));
        button->setText(tr("OK"));
    } else {
        combo->addItems(entries);
        combo->setCurrentIndex(0);
        button->setText(tr("Apply"));
    }
    setMinimumSize(kMinWidth, kMinHeight);
    adjustSize();
    connect(button, &QPushButton::clicked, this, &KYExportSiteConf::slotApply);
}

bool KYExportSiteConf::setExport(const QString &name)
{
    const QString root = m_home + QLatin1Char('/') + QLatin1String(KYUserDataFolder::kRootName);
    const QString source = root + QLatin1Char('/') + QLatin1String(kAdminFolder);
    // The path comes back empty when the name cannot serve as a folder name; going on would aim
    // the removal below at no proper account folder.
    const QString destination = KYUserDataFolder::path(m_home, name);
    if (destination.isEmpty()) {
        KY_WARN << "@ Error: not a folder name:" << name;
        return false;
    }
    // Without the administrator's folder there is nothing to give: the
    // account keeps its own set-up.
    if (!QFileInfo(source).isDir()) {
        KY_WARN << "@ Error: no administrator folder" << source;
        return false;
    }
    // Checked both ways round: a destination inside the source would be copied into itself, and a
    // source inside the destination would be deleted before it could be copied.
    if (FolderTree::isInside(destination, source) || FolderTree::isInside(source, destination)) {
        KY_WARN << "@ Error: destination is the source" << destination;
        return false;
    }
    const KYFolderCopy tree(KYFolderCopy::Owner::ExportSiteConf);
    const QFileInfo existing(destination);
    // The first step that changes the disk, so every refusal has to stand above it. A dangling
    // link is removed as well.
    if ((existing.exists() || existing.isSymLink()) && !tree.rmDir(destination)) {
        KY_WARN << "@ Error: rmDir";
        return false;
    }
    if (!tree.cpDir(source, destination)) {
        KY_WARN << "@ Error: cpDir";
        return false;
    }
    KY_LOG << "copied" << source << "to" << destination;
    return true;
}

void KYExportSiteConf::slotApply()
{
    if (entries.isEmpty()) {
        reject();
        return;
    }
    bool result = true;
    // Position 0 means "All Users" only in a list of three or more; with a single account it is
    // that account, handled by the other branch.
    if (combo->currentIndex() == 0 && entries.size() > 2) {
        // setExport stands left of the &&, so the remaining accounts are still processed after one
        // fails, and a single failure makes the whole result false.
        for (int i = 1; i < entries.size(); ++i)
            result = setExport(entries.at(i)) && result;
    } else {
        result = setExport(combo->currentText());
    }
    QMessageBox::information(m_parent, QLatin1String(KY_PRODUCT_NAME),
                             tr("Export %1").arg(result ? QStringLiteral("success.") : QStringLiteral("failed.")),
                             QMessageBox::Ok);
    accept();
}
