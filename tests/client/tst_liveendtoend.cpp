// The live road end to end, under the test's own X server: the main window
// built and logged in as the program does it, two emulated units (4 and 16
// cameras) in the site list, real mouse clicks on the site tree, live
// pictures checked on a screenshot of the whole screen, the division actions,
// a site sequence stepping through the 16 cameras at the options' dwell time,
// "All Close" ending every view thread, the live sub window closed and opened
// again, a tile there made narrower and wider (aspect modes) without leaving
// an earlier picture beside it or in it, and the units lost while live.
#include "emulatedprogram.h"
#include "emulatedsites.h"
#include "tilepictures.h"
#include "treeclick.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/support/emulatorprocess.h"

#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>


namespace {

constexpr int kConnectWaitMs = EmulatedProgram::kConnectWaitMs;
constexpr int kPictureWaitMs = 60000;
constexpr int kThreadWaitMs = 30000;
// The emulator's frame rate: enough to see the pictures move, light enough
// for 16 decoders in a sanitizer build on two cores.
const char kEmulatorFps[] = "12";
// The options' shortest sequence dwell, in seconds.
constexpr int kDwellSeconds = 3;

const QString kUnit4 = QString::fromLatin1(emulatedUuid(0));
const QString kUnit16 = QString::fromLatin1(emulatedUuid(1));

// Threads of this process by name: QThread names its thread after the class
// when the object has no name, so every stream view thread is "ZarimView".
int viewThreadCount()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ZarimView")
            ++n;
    }
    return n;
}

// What is wrong with the window's first `tiles` tiles on a grab of the
// screen, empty when nothing is: each shows its own camera's picture, with
// the emulator's colours, between the bars Ferrow draws, its title (the tile
// number first) in the top bar, and, given an earlier grab, a picture that
// moved since.
QString liveTileFaults(const VideoWindow *window, int tiles, const QImage &shot, const QImage &earlier)
{
    constexpr int kBar = 16;
    QStringList faults;
    for (int i = 0; i < tiles; ++i) {
        const ZarimCanvas *tile = window->canvasAt(i);
        const QRect picture = pictureOnScreen(tile, shot);
        if (picture.width() <= 100 || picture.height() <= 60) {
            faults << QStringLiteral("tile %1 is off the screen").arg(i);
            continue;
        }
        const Colours c = coloursOf(shot, picture);
        if (c.dark >= 0.5 || c.sectors < 3)
            faults << QStringLiteral("tile %1 shows no live picture (%2 dark, %3 colour sectors)")
                          .arg(i)
                          .arg(c.dark)
                          .arg(c.sectors);
        const CameraPicture seen = cameraOnScreen(tile, shot);
        const int unit = emulatedIndex(siteTextBytes(tile->site()->uuid));
        if (seen.unit != unit || seen.channel != tile->channel())
            faults << QStringLiteral("tile %1 of unit %2 channel %3 shows %4")
                          .arg(i)
                          .arg(unit)
                          .arg(tile->channel())
                          .arg(seen.text());
        const QRect title(tile->mapToGlobal(QPoint(0, 0)), QSize(tile->width(), kBar));
        if (coloursOf(shot, title).dark <= 0.5 || brightPixels(shot, title) <= 10)
            faults << QStringLiteral("tile %1 has no title bar").arg(i);
        if (!earlier.isNull() && changedShare(earlier, shot, picture) <= 0.002)
            faults << QStringLiteral("tile %1 stands still").arg(i);
    }
    return faults.join(QStringLiteral("; "));
}

// Pixels of `area` outside `covered` that are not black: in a grab of a
// tile's cell, what an earlier, wider picture left beside a narrowed tile
// (picture, title, time); in a grab of a widened tile, what the screen showed
// where the tile's picture has not been drawn yet. Rectangles in the image's
// coordinates.
int leftoverPixels(const QImage &image, const QRect &area, const QRect &covered)
{
    const QRect inside = area.intersected(image.rect());
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!covered.contains(x, y) && QColor(image.pixel(x, y)).value() > 60)
                ++n;
    return n;
}

// The cell without its edges, where the grid and the selection frame are
// drawn; and the tile with the pixel around it.
constexpr int kCellEdge = 3;
QRect cellInside(const QRect &cell)
{
    return cell.adjusted(kCellEdge, kCellEdge, -kCellEdge, -kCellEdge);
}
QRect tileAround(const QRect &tile)
{
    return tile.adjusted(-1, -1, 1, 1);
}

