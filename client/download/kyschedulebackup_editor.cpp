// The schedule editor: the site tree, the table of schedule entries, Add,
// Modify and Delete through the download dialog in its schedule mode, and
// the schedule file read when it opens and written when it closes.
#include "client/download/kyschedulebackup.h"

#include "client/download/kybackuputility.h"
#include "client/download/kyschedulebackuptable.h"
#include "client/forms/kyschedulebackupform.h"
#include "client/shell/settingsapplicationname.h"
#include "common/backup/kyscheduleresults.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kyprivatefile.h"
#include "common/sites/kysitemanager.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeWidget>

KYScheduleBackup::KYScheduleBackup(const QString &dateTimeFormat, const QString &dateFormatText,
                                   const QString &timeFormatText, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_KYScheduleBackup)
{
    ui->setupUi(this);
    ui->addBtn->setEnabled(false);
    ui->modBtn->setEnabled(false);
    ui->delBtn->setEnabled(false);
    dateFormat = dateFormatText;
    timeFormat = timeFormatText;

    schTable = ui->schTable;
    model = new QStandardItemModel();
    // The table builds and reads its rows through its own model field, not through the view's
    // setModel. It has to be set before setHeaderLabels, which returns without a word when the
    // field is null.
    schTable->model = model;
    schTable->setHeaderLabels();
    schTable->setModel(model);
    // addBackupInfo writes cell texts with these formats, so they must be in place before the
    // first row. loadTable runs later from the event loop and finds them set.
    schTable->dateTimeFormat = dateTimeFormat;
    schTable->dateFormat = dateFormatText;
    schTable->timeFormat = timeFormatText;

    results = std::make_unique<KYScheduleResults>(KYScheduleResults::path(scheduleDataFolder()));

    connect(ui->treeRemoteSite, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { slotClickedSite(item); });
    connect(schTable, &KYScheduleBackupTable::sigDoubleClickedTable, this, &KYScheduleBackup::slotModSchDl);
    connect(schTable, &KYScheduleBackupTable::sigAddSite, this, &KYScheduleBackup::slotAddSchDl);
    connect(schTable, &QTableView::clicked, this, &KYScheduleBackup::slotClickedSchTable);
    connect(ui->addBtn, &QPushButton::clicked, this, &KYScheduleBackup::slotAddSchDl);
    connect(ui->modBtn, &QPushButton::clicked, this, &KYScheduleBackup::slotModSchDl);
    connect(ui->delBtn, &QPushButton::clicked, this, &KYScheduleBackup::slotDelSchDl);
    connect(ui->closeBtn, &QPushButton::clicked, this, &QWidget::close);

    // Inside the modal loop, once exec() runs.
    QMetaObject::invokeMethod(this, &KYScheduleBackup::loadTable, Qt::QueuedConnection);
}

void KYScheduleBackup::fillSiteTree()
{
    if (!ui)
        return;
    ui->treeRemoteSite->clear();
    if (KYSiteManager *registry = scheduleSiteRegistry())
        registry->fillTree(ui->treeRemoteSite, KY_FILL_TREE_SETUP);
    // With no sites to show, the tree still gets one folder. It sits at the top level, so
    // slotClickedSite leaves Add disabled for it.
    if (ui->treeRemoteSite->topLevelItemCount() == 0) {
        auto *item = new QTreeWidgetItem(ui->treeRemoteSite);
        item->setText(0, tr("My Site"));
        item->setIcon(0, QIcon(QStringLiteral(":/img/dvr_cam/folder.png")));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
        item->setExpanded(true);
    }
}

void KYScheduleBackup::loadTable()
{
    if (!ui)
        return;
    const KYScheduleFile::Contents contents = KYScheduleFile::readLogged(KYScheduleFile::path(scheduleDataFolder()));
    // The loop takes a copy of each record, because addBackupInfo gets a pointer it can write to:
    // a record without an id is given one there. The result text is looked up separately by the
    // entry's id.
    for (backupInfo record : contents.records)
        schTable->addBackupInfo(&record, false, getSchResult(record.scheduleUuid));
    schTable->refreshView();
}

