/*
 * Shows schedule entries as table rows and turns rows back into entries, with the item model as
 * the only store. addBackupInfo writes an entry into eight cells: readable text for the eye and
 * the exact values in item roles. getBackupInfo reads the same cells and roles, so the two must
 * change together. The owner hands over the model and the date and time formats before rows are
 * added, since adding and reading give up on a null model. Double clicks and drops are passed on
 * as signals and leave the rows untouched.
 */
#include "client/download/kyschedulebackuptable.h"

#include "platform/log/tracelog.h"
#include "common/sites/siteinfo.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QUuid>

namespace {

// Roles of the cells beyond what they show.
enum : int {
    // Numbers are reused from column to column, so a role has a meaning only together with its
    // cell: UserRole + 1 is the site's id in Site, the daily flag in Start Process and the entry's
    // id in Result.
    RoleSiteUuid = Qt::UserRole + 1,     // Site
    RoleDeviceType = Qt::UserRole + 2,
    RoleEveryday = Qt::UserRole + 1,     // Start Process
    RoleMoment = Qt::UserRole + 2,       // Start Process, From, To: the date-time itself
    RoleFileFormat = Qt::UserRole + 1,   // File
    RoleSplit = Qt::UserRole + 2,
    RoleSplitSize = Qt::UserRole + 3,
    RoleToLocal = Qt::UserRole + 4,
    RoleDeviceIndex = Qt::UserRole + 5,
    RoleDiskId0 = Qt::UserRole + 6,
    RoleDiskId1 = Qt::UserRole + 7,
    RoleDstFlags = Qt::UserRole + 8,
    RoleChannels = Qt::UserRole + 1,     // Channel
    RoleScheduleUuid = Qt::UserRole + 1, // Result
};

QStandardItem *textItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    // The site and file names are read back from the shown text, so typing into a cell would
    // change the entry.
    item->setEditable(false);
    return item;
}

} // namespace

KYScheduleBackupTable::KYScheduleBackupTable(QWidget *parent) : QTableView(parent)
{
    setAcceptDrops(true);
}

KYScheduleBackupTable::~KYScheduleBackupTable() = default;

QString KYScheduleBackupTable::unitTypeIcon(int deviceType)
{
    switch (deviceType) {
    case KY_UNIT_TYPE_DVR:
        return QStringLiteral(":/img/dvr_cam/dvrConnected.png");
    case KY_UNIT_TYPE_NVR:
        return QStringLiteral(":/img/dvr_cam/nvrConnected.png");
    case KY_UNIT_TYPE_IPCAM:
        return QStringLiteral(":/img/dvr_cam/ipcamConnected.png");
    default:
        return QString();
    }
}

void KYScheduleBackupTable::setHeaderLabels()
{
    if (!model)
        return;
    model->setHorizontalHeaderLabels({tr("Run"), tr("Site"), tr("Start Process"), tr("From"), tr("To"), tr("File"),
                                      tr("Channel"), tr("Result")});
}

void KYScheduleBackupTable::sizeColumns()
{
    resizeColumnsToContents();
    horizontalHeader()->setStretchLastSection(true);
}

void KYScheduleBackupTable::refreshView()
{
    setModel(model);
    sizeColumns();
}

void KYScheduleBackupTable::addBackupInfo(backupInfo *info, bool replaceCurrent, const QString &result)
{
    if (!model || !info)
        return;
    // A daily entry shows only times of day; the full date-time goes into RoleMoment and is what
    // getBackupInfo reads.
    const QString format = info->everyday ? timeFormat : dateTimeFormat;
    const auto shown = [&](const QDateTime &moment) {
        return info->everyday ? moment.time().toString(format) : moment.toString(format);
    };

    QList<QStandardItem *> row;
    auto *run = new QStandardItem();
    run->setCheckable(true);
    run->setEditable(false);
    run->setCheckState(info->run ? Qt::Checked : Qt::Unchecked);
    run->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    row << run;

    QStandardItem *siteCell = textItem(info->siteName);
    const QString icon = unitTypeIcon(info->deviceType);
    if (icon.isEmpty())
        KY_LOG << "Not found device type: 0x" + QString::number(uint(info->deviceType), 16);
    else
        siteCell->setIcon(QIcon(icon));
    siteCell->setData(info->uuid, RoleSiteUuid);
    siteCell->setData(int(info->deviceType), RoleDeviceType);
    row << siteCell;

    QStandardItem *startCell = textItem(shown(info->startDl));
    startCell->setData(info->everyday, RoleEveryday);
    startCell->setData(info->startDl, RoleMoment);
    QStandardItem *fromCell = textItem(shown(info->from));
    fromCell->setData(info->from, RoleMoment);
    QStandardItem *toCell = textItem(shown(info->to));
    toCell->setData(info->to, RoleMoment);
    row << startCell << fromCell << toCell;

    QStandardItem *fileCell = textItem(info->fileName);
    fileCell->setData(int(info->fileFormat), RoleFileFormat);
    fileCell->setData(info->split, RoleSplit);
    fileCell->setData(int(info->splitSize), RoleSplitSize);
    fileCell->setData(info->toLocal, RoleToLocal);
    fileCell->setData(int(info->deviceIndex), RoleDeviceIndex);
    fileCell->setData(uint(info->diskId0), RoleDiskId0);
    fileCell->setData(uint(info->diskId1), RoleDiskId1);
    fileCell->setData(int(info->dstFlags), RoleDstFlags);
    row << fileCell;

    QString channels;
    // Stored numbers start at 0 and are shown from 1: "0" and "4" appear as "1 5 ". The list in
    // RoleChannels stays as it was.
    for (const QString &channel : info->channels)
        channels += QString::number(channel.toInt() + 1) + QLatin1Char(' ');
    QStandardItem *channelCell = textItem(channels);
    channelCell->setData(info->channels, RoleChannels);
    row << channelCell;

    // An id already there is kept, so a loaded entry stays tied to its stored result. A new id is
    // also written into the caller's entry.
    if (info->scheduleUuid.isEmpty())
        info->scheduleUuid = QUuid::createUuid().toString(QUuid::WithBraces);
    QStandardItem *resultCell = textItem(result);
    resultCell->setData(info->scheduleUuid, RoleScheduleUuid);
    row << resultCell;

    int position = model->rowCount();
    if (replaceCurrent && currentIndex().isValid()) {
        // Taken before the removal, which moves the current index. With row 2 current, the old row
        // 2 goes, the new one is put in at 2 and is made current again below.
        position = currentIndex().row();
        model->removeRow(position);
        model->insertRow(position, row);
    } else {
        model->appendRow(row);
    }
    sizeColumns();
    setRowHeight(position, kRowHeight);
    setCurrentIndex(model->index(position, ColRun));
}

