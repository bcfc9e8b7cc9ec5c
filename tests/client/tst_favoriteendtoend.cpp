// Favourite groups end to end, under the test's own X server: the main
// window built and logged in as the program does it, two emulated units (4
// and 16 cameras) and one that is down, four cameras shown and kept as a new
// group through "Add Favorite Group", the group edited with a unit dropped
// by a real drag and the group list reordered, the favourite sequence
// showing the edited cameras live, and the favourite tree's clicks: a group
// shown and closed, an entry's tile selected, the sequence box. Also the
// "Setup Menu" entry of the Site menu and of a unit's context menu.
#include "emulatedprogram.h"
#include "tilepictures.h"
#include "treeclick.h"

#include "client/clientglobals.h"
#include "client/favorites/zarimfavoritedisp.h"
#include "client/favorites/zarimfavoriteedit.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/support/modalboxes.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/treedrag.h"

#include <QDialogButtonBox>
#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>

#include <functional>

namespace {

constexpr int kPictureWaitMs = 60000;
const char kEmulatorFps[] = "8";

const QString kUnit4 = QString::fromLatin1(emulatedUuid(0));
const QString kUnit16 = QString::fromLatin1(emulatedUuid(1));
const QString kStoredUuid = QStringLiteral("{00000000-0000-4000-8000-0000000000c1}");
const QString kDownUnit = QStringLiteral("{e0000000-0000-4000-8000-0000000000d1}");

// The emulator's units and a third one that is down: nothing listens on its port.
QByteArray siteListWithDownUnit(const QJsonArray &units)
{
    QByteArray xml = emulatedSiteList(units);
    const QByteArray down = siteUnitXml(kDownUnit, QStringLiteral("Gate DVR"), KY_UNIT_TYPE_DVR, closedPort(), 4);
    return xml.replace("    </folder>", down + "    </folder>");
}

// A favourite group already stored: four cameras of the 16-camera unit.
QByteArray storedGroups()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><favoriteList><favorite div=\"4\" name=\"Yard four\" "
                     "uuid=\"" + kStoredUuid.toUtf8() + "\" seq=\"1\" duration=\"3\">";
    for (int ch = 8; ch < 12; ++ch)
        xml += "<disp uuid=\"" + kUnit16.toUtf8() + "\" channel=\"" + QByteArray::number(ch) + "\"/>";
    return xml + "</favorite></favoriteList>";
}

// The sequence mark of each group of favoritesite.xml: "name:seq".
QStringList storedSequenceMarks(const QString &path)
{
    QFile file(path);
    QDomDocument document;
    QStringList out;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return out;
    for (QDomElement group = document.documentElement().firstChildElement(QStringLiteral("favorite"));
         !group.isNull(); group = group.nextSiblingElement(QStringLiteral("favorite")))
        out << group.attribute(QStringLiteral("name")) + QLatin1Char(':') + group.attribute(QStringLiteral("seq"));
    return out;
}

// The groups of favoritesite.xml: name, then "uuid:channel" per entry.
QList<QStringList> storedFile(const QString &path)
{
    QFile file(path);
    QDomDocument document;
    QList<QStringList> out;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return out;
    for (QDomElement group = document.documentElement().firstChildElement(QStringLiteral("favorite"));
         !group.isNull(); group = group.nextSiblingElement(QStringLiteral("favorite"))) {
        QStringList line{group.attribute(QStringLiteral("name"))};
        for (QDomElement disp = group.firstChildElement(QStringLiteral("disp")); !disp.isNull();
             disp = disp.nextSiblingElement(QStringLiteral("disp")))
            line << disp.attribute(QStringLiteral("uuid")) + QLatin1Char(':') + disp.attribute(QStringLiteral("channel"));
        out << line;
    }
    return out;
}

QStringList entriesOf(const QString &uuid, int firstChannel)
{
    QStringList out;
    for (int ch = firstChannel; ch < firstChannel + 4; ++ch)
        out << uuid + QLatin1Char(':') + QString::number(ch);
    return out;
}

} // namespace

class TestFavoriteEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void addFavoriteGroupKeepsTheShownCameras();
    void editDropReorderAndStore();
    void favoriteSequenceShowsTheEditedCameras();
    void groupClickShowsAndClosesIt();
    void sequenceBoxTogglesTheMark();
    void setupMenuFollowsTheSiteItem();

