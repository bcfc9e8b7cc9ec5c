// The favourite layout preview: the 13 layouts on the widget's size, the
// cells kept across divisions, selection and clearing, painting, and drops
// made by real drags from a site tree whose units logged in to the emulator.
#include "favoritesites.h"
#include "tests/support/treedrag.h"

#include "client/favorites/zarimfavoritedisp.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/screendivision.h"

#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// layoutsCoverTheGrid runs these 13 counts at two sizes, which makes 26 rows. A count missing
// here, such as 5, is used in cellsSurviveDivisionChanges as one that setDivision ignores.
const int kDivisions[] = {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // Public so that a test can set it back to 0 between steps and count just the paints that
    // follow.
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the watched widget, which paints as usual while it is
        // counted.
        return false;
    }
};

QString cellUuid(const ZarimFavoriteDisp &preview, int i)
{
    return siteText(preview.cell(i).uuid);
}

// A group of `div` entries; entry i shows channel i of the unit when set.
favoriteInfo *groupOf(int div, const QString &unit, int filled)
{
    // The caller owns the result and should hold it in a GroupPtr. Entries from `filled` on stay
    // as favoriteNewGroup made them, and the second loop bound keeps a `filled` larger than `div`
    // from writing past the group's entries.
    favoriteInfo *group = favoriteNewGroup(div);
    for (int i = 0; i < filled && i < div; ++i) {
        siteSetText(group->entries[i].uuid, unit);
        group->entries[i].channel = i;
    }
    return group;
}

struct GroupDeleter
{
    // Groups come from favoriteNewGroup, so they go back through favoriteDeleteGroup instead of
    // the plain delete that unique_ptr would use.
    void operator()(favoriteInfo *group) const { favoriteDeleteGroup(group); }
};
using GroupPtr = std::unique_ptr<favoriteInfo, GroupDeleter>;

} // namespace

// The tests share one window with one tree and one preview. They stay independent because init()
// puts the preview back to 16 empty cells without a selection before each of them; tests of bare
// geometry build a preview of their own.
class TestZarimFavoriteDisp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layoutsCoverTheGrid_data();
    void layoutsCoverTheGrid();
    void workedExamples();
    void remainderStripIsBlack();
    void cellsSurviveDivisionChanges();
    void sameDivisionDoesNotRepaint();
    void clearAndClearAll();
    void labelsFromTheRegistry();
    void getGroupReadsShownCells();

    void unitFillsCellsFromTheTarget();
    void unitOnTheLastCell();
    void unitWithoutCamerasChangesNothing();
    void cameraDropsReplace();
    void dragAcrossCellsEndsOnTheLastHighlighted();
    void dropsFromAnotherTreeAreRefused();
    void hiddenSelectionIsNoTarget();

private:
    // The rectangle is read at the time of the call, so the point depends on the current division:
    // cellCentre(3) is in the top right corner with 16 cells and in the bottom right quarter with
    // 4. Ask for it after setDivision, not before.
    QPoint cellCentre(int i) const { return m_preview->cell(i).rect.center(); }
    QTreeWidgetItem *line(const QString &uuid) const { return FavoriteSites::unitLine(m_tree, uuid); }

    // Members are destroyed in reverse order, so the window goes before the sites whose registry
    // the preview points to, and the directory given to m_sites.start() goes last.
    QTemporaryDir m_dir;
    FavoriteSites m_sites;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host through its layout, as is m_preview; both pointers are dead once
    // cleanupTestCase has reset m_host.
    QTreeWidget *m_tree = nullptr;
    ZarimFavoriteDisp *m_preview = nullptr;
};

