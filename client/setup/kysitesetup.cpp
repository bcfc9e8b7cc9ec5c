#include "client/setup/kysitesetup.h"

#include "client/setup/kyfoldername.h"
#include "client/setup/kysetupmessage.h"
#include "client/setup/kysiteadd.h"
#include "platform/log/tracelog.h"
#include "common/sites/discovercgireply.h"
#include "common/sites/kydiscovery.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/web/kywebclient.h"
#include "ui_kysitesetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIntValidator>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const char kAddedPrefix[] = "n";
const char kNewFolderIcon[] = ":/img/dvr_cam/folder.png";
const char kAcceptedIndicator[] = "ZARIM"; // with its NUL: six bytes
constexpr int kMaxFindPortText = 99999;
constexpr int kMaxFindPort = 0xFFFF;
const Qt::ItemFlags kAddedItemFlags = Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;

QTreeWidgetItem *newFolderItem(QTreeWidget *tree, const QString &name)
{
    auto *folder = new QTreeWidgetItem(tree);
    folder->setText(0, name);
    folder->setIcon(0, QIcon(QLatin1String(kNewFolderIcon)));
    folder->setFlags(kAddedItemFlags);
    folder->setExpanded(true);
    return folder;
}

bool isAccepted(const discoverInfo &unit)
{
    return std::memcmp(unit.image, kAcceptedIndicator, sizeof kAcceptedIndicator) == 0;
}

} // namespace

KYSiteSetup::KYSiteSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KYSiteSetup)
    , http(new KYWebClient(this))
{
    ui->setupUi(this);
    if (KYSetupMessage::russianTranslationPresent())
        setMinimumSize(741, 597);
    ui->lineEditPort->setValidator(new QIntValidator(0, kMaxFindPortText, ui->lineEditPort));
    ui->btnFindUnit->setEnabled(false);

    connect(ui->btnRefreshNetwork, &QPushButton::clicked, this, &KYSiteSetup::refreshNetwork);
    connect(ui->btnAddSite, &QPushButton::clicked, this, &KYSiteSetup::addSite);
    connect(ui->btnFindAddSite, &QPushButton::clicked, this, &KYSiteSetup::addFindSite);
    connect(ui->btnNewFolder, &QPushButton::clicked, this, &KYSiteSetup::newFolder);
    connect(ui->btnDelete, &QPushButton::clicked, this, &KYSiteSetup::deleteSite);
    connect(ui->btnMoveUp, &QPushButton::clicked, this, &KYSiteSetup::moveUpSite);
    connect(ui->btnMoveDown, &QPushButton::clicked, this, &KYSiteSetup::moveDownSite);
    connect(ui->btnFindUnit, &QPushButton::clicked, this, &KYSiteSetup::FindUnit);
    connect(http, &KYWebClient::requestFinished, this, &KYSiteSetup::httpDone);
    connect(ui->btnApply, &QPushButton::clicked, this, &KYSiteSetup::applySetup);
    connect(ui->btnCancel, &QPushButton::clicked, this, &KYSiteSetup::cancel);
    connect(ui->lineEditAddress, &QLineEdit::textEdited, this, &KYSiteSetup::slotEditdIpPort);
    connect(ui->lineEditPort, &QLineEdit::textEdited, this, &KYSiteSetup::slotEditdIpPort);
}

KYSiteSetup::~KYSiteSetup()
{
    http->abort();
    endFindWait();
    delete ui;
    clearSetupLists();
    delete discovery;
}

QTreeWidget *KYSiteSetup::siteTree() const
{
    return ui->treeRemoteSite;
}

QTreeWidget *KYSiteSetup::lanTree() const
{
    return ui->treeSiteInNetwork;
}

void KYSiteSetup::clearSetupLists()
{
    addedUnits.clear();
    removedUuids.clear();
}

discoverInfo *KYSiteSetup::findAddedUnit(const QString &uuid) const
{
    const QByteArray text = uuid.toUtf8();
    for (const auto &unit : addedUnits) {
        if (unit->uuidText() == text)
            return unit.get();
    }
    return nullptr;
}

KYAddedUnitLookup KYSiteSetup::addedUnitLookup() const
{
    return [this](const QString &uuid, KYAddedUnit *unit) {
        const discoverInfo *found = findAddedUnit(uuid);
        if (!found || !unit)
            return false;
        unit->reply = QByteArray(reinterpret_cast<const char *>(found->image), qsizetype(sizeof found->image));
        unit->id = siteTextBytes(found->id, sizeof found->id);
        unit->pw = siteTextBytes(found->pw, sizeof found->pw);
        return true;
    };
}

