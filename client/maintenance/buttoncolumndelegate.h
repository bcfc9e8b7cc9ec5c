#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QPushButton;
class QTableView;

// The item delegate of the NVR set-up menu's table: a "Setup" push button in
// every button cell (the set-up column's cells that carry the marker). The cells show a
// painted image of one hidden button; the cell under the mouse pointer gets
// a live button, so at most one widget exists at a time. Other cells are the
// plain styled delegate's.
class ButtonColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The parent must be the table view that uses the delegate.
    explicit ButtonColumnDelegate(QObject *parent);
    ~ButtonColumnDelegate() override;

    static bool isButtonCell(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    bool hasLiveButton() const { return editorOpen; }

signals:
    void sigClickedSetup(const QModelIndex &index);

public slots:
    void cellEntered(const QModelIndex &index);
    void cellClicked(const QModelIndex &index = QModelIndex());

private:
    QTableView *view = nullptr;
    QPushButton *paintButton = nullptr;
    bool editorOpen = false;
    QPersistentModelIndex editorIndex;
};