void TestZarimFavoriteDisp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // start() reports failure as text; an empty string means the sites are ready.
    const QString error = m_sites.start(m_dir.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The site tree (drag source) beside a 403 x 303 preview: 4x4 cells of
    // 100 x 75, with a two-pixel strip right and below that no cell holds.
    m_host = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(m_host.get());
    m_tree = new QTreeWidget;
    m_tree->setHeaderHidden(true);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    // A view removes the dragged line from its tree when a drag ends as a move. With the move as
    // default, unitFillsCellsFromTheTarget can tell whether the preview asked for a copy.
    m_tree->setDefaultDropAction(Qt::MoveAction);
    m_tree->setFixedSize(240, 500);
    m_preview = new ZarimFavoriteDisp(&m_sites.registry, nullptr);
    m_preview->setFixedSize(403, 303);
    // Names the one tree whose drags the preview takes; dropsFromAnotherTreeAreRefused drags from
    // a second one.
    m_preview->setSourceTree(m_tree);
    layout->addWidget(m_tree);
    layout->addWidget(m_preview);
    m_host->move(0, 0);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    m_sites.registry.fillTree(m_tree, KY_FILL_TREE_CAMERAS);
    // The drop tests rest on these counts: 16 cameras overflow the cells after the target, 4 fit
    // on a row, and a unit with none has nothing to place.
    QCOMPARE(line(FavoriteSites::warehouse())->childCount(), 16);
    QCOMPARE(line(FavoriteSites::frontDoor())->childCount(), 4);
    QCOMPARE(line(FavoriteSites::shed())->childCount(), 0); // never answered
}

void TestZarimFavoriteDisp::cleanupTestCase()
{
    // The window goes first, because its preview still holds a pointer to the registry inside
    // m_sites.
    m_host.reset();
    m_sites.stop();
}

void TestZarimFavoriteDisp::init()
{
    // Some tests end with 4 cells shown. Going back to 16 first makes the cell numbers and points
    // in the next test mean the 4 x 4 layout again.
    m_preview->setDivision(16);
    m_preview->clearAll();
    // A press in the strip outside every cell ends any selection.
    QTest::mouseClick(m_preview, Qt::LeftButton, Qt::NoModifier, QPoint(402, 302));
    QCOMPARE(m_preview->selected(), -1);
}

void TestZarimFavoriteDisp::layoutsCoverTheGrid_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<QSize>("size");
    for (int division : kDivisions) {
        // 601 x 481 suits the layouts of six columns and six rows without a rest: 600 / 6 = 100
        // and 480 / 6 = 80. 337 x 211 leaves one in others, such as 210 / 4 = 52 with 2 pixels
        // over.
        QTest::addRow("%d in 601x481", division) << division << QSize(601, 481);
        QTest::addRow("%d in 337x211", division) << division << QSize(337, 211);
    }
}

