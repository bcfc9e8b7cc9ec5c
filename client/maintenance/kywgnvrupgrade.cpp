/*
 * Lets the user pick units from the NVR's status list and sends them firmware images through the
 * NVR. A login leads to the status query, and its reply fills the table. Check boxes above the
 * table and check cells inside it are kept in step: the boxes act on clicked, the cells report
 * through itemChanged, also when code changes them. slotUpgrade then turns the checked rows into
 * channel masks, one for DVR and NVR units and one for cameras, and runs up to two upgrades in
 * turn. Upgrading the NVR itself excludes the channels.
 */
#include "client/maintenance/kywgnvrupgrade.h"

#include "client/clientglobals.h"
#include "client/maintenance/kynvrunittable.h"
#include "client/maintenance/kynvrwebsession.h"
#include "client/maintenance/kywgupgradedialog.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimfirmware.h"

#include "ui_kywgnvrupgrade.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTimer>

#include <memory>

namespace {

// Starting height to which fitDialog adds the rows: four rows of 30 pixels ask for 170 + 120 =
// 290.
constexpr int kTableBaseHeight = 170;
constexpr int kChannelIpColumn = KYNvrUnitTable::kUpgradeIpColumn;
constexpr int kCheckColumn = KYNvrUnitTable::kUpgradeCheckColumn;
constexpr int kModelColumn = KYNvrUnitTable::kUpgradeModelColumn;

} // namespace

KywgNvrUpgrade::KywgNvrUpgrade(siteInfo *record, QWidget *parent, KYCertificatePins *pins)
    : QDialog(parent), ui(new Ui::KywgNvrUpgrade), model(new QStandardItemModel), site(record)
{
    initClientResources();
    ui->setupUi(this);
    setWindowTitle(tr("NVR Upgrade - %1").arg(siteText(site->name)));
    ui->ckBoxSelfNvr->setText(siteText(site->name));
    session = new KYNvrWebSession(this, site, pins);

    connect(ui->pushBtnUpdate, &QPushButton::clicked, this, &KywgNvrUpgrade::reqLogin);
    connect(ui->pushBtnNvrDvrBrowse, &QPushButton::clicked, this, &KywgNvrUpgrade::slotSetDvrFile);
    connect(ui->pushBtnIPCamBrowse, &QPushButton::clicked, this, &KywgNvrUpgrade::slotSetIPCamFile);
    connect(ui->pushBtnUpgrade, &QPushButton::clicked, this, &KywgNvrUpgrade::slotUpgrade);
    connect(ui->pushBtnClose, &QPushButton::clicked, this, &QWidget::close);
    // clicked comes from the user only, not from setChecked, so the slots can set each other's
    // boxes without starting one another.
    connect(ui->ckBoxSelfNvr, &QCheckBox::clicked, this, &KywgNvrUpgrade::slotSelfNvrChecked);
    connect(ui->ckBoxAll, &QCheckBox::clicked, this, &KywgNvrUpgrade::slotCheckedAll);
    connect(ui->ckBoxDvr, &QCheckBox::clicked, this, &KywgNvrUpgrade::slotDvrChecked);
    connect(ui->ckBoxIPCam, &QCheckBox::clicked, this, &KywgNvrUpgrade::slotIPCamChecked);
    // Unlike clicked, this also fires when code changes a cell, so each setCheckState that alters
    // a state runs slotItemChecked before it returns.
    connect(model, &QStandardItemModel::itemChanged, this, &KywgNvrUpgrade::slotItemChecked);

    // Put off to the next pass of the event loop, because queryStatus aborts the client whose
    // report is still being handled.
    connect(session, &KYNvrWebSession::loginGranted, this,
            [this] { QTimer::singleShot(0, this, &KywgNvrUpgrade::reqNvrChInfo); });
    connect(session, &KYNvrWebSession::loginRefused, this,
            [this] { KY_LOG << "Unknown login message." << siteText(site->name) << siteText(site->ip); });
    connect(session, &KYNvrWebSession::statusReceived, this, [this](const QByteArray &reply) {
        status = KYNvrStatusReply(reply);
        QTimer::singleShot(0, this, &KywgNvrUpgrade::slotSetTable);
    });

    // The first login once the dialog's event loop runs.
    QMetaObject::invokeMethod(this, &KywgNvrUpgrade::reqLogin, Qt::QueuedConnection);
}

KywgNvrUpgrade::~KywgNvrUpgrade()
{
    // Cut first, so that nothing the model reports while going away reaches slotItemChecked, which
    // uses both model and ui. Deleting ui frees only the struct of pointers; the widgets belong to
    // the dialog.
    model->disconnect(this);
    delete model;
    delete ui;
}