bool KYSiteSetup::isExistSiteName(QTreeWidgetItem *root, const QString &name)
{
    for (int f = 0; root && f < root->childCount(); ++f) {
        if (isExistChildName(root->child(f), name))
            return true;
    }
    return false;
}

// ---- opening and the LAN list ----------------------------------------------------------------

void KYSiteSetup::loadForRemoteSite()
{
    // Entries of an earlier, cancelled opening name items that no longer exist.
    clearSetupLists();
    // A new opening: a search that cannot run is told once again.
    m_shownDiscoveryError.clear();

    QTreeWidget *tree = ui->treeRemoteSite;
    tree->clear();
    if (m_sites)
        m_sites->fillTree(tree, KY_FILL_TREE_SETUP);
    if (tree->topLevelItemCount() == 0)
        newFolderItem(tree, tr("My Site"));

    QTreeWidget *lan = ui->treeSiteInNetwork;
    lan->clear();
    if (discovery) {
        discovery->fillTree(lan);
    } else {
        discovery = new KYDiscovery();
        const bool started = discovery->discoverStart(lan);
        KY_LOG << "discoverStart";
        if (!started)
            reportDiscoveryFailure();
    }
    ui->lineEditAddress->clear();
    ui->lineEditPort->clear();
    slotEditdIpPort(QString());
}

void KYSiteSetup::refreshNetwork()
{
    if (!discovery)
        return;
    ui->treeSiteInNetwork->clear();
    if (!discovery->discoverStart(ui->treeSiteInNetwork))
        reportDiscoveryFailure();
}

void KYSiteSetup::reportDiscoveryFailure()
{
    const QString message = discovery ? discovery->broadcastError() : QString();
    KY_WARN << "LAN search not running:" << message;
    // The operator read it already in this opening: Refresh does not repeat it.
    if (message == m_shownDiscoveryError)
        return;
    m_shownDiscoveryError = message;
    if (isVisible())
        KYSetupMessage::warning(message, this);
    else
        m_pendingDiscoveryError = message;
}

void KYSiteSetup::stopDiscovery()
{
    if (!discovery)
        return;
    discovery->stop();
    KY_LOG << "stopdiscover";
}

// ---- adding units ----------------------------------------------------------------------------

QTreeWidgetItem *KYSiteSetup::targetFolder() const
{
    QTreeWidgetItem *current = ui->treeRemoteSite->currentItem();
    if (current)
        return current->parent() ? current->parent() : current;
    return ui->treeRemoteSite->topLevelItem(0);
}

bool KYSiteSetup::runSiteAdd(KYSiteAdd &dialog)
{
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (dialog.siteName.isEmpty())
            continue;
        if (isExistSiteName(ui->treeRemoteSite->invisibleRootItem(), dialog.siteName)) {
            KYSetupMessage::warning(tr("The same name already exists.\nPlease use another name."));
            continue;
        }
        return true;
    }
}

void KYSiteSetup::addUnit(const discoverInfo &found, const KYSiteAdd &dialog, QTreeWidgetItem *folder)
{
    auto copy = std::make_unique<discoverInfo>(found);
    copy->setLogin(dialog.userId.toUtf8(), dialog.userPw.toUtf8());
    copy->setNetwork(dialog.ip.toUtf8(), dialog.mask.toUtf8(), dialog.gateway.toUtf8(), dialog.port);
    // Every added entry names its own record, also when one unit is added twice.
    discoverInfo::setText(copy->uuid, sizeof copy->uuid, discovery::newUuidText());

    auto *item = new QTreeWidgetItem(folder);
    item->setText(0, dialog.siteName);
    const QString icon = KYDiscovery::iconPath(copy->unitType());
    if (!icon.isEmpty())
        item->setIcon(0, QIcon(icon));
    item->setFlags(kAddedItemFlags);
    item->setData(0, KY_ITEM_ROLE_UUID, QLatin1String(kAddedPrefix) + QString::fromLatin1(copy->uuidText()));
    addedUnits.push_back(std::move(copy));
    ui->btnApply->setEnabled(true);
}