void TestZarimFavoriteDisp::layoutsCoverTheGrid()
{
    QFETCH(int, division);
    QFETCH(QSize, size);
    // No registry and no parent: the geometry needs neither, and the widget isn't shown.
    ZarimFavoriteDisp preview(nullptr, nullptr);
    preview.resize(size);
    // The step through another division makes the next call a real change in each row, even if the
    // preview already starts with the division under test.
    preview.setDivision(division == 16 ? 4 : 16, true);
    preview.setDivision(division, true);
    QCOMPARE(preview.division(), division);

    // Every unit of the grid belongs to exactly one cell; only the 32-cell
    // layout leaves its bottom-right unit empty.
    const QSize grid = division == 1 ? QSize(1, 1) : screendivision::grid(division);
    // A unit is the whole-number share of the size less one pixel, which leaves room for the
    // closing outline. For 16 cells in 337 x 211 that is 336 / 4 = 84 by 210 / 4 = 52. Cells are
    // built from whole units, so positions and sizes below must be multiples of it.
    const int u = (size.width() - 1) / grid.width();
    const int v = (size.height() - 1) / grid.height();
    QVector<int> owners(grid.width() * grid.height(), 0);
    for (int i = 0; i < division; ++i) {
        const QRect r = preview.cell(i).rect;
        QVERIFY2(r.width() > 0 && r.height() > 0, qPrintable(QString::number(i)));
        QCOMPARE(r.x() % u, 0);
        QCOMPARE(r.y() % v, 0);
        QCOMPARE(r.width() % u, 0);
        QCOMPARE(r.height() % v, 0);
        // Counts the cell into each unit it spans. In the 8-cell layout at 401 x 301 the big cell
        // is 300 x 225 with units of 100 x 75, so rows 0 to 2 and columns 0 to 2 are marked, nine
        // units. Position plus size is the exclusive end; QRect::bottom() and right() would be one
        // less.
        for (int r0 = r.y() / v; r0 < (r.y() + r.height()) / v; ++r0)
            for (int c0 = r.x() / u; c0 < (r.x() + r.width()) / u; ++c0)
                ++owners[r0 * grid.width() + c0];
        // The cell under its own centre is itself.
        QCOMPARE(preview.cellIndexAt(r.center()), i);
    }
    for (int k = 0; k < owners.size(); ++k) {
        // In the 32-cell layout cell 0 takes 2 x 2 units and the other 31 take one each: 35 of the
        // 36 units, so index 35 has no owner.
        const bool lastOf32 = division == 32 && k == owners.size() - 1;
        QVERIFY2(owners[k] == (lastOf32 ? 0 : 1), qPrintable(QStringLiteral("unit %1: %2").arg(k).arg(owners[k])));
    }
}

void TestZarimFavoriteDisp::workedExamples()
{
    ZarimFavoriteDisp preview(nullptr, nullptr);
    // Qt puts off the resize event of a widget that has not been shown, so the layout checked here
    // cannot rest on that event. Each size is set before its division.
    preview.resize(401, 301);
    preview.setDivision(8);
    // 400 / 4 = 100 and 300 / 4 = 75. Cell 0 covers 3 x 3 units, cells 1 to 3 run down the right
    // column and 4 to 7 along the bottom row from the left.
    const QRect oneSeven[] = {{0, 0, 300, 225},   {300, 0, 100, 75},   {300, 75, 100, 75},  {300, 150, 100, 75},
                              {0, 225, 100, 75},  {100, 225, 100, 75}, {200, 225, 100, 75}, {300, 225, 100, 75}};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(preview.cell(i).rect, oneSeven[i]);

    preview.resize(601, 481);
    preview.setDivision(32);
    // Units are 100 x 80 here. Beside the 2 x 2 cell lie two rows of four, cells 1 to 8; from cell
    // 9 on the rows are six wide, so the last one starts at cell 27 and cell 31 is its fifth.
    QCOMPARE(preview.cell(0).rect, QRect(0, 0, 200, 160));
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(preview.cell(i).rect, QRect(200 + (i - 1) * 100, 0, 100, 80));
    for (int i = 5; i <= 8; ++i)
        QCOMPARE(preview.cell(i).rect, QRect(200 + (i - 5) * 100, 80, 100, 80));
    QCOMPARE(preview.cell(9).rect, QRect(0, 160, 100, 80));
    QCOMPARE(preview.cell(14).rect, QRect(500, 160, 100, 80));
    QCOMPARE(preview.cell(31).rect, QRect(400, 400, 100, 80));
    // (500, 400) is the first pixel of the unit without a cell, while (499, 479) is the last one
    // inside cell 31, since a cell's right and bottom ends are exclusive.
    QCOMPARE(preview.cellIndexAt(QPoint(500, 400)), -1);
    QCOMPARE(preview.cellIndexAt(QPoint(499, 479)), 31);
}