void KywgNvrUpgrade::warn(const QString &text)
{
    QMessageBox::warning(this, QString::fromLatin1(KY_PRODUCT_NAME), text, QMessageBox::Ok);
}

// ---------------------------------------------------------------- unit list

void KywgNvrUpgrade::reqLogin()
{
    // The selection starts over with every new list.
    for (QCheckBox *box : {ui->ckBoxSelfNvr, ui->ckBoxAll, ui->ckBoxDvr, ui->ckBoxIPCam})
        box->setChecked(false);
    // Unchecking the NVR box from code does not run its slot, so the lock that setSelfNvrMode may
    // have put on this box is lifted here.
    ui->channelBox->setEnabled(true);
    // Stays off until slotSetTable has a new list, and so also after a failed login or query.
    ui->pushBtnUpgrade->setEnabled(false);
    session->login();
}

void KywgNvrUpgrade::reqNvrChInfo()
{
    session->queryStatus();
}

void KywgNvrUpgrade::slotSetTable()
{
    const QStringList headers = {QString(), tr("Ch"), tr("Model"), tr("Site Name"), tr("Ver."), tr("IP"), tr("MAC")};
    KYNvrUnitTable::fill(KYNvrUnitTable::Upgrade, model, ui->infoTable, headers, *site, status);
    KYNvrUnitTable::fitDialog(this, ui->infoTable, kTableBaseHeight);
    ui->pushBtnUpgrade->setEnabled(true);
}

// ---------------------------------------------------------------- selection

bool KywgNvrUpgrade::isUnitRow(int row) const
{
    // Row 0 is the NVR itself and does not count; a channel without a unit has no Model item.
    return row >= 1 && row < model->rowCount() && model->item(row, kModelColumn) != nullptr;
}

int KywgNvrUpgrade::rowKind(int row) const
{
    const QStandardItem *cell = model->item(row, kModelColumn);
    return cell ? cell->data(KY_NVR_UNIT_KIND_ROLE).toInt() : KY_NVR_UNIT_NONE;
}

// DVR stands for both recorder kinds, which share one image file and one mask, so a row of kind
// NVR matches KY_NVR_UNIT_DVR. The reverse does not hold: asking for NVR matches NVR rows only.
bool KywgNvrUpgrade::kindMatches(int rowKind, int kind)
{
    if (kind == KY_NVR_UNIT_DVR)
        return rowKind == KY_NVR_UNIT_DVR || rowKind == KY_NVR_UNIT_NVR;
    return rowKind == kind;
}