void KYSiteSetup::addSite()
{
    QTreeWidgetItem *lanItem = ui->treeSiteInNetwork->currentItem();
    if (!lanItem) {
        KYSetupMessage::warning(tr("Please select a site item to add."));
        return;
    }
    QTreeWidgetItem *folder = targetFolder();
    if (lanItem->parent())
        lanItem = lanItem->parent();
    const QByteArray uuid = lanItem->data(0, KY_ITEM_ROLE_UUID).toString().toUtf8();
    // The search's list is read only once its receive loop has ended.
    stopDiscovery();
    const discoverInfo *found = discovery ? discovery->unitByUuid(uuid) : nullptr;
    if (!found || !folder)
        return;

    KYSiteAdd dialog(found->mac(), discovery->settings());
    dialog.siteName = lanItem->text(0);
    dialog.ip = QString::fromUtf8(found->ip());
    dialog.mask = QString::fromUtf8(found->netmask());
    dialog.gateway = QString::fromUtf8(found->gateway());
    dialog.port = quint16(found->port());
    dialog.setFields();
    if (runSiteAdd(dialog))
        addUnit(*found, dialog, folder);
}

void KYSiteSetup::addFindSite()
{
    if (!isAccepted(foundUnit))
        return;
    QTreeWidgetItem *folder = targetFolder();
    if (!folder)
        return;
    stopDiscovery();

    KYSiteAdd dialog(foundUnit.mac(), discovery ? discovery->settings() : DiscoverySettings::loadApplication());
    dialog.siteName = QString::fromUtf8(foundUnit.name());
    // The address and port the unit answered on, not what the fields hold now.
    dialog.ip = QString::fromUtf8(foundUnit.ip());
    dialog.mask = QString::fromUtf8(foundUnit.netmask());
    dialog.gateway = QString::fromUtf8(foundUnit.gateway());
    dialog.port = quint16(foundUnit.port());
    dialog.setFields();
    if (!runSiteAdd(dialog))
        return;
    addUnit(foundUnit, dialog, folder);
    endFindWait();
    clearFoundUnit();
}

// ---- folders, deletion and order ------------------------------------------------------------------

void KYSiteSetup::newFolder()
{
    QString name;
    if (!KYFolderName::askFolderName(tr("Add new folder"), tr("My Site"), ui->treeRemoteSite->invisibleRootItem(),
                                     &name))
        return;
    newFolderItem(ui->treeRemoteSite, name);
    ui->btnApply->setEnabled(true);
}

void KYSiteSetup::deleteSite()
{
    QTreeWidget *tree = ui->treeRemoteSite;
    const int folders = tree->topLevelItemCount();
    if (folders == 0 || (folders == 1 && tree->topLevelItem(0)->childCount() == 0))
        return;
    QTreeWidgetItem *item = tree->currentItem();
    if (!item) {
        KYSetupMessage::warning(tr("Please select a site or folder to remove."));
        return;
    }
    const bool unit = item->parent() != nullptr;
    if (!unit && item->childCount() > 0)
        return;
    if (!KYSetupMessage::question(tr("Are you sure do you want to delete?")))
        return;
    if (unit) {
        const QString uuid = item->data(0, KY_ITEM_ROLE_UUID).toString();
        if (uuid.startsWith(QLatin1String(kAddedPrefix))) {
            const discoverInfo *added = findAddedUnit(uuid.mid(1));
            const auto at = std::find_if(addedUnits.begin(), addedUnits.end(),
                                         [added](const auto &entry) { return entry.get() == added; });
            if (added && at != addedUnits.end())
                addedUnits.erase(at);
        } else {
            removedUuids.append(uuid);
        }
    }
    delete item;
    ui->btnApply->setEnabled(true);
}

void KYSiteSetup::moveSite(bool up)
{
    QTreeWidget *tree = ui->treeRemoteSite;
    QTreeWidgetItem *item = tree->currentItem();
    if (!item)
        return;
    const int step = up ? -1 : 1;
    QTreeWidgetItem *folder = item->parent();
    if (!folder) {
        const int target = tree->indexOfTopLevelItem(item) + step;
        if (target < 0 || target >= tree->topLevelItemCount())
            return;
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
        tree->insertTopLevelItem(target, item);
        item->setExpanded(true);
    } else {
        const int index = folder->indexOfChild(item);
        const int target = index + step;
        if (target >= 0 && target < folder->childCount()) {
            folder->takeChild(index);
            folder->insertChild(target, item);
        } else {
            // Past the folder's edge: to the end of the folder above, or the
            // start of the folder below.
            QTreeWidgetItem *next = tree->topLevelItem(tree->indexOfTopLevelItem(folder) + step);
            if (!next)
                return;
            folder->takeChild(index);
            next->insertChild(up ? next->childCount() : 0, item);
            next->setExpanded(true);
        }
    }
    tree->setCurrentItem(item);
    ui->btnApply->setEnabled(true);
}