void TestZarimFavoriteDisp::remainderStripIsBlack()
{
    const GroupPtr group(groupOf(16, FavoriteSites::warehouse(), 16));
    m_preview->setGroup(group.get());
    // Cell 15 is at the bottom right, so its highlighted outline lies on the outer edge of the
    // grid, next to the strip that has to stay black.
    QTest::mouseClick(m_preview, Qt::LeftButton, Qt::NoModifier, cellCentre(15));
    // A 32-bit format without transparency makes each pixel comparable with qRgb(), whose alpha is
    // 255. The size check that follows also shows that one picture pixel is one widget pixel,
    // which the fixed coordinates below need.
    const QImage picture = m_preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(403, 303));
    // The grid ends at 400 x 300 (its outline included): the rest is black.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 401; x < picture.width(); ++x)
            QVERIFY2(picture.pixel(x, y) == qRgb(0, 0, 0), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 301; y < picture.height(); ++y)
            QVERIFY2(picture.pixel(x, y) == qRgb(0, 0, 0), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    // Gray outlines shared by neighbours, the selected cell's in yellow on
    // top, white labels on black.
    QCOMPARE(picture.pixel(100, 10), QColor(Qt::gray).rgb());
    QCOMPARE(picture.pixel(400, 260), qRgb(255, 255, 0));
    QCOMPARE(picture.pixel(350, 225), qRgb(255, 255, 0));
    bool white = false;
    // Looks inside cell 0, clear of its outlines, for one fully white pixel. Where the letters
    // fall depends on the font, so no fixed position is tested.
    for (int y = 1; y < 74 && !white; ++y)
        for (int x = 1; x < 99 && !white; ++x)
            white = picture.pixel(x, y) == qRgb(255, 255, 255);
    QVERIFY(white);
}

void TestZarimFavoriteDisp::cellsSurviveDivisionChanges()
{
    const GroupPtr group(groupOf(16, FavoriteSites::warehouse(), 16));
    m_preview->setGroup(group.get());
    QCOMPARE(m_preview->division(), 16);
    QCOMPARE(m_preview->selected(), -1);
    // Hides cells 4 to 15 without emptying them; the loop below finds their uuid, channel and
    // label again after the return to 16.
    m_preview->setDivision(4);
    QCOMPARE(m_preview->division(), 4);
    m_preview->setDivision(16);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(cellUuid(*m_preview, i), FavoriteSites::warehouse());
        QCOMPARE(m_preview->cell(i).channel, i);
        QCOMPARE(m_preview->cell(i).text, QStringLiteral("Warehouse\nCAM%1").arg(i + 1));
    }
    // A count that is no division changes nothing.
    m_preview->setDivision(5);
    QCOMPARE(m_preview->division(), 16);
}

void TestZarimFavoriteDisp::sameDivisionDoesNotRepaint()
{
    PaintCounter counter;
    m_preview->installEventFilter(&counter);
    // Lets paints still pending from init() arrive before counting starts.
    QTest::qWait(100);
    counter.paints = 0;
    m_preview->setDivision(16);
    QTest::qWait(200);
    QCOMPARE(counter.paints, 0);
    m_preview->setDivision(9);
    QTRY_VERIFY(counter.paints > 0);
    counter.paints = 0;
    // With true as second argument the division changes from 9 to 16 and still no paint follows,
    // so a caller using it has to bring about the repaint itself.
    m_preview->setDivision(16, true);
    QTest::qWait(200);
    QCOMPARE(counter.paints, 0);
    m_preview->removeEventFilter(&counter);
}

