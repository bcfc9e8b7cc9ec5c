#pragma once

#include "common/maintenance/kynvrstatus.h"

#include <QIcon>
#include <QList>
#include <QStringList>

class QDialog;
class QStandardItem;
class QStandardItemModel;
class QTableView;
struct siteInfo;

// The unit table both NVR dialogs show: row 0 the NVR, row n channel n.
// The upgrade dialog leads each unit row with a check box and shows the
// model in column 2; the set-up menu has no check box, shows the model in
// column 1 and marks column 6 for its "Setup" button.
class KYNvrUnitTable
{
public:
    enum Layout { Upgrade, SetupMenu };

    // Columns of a full row.
    static constexpr int kColumns = 7;
    static constexpr int kUpgradeCheckColumn = 0;
    static constexpr int kUpgradeModelColumn = 2;
    static constexpr int kUpgradeIpColumn = 5;
    static constexpr int kSetupModelColumn = 1;
    static constexpr int kSetupButtonColumn = 6;
    // Data under KY_NVR_UNIT_KIND_ROLE that marks the set-up button cell.
    static const char kSetupMarker[];

    // The icon of a kind's Model cell; null for a kind without one.
    static QIcon kindIcon(int kind);

    // The items of one row: a kind-0 row holds only its leading cells
    // (disabled channel number); every other row all seven.
    static QList<QStandardItem *> makeRow(Layout layout, const KYNvrUnitRow &row);

    // Rebuilds the model from a status reply and gives it to the view: the
    // headers, the NVR row, the channel rows, columns sized to their
    // contents and the last one stretched.
    static void fill(Layout layout, QStandardItemModel *model, QTableView *view, const QStringList &headers,
                     const siteInfo &site, const KYNvrStatusReply &reply);

    // Width: 20 plus the columns; height: `baseHeight` plus the rows, but
    // never taller than the dialog already is.
    static void fitDialog(QDialog *dialog, const QTableView *view, int baseHeight);
};