// The screen over a tile's cell at the moment the tile is made narrower (or
// wider), taken inside the tile's resize: on the program's own X connection,
// so after the tile's new geometry and before anything is drawn for it (the
// tile draws within its old size until it has handled the resize, the
// window paints when the event loop runs again). What the X server shows
// then is what the operator sees until that drawing comes, however long a
// busy machine takes.
class ResizeShot : public QObject
{
public:
    enum Direction { Narrower, Wider };

    ResizeShot(ZarimCanvas *tile, QWidget *videoArea, Direction direction)
        : m_tile(tile), m_videoArea(videoArea), m_direction(direction)
    {
        tile->installEventFilter(this);
    }
    ~ResizeShot() override { m_tile->removeEventFilter(this); }

    bool done() const { return !shot.isNull() || !error.isEmpty(); }

    QImage shot;   // the cell's part of the screen
    QRect cell;    // in the shot's coordinates
    QRect tile;    // the resized tile, in the shot's coordinates
    int oldWidth = 0;
    QString error;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_tile && event->type() == QEvent::Resize && !done()) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            const int now = resize->size().width(), before = resize->oldSize().width();
            if (m_direction == Narrower ? now < before : now > before) {
                oldWidth = before;
                take();
            }
        }
        return false;
    }

private:
    void take()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection) {
            error = QStringLiteral("no X connection");
            return;
        }
        const QRect screenCell(m_videoArea->mapToGlobal(m_tile->cellRect.topLeft()), m_tile->cellRect.size());
        const QRect area = screenCell.intersected(QRect(QPoint(0, 0), m_videoArea->screen()->size()));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
        if (!reply || xcb_get_image_data_length(reply) < area.width() * area.height() * 4) {
            std::free(reply);
            error = QStringLiteral("no picture of the screen");
            return;
        }
        shot = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
                   .copy();
        std::free(reply);
        cell = screenCell.translated(-area.topLeft());
        tile = QRect(m_tile->mapToGlobal(QPoint(0, 0)), m_tile->size()).translated(-area.topLeft());
    }

    ZarimCanvas *m_tile;
    QWidget *m_videoArea;
    Direction m_direction;
};

QString channelsOf(const VideoWindow *window, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        const ZarimCanvas *tile = window->canvasAt(i);
        parts << (tile->hasSite() ? QString::number(tile->channel()) : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestLiveEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void clickOnUnitShowsLivePictures();
    void divisionsOneSixteenFour();
    void siteSequenceSteps();
    void allCloseEndsEveryView();
    void subWindowOpenedAgainShowsLivePictures();
    void resizedSubWindowTileLeavesNothingBehind();
    void unitLostWhileLive();

private:
    // A real left click on the item, as the operator makes it.
    void clickTreeItem(QTreeWidgetItem *item);
    // Every tile on the page is bound to the unit and runs its view; the
    // tiles off the page run none; the view threads come to the same count.
    void checkPage(const QString &uuid, int division);
    // The window's first `tiles` tiles show moving live pictures with their
    // bars on the screen; the last grab is kept beside the test as `shotName`.
    void checkLiveTiles(const VideoWindow *window, int tiles, const QString &shotName);
    VideoWindow *live() const { return g_videoWindows[VIDEO_WINDOW_MAIN]; }
    siteInfo *site(const QString &uuid) const { return m_window->siteManager->findSite(uuid); }

    EmulatedProgram m_program;
    EmulatorProcess &m_emulator = m_program.emulator;
    MainWindow *m_window = nullptr;
};

void TestLiveEndToEnd::initTestCase()
{
    const QString error = m_program.start(QLatin1String(kEmulatorFps));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QCOMPARE(m_window->currentTabIndex(), 0);
    QVERIFY(!m_window->multiSites); // Single Site, the default
    QVERIFY(live() && live()->isVisible());
    QCOMPARE(viewThreadCount(), 0);

    // The options' shortest dwell, applied as the options dialog's OK does.
    m_window->softwareOptions->form().sequenceDuration.setValue(kDwellSeconds);
    QVERIFY(m_window->softwareOptions->saveOptions());
    QCOMPARE(live()->sequenceInterval, kDwellSeconds);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_SUB]->sequenceInterval, kDwellSeconds);
}