void TestZarimFavoriteDisp::clearAndClearAll()
{
    const GroupPtr group(groupOf(16, FavoriteSites::frontDoor(), 4));
    m_preview->setGroup(group.get());
    // Nothing selected: Clear does nothing.
    QCOMPARE(m_preview->selected(), -1);
    m_preview->clear();
    QCOMPARE(cellUuid(*m_preview, 2), FavoriteSites::frontDoor());

    QTest::mouseClick(m_preview, Qt::LeftButton, Qt::NoModifier, cellCentre(2));
    QCOMPARE(m_preview->selected(), 2);
    m_preview->clear();
    QVERIFY(cellUuid(*m_preview, 2).isEmpty());
    QVERIFY(m_preview->cell(2).text.isEmpty());
    QCOMPARE(m_preview->cell(2).channel, 2); // kept
    for (int i : {0, 1, 3})
        QCOMPARE(cellUuid(*m_preview, i), FavoriteSites::frontDoor());

    // A press outside every cell: no selection.
    QTest::mouseClick(m_preview, Qt::LeftButton, Qt::NoModifier, QPoint(402, 302));
    QCOMPARE(m_preview->selected(), -1);

    // Only four cells are shown now, yet clearAll has to empty the hidden ones too, or old entries
    // would come back with a larger division. Like clear(), it leaves the channels alone.
    m_preview->setDivision(4);
    m_preview->clearAll();
    QCOMPARE(m_preview->division(), 4);
    for (int i = 0; i < ZarimFavoriteDisp::kCellCount; ++i)
        QVERIFY(cellUuid(*m_preview, i).isEmpty() && m_preview->cell(i).text.isEmpty());
    QCOMPARE(m_preview->cell(3).channel, 3);
}

void TestZarimFavoriteDisp::labelsFromTheRegistry()
{
    siteInfo *front = m_sites.site(FavoriteSites::frontDoor());
    const GroupPtr group(favoriteNewGroup(4));
    siteSetText(group->entries[0].uuid, FavoriteSites::longNames());
    siteSetText(group->entries[1].uuid, FavoriteSites::frontDoor());
    group->entries[1].channel = 1;
    // No site in the registry has this uuid.
    siteSetText(group->entries[2].uuid, QStringLiteral("{removed}"));
    group->entries[2].channel = 2;
    siteSetText(group->entries[3].uuid, FavoriteSites::frontDoor());
    group->entries[3].channel = 63; // past the site's four cameras
    m_preview->setGroup(group.get());
    // Site and camera names of 63 bytes each are shown whole.
    QCOMPARE(m_preview->cell(0).text.toUtf8(), FavoriteSites::longSiteName() + '\n' + FavoriteSites::longCameraName());
    QCOMPARE(m_preview->cell(1).text, QStringLiteral("Front Door\nHall"));
    // A removed site: no label, but the cell still holds its entry.
    QVERIFY(m_preview->cell(2).text.isEmpty());
    QCOMPARE(cellUuid(*m_preview, 2), QStringLiteral("{removed}"));
    QCOMPARE(m_preview->cell(3).text, QStringLiteral("Front Door\nCAM64"));

    // A site without camera names: CAM and the 1-based channel.
    char *names = front->camName;
    // The names are gone only while setGroup builds the labels. They are put back before the
    // check, because a failing QCOMPARE returns at once and would leave the shared site without
    // names for later tests.
    front->camName = nullptr;
    m_preview->setGroup(group.get());
    front->camName = names;
    QCOMPARE(m_preview->cell(1).text, QStringLiteral("Front Door\nCAM2"));

    // Without a registry the cells get no labels.
    ZarimFavoriteDisp bare(nullptr, nullptr);
    bare.setGroup(group.get());
    QVERIFY(bare.cell(1).text.isEmpty());
    QCOMPARE(siteText(bare.cell(1).uuid), FavoriteSites::frontDoor());
}

void TestZarimFavoriteDisp::getGroupReadsShownCells()
{
    const GroupPtr group(groupOf(16, FavoriteSites::warehouse(), 16));
    m_preview->setGroup(group.get());
    m_preview->setDivision(4);
    // Made for 9 entries, so the div of 4 checked below can only come from getGroup, which writes
    // the division shown and not the 16 cells held.
    const GroupPtr read(favoriteNewGroup(9));
    QVERIFY(m_preview->getGroup(read.get()));
    QCOMPARE(read->div, 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(siteText(read->entries[i].uuid), FavoriteSites::warehouse());
        QCOMPARE(read->entries[i].channel, i);
    }
    // An emptied cell: empty uuid, the channel it held.
    QTest::mouseClick(m_preview, Qt::LeftButton, Qt::NoModifier, cellCentre(1));
    m_preview->clear();
    QVERIFY(m_preview->getGroup(read.get()));
    QVERIFY(siteText(read->entries[1].uuid).isEmpty());
    QCOMPARE(read->entries[1].channel, 1);
}