// Rebuilds an entry from the row, or from the current row when row is negative. The values gather
// in a local entry and reach info only at the end, so after false the caller's entry is as it was.
bool KYScheduleBackupTable::getBackupInfo(backupInfo *info, int row)
{
    if (!model || !info)
        return false;
    if (row < 0) {
        if (!currentIndex().isValid()) {
            KY_LOG << "Invalied index";
            return false;
        }
        row = currentIndex().row();
    }
    if (row >= model->rowCount() || !model->item(row, ColRun)) {
        KY_LOG << "Not existed row:" << row;
        return false;
    }
    const auto cell = [&](int column) { return model->item(row, column); };
    backupInfo out;
    out.run = cell(ColRun)->checkState() == Qt::Checked;
    out.siteName = cell(ColSite)->text();
    out.uuid = cell(ColSite)->data(RoleSiteUuid).toString();
    out.deviceType = cell(ColSite)->data(RoleDeviceType).toInt();
    out.everyday = cell(ColStart)->data(RoleEveryday).toBool();
    out.startDl = cell(ColStart)->data(RoleMoment).toDateTime();
    out.from = cell(ColFrom)->data(RoleMoment).toDateTime();
    out.to = cell(ColTo)->data(RoleMoment).toDateTime();
    if (out.everyday) {
        // A daily entry runs on the span of its day: today's from and to, its
        // next start tomorrow; only the times of day are the entry's own.
        const QDate today = QDate::currentDate();
        // On 10 May, an entry with from 08:00, to 09:00 and start 22:00 gives a span of 10 May
        // 08:00 to 09:00 and a start on 11 May at 22:00. The UTC label keeps the clock times free
        // of daylight saving shifts.
        out.from = QDateTime(today, out.from.time(), Qt::UTC);
        out.to = QDateTime(today, out.to.time(), Qt::UTC);
        out.startDl = QDateTime(today.addDays(1), out.startDl.time(), Qt::UTC);
    }
    out.channels = cell(ColChannel)->data(RoleChannels).toStringList();
    const QStandardItem *file = cell(ColFile);
    out.fileName = file->text();
    out.fileFormat = file->data(RoleFileFormat).toInt();
    out.split = file->data(RoleSplit).toBool();
    out.splitSize = file->data(RoleSplitSize).toInt();
    out.toLocal = file->data(RoleToLocal).toBool();
    out.deviceIndex = file->data(RoleDeviceIndex).toInt();
    out.diskId0 = file->data(RoleDiskId0).toUInt();
    out.diskId1 = file->data(RoleDiskId1).toUInt();
    out.dstFlags = file->data(RoleDstFlags).toInt();
    out.scheduleUuid = cell(ColResult)->data(RoleScheduleUuid).toString();
    *info = out;
    return true;
}

void KYScheduleBackupTable::delBackupInfo()
{
    if (!model || !currentIndex().isValid()) {
        KY_LOG << "Invalied index";
        return;
    }
    model->removeRow(currentIndex().row());
}

void KYScheduleBackupTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    emit sigDoubleClickedTable();
    event->accept();
}

void KYScheduleBackupTable::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted without looking at what is dragged. Qt delivers the drop only if the drag was
    // accepted before.
    event->acceptProposedAction();
}

void KYScheduleBackupTable::dragMoveEvent(QDragMoveEvent *event)
{
    event->accept();
}

void KYScheduleBackupTable::dropEvent(QDropEvent *event)
{
    // The dropped data is not read: the schedule editor takes the site from the current item of
    // its tree.
    emit sigAddSite();
    event->accept();
}
