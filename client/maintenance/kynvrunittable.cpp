/*
 * Builds the table rows from a status reply and sizes the dialog around them. fill empties the
 * model, then appends what makeRow returns, the NVR first, so that a row's number is its channel
 * number. Callers rely on that numbering, and on a missing Model item to recognise a channel
 * without a unit.
 */
#include "client/maintenance/kynvrunittable.h"

#include <QDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

// The same role holds a number in a Model cell and this text in a button cell.
const char KYNvrUnitTable::kSetupMarker[] = "Setup Menu";

namespace {

constexpr int kDialogWidthMargin = 20;

} // namespace

QIcon KYNvrUnitTable::kindIcon(int kind)
{
    switch (kind) {
    case KY_NVR_UNIT_DVR:
        return QIcon(QStringLiteral(":/img/dvr_cam/dvrConnected.png"));
    case KY_NVR_UNIT_NVR:
        return QIcon(QStringLiteral(":/img/dvr_cam/nvrConnected.png"));
    case KY_NVR_UNIT_IPCAM:
        return QIcon(QStringLiteral(":/img/dvr_cam/ipcamConnected.png"));
    default:
        return QIcon();
    }
}

// The items have no owner until appendRow hands them to the model.
QList<QStandardItem *> KYNvrUnitTable::makeRow(Layout layout, const KYNvrUnitRow &row)
{
    auto *channel = new QStandardItem(row.channel);
    if (row.kind == KY_NVR_UNIT_NONE) {
        // No unit on the channel: its number only, disabled and not selectable.
        channel->setFlags(Qt::NoItemFlags);
        if (layout == SetupMenu)
            return {channel};
        // The blank leading item keeps the channel number in column 1, under its header, where the
        // check box column comes first.
        return {new QStandardItem(), channel};
    }
    auto *model = new QStandardItem(row.model);
    model->setData(kindIcon(row.kind), Qt::DecorationRole);
    model->setData(row.kind, KY_NVR_UNIT_KIND_ROLE);
    QList<QStandardItem *> items;
    if (layout == Upgrade) {
        auto *check = new QStandardItem();
        check->setCheckable(true);
        check->setCheckState(Qt::Unchecked);
        items << check;
    }
    items << channel << model << new QStandardItem(row.siteName) << new QStandardItem(row.version)
          << new QStandardItem(row.ip) << new QStandardItem(row.mac);
    if (layout == SetupMenu) {
        auto *button = new QStandardItem();
        button->setData(QString::fromLatin1(kSetupMarker), KY_NVR_UNIT_KIND_ROLE);
        items << button;
    }
    return items;
}

void KYNvrUnitTable::fill(Layout layout, QStandardItemModel *model, QTableView *view, const QStringList &headers,
                          const siteInfo &site, const KYNvrStatusReply &reply)
{
    // clear() drops the header labels too, so they are set again after it.
    model->clear();
    view->reset();
    model->setHorizontalHeaderLabels(headers);
    model->appendRow(makeRow(layout, reply.nvrRow(site)));
    for (const KYNvrUnitRow &row : reply.channelRows())
        model->appendRow(makeRow(layout, row));
    view->setModel(model);
    view->resizeColumnsToContents();
    view->horizontalHeader()->setStretchLastSection(true);
}

void KYNvrUnitTable::fitDialog(QDialog *dialog, const QTableView *view, int baseHeight)
{
    const QAbstractItemModel *model = view->model();
    int width = kDialogWidthMargin;
    for (int column = 0; column < kColumns; ++column)
        width += view->columnWidth(column);
    int height = baseHeight;
    for (int row = 0; model && row < model->rowCount(); ++row)
        height += view->rowHeight(row);
    // With a base of 100, ten rows of 30 ask for 400, but a dialog 300 high stays at 300 and the
    // table scrolls. Fewer rows make it lower.
    dialog->resize(width, qMin(height, dialog->height()));
}
