#pragma once

#include "common/sites/kyfavoritemanager.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

class KYSiteManager;

// One cell of the layout preview: the unit and camera a tile of the group
// will show, its label and its place in the widget.
struct favoriteCell
{
    char uuid[KY_FAVORITE_TEXT_CAPACITY]; // unit uuid; empty for an empty cell
    QString text;                         // "site\ncamera", kept whole
    int channel;                          // 0-based camera channel
    QRect rect;                           // from the last layout
};

// The layout preview of the favourite group editor: one screen division as a
// grid of labelled cells. Cameras and units are dropped on it from the
// editor's site tree; a cell is selected with the mouse. All 64 cells are
// always kept, so a smaller division and back shows the hidden cells again.
// GUI thread only.
class ZarimFavoriteDisp : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCellCount = KY_FAVORITE_MAX_ENTRIES;

    // siteManager names the cells of a loaded group; may be null.
    ZarimFavoriteDisp(KYSiteManager *siteManager, QWidget *parent);

    // The only tree whose lines may be dropped here (the editor's site tree):
    // other drags, the editor's own group list among them, are refused.
    void setSourceTree(QTreeWidget *tree) { m_sourceTree = tree; }

    // Loads a group (only read): its entries fill the first cells, the rest
    // are empty. A stored count that is no division is shown in the smallest
    // division that holds it (0: one cell).
    void setGroup(const favoriteInfo *group);
    // Writes the shown cells into the group: `div` becomes the division and
    // the entries a new array (the group's earlier array is freed). False
    // when out of memory; the group is then unchanged.
    bool getGroup(favoriteInfo *group) const;
    // Shows `cells` cells; the same count, or a count that is no division,
    // changes nothing. Cell contents and the selection stay.
    void setDivision(int cells, bool noRepaint = false);

    int division() const { return m_division; }
    int selected() const { return m_selected; }
    const favoriteCell &cell(int index) const { return m_cells[index]; }
    // The first shown cell holding the point, or -1.
    int cellIndexAt(const QPoint &point) const;


public slots:
    // Empties the selected cell (also a hidden one); nothing without one.
    void clear();
    // Empties every cell; division, selection and channels stay.
    void clearAll();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void layoutCells();
    bool isFromSourceTree(const QObject *source) const;
    void fillCell(int index, const QTreeWidgetItem *unit, const QTreeWidgetItem *camera);
    void emptyCell(int index);

    KYSiteManager *m_siteManager;
    QPointer<QTreeWidget> m_sourceTree;
    int m_division = 16;
    int m_selected = -1;
    favoriteCell m_cells[kCellCount];
};