// Reads every row back through getBackupInfo, so a daily entry is written with today's span and
// tomorrow's start. An empty table is written too, as an empty list, which is how deleted entries
// leave the file.
void KYScheduleBackup::saveTable()
{
    const QString path = KYScheduleFile::path(scheduleDataFolder());
    QList<backupInfo> records;
    for (int row = 0; row < model->rowCount(); ++row) {
        backupInfo record;
        if (schTable->getBackupInfo(&record, row))
            records.append(record);
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // The tests run left to right: the folder is made sure of before the write, and neither is
    // tried with an empty path.
    if (path.isEmpty() || !KYPrivateFile::ensureFolder(path.left(slash)) || !KYScheduleFile::write(path, records)) {
        KY_WARN << "Cannot open file:" << path;
        QMessageBox box(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME),
                        tr("The schedule download list could not be saved:\n%1").arg(path), QMessageBox::Ok, this);
        // Keeps a path with markup characters from being read as rich text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// Runs the dialog in schedule mode on the caller's entry, which it changes in place. The exit code
// of exec() is not looked at: an entry that comes back without a channel counts as nothing to
// store.
bool KYScheduleBackup::editEntry(const siteInfo *entrySite, backupInfo *entry)
{
    KYBackupUtility dialog(entrySite, dateFormat, timeFormat, true, entry, this);
    dialog.exec();
    return !entry->channels.isEmpty();
}

void KYScheduleBackup::updateEditButtons()
{
    const bool valid = schTable->currentIndex().isValid();
    ui->modBtn->setEnabled(valid);
    ui->delBtn->setEnabled(valid);
}

void KYScheduleBackup::slotAddSchDl()
{
    QTreeWidgetItem *item = ui->treeRemoteSite->currentItem();
    // A drop reaches this slot without passing the Add button, so a missing item or one without a
    // site id, such as the My Site folder, is turned away here.
    const QString uuid = item ? item->data(0, KY_ITEM_ROLE_UUID).toString() : QString();
    if (uuid.isEmpty()) {
        KY_LOG << "Not found uuid";
        return;
    }
    KYSiteManager *registry = scheduleSiteRegistry();
    const siteInfo *entrySite = registry ? registry->findSite(uuid) : nullptr;
    if (!entrySite) {
        KY_LOG << "Not found siteInfo";
        return;
    }
    ui->addBtn->setEnabled(true);
    backupInfo entry;
    entry.run = true;
    if (!editEntry(entrySite, &entry))
        return;
    schTable->addBackupInfo(&entry, false, QString());
    if (schTable->currentIndex().isValid())
        updateEditButtons();
}

void KYScheduleBackup::slotModSchDl()
{
    backupInfo entry;
    // Row -1 stands for the current row.
    if (schTable->getBackupInfo(&entry, -1)) {
        KYSiteManager *registry = scheduleSiteRegistry();
        const siteInfo *entrySite = registry ? registry->findSite(entry.uuid) : nullptr;
        if (!entrySite) {
            KY_LOG << "Not found siteInfo";
            QMessageBox box(QMessageBox::Question, QLatin1String(KY_PRODUCT_NAME),
                            tr("Cannot find site information.\nPlease re-add after removing it in table.\nDo you "
                               "want to remove it?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setDefaultButton(QMessageBox::No);
            if (box.exec() == QMessageBox::Yes)
                slotDelSchDl();
            return;
        }
        if (editEntry(entrySite, &entry)) {
            // A changed entry is a new one: its old result goes with its old identity.
            if (results)
                results->remove(entry.scheduleUuid);
            // Cleared only after the stored result was removed under the old id. The empty id
            // makes addBackupInfo create a new one for the row it replaces.
            entry.scheduleUuid.clear();
            schTable->addBackupInfo(&entry, true, QString());
        }
    }
    if (!schTable->currentIndex().isValid())
        updateEditButtons();
}

void KYScheduleBackup::slotDelSchDl()
{
    schTable->delBackupInfo();
    // After a removal the view makes a neighbouring row current, so the buttons stay as they are.
    // With the last row gone there is no current row and both are turned off.
    if (!schTable->currentIndex().isValid())
        updateEditButtons();
}

void KYScheduleBackup::slotClickedSite(QTreeWidgetItem *item)
{
    ui->addBtn->setEnabled(item && item->parent());
}

void KYScheduleBackup::slotClickedSchTable(const QModelIndex &index)
{
    if (index.isValid() && index.row() >= 0 && index.column() >= 0 && model) {
        schTable->setCurrentIndex(index);
        ui->modBtn->setEnabled(true);
        ui->delBtn->setEnabled(true);
    } else {
        ui->modBtn->setEnabled(false);
        ui->delBtn->setEnabled(false);
    }
}

void KYScheduleBackup::closeEvent(QCloseEvent *event)
{
    if (ui)
        saveTable();
    // The dialog closes even if saving failed; saveTable has told the user by then.
    event->accept();
}
