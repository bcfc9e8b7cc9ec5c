/*
 * Shows a favourite group as a grid of labelled cells and turns the edited grid back into a group.
 * setGroup copies the stored entries into m_cells, drops and the clear slots change those cells,
 * and getGroup writes the shown ones into a new entry array. Painting and hit testing share the
 * rectangles set by layoutCells, so these must be renewed when the division or the widget size
 * changes. m_selected links clicks, drag moves and drops: the cell marked during a drag is where
 * the drop starts filling.
 */
#include "client/favorites/zarimfavoritedisp.h"

#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/screendivision.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace {

QPen cellPen(const QColor &colour)
{
    return QPen(colour, 1, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

} // namespace

ZarimFavoriteDisp::ZarimFavoriteDisp(KYSiteManager *siteManager, QWidget *parent)
    : QWidget(parent)
    , m_siteManager(siteManager)
{
    setAcceptDrops(true);
    // favoriteCell has no default member values, so without this the uuid and channel would start
    // out indeterminate.
    for (favoriteCell &cell : m_cells)
        cell = favoriteCell{};
}

void ZarimFavoriteDisp::setGroup(const favoriteInfo *group)
{
    if (!group)
        return;
    // A group without an entry array counts as zero entries whatever its div says. A count above
    // the cell limit is cut to it, so the loop below cannot run past m_cells.
    const int entries = group->entries ? std::clamp(group->div, 0, int(kCellCount)) : 0;
    m_division = screendivision::smallestDivisionFor(entries);
    for (favoriteCell &cell : m_cells)
        cell = favoriteCell{};

    const siteInfo *site = nullptr;
    // The site found is kept from one pass to the next: uuids A, A, B cost two lookups, and a uuid
    // without a site is not looked up again for its neighbour.
    QByteArray lastUuid;
    for (int i = 0; i < entries; ++i) {
        const favoriteDisp &entry = group->entries[i];
        favoriteCell &cell = m_cells[i];
        const QByteArray uuid = siteTextBytes(entry.uuid);
        // Neighbouring cells mostly show one unit: one lookup for them.
        if (m_siteManager && (i == 0 || uuid != lastUuid))
            site = uuid.isEmpty() ? nullptr : m_siteManager->findSite(QString::fromUtf8(uuid));
        lastUuid = uuid;
        if (site)
            cell.text = siteText(site->name) + QLatin1Char('\n') + siteCameraLabel(*site, entry.channel);
        // Stored even when no site was found: the cell then has no label, but getGroup still
        // writes its uuid and channel back.
        siteSetText(cell.uuid, uuid);
        cell.channel = entry.channel;
    }
    layoutCells();
    update();
}

bool ZarimFavoriteDisp::getGroup(favoriteInfo *group) const
{
    if (!group)
        return false;
    favoriteInfo *shown = favoriteNewGroup(m_division);
    if (!shown)
        return false;
    for (int i = 0; i < shown->div; ++i) {
        std::copy(std::begin(m_cells[i].uuid), std::end(m_cells[i].uuid), shown->entries[i].uuid);
        shown->entries[i].channel = m_cells[i].channel;
    }
    // The swap waits until the new array is filled, so the early returns leave the group as it
    // was. Afterwards `shown` owns the old array.
    std::swap(group->entries, shown->entries);
    group->div = shown->div;
    favoriteDeleteGroup(shown); // with the group's earlier entries
    return true;
}

void ZarimFavoriteDisp::setDivision(int cells, bool noRepaint)
{
    if (cells == m_division || !screendivision::isDivision(cells))
        return;
    m_division = cells;
    // Done even with noRepaint, so cellIndexAt already works on the new grid before the next
    // paint.
    layoutCells();
    if (!noRepaint)
        update();
}

int ZarimFavoriteDisp::cellIndexAt(const QPoint &point) const
{
    for (int i = 0; i < m_division; ++i) {
        if (m_cells[i].rect.contains(point))
            return i;
    }
    return -1;
}

void ZarimFavoriteDisp::clear()
{
    if (m_selected < 0 || m_selected >= kCellCount)
        return;
    emptyCell(m_selected);
    update();
}

void ZarimFavoriteDisp::clearAll()
{
    for (int i = 0; i < kCellCount; ++i)
        emptyCell(i);
    update();
}

void ZarimFavoriteDisp::emptyCell(int index)
{
    // The whole buffer is zeroed because getGroup copies it whole; otherwise bytes of the old uuid
    // would travel into the group.
    std::fill(std::begin(m_cells[index].uuid), std::end(m_cells[index].uuid), '\0');
    m_cells[index].text.clear();
}

void ZarimFavoriteDisp::layoutCells()
{
    // One pixel less than the widget both ways, so the outlines of the right
    // and bottom cells stay inside it.
    const QVector<QRect> rects = screendivision::cells(m_division, width() - 1, height() - 1);
    // Cells past the division keep their old rectangles, which is why hit testing and painting
    // stop at m_division.
    for (int i = 0; i < rects.size() && i < kCellCount; ++i)
        m_cells[i].rect = rects[i];
}

void ZarimFavoriteDisp::mousePressEvent(QMouseEvent *event)
{
    // A click outside the shown cells gives -1 and so removes the selection.
    m_selected = cellIndexAt(event->position().toPoint());
    update();
}

void ZarimFavoriteDisp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The class has no resize handler, so the rectangles are fitted to the current size here.
    layoutCells();
    for (int i = 0; i < m_division; ++i) {
        const favoriteCell &cell = m_cells[i];
        painter.setPen(cellPen(Qt::gray));
        painter.drawRect(cell.rect);
        painter.setPen(cellPen(Qt::white));
        painter.drawText(cell.rect, Qt::AlignCenter, cell.text);
    }
    // Drawn last, so the grey outlines of the neighbours do not cover it. After a switch from 16
    // to 4 cells the selection may be hidden; then nothing is marked.
    if (m_selected >= 0 && m_selected < m_division) {
        painter.setPen(cellPen(Qt::yellow));
        painter.drawRect(m_cells[m_selected].rect);
    }
}