private:
    // Runs `open` (a click that opens the editor modally) and `inside` on the
    // editor while it runs; `inside` ends it. False when none came up.
    bool withEditor(const std::function<void()> &open, const std::function<void(ZarimFavoriteEdit *)> &inside);
    void click(QWidget *widget);
    // The preview as the X server shows it: black cells in gray outlines, the
    // selected one in yellow, white labels.
    void checkPreviewOnScreen(ZarimFavoriteDisp *preview);
    void clickTreeItem(QTreeWidget *tree, QTreeWidgetItem *item, int column = -1);
    // The tiles of a video window, free ones left out: "0=uuid:channel ...".
    QString windowTiles(const VideoWindow *window) const;
    QString liveTiles() const { return windowTiles(live()); }
    // Opens the menu with `open` and gives `inside` its "Setup Menu" state
    // while it shows; the menu is then closed. False when it did not show.
    bool setupMenuStateIn(QMenu *menu, const std::function<void()> &open, bool &enabled);
    VideoWindow *live() const { return g_videoWindows[VIDEO_WINDOW_MAIN]; }
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }
    QString favoritesPath() const { return m_program.accountFolder() + QStringLiteral("/favoritesite.xml"); }

    EmulatedProgram m_program;
    MainWindow *m_window = nullptr;
};