void KYSiteSetup::moveUpSite()
{
    moveSite(true);
}

void KYSiteSetup::moveDownSite()
{
    moveSite(false);
}

// ---- OK and Cancel -------------------------------------------------------------------------------

void KYSiteSetup::applySetup()
{
    m_saved = false;
    emit refreshTree(ui->treeRemoteSite);
    if (!m_saved) {
        // Registry, connections and this dialog's edits stay as they were.
        KYSetupMessage::warning(tr("The site list could not be saved.\nThe changes are kept in this dialog."), this);
        return;
    }
    KYSetupMessage::information(tr("Configuration is saved."));
    endFindWait();
    resetDirectFind();
    accept();
}

void KYSiteSetup::cancel()
{
    endFindWait();
    resetDirectFind();
    close();
}

void KYSiteSetup::clearFoundUnit()
{
    for (QLabel *label : {ui->labelName, ui->labelModel, ui->labelMac, ui->labelCamera, ui->labelVer})
        label->clear();
    ui->btnFindAddSite->setEnabled(false);
    foundUnit = discoverInfo();
}

void KYSiteSetup::resetDirectFind()
{
    clearFoundUnit();
    ui->btnApply->setEnabled(false);
}

void KYSiteSetup::closeEvent(QCloseEvent *event)
{
    stopDiscovery();
    QDialog::closeEvent(event);
}

void KYSiteSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The wait cursor the main window set before filling the trees.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (!m_pendingDiscoveryError.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            const QString message = std::exchange(m_pendingDiscoveryError, QString());
            if (!message.isEmpty())
                KYSetupMessage::warning(message, this);
        });
    }
}

void KYSiteSetup::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

// ---- direct find -------------------------------------------------------------------------------

void KYSiteSetup::slotEditdIpPort(const QString &)
{
    ui->btnFindUnit->setEnabled(!ui->lineEditAddress->text().isEmpty() && !ui->lineEditPort->text().isEmpty());
}

void KYSiteSetup::endFindWait()
{
    if (!findTimerId)
        return;
    killTimer(findTimerId);
    findTimerId = 0;
    QApplication::restoreOverrideCursor();
}

void KYSiteSetup::FindUnit()
{
    // A new find replaces the running one, its wait and its request.
    endFindWait();
    http->abort();
    clearFoundUnit();

    const QString address = ui->lineEditAddress->text();
    const QString portText = ui->lineEditPort->text();
    const int port = portText.isEmpty() ? kDefaultFindPort : portText.toInt();
    if (port < 1 || port > kMaxFindPort) {
        KYSetupMessage::warning(tr("The port must be a number from 1 to 65535."), this);
        return;
    }
    if (address.toUtf8().size() > DiscoverCgiReply::kMaxHostBytes) {
        KYSetupMessage::warning(tr("The address is too long."), this);
        return;
    }
    findHost = address;
    findPort = port;
    http->setHost(findHost, quint16(findPort), false);
    m_findRequest = http->get(DiscoverCgiReply::requestPath());

    findTimerId = startTimer(m_findTimeoutMs);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->btnFindUnit->setEnabled(false);
    ui->btnFindAddSite->setEnabled(false);
}

void KYSiteSetup::httpDone(int id, bool error, const QByteArray &body)
{
    // Only the current find's reply counts.
    if (id != m_findRequest)
        return;
    const DiscoverCgiReply::Result reply =
        DiscoverCgiReply::read(error ? QByteArray() : body, findHost.toUtf8(), quint16(findPort), &foundUnit);
    if (reply.lines.isEmpty())
        return;
    if (reply.accepted) {
        ui->labelName->setText(reply.name);
        ui->labelModel->setText(reply.model);
        ui->labelMac->setText(foundUnit.macText());
        ui->labelCamera->setText(QString::number(foundUnit.camera()));
        ui->labelVer->setText(foundUnit.versionText());
        ui->btnFindAddSite->setEnabled(true);
    }
    if (findTimerId) {
        endFindWait();
        ui->btnFindUnit->setEnabled(true);
        ui->btnFindAddSite->setEnabled(true);
    }
}

void KYSiteSetup::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != findTimerId)
        return;
    endFindWait();
    ui->btnFindUnit->setEnabled(true);
    ui->btnFindAddSite->setEnabled(true);
    if (foundUnit.uuidText().isEmpty())
        KYSetupMessage::warning(tr("Not found!"));
}