void TestLiveEndToEnd::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
}

void TestLiveEndToEnd::clickTreeItem(QTreeWidgetItem *item)
{
    const QString failure = ::clickTreeItem(m_window->ui->treeRSite, item);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestLiveEndToEnd::checkPage(const QString &uuid, int division)
{
    QCOMPARE(live()->division, division);
    int onPage = 0;
    for (ZarimCanvas *tile : live()->ring()) {
        if (!tile->isVisible()) {
            QVERIFY2(!tile->hasView(), qPrintable(QString::number(tile->index())));
            continue;
        }
        ++onPage;
        QVERIFY2(tile->hasSite() && siteText(tile->site()->uuid) == uuid, qPrintable(QString::number(tile->index())));
        QVERIFY2(tile->hasView(), qPrintable(QString::number(tile->index())));
    }
    QCOMPARE(onPage, division);
    // Views stopped for the tiles that left the page end their threads.
    QTRY_COMPARE_WITH_TIMEOUT(viewThreadCount(), division, kThreadWaitMs);
}

void TestLiveEndToEnd::checkLiveTiles(const VideoWindow *window, int tiles, const QString &shotName)
{
    for (int i = 0; i < tiles; ++i) {
        QImage last;
        QTRY_VERIFY2_WITH_TIMEOUT(window->canvasAt(i)->getLastImage(&last) && !last.isNull(),
                                  qPrintable(QStringLiteral("tile %1 has no picture").arg(i)), kPictureWaitMs);
    }
    // Decoded pictures reach the screen through Ferrow: a grab with every
    // picture and bar, then a later one where every picture has moved.
    QImage shot;
    QString faults;
    const auto shown = [&](const QImage &earlier) {
        shot = grabScreen();
        faults = liveTileFaults(window, tiles, shot, earlier);
        return faults.isEmpty();
    };
    bool drawn = QTest::qWaitFor([&] { return shown(QImage()); }, kPictureWaitMs);
    if (drawn) {
        const QImage first = shot;
        drawn = QTest::qWaitFor([&] { return shown(first); }, kPictureWaitMs);
    }
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.devicePixelRatio(), 1.0);
    // Kept beside the test for a look.
    const QString path = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/") + shotName;
    QFile::remove(path);
    QVERIFY(shot.save(path));
    QVERIFY2(drawn, qPrintable(shotName + QStringLiteral(": ") + faults));
}

void TestLiveEndToEnd::clickOnUnitShowsLivePictures()
{
    siteInfo *unit = site(kUnit4);
    clickTreeItem(unit->treeItem);
    QVERIFY(m_window->siteTreeLeftPress); // the event filter saw the press

    // Single Site: the whole unit, at the division that holds its 4 cameras.
    QCOMPARE(live()->division, 4);
    QCOMPARE(live()->divisionLimit, 4);
    QVERIFY(m_window->sitePaging);
    for (int ch = 0; ch < 4; ++ch) {
        ZarimCanvas *tile = live()->canvasAt(ch);
        QVERIFY(tile->isVisible());
        QCOMPARE(siteText(tile->site()->uuid), kUnit4);
        QCOMPARE(tile->channel(), ch);
        QCOMPARE(tile->cameraItem, unit->channelItems[ch]);
        QVERIFY(tile->hasView());
        QCOMPARE(KYSiteIcons::itemIconPath(unit->channelItems[ch]), QStringLiteral(":/img/dvr_cam/camViewed.png"));
    }
    QCOMPARE(unit->liveMask, uint64_t(0xF));
    QVERIFY(unit->status & KY_SITE_STATUS_LIVE);
    // 4x4 is more than the unit has: the action is off.
    QVERIFY(m_window->ui->action2x2->isEnabled());
    QVERIFY(!m_window->ui->action4x4->isEnabled());
    checkPage(kUnit4, 4);
    checkLiveTiles(live(), 4, QStringLiteral("liveendtoend-unit.png"));
}