void TestFavoriteEndToEnd::initTestCase()
{
    m_program.makeSiteList = siteListWithDownUnit;
    const QString error = m_program.start(QLatin1String(kEmulatorFps), {{"favoritesite.xml", storedGroups()}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QCOMPARE(m_window->ui->treeFSite->topLevelItemCount(), 1);
}

void TestFavoriteEndToEnd::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
}

bool TestFavoriteEndToEnd::withEditor(const std::function<void()> &open,
                                      const std::function<void(ZarimFavoriteEdit *)> &inside)
{
    return withModalDialog<ZarimFavoriteEdit>(open, [&](ZarimFavoriteEdit *editor) {
        // On the screen's top left, so drags find it under the pointer.
        editor->move(0, 0);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QTest::qWait(200);
        inside(editor);
    });
}

void TestFavoriteEndToEnd::click(QWidget *widget)
{
    QVERIFY(widget && widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
}

void TestFavoriteEndToEnd::checkPreviewOnScreen(ZarimFavoriteDisp *preview)
{
    // The screen is taken until the first cell's frame has been drawn.
    const QPoint origin = preview->mapToGlobal(QPoint(0, 0));
    const QRect first = preview->cell(0).rect;
    const QPoint firstEdge(first.x() + first.width(), first.y() + first.height() / 2);
    const QRgb firstFrame = preview->selected() == 0 ? qRgb(255, 255, 0) : QColor(Qt::gray).rgb();
    QImage screen;
    QTRY_VERIFY((screen = grabScreen()).rect().contains(QRect(origin, preview->size())) &&
                screen.pixel(origin + firstEdge) == firstFrame);
    QVERIFY(screen.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/favoriteendtoend-editor.png")));
    const auto at = [&](const QPoint &p) { return screen.pixel(origin + p); };
    for (int i = 0; i < 4; ++i) {
        const QRect cell = preview->cell(i).rect;
        // The right edge: the selected cell's own, or a gray one (cells
        // share their border lines, and the selection is drawn on top).
        const QPoint rightEdge(cell.x() + cell.width(), cell.y() + cell.height() / 2);
        QCOMPARE(at(rightEdge), i == preview->selected() ? qRgb(255, 255, 0) : QColor(Qt::gray).rgb());
        int white = 0, black = 0;
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            for (int x = cell.left() + 2; x < cell.right() - 1; ++x) {
                const QRgb p = at(QPoint(x, y));
                white += p == qRgb(255, 255, 255);
                black += p == qRgb(0, 0, 0);
            }
        const int area = (cell.width() - 4) * (cell.height() - 4);
        QVERIFY2(white > 20 && black > area * 9 / 10, qPrintable(QStringLiteral("cell %1: %2 white, %3 black of %4")
                                                                  .arg(i).arg(white).arg(black).arg(area)));
    }
}

void TestFavoriteEndToEnd::clickTreeItem(QTreeWidget *tree, QTreeWidgetItem *item, int column)
{
    const QString failure = ::clickTreeItem(tree, item, column);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QString TestFavoriteEndToEnd::windowTiles(const VideoWindow *window) const
{
    QStringList tiles;
    for (int p = 0; p < KY_RING_SIZE; ++p) {
        const ZarimCanvas *tile = window->canvasAt(p);
        if (tile->hasSite())
            tiles << QStringLiteral("%1=%2:%3").arg(p).arg(siteText(tile->site()->uuid)).arg(tile->channel());
    }
    return tiles.join(QLatin1Char(' '));
}

bool TestFavoriteEndToEnd::setupMenuStateIn(QMenu *menu, const std::function<void()> &open, bool &enabled)
{
    bool seen = false;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, [&] {
        if (!menu->isVisible() || seen)
            return;
        seen = true;
        enabled = m_window->ui->actionSiteConfig->isEnabled();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    probe.start();
    open(); // a menu run with exec() returns once closed
    return QTest::qWaitFor([&] { return seen && !menu->isVisible(); }, 5000) && seen;
}

void TestFavoriteEndToEnd::addFavoriteGroupKeepsTheShownCameras()
{
    // Four cameras on the live window: the 4-camera unit in Single Site mode.
    m_window->raiseSiteDock(false);
    clickTreeItem(m_window->ui->treeRSite, site(kUnit4)->treeItem);
    QCOMPARE(live()->division, 4);
    for (int ch = 0; ch < 4; ++ch)
        QCOMPARE(live()->canvasAt(ch)->channel(), ch);

    // "Add Favorite Group" from the Configuration menu (the main tool bar
    // keeps it in its overflow on this screen).
    QMenuBar *bar = m_window->menuBar();
    QMenu *setup = m_window->ui->menuSetup;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(setup->menuAction()).center());
    QTRY_VERIFY(setup->isVisible());
    const QPoint addItem = setup->actionGeometry(m_window->ui->actionAddFavoriteGroup).center();
    QVERIFY(withEditor([&] { QTest::mouseClick(setup, Qt::LeftButton, Qt::NoModifier, addItem); },
                       [&](ZarimFavoriteEdit *editor) {
                           ZarimFavoriteDisp *preview = editor->preview();
                           QCOMPARE(preview->division(), 4);
                           for (int ch = 0; ch < 4; ++ch)
                               QCOMPARE(preview->cell(ch).text, QStringLiteral("Lobby DVR\nCAM%1").arg(ch + 1));
                           auto *name = editor->findChild<QLineEdit *>(QStringLiteral("editName"));
                           click(name);
                           QTest::keyClicks(name, QStringLiteral("Lobby four"));
                           click(editor->findChild<QPushButton *>(QStringLiteral("butAdd")));
                           click(editor->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                                     ->button(QDialogButtonBox::Ok));
                       }));
    const QList<QStringList> stored = storedFile(favoritesPath());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[1], QStringList{"Lobby four"} + entriesOf(kUnit4, 0));
    QCOMPARE(m_window->ui->treeFSite->topLevelItemCount(), 2);
    QCOMPARE(m_window->ui->treeFSite->topLevelItem(1)->text(1), QStringLiteral("Lobby four"));
}

void TestFavoriteEndToEnd::editDropReorderAndStore()
{
    QTreeWidget *favorites = m_window->ui->treeFSite;
    m_window->raiseSiteDock(true);
    clickTreeItem(favorites, favorites->topLevelItem(1));
    QVERIFY(withEditor([&] { click(m_window->ui->btnFSiteEdit); },
                       [&](ZarimFavoriteEdit *editor) {
                           auto *sites = editor->findChild<QTreeWidget *>(QStringLiteral("treeRSite"));
                           auto *groups = editor->findChild<QTreeWidget *>(QStringLiteral("treeFSite"));
                           ZarimFavoriteDisp *preview = editor->preview();
                           QCOMPARE(editor->findChild<QLineEdit *>(QStringLiteral("editName"))->text(),
                                    QStringLiteral("Lobby four"));
                           // The 16-camera unit onto the first cell: its first four cameras.
                           QTreeWidgetItem *unit = nullptr;
                           for (int u = 0; u < sites->topLevelItem(0)->childCount(); ++u)
                               if (sites->topLevelItem(0)->child(u)->data(0, KY_ITEM_ROLE_UUID).toString() == kUnit16)
                                   unit = sites->topLevelItem(0)->child(u);
                           QVERIFY(unit && unit->childCount() == 16);
                           dragTreeLine(sites, unit, preview, {preview->cell(1).rect.center(),
                                                               preview->cell(0).rect.center()});
                           for (int ch = 0; ch < 4; ++ch)
                               QCOMPARE(preview->cell(ch).text, QStringLiteral("Yard DVR\nCAM%1").arg(ch + 1));
                           checkPreviewOnScreen(preview);
                           click(editor->findChild<QPushButton *>(QStringLiteral("butEdit")));
                           // The edited group above the stored one.
                           const QRect first = groups->visualItemRect(groups->topLevelItem(0));
                           dragTreeLine(groups, groups->topLevelItem(1), groups->viewport(),
                                        {first.center(), first.topLeft() + QPoint(20, 2)});
                           QCOMPARE(groups->topLevelItem(0)->text(0), QStringLiteral("Lobby four"));
                           click(editor->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                                     ->button(QDialogButtonBox::Ok));
                       }));
    const QList<QStringList> stored = storedFile(favoritesPath());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0], QStringList{"Lobby four"} + entriesOf(kUnit16, 0));
    QCOMPARE(stored[1], QStringList{"Yard four"} + entriesOf(kUnit16, 8));
    QCOMPARE(favorites->topLevelItem(0)->text(1), QStringLiteral("Lobby four"));
    QCOMPARE(favorites->topLevelItem(0)->child(0)->text(1), QStringLiteral("1:Yard DVR[CAM1]"));
}

void TestFavoriteEndToEnd::favoriteSequenceShowsTheEditedCameras()
{
    QTreeWidget *favorites = m_window->ui->treeFSite;
    clickTreeItem(favorites, favorites->topLevelItem(0));
    m_window->actionSeqFavorite->trigger();
    click(m_window->btnSequence);
    QVERIFY(live()->sequenceRunning);
    // The groups cannot be edited while they cycle.
    QVERIFY(!m_window->ui->btnFSiteEdit->isEnabled());
    QVERIFY(!m_window->ui->btnFSiteAddNew->isEnabled());

    // The first step shows the edited group: cameras 1 to 4 of the 16-camera unit.
    QCOMPARE(live()->division, 4);
    for (int i = 0; i < 4; ++i) {
        ZarimCanvas *tile = live()->canvasAt(i);
        QCOMPARE(siteText(tile->site()->uuid), kUnit16);
        QCOMPARE(tile->channel(), i);
        QVERIFY(tile->hasView());
    }
    for (int i = 0; i < 4; ++i) {
        QImage last;
        QTRY_VERIFY2_WITH_TIMEOUT(live()->canvasAt(i)->getLastImage(&last) && !last.isNull(),
                                  qPrintable(QStringLiteral("tile %1 has no picture").arg(i)), kPictureWaitMs);
    }
    click(m_window->btnSequence);
    QVERIFY(!live()->sequenceRunning);
    QVERIFY(m_window->ui->btnFSiteEdit->isEnabled());
    // The tiles keep the step they showed: pictures of the edited cameras on
    // the screen, which is taken until it shows them.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(live()->canvasAt(i)->channel() >= 0 && siteText(live()->canvasAt(i)->site()->uuid) == kUnit16, true);
    const QList<const ZarimCanvas *> tiles{live()->canvasAt(0), live()->canvasAt(1), live()->canvasAt(2),
                                           live()->canvasAt(3)};
    QString missing;
    QTRY_VERIFY2((missing = picturesMissing(tiles, grabScreen(), 1)).isEmpty(), qPrintable(missing));
    m_window->ui->actionAllClose->trigger();
}

// A group clicked in its name shows on the current live window, its
// entries select the tiles that show them, and a second click closes it;
// on the Map tab the tree's clicks do nothing.
void TestFavoriteEndToEnd::groupClickShowsAndClosesIt()
{
    QTreeWidget *favorites = m_window->ui->treeFSite;
    QTreeWidgetItem *yard = favorites->topLevelItem(1);
    QCOMPARE(yard->text(1), QStringLiteral("Yard four"));
    QCOMPARE(liveTiles(), QString());
    QCOMPARE(m_window->currentTabIndex(), int(KY_PAGE_LIVE));
    m_window->raiseSiteDock(true);

    clickTreeItem(favorites, yard, 1);
    QCOMPARE(live()->division, 4);
    const QString yardTiles = QStringLiteral("0=%1:8 1=%1:9 2=%1:10 3=%1:11").arg(kUnit16);
    QCOMPARE(liveTiles(), yardTiles);
    QCOMPARE(site(kUnit16)->liveMask, uint64_t(0xf00));
    QList<const ZarimCanvas *> tiles;
    for (int i = 0; i < 4; ++i)
        tiles << live()->canvasAt(i);
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = picturesMissing(tiles, grabScreen(), 1)).isEmpty(), qPrintable(missing),
                              kPictureWaitMs);

    for (int entry : {2, 0, 3}) {
        clickTreeItem(favorites, yard->child(entry));
        QCOMPARE(g_selectedCanvas, live()->canvasAt(entry));
        QCOMPARE(live()->current, entry);
    }
    QCOMPARE(liveTiles(), yardTiles);

    clickTreeItem(favorites, yard, 1);
    QCOMPARE(liveTiles(), QString());
    QCOMPARE(site(kUnit16)->liveMask, uint64_t(0));
    // Nothing shows the entry now: the selection stays.
    clickTreeItem(favorites, yard->child(1));
    QCOMPARE(live()->current, 3);

    // The Map tab (which turns the sub window on) shows no group.
    m_window->ui->tabWidget->setCurrentIndex(KY_PAGE_MAP);
    m_window->raiseSiteDock(true);
    clickTreeItem(favorites, yard, 1);
    QCOMPARE(liveTiles(), QString());
    QCOMPARE(windowTiles(g_videoWindows[VIDEO_WINDOW_SUB]), QString());
    m_window->ui->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    m_window->viewLiveSubWindow(false);
}