void TestZarimFavoriteDisp::unitFillsCellsFromTheTarget()
{
    // The drag passes cell 9 and is released on 10, so filling starts at 10. Cell i gets channel i
    // - 10: cell 15 shows CAM6, and cameras 7 to 16 find no shown cell.
    dragTreeLine(m_tree, line(FavoriteSites::warehouse()), m_preview, {cellCentre(9), cellCentre(10)});
    QCOMPARE(m_preview->selected(), 10);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(cellUuid(*m_preview, i).isEmpty(), qPrintable(QString::number(i)));
    for (int i = 10; i < 16; ++i) {
        QCOMPARE(cellUuid(*m_preview, i), FavoriteSites::warehouse());
        QCOMPARE(m_preview->cell(i).channel, i - 10);
        QCOMPARE(m_preview->cell(i).text, QStringLiteral("Warehouse\nCAM%1").arg(i - 9));
    }
    // Cameras past the last shown cell are left out, also from hidden cells.
    for (int i = 16; i < ZarimFavoriteDisp::kCellCount; ++i)
        QVERIFY(cellUuid(*m_preview, i).isEmpty());
    // The source tree kept its line: the drop copied.
    QVERIFY(line(FavoriteSites::warehouse()));
    QCOMPARE(line(FavoriteSites::warehouse())->childCount(), 16);
}

void TestZarimFavoriteDisp::unitOnTheLastCell()
{
    // Four cameras for one remaining cell: the first is placed, and the rest neither wrap round to
    // cell 0 nor go into hidden cells.
    dragTreeLine(m_tree, line(FavoriteSites::frontDoor()), m_preview, {cellCentre(15)});
    QCOMPARE(m_preview->cell(15).text, QStringLiteral("Front Door\nGate"));
    QCOMPARE(m_preview->cell(15).channel, 0);
    for (int i = 0; i < ZarimFavoriteDisp::kCellCount; ++i) {
        if (i != 15)
            QVERIFY(cellUuid(*m_preview, i).isEmpty());
    }
}

void TestZarimFavoriteDisp::unitWithoutCamerasChangesNothing()
{
    dragTreeLine(m_tree, line(FavoriteSites::shed()), m_preview, {cellCentre(0)});
    QCOMPARE(m_preview->selected(), 0); // highlighted during the drag
    for (int i = 0; i < ZarimFavoriteDisp::kCellCount; ++i)
        QVERIFY(cellUuid(*m_preview, i).isEmpty());
}

void TestZarimFavoriteDisp::cameraDropsReplace()
{
    QTreeWidgetItem *hall = line(FavoriteSites::frontDoor())->child(1);
    QTreeWidgetItem *cam3 = line(FavoriteSites::warehouse())->child(2);
    dragTreeLine(m_tree, hall, m_preview, {cellCentre(5)});
    // The same camera may sit in two cells; the second drop leaves cell 5 as it was.
    dragTreeLine(m_tree, hall, m_preview, {cellCentre(6)});
    QCOMPARE(m_preview->cell(5).text, QStringLiteral("Front Door\nHall"));
    QCOMPARE(m_preview->cell(6).text, QStringLiteral("Front Door\nHall"));
    QCOMPARE(m_preview->cell(6).channel, 1);
    dragTreeLine(m_tree, cam3, m_preview, {cellCentre(5)});
    QCOMPARE(m_preview->cell(5).text, QStringLiteral("Warehouse\nCAM3"));
    QCOMPARE(cellUuid(*m_preview, 5), FavoriteSites::warehouse());
    QCOMPARE(m_preview->cell(5).channel, 2);
}