void TestLiveEndToEnd::divisionsOneSixteenFour()
{
    // The other unit replaces the first one on the window.
    siteInfo *small = site(kUnit4);
    siteInfo *unit = site(kUnit16);
    clickTreeItem(unit->treeItem);
    QCOMPARE(live()->divisionLimit, 16);
    QCOMPARE(small->liveMask, uint64_t(0));
    QVERIFY(!(small->status & KY_SITE_STATUS_LIVE));
    QCOMPARE(KYSiteIcons::itemIconPath(small->channelItems[0]), KYSiteIcons::cameraConnectedPath());
    checkPage(kUnit16, 16);
    QCOMPARE(channelsOf(live(), 16), QStringLiteral("0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"));
    QCOMPARE(unit->liveMask, uint64_t(0xFFFF));

    // A look at the 16 tiles.
    for (int ch = 0; ch < 16; ++ch) {
        QImage last;
        QTRY_VERIFY2_WITH_TIMEOUT(live()->canvasAt(ch)->getLastImage(&last) && !last.isNull(),
                                  qPrintable(QStringLiteral("tile %1 has no picture").arg(ch)), kPictureWaitMs);
    }
    // The screen is taken until it shows them (at least nine on it).
    QList<const ZarimCanvas *> tiles;
    for (int ch = 0; ch < 16; ++ch)
        tiles << live()->canvasAt(ch);
    QImage sixteen;
    QString missing;
    QTRY_VERIFY2((missing = picturesMissing(tiles, sixteen = grabScreen(), 9)).isEmpty(), qPrintable(missing));
    QVERIFY(sixteen.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/liveendtoend-16.png")));

    m_window->ui->action1x1->trigger();
    checkPage(kUnit16, 1);
    QCOMPARE(live()->canvasAt(0)->channel(), 0);
    QVERIFY(live()->canvasAt(0)->width() > live()->width() / 2); // one tile fills the window

    m_window->ui->action4x4->trigger();
    checkPage(kUnit16, 16);

    m_window->ui->action2x2->trigger();
    checkPage(kUnit16, 4);
    QCOMPARE(channelsOf(live(), 4), QStringLiteral("0 1 2 3"));
}

void TestLiveEndToEnd::siteSequenceSteps()
{
    // The sequence starts from the unit of the tree's current item, which
    // the tile selection made a camera of the 16-camera unit.
    QCOMPARE(m_window->getSeqStartUuid(false), kUnit16);
    QCOMPARE(m_window->btnSequence->text(), QStringLiteral("Site"));
    m_window->btnSequence->click();
    QVERIFY(m_window->btnSequence->isChecked());
    QVERIFY(live()->sequenceRunning);
    QCOMPARE(live()->sequenceTimerInterval(), kDwellSeconds * 1000);
    QVERIFY(!m_window->ui->action1x1->isEnabled());
    QVERIFY(!m_window->ui->actionNextGroup->isEnabled());
    QCOMPARE(live()->division, 4);
    QCOMPARE(channelsOf(live(), 4), QStringLiteral("0 1 2 3"));

    // Two dwell periods: 4..7, then 8..11. Step k comes no earlier than k
    // dwells after the start (seen late under load, never early; Qt's
    // coarse timers may fire 5 % early).
    QElapsedTimer sinceStart;
    sinceStart.start();
    const char *const steps[] = {"4 5 6 7", "8 9 10 11"};
    for (int k = 1; k <= 2; ++k) {
        QTRY_COMPARE_WITH_TIMEOUT(channelsOf(live(), 4), QString::fromLatin1(steps[k - 1]), kDwellSeconds * 1000 * 5);
        QVERIFY2(sinceStart.elapsed() >= k * kDwellSeconds * 1000 * 9 / 10,
                 qPrintable(QStringLiteral("step %1 after %2 ms").arg(k).arg(sinceStart.elapsed())));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(live()->canvasAt(i)->hasView());
            QCOMPARE(siteText(live()->canvasAt(i)->site()->uuid), kUnit16);
        }
    }
    QCOMPARE(site(kUnit16)->liveMask & 0xF00, uint64_t(0xF00));

    m_window->btnSequence->click();
    QVERIFY(!m_window->btnSequence->isChecked());
    QVERIFY(!live()->sequenceRunning);
    QVERIFY(!live()->sequenceTimerActive());
    // The tiles keep the last step; the divisions the unit allows are back.
    QCOMPARE(channelsOf(live(), 4), QStringLiteral("8 9 10 11"));
    QVERIFY(m_window->ui->action1x1->isEnabled());
    QVERIFY(m_window->ui->action4x4->isEnabled());
    QVERIFY(m_window->sitePaging);
    checkPage(kUnit16, 4);
}