bool ZarimFavoriteDisp::isFromSourceTree(const QObject *source) const
{
    // The source is null for a drag from another application, and the QPointer turns null when the
    // tree is destroyed; both are refused.
    return source && m_sourceTree && source == m_sourceTree.data();
}

void ZarimFavoriteDisp::dragEnterEvent(QDragEnterEvent *event)
{
    if (!isFromSourceTree(event->source())) {
        event->ignore();
        return;
    }
    // Copy: the site tree keeps its line although its default action is move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZarimFavoriteDisp::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isFromSourceTree(event->source())) {
        event->ignore();
        return;
    }
    const int index = cellIndexAt(event->position().toPoint());
    // Off the grid the last marked cell stays selected, and a drop there still goes to it.
    if (index >= 0 && index != m_selected) {
        m_selected = index;
        update();
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZarimFavoriteDisp::fillCell(int index, const QTreeWidgetItem *unit, const QTreeWidgetItem *camera)
{
    favoriteCell &cell = m_cells[index];
    cell.text = unit->text(0) + QLatin1Char('\n') + camera->text(0);
    siteSetText(cell.uuid, unit->data(0, KY_ITEM_ROLE_UUID).toString());
    // Missing or non-numeric data reads as 0, so the cell gets a channel within the limits in each
    // case.
    cell.channel = std::clamp(camera->data(0, KY_ITEM_ROLE_CHANNEL).toInt(), 0, KY_MAX_CHANNELS - 1);
}

void ZarimFavoriteDisp::dropEvent(QDropEvent *event)
{
    // What is dropped is the source tree's current line, not the drag's data.
    const QTreeWidgetItem *line = isFromSourceTree(event->source()) ? m_sourceTree->currentItem() : nullptr;
    if (!line) {
        event->ignore();
        return;
    }
    // The highlighted cell, unless it is hidden by a smaller division: then
    // the shown cell under the pointer.
    int target = m_selected;
    if (target < 0 || target >= m_division) {
        target = cellIndexAt(event->position().toPoint());
        if (target < 0) {
            event->ignore();
            return;
        }
        m_selected = target;
    }

    // With 16 cells shown, a unit with five cameras dropped on cell 14 fills cells 14 and 15 and
    // leaves the other three out. A folder changes nothing, though the drop is still accepted.
    if (line->childCount() == 0) {
        // A camera line: under its unit, which is under a folder. A unit
        // without camera lines has no grandparent and changes nothing.
        const QTreeWidgetItem *unit = line->parent();
        if (unit && unit->parent())
            fillCell(target, unit, line);
    } else if (line->parent()) {
        // A unit (not a folder): its cameras from the target on, as many as
        // cells are shown.
        for (int k = 0; k < line->childCount() && target + k < m_division; ++k)
            fillCell(target + k, line, line->child(k));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    update();
}