void TestZarimFavoriteDisp::dragAcrossCellsEndsOnTheLastHighlighted()
{
    // The last point is right of the grid, beside cell 7: 140 / 75 = 1, the second row. It belongs
    // to no cell, so the highlight stays on 7, which is why 7 is recorded twice. Cells merely
    // passed over stay empty.
    const QList<QPoint> path{cellCentre(0), cellCentre(5), cellCentre(6), cellCentre(7), QPoint(402, 140)};
    QList<int> highlighted;
    dragTreeLine(m_tree, line(FavoriteSites::frontDoor())->child(3), m_preview, path,
                 [&](int) { highlighted << m_preview->selected(); });
    QCOMPARE(highlighted, QList<int>({0, 5, 6, 7, 7}));
    // Released in the strip outside every cell: the drop went to cell 7.
    QCOMPARE(m_preview->cell(7).text, QStringLiteral("Front Door\nDock"));
    QCOMPARE(m_preview->cell(7).channel, 3);
    for (int i : {0, 5, 6})
        QVERIFY(cellUuid(*m_preview, i).isEmpty());
}

void TestZarimFavoriteDisp::dropsFromAnotherTreeAreRefused()
{
    // A group list as the editor shows it: a group line with entry lines.
    QTreeWidget groups;
    groups.setDragEnabled(true);
    groups.setDragDropMode(QAbstractItemView::InternalMove);
    groups.setFixedSize(200, 200);
    auto *group = new QTreeWidgetItem(&groups, {QStringLiteral("Lobby")});
    group->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    // The line carries a uuid under the same role as the editor's group lines, so a refusal
    // doesn't come from the uuid being absent.
    group->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("{a-group}"));
    new QTreeWidgetItem(group, {QStringLiteral("1:Warehouse[CAM1]")});
    // Below the main window, so that the list doesn't cover the cells the drag goes to.
    groups.move(m_host->frameGeometry().bottomLeft() + QPoint(0, 40));
    groups.show();
    QVERIFY(QTest::qWaitForWindowExposed(&groups));
    groups.setCurrentItem(group);
    dragTreeLine(&groups, group, m_preview, {cellCentre(1), cellCentre(2)});
    QCOMPARE(m_preview->selected(), -1); // not even highlighted
    for (int i = 0; i < ZarimFavoriteDisp::kCellCount; ++i)
        QVERIFY(cellUuid(*m_preview, i).isEmpty());
}

void TestZarimFavoriteDisp::hiddenSelectionIsNoTarget()
{
    // Cell 10 selected, then hidden by a smaller division: a drop released
    // outside every shown cell places nothing, not even in the hidden cell.
    QTest::mouseClick(m_preview, Qt::LeftButton, Qt::NoModifier, cellCentre(10));
    m_preview->setDivision(4);
    QCOMPARE(m_preview->selected(), 10);
    // With 4 cells the units are 402 / 2 = 201 wide, so the shown cells end at x = 401 and this
    // point is just outside them.
    dragTreeLine(m_tree, line(FavoriteSites::frontDoor())->child(0), m_preview, {QPoint(402, 140)});
    for (int i = 0; i < ZarimFavoriteDisp::kCellCount; ++i)
        QVERIFY(cellUuid(*m_preview, i).isEmpty());
    // Released on a shown cell, the drop goes there.
    dragTreeLine(m_tree, line(FavoriteSites::frontDoor())->child(0), m_preview, {cellCentre(3)});
    QCOMPARE(m_preview->selected(), 3);
    QCOMPARE(m_preview->cell(3).text, QStringLiteral("Front Door\nGate"));
    QVERIFY(cellUuid(*m_preview, 10).isEmpty());
}

// The macro creates the QApplication that widgets need. The .moc include belongs with it, since
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestZarimFavoriteDisp)
#include "tst_zarimfavoritedisp.moc"