void TestLiveEndToEnd::allCloseEndsEveryView()
{
    QVERIFY(viewThreadCount() > 0);
    m_window->ui->actionAllClose->trigger();
    for (ZarimCanvas *tile : live()->ring()) {
        QVERIFY2(!tile->hasView(), qPrintable(QString::number(tile->index())));
        QVERIFY2(!tile->hasSite(), qPrintable(QString::number(tile->index())));
        QVERIFY(!tile->cameraItem);
    }
    for (const QString &uuid : {kUnit4, kUnit16}) {
        QCOMPARE(site(uuid)->liveMask, uint64_t(0));
        QVERIFY(!(site(uuid)->status & KY_SITE_STATUS_LIVE));
    }
    QVERIFY(!m_window->sitePaging);
    QVERIFY(m_window->action8x8->isEnabled());
    // Every stopped view ends its thread within a bounded time.
    for (VideoWindow *window : g_videoWindows)
        for (ZarimCanvas *tile : window->ring())
            QTRY_COMPARE_WITH_TIMEOUT(tile->stoppingViewCount(), 0, kThreadWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(viewThreadCount(), 0, kThreadWaitMs);
    // The units stay connected: only the views ended.
    QCOMPARE(site(kUnit16)->treeItem->childCount(), 16);
}

void TestLiveEndToEnd::subWindowOpenedAgainShowsLivePictures()
{
    // The live sub window from the View menu, twice: opened, a unit shown
    // there, closed (its tiles let go of the unit). Closing the window ends
    // its native windows and its tiles'; the window opened again gets new
    // ones, and the unit's pictures must reach them as they reached the first.
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    QAction *toggle = m_window->ui->actionLiveSubWindow;
    siteInfo *unit = site(kUnit4);
    QVERIFY(!sub->isVisible());
    // Closed again whatever happens, so that it covers no later test.
    const auto closeSub = qScopeGuard([&] {
        if (sub->subWindowShown)
            m_window->viewLiveSubWindow(false);
    });
    for (const char *round : {"first", "again"}) {
        toggle->trigger();
        QVERIFY(sub->subWindowShown);
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        QCOMPARE(g_currentVideoWindow, sub);
        clickTreeItem(unit->treeItem);
        QCOMPARE(sub->division, 4);
        for (int ch = 0; ch < 4; ++ch) {
            QCOMPARE(siteText(sub->canvasAt(ch)->site()->uuid), kUnit4);
            QVERIFY(sub->canvasAt(ch)->hasView());
        }
        checkLiveTiles(sub, 4, QStringLiteral("liveendtoend-sub-%1.png").arg(QLatin1String(round)));
        if (QTest::currentTestFailed())
            return;

        toggle->trigger();
        QVERIFY(!sub->subWindowShown && !sub->isVisible());
        QCOMPARE(g_currentVideoWindow, live());
        for (ZarimCanvas *tile : sub->ring())
            QVERIFY2(!tile->hasView(), qPrintable(QString::number(tile->index())));
    }
    QTRY_COMPARE_WITH_TIMEOUT(viewThreadCount(), 0, kThreadWaitMs);
}

void TestLiveEndToEnd::resizedSubWindowTileLeavesNothingBehind()
{
    // The sub window opened once more (its native windows made anew), a
    // unit's pictures stretched over the tiles, then the native aspect: each
    // tile narrows to 704x480 and is centred in its cell. From that moment
    // the strips it uncovers show the video window's black, never the wider
    // picture with its title and time beside the new ones. Stretched again,
    // the part a tile gains is black until its picture reaches it, never a
    // piece of the picture that was shown there before.
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    QAction *toggle = m_window->ui->actionLiveSubWindow;
    QVERIFY(!sub->isVisible());
    const auto closeSub = qScopeGuard([&] {
        m_window->ui->actionNative->trigger(); // the options' aspect again
        if (sub->subWindowShown)
            m_window->viewLiveSubWindow(false);
    });
    m_window->ui->actionStretch->trigger();
    toggle->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(sub));
    clickTreeItem(site(kUnit4)->treeItem);
    QCOMPARE(sub->division, 4);
    checkLiveTiles(sub, 4, QStringLiteral("liveendtoend-sub-stretched.png"));
    if (QTest::currentTestFailed())
        return;
    ZarimCanvas *last = sub->canvasAt(3);
    QCOMPARE(last->width(), last->cellRect.width() - 2); // stretched over its cell
    const auto keep = [](const ResizeShot &resized, const char *name) {
        const QString path = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/") + QLatin1String(name);
        QFile::remove(path);
        return resized.shot.save(path) ? path : QString();
    };

    {
        ResizeShot narrowing(last, sub->videoWidget, ResizeShot::Narrower);
        m_window->ui->actionNative->trigger();
        QTRY_VERIFY2_WITH_TIMEOUT(narrowing.done(), "tile 4 did not narrow", kPictureWaitMs);
        QVERIFY2(narrowing.error.isEmpty(), qPrintable(narrowing.error));
        QVERIFY(narrowing.tile.width() < narrowing.cell.width() * 3 / 4);
        const QString path = keep(narrowing, "liveendtoend-sub-narrowing.png");
        const int beside = leftoverPixels(narrowing.shot, cellInside(narrowing.cell), tileAround(narrowing.tile));
        QVERIFY2(beside == 0, qPrintable(QStringLiteral("%1 pixels of the wider picture beside tile 4 (%2)")
                                             .arg(beside)
                                             .arg(path)));
    }

    // Settled: every tile narrow with its picture and bars, nothing beside.
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(sub->canvasAt(i)->width() < sub->canvasAt(i)->cellRect.width() * 3 / 4,
                                 kPictureWaitMs);
    checkLiveTiles(sub, 4, QStringLiteral("liveendtoend-sub-native.png"));
    QString beside;
    const auto nothingBeside = [&] {
        const QImage shot = grabScreen();
        QStringList faults;
        for (int i = 0; i < 4; ++i) {
            const ZarimCanvas *tile = sub->canvasAt(i);
            const QRect cell(sub->videoWidget->mapToGlobal(tile->cellRect.topLeft()), tile->cellRect.size());
            const QRect area(tile->mapToGlobal(QPoint(0, 0)), tile->size());
            const int n = leftoverPixels(shot, cellInside(cell), tileAround(area));
            if (n > 0)
                faults << QStringLiteral("%1 pixels beside tile %2").arg(n).arg(i + 1);
        }
        beside = faults.join(QStringLiteral("; "));
        return beside.isEmpty();
    };
    QVERIFY2(QTest::qWaitFor(nothingBeside, kPictureWaitMs), qPrintable(beside));

    {
        ResizeShot widening(last, sub->videoWidget, ResizeShot::Wider);
        m_window->ui->actionStretch->trigger();
        QTRY_VERIFY2_WITH_TIMEOUT(widening.done(), "tile 4 did not widen", kPictureWaitMs);
        QVERIFY2(widening.error.isEmpty(), qPrintable(widening.error));
        // The part of the tile right of its old width: the tile keeps its
        // old content at its left edge, the rest it has not drawn yet.
        const QRect gained = widening.tile.adjusted(widening.oldWidth + 1, 0, 0, 0);
        QVERIFY(gained.width() > widening.tile.width() / 5);
        const QString path = keep(widening, "liveendtoend-sub-widening.png");
        const int stale = leftoverPixels(widening.shot, gained, QRect());
        QVERIFY2(stale == 0, qPrintable(QStringLiteral("%1 pixels of an earlier picture in tile 4 (%2)")
                                            .arg(stale)
                                            .arg(path)));
    }
    checkLiveTiles(sub, 4, QStringLiteral("liveendtoend-sub-stretched-again.png"));
}

void TestLiveEndToEnd::unitLostWhileLive()
{
    siteInfo *unit = site(kUnit4);
    clickTreeItem(unit->treeItem);
    checkPage(kUnit4, 4);
    // The units go away with their emulator: the tiles must let go of the
    // camera items before the tree deletes them.
    m_emulator.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!unit->channelItems[0] && !site(kUnit16)->channelItems[0], kConnectWaitMs);
    for (ZarimCanvas *tile : live()->ring()) {
        QVERIFY2(!tile->cameraItem && !tile->hasSite(), qPrintable(QString::number(tile->index())));
        QVERIFY(!tile->hasView());
    }
    QCOMPARE(unit->liveMask, uint64_t(0));
    // Selecting a tile reads its camera item.
    live()->canvasSelected(0);
    QTRY_COMPARE_WITH_TIMEOUT(viewThreadCount(), 0, kThreadWaitMs);
}

QTEST_MAIN(TestLiveEndToEnd)
#include "tst_liveendtoend.moc"