// The box in a group's first column takes it out of the favourite sequence
// and back in, in the tree and in the file, and shows nothing.
void TestFavoriteEndToEnd::sequenceBoxTogglesTheMark()
{
    QTreeWidget *favorites = m_window->ui->treeFSite;
    QTreeWidgetItem *yard = favorites->topLevelItem(1);
    m_window->raiseSiteDock(true);
    const QStringList marks = storedSequenceMarks(favoritesPath());
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[1], QStringLiteral("Yard four:1"));
    QCOMPARE(yard->checkState(0), Qt::Checked);
    // The other group keeps its mark.
    for (const auto &[state, stored] : {qMakePair(Qt::Unchecked, QStringList{marks[0], "Yard four:0"}),
                                        qMakePair(Qt::Checked, QStringList{marks[0], "Yard four:1"})}) {
        const QString failure = clickTreeCheckBox(favorites, yard, 0);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(yard->checkState(0), state);
        QCOMPARE(storedSequenceMarks(favoritesPath()), stored);
        QCOMPARE(liveTiles(), QString());
    }
}

// "Setup Menu" in the menu bar's Site menu follows the site tree's current
// item; in a unit's context menu it follows the unit's connection.
void TestFavoriteEndToEnd::setupMenuFollowsTheSiteItem()
{
    QTreeWidget *sites = m_window->ui->treeRSite;
    QMenu *siteMenu = m_window->ui->menuSite;
    QMenuBar *bar = m_window->menuBar();
    const auto openSiteMenu = [&] {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(siteMenu->menuAction()).center());
    };
    m_window->raiseSiteDock(false);
    bool enabled = false;

    // The unit that is down: its context menu keeps the entry off.
    QTreeWidgetItem *down = site(kDownUnit)->treeItem;
    QVERIFY(down && down->childCount() == 0);
    QVERIFY(setupMenuStateIn(m_window->menuSiteContext, [&] {
        const QString failure = rightClickTreeItem(sites, down);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }, enabled));
    QVERIFY(!enabled);
    QCOMPARE(sites->currentItem(), down);
    // A connected unit's context menu has it.
    QVERIFY(setupMenuStateIn(m_window->menuSiteContext, [&] {
        const QString failure = rightClickTreeItem(sites, site(kUnit4)->treeItem);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }, enabled));
    QVERIFY(enabled);

    // The Site menu: on while the tree has a current item, off without one
    // (as after the tree was filled again).
    QVERIFY(setupMenuStateIn(siteMenu, openSiteMenu, enabled));
    QVERIFY(enabled);
    sites->setCurrentItem(nullptr);
    QVERIFY(setupMenuStateIn(siteMenu, openSiteMenu, enabled));
    QVERIFY(!enabled);
}

QTEST_MAIN(TestFavoriteEndToEnd)
#include "tst_favoriteendtoend.moc"
