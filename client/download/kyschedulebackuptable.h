#pragma once

#include "common/backup/backupinfo.h"

#include <QString>
#include <QTableView>

class QStandardItemModel;

// The schedule editor's table: one row per schedule entry, eight columns.
// A row carries its whole record in item data, so reading it back gives the
// record as it was added (the shown texts are only for the eye); the Run box
// is the one field the operator changes in place.
class KYScheduleBackupTable : public QTableView
{
    Q_OBJECT

public:
    enum Column { ColRun, ColSite, ColStart, ColFrom, ColTo, ColFile, ColChannel, ColResult, ColumnCount };
    static constexpr int kRowHeight = 22;

    explicit KYScheduleBackupTable(QWidget *parent = nullptr);
    ~KYScheduleBackupTable() override;

    QStandardItemModel *model = nullptr;  // the editor's, not owned
    QString dateTimeFormat;
    QString dateFormat;
    QString timeFormat;

    void setHeaderLabels();
    void refreshView();
    void addBackupInfo(backupInfo *info, bool replaceCurrent, const QString &result);
    // Row `row`, or the current row when negative.
    bool getBackupInfo(backupInfo *info, int row = -1);
    void delBackupInfo();

    // Icon resource of a unit type, empty for an unknown one.
    static QString unitTypeIcon(int deviceType);

signals:
    void sigDoubleClickedTable();
    void sigAddSite();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sizeColumns();
};