void KywgNvrUpgrade::setKindChecked(int kind, bool on)
{
    for (int row = 1; row < model->rowCount(); ++row) {
        // Each change passes through slotItemChecked, which carries it to rows with the same
        // address and, when clearing, unchecks the kind's box.
        if (isUnitRow(row) && kindMatches(rowKind(row), kind))
            model->item(row, kCheckColumn)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void KywgNvrUpgrade::updateCheckAll()
{
    ui->ckBoxAll->setChecked(ui->ckBoxDvr->isChecked() && ui->ckBoxIPCam->isChecked());
}

// Locks the unit rows while the NVR itself is selected and unlocks them afterwards. Locking also
// clears their checks, so no channel stays selected out of the user's reach; unlocking does not
// bring the checks back.
void KywgNvrUpgrade::setSelfNvrMode(bool on)
{
    ui->channelBox->setEnabled(!on);
    const Qt::ItemFlags unlocked = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    for (int row = 1; row < model->rowCount(); ++row) {
        // Rows without a unit were made with no flags and must stay so; unlocking would make them
        // selectable.
        if (!isUnitRow(row))
            continue;
        if (on)
            model->item(row, kCheckColumn)->setCheckState(Qt::Unchecked);
        for (int column = 0; column < KYNvrUnitTable::kColumns; ++column) {
            if (QStandardItem *cell = model->item(row, column))
                cell->setFlags(on ? Qt::NoItemFlags : unlocked);
        }
    }
}

// Bit n - 1 stands for channel n: rows 1 and 3 give 1 + 4 = 5, and row 32 gives the top bit. The
// row limit keeps the shift within the 32 bits.
quint32 KywgNvrUpgrade::checkedChannelMask(int kind) const
{
    quint32 mask = 0;
    for (int row = 1; row <= kMaskChannels && row < model->rowCount(); ++row) {
        if (isUnitRow(row) && kindMatches(rowKind(row), kind)
            && model->item(row, kCheckColumn)->checkState() == Qt::Checked)
            mask |= quint32(1) << (row - 1);
    }
    return mask;
}

int KywgNvrUpgrade::checkedRowBeyondMask() const
{
    for (int row = kMaskChannels + 1; row < model->rowCount(); ++row) {
        if (isUnitRow(row) && model->item(row, kCheckColumn)->checkState() == Qt::Checked)
            return row;
    }
    // Row 0 is the NVR and is not searched, so 0 can mean that none was found.
    return 0;
}

void KywgNvrUpgrade::slotSelfNvrChecked(bool on)
{
    if (QStandardItem *nvr = model->item(0, kCheckColumn))
        nvr->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // Needed even though a changed cell has already led here through slotItemChecked: with no
    // table yet there is no cell to report. A repeated call changes nothing.
    setSelfNvrMode(on);
}

void KywgNvrUpgrade::slotCheckedAll(bool on)
{
    // setChecked does not run the two boxes' own slots, so the rows are set separately below.
    ui->ckBoxDvr->setChecked(on);
    ui->ckBoxIPCam->setChecked(on);
    setKindChecked(KY_NVR_UNIT_DVR, on);
    setKindChecked(KY_NVR_UNIT_IPCAM, on);
}

void KywgNvrUpgrade::slotDvrChecked(bool isCk)
{
    setKindChecked(KY_NVR_UNIT_DVR, isCk);
    // After the rows, since clearing them may uncheck boxes on the way.
    updateCheckAll();
}

void KywgNvrUpgrade::slotIPCamChecked(bool isCk)
{
    setKindChecked(KY_NVR_UNIT_IPCAM, isCk);
    updateCheckAll();
}

// Keeps boxes and rows in step after any change to a cell. Flag changes made by setSelfNvrMode
// arrive here too; a cell without a check state counts as unchecked, which fits, as that mode
// leaves no unit checked.
void KywgNvrUpgrade::slotItemChecked(QStandardItem *cell)
{
    if (!cell)
        return;
    const int row = cell->row();
    const int column = cell->column();
    if (row == 0 && column == kCheckColumn) {
        const bool on = cell->checkState() == Qt::Checked;
        ui->ckBoxSelfNvr->setChecked(on);
        setSelfNvrMode(on);
        return;
    }
    // Rows that share an address are one unit on several channels: they are
    // selected and cleared together. Setting a state a row already has
    // reports nothing, so the copying comes to an end.
    const Qt::CheckState state =
        cell->data(Qt::CheckStateRole).isValid() ? cell->checkState() : Qt::Unchecked;
    const QStandardItem *ipCell = model->item(row, kChannelIpColumn);
    const QString ip = ipCell ? ipCell->text() : QString();
    // If rows 2 and 5 share an address, checking 2 checks 5; the report from 5 finds 2 already
    // checked and ends there. A row without an IP cell skips the loop.
    for (int other = 1; ipCell && other < model->rowCount(); ++other) {
        if (other == row || !isUnitRow(other))
            continue;
        const QStandardItem *otherIp = model->item(other, kChannelIpColumn);
        if (otherIp && otherIp->text() == ip)
            model->item(other, kCheckColumn)->setCheckState(state);
    }
    // One cleared unit means its kind is no longer fully selected, so that box and the one for all
    // go off. Checking the last unit by hand does not turn them on again.
    if (column == kCheckColumn && state != Qt::Checked) {
        const int kind = rowKind(row);
        if (kind == KY_NVR_UNIT_DVR || kind == KY_NVR_UNIT_NVR)
            ui->ckBoxDvr->setChecked(false);
        else
            ui->ckBoxIPCam->setChecked(false);
        updateCheckAll();
    }
}

// ---------------------------------------------------------------- image files

bool KywgNvrUpgrade::fileExists(const QString &path)
{
    // isFile turns down a directory, which a typed path could name.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void KywgNvrUpgrade::selectImageFile(int kind)
{
    const bool camera = kind == KY_NVR_UNIT_IPCAM;
    QLineEdit *field = camera ? ui->lineEditIPCamBrowse : ui->lineEditNvrDvrBrowse;
    const QString caption = camera ? tr("Upgrade IPCAM Image File") : tr("Upgrade DVR/NVR Image File");
    const QString filter = tr("Upgrade File (*.%1);;All Files (*.*)").arg(camera ? QStringLiteral("img") : QStringLiteral("bin"));
    // The picker opens at the file chosen before, or in the home directory for an empty field.
    // Cancelling returns an empty string and leaves the field as it was.
    const QString start = field->text().isEmpty() ? QDir::homePath() : field->text();
    const QString chosen = QFileDialog::getOpenFileName(this, caption, start, filter);
    if (!chosen.isEmpty())
        field->setText(chosen);
}

void KywgNvrUpgrade::slotSetDvrFile()
{
    selectImageFile(KY_NVR_UNIT_DVR);
}

void KywgNvrUpgrade::slotSetIPCamFile()
{
    selectImageFile(KY_NVR_UNIT_IPCAM);
}

// ---------------------------------------------------------------- run

void KywgNvrUpgrade::slotUpgrade()
{
    if (model->rowCount() == 0)
        return;
    // A channel above 32 has no bit in the mask the NVR takes.
    if (const int beyond = checkedRowBeyondMask()) {
        warn(tr("Channel %1 cannot be upgraded through the NVR: only channels 1 to %2 can.")
                 .arg(beyond)
                 .arg(kMaskChannels));
        return;
    }
    const QStandardItem *nvrCell = model->item(0, kCheckColumn);
    const bool nvr = nvrCell && nvrCell->checkState() == Qt::Checked;
    const quint32 dvrMask = checkedChannelMask(KY_NVR_UNIT_DVR);
    const quint32 camMask = checkedChannelMask(KY_NVR_UNIT_IPCAM);
    // Channel 32 alone would go out as "Firmware": the NVR would load the
    // image into itself.
    if (!nvr && (dvrMask == ZARIM_CHANNEL_MASK_TOP_BIT || camMask == ZARIM_CHANNEL_MASK_TOP_BIT)) {
        // Each mask is sent in a run of its own, so each is tested by itself: channel 32 as the
        // only DVR is refused even when cameras are checked. Channels 1 and 32 of the same kind
        // pass.
        warn(tr("Channel %1 cannot be upgraded alone through the NVR; select another channel with it.")
                 .arg(kMaskChannels));
        return;
    }

    const QString host = siteText(site->ip);
    const int port = site->port;
    const QString user = siteText(site->id);
    const QString password = siteText(site->pw);
    const int protocolType = int(site->protocoltype);
    const QString dvrImage = ui->lineEditNvrDvrBrowse->text();
    const QString camImage = ui->lineEditIPCamBrowse->text();

    // Made on first use and shared by both runs. It has no parent, so this pointer alone owns it
    // and deletes it on every return.
    std::unique_ptr<KYWGUpgradeDialog> upgrade;
    auto makeDialog = [&] {
        if (!upgrade) {
            upgrade = std::make_unique<KYWGUpgradeDialog>(true, nullptr);
            upgrade->setWorkerTiming(upgradeTiming);
        }
        return upgrade.get();
    };

    // Checked before the camera run starts, so a missing or unknown recorder image stops the whole
    // upgrade before anything is sent.
    if (nvr || dvrMask != 0) {
        if (!fileExists(dvrImage)) {
            warn(tr("Not found DVR/NVR Image file."));
            // Opens the file picker once this slot has returned; the user then starts the upgrade
            // again.
            QTimer::singleShot(0, this, &KywgNvrUpgrade::slotSetDvrFile);
            return;
        }
        if (!makeDialog()->checkFirmwareFile(dvrImage)) {
            warn(tr("Unknown DVR/NVR Image file."));
            return;
        }
        // The mask 0 addresses the NVR itself. The run ends here, whatever the channel masks hold.
        if (nvr) {
            KY_LOG << "Upgrade NVR:" << siteText(site->name);
            if (upgrade->startUpgrade(host, port, user, password, dvrImage, protocolType, 0))
                upgrade->exec();
            return;
        }
    }
    if (!nvr && dvrMask == 0 && camMask == 0) {
        QMessageBox::information(this, QString::fromLatin1(KY_PRODUCT_NAME), tr("Not selected channel."),
                                 QMessageBox::Ok);
        return;
    }
    if (camMask != 0) {
        if (!fileExists(camImage)) {
            warn(tr("Not found IPCAM Image file."));
            QTimer::singleShot(0, this, &KywgNvrUpgrade::slotSetIPCamFile);
            return;
        }
        // Logged in hexadecimal: channels 1 and 5 are 1 + 16 = 17 and show as 11.
        KY_LOG << "Upgrade IPCAM Ch:" << QString::number(camMask, 16);
        // Set only when a recorder run is to follow, as that run cannot begin until exec returns.
        makeDialog()->autoClose = dvrMask != 0;
        // A camera run that does not start also gives up the recorder run.
        if (!upgrade->startUpgrade(host, port, user, password, camImage, protocolType, camMask))
            return;
        upgrade->exec();
    }
    if (dvrMask == 0)
        return;
    KY_LOG << "Upgrade DVR/NVR Ch:" << QString::number(dvrMask, 16);
    // The dialog may be the one from the camera run, which left this on.
    makeDialog()->autoClose = false;
    if (upgrade->startUpgrade(host, port, user, password, dvrImage, protocolType, dvrMask))
        upgrade->exec();
}
