// The video window without a unit: division geometry, pages of the ring and
// of one site, the exchange of two tiles, the double click, whole-unit
// placement, site and favourite sequences (order and timers), the alarm
// pop-up's count, division enabling and the window settings.
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "client/videowindowhost.h"
#include "common/sites/kyfavoritemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QAction>
#include <QToolButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// One recorded call of assignCanvas(). Lists of these are compared whole, so a test checks the
// order of the calls as well as their content.
struct Assignment
{
    int position;
    QString site;
    int channel;
    bool operator==(const Assignment &o) const
    {
        return position == o.position && site == o.site && channel == o.channel;
    }
};

// The main window's side as the tests need it: assignment copies the site
// into the tile (no view is started), release empties the tile.
class FakeHost : public VideoWindowHost
{
public:
    // Not owned. makeWindow() sets it after construction, and until then a recorded position is
    // -1.
    VideoWindow *window = nullptr;
    QList<Assignment> assigned;
    QList<favoriteInfo *> shownGroups;
    // Plain pointers; the fixture's m_sites owns the objects.
    QList<siteInfo *> sites;
    QList<favoriteInfo *> groups;
    QString startUuid;
    bool paging = false;
    bool singleSite = false;
    bool favoriteButtonsEnabled = true;

    void assignCanvas(ZarimCanvas *canvas, siteInfo *site, int ch) override
    {
        // The channel is also written to the site itself, which all tiles of that site share.
        site->curChannel = ch;
        canvas->setSite(site, ch);
        // The position is looked up at the time of the call, so a later exchange of tiles does not
        // change what was recorded.
        assigned.append({window ? window->indexOfCanvas(canvas) : -1, siteText(site->uuid), ch});
    }
    void releaseCanvas(ZarimCanvas *canvas, siteInfo *) override { canvas->clearSite(); }
    int currentTabIndex() const override { return 0; }
    QString getSeqStartUuid(bool) override { return startUuid; }
    void favoriteEditEnable(bool on) override { favoriteButtonsEnabled = on; }
    void raiseSiteDock(bool) override {}
    void showFavorite(favoriteInfo *group, bool) override { shownGroups.append(group); }
    bool sitePaging() const override { return paging; }
    void setSitePaging(bool on) override { paging = on; }
    bool singleSiteMode() const override { return singleSite; }
    const QList<siteInfo *> *siteList() const override { return &sites; }
    siteInfo *findSite(const QString &uuid) const override
    {
        // The first match wins, and an unknown uuid gives null.
        for (siteInfo *s : sites)
            if (siteText(s->uuid) == uuid)
                return s;
        return nullptr;
    }
    const QList<favoriteInfo *> *favoriteGroups() const override { return &groups; }
    void closeAlarmPopup(int role, bool init) override { closedPopups.append({role, init}); }
    QList<QPair<int, bool>> closedPopups;
};

std::unique_ptr<siteInfo> makeSite(const char *uuid, int cameras, bool connected, const char *ip = "127.0.0.1",
                                   uint16_t port = 1)
{
    auto s = std::make_unique<siteInfo>();
    // Fields not set below start as zero, among them the status, so a site counts as offline
    // unless connected is asked for.
    std::memset(static_cast<void *>(s.get()), 0, sizeof(siteInfo));
    siteSetText(s->uuid, uuid);
    siteSetText(s->name, uuid);
    siteSetText(s->ip, ip);
    s->port = port;
    s->camera = cameras;
    // A connected site carries both bits, reached and logged in.
    if (connected)
        s->status = KY_SITE_STATUS_REACHED | KY_SITE_STATUS_LOGGED_IN;
    return s;
}

// Empties the record as it returns it, so the next comparison sees only the calls made since.
QList<Assignment> take(FakeHost &host)
{
    QList<Assignment> out = host.assigned;
    host.assigned.clear();
    return out;
}

// Builds the expected record for consecutive cameras on consecutive tiles: run("first", 0, 4, 2)
// is channel 4 on tile 0 and channel 5 on tile 1.
QList<Assignment> run(const char *site, int firstPosition, int firstChannel, int count)
{
    QList<Assignment> out;
    for (int i = 0; i < count; ++i)
        out.append({firstPosition + i, QString::fromLatin1(site), firstChannel + i});
    return out;
}

} // namespace

class TestVideoWindow : public QObject
{
    Q_OBJECT

private:
    FakeHost m_host;
    std::unique_ptr<VideoWindow> m_window;
    std::vector<std::unique_ptr<siteInfo>> m_sites;

    // Replaces the window of the running test. The video area is sized directly, so the geometry
    // can be checked without showing the window; the cells asked for in the tests follow from the
    // 800 x 600 default.
    VideoWindow *makeWindow(int mode = VIDEO_WINDOW_NORMAL, QSize area = QSize(800, 600))
    {
        m_window = std::make_unique<VideoWindow>(nullptr, nullptr, mode);
        m_host.window = m_window.get();
        m_window->videoWidget->resize(area);
        return m_window.get();
    }
    siteInfo *addSite(const char *uuid, int cameras, bool connected)
    {
        // The vector holds owners, so when it grows the sites stay where they are and the pointers
        // in the host's list remain valid.
        m_sites.push_back(makeSite(uuid, cameras, connected));
        m_host.sites.append(m_sites.back().get());
        return m_sites.back().get();
    }

private slots:
    void init()
    {
        g_tileOptions.gdi = true; // no bar reserve; tiles paint themselves
        g_tileOptions.afterDivisionDiscon = false;
        g_videoWindowHost = &m_host;
        // Clears records, flags and the window pointer of the previous test. The global above
        // stays right, since the object is assigned to and not replaced.
        m_host = FakeHost();
    }
    void cleanup()
    {
        // The tiles point to sites, so the window goes before the sites are freed.
        m_window.reset();
        m_host.sites.clear();
        m_sites.clear();
        g_videoWindowHost = nullptr;
        // It may still point to a tile of the window just destroyed.
        g_selectedCanvas = nullptr;
    }

    void oneAndSevenAt800x600();
    void fittedTileKeepsBarsInFerrowMode();
    void constructionDefaults();
    void unknownDivisionBecomes4x4_data();
    void unknownDivisionBecomes4x4();
    void nextPage_data();
    void nextPage();
    void prevPageWraps();
    void sitePaging();
    void sitePagingBackward();
    void sitePagingEightInThreeByThreeStays();
    void doubleClickShowsOneTileAndBack();
    void switchExchangesTiles();
    void switchRefusesForeignTile();
    void showSiteChoosesDivision_data();
    void showSiteChoosesDivision();
    void siteSequenceOrder();
    void singleSiteSequence();
    void singleSiteSequenceNeedsMoreCamerasThanTiles();
    void favouriteSequenceOrderAndDwell();
    void favouriteSequenceNeedsTwoGroups();
    void zeroDwellNeverGivesZeroTimer();
    void enableDivisions_data();
    void enableDivisions();
    void alarmGrowsDivision();
    void alarmWindowRefusesSelectionAndPaging();
    void alarmCloseTakesOwnTilesOnly();
    void reusedAlarmTilesKeepCountRight();
    void settingsRoundTrip();
    void alarmWindowIgnoresStoredDivision();
    void grabScreenHasAreaSize();
    void tilesFollowAWindowSmallerThanTheirArea_data();
    void tilesFollowAWindowSmallerThanTheirArea();
};

void TestVideoWindow::oneAndSevenAt800x600()
{
    VideoWindow *w = makeWindow();
    w->setDivision(8, false, true);
    // The layout is a grid of four by four cells of 200 x 150, and the large tile takes three by
    // three of them: 600 x 450. Each tile stays one pixel inside its cell, hence 598 x 448 at 1,1.
    QCOMPARE(w->canvasAt(0)->cellRect, QRect(0, 0, 600, 450));
    QCOMPARE(w->canvasAt(0)->geometry(), QRect(1, 1, 598, 448));
    QCOMPARE(w->canvasAt(1)->geometry(), QRect(601, 1, 198, 148));
    // The last small tile sits in the bottom right cell, which starts at 600,450.
    QCOMPARE(w->canvasAt(7)->geometry(), QRect(601, 451, 198, 148));
    QCOMPARE(w->pageFirst, 0);
    QCOMPARE(w->pageLast, 7);
    QVERIFY(!w->canvasAt(7)->isHidden());
    // The page ends at tile 7; the rest of the ring is hidden.
    QVERIFY(w->canvasAt(8)->isHidden());
}

void TestVideoWindow::fittedTileKeepsBarsInFerrowMode()
{
    VideoWindow *w = makeWindow();
    // Set after makeWindow(), and only for this test: init() turns gdi on again for the next one.
    g_tileOptions.gdi = false;
    ZarimCanvas *tile = w->canvasAt(0);
    tile->setVideoMode(true); // no native drawing needed for geometry
    tile->widthPerHeight = 4.0 / 3;
    tile->heightPerWidth = 0.75;
    w->placeCanvas(tile, 0, 0, 400, 300);
    // At 4:3 a picture 354 wide is about 266 high, which leaves some 32 of the 298 for the bars.
    // The 46 pixels left over in the width are split, 23 on each side.
    QCOMPARE(tile->geometry(), QRect(23, 1, 354, 298));
    // The queued re-fit after a picture size change uses the stored cell.
    tile->widthPerHeight = tile->heightPerWidth = 0;
    w->resizeCanvas(tile);
    // With both ratios zero there is no picture shape to keep, so the tile fills its cell of 400 x
    // 300 less one pixel on each side.
    QCOMPARE(tile->geometry(), QRect(1, 1, 398, 298));
}

void TestVideoWindow::constructionDefaults()
{
    VideoWindow *w = makeWindow();
    QCOMPARE(w->division, 16);
    QCOMPARE(w->ring().size(), 64);
    // The extra tile is not part of the ring, and its index lies far outside the ring's 0 to 63.
    QCOMPARE(w->extraTile()->index(), 1024);
    for (int i = 0; i < 64; ++i)
        QCOMPARE(w->canvasAt(i)->index(), i);
    // An index past the ring gives null and does not wrap round, unlike the paging.
    QCOMPARE(w->canvasAt(64), nullptr);
    QCOMPARE(g_currentVideoWindow, w);
    QVERIFY(w->divisionAction(49));
    QCOMPARE(w->divisionAction(49)->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    VideoWindow alarm(nullptr, nullptr, VIDEO_WINDOW_ALARM);
    QCOMPARE(alarm.division, 1);
    QVERIFY(alarm.alarmWindow);
    QCOMPARE(g_currentVideoWindow, w); // alarm windows never become current
}

void TestVideoWindow::unknownDivisionBecomes4x4_data()
{
    QTest::addColumn<int>("tiles");
    // The values cover zero, a gap between two valid divisions, one above the largest, and a
    // negative number.
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("65") << 65;
    QTest::newRow("-1") << -1;
}

void TestVideoWindow::unknownDivisionBecomes4x4()
{
    // Not only the layout: the window's own value, its page, the stream level
    // its tiles start with and the playback requests all take 4x4.
    QFETCH(int, tiles);
    // Set here because init() does not touch it; with automatic choice the stream level depends on
    // the number of tiles.
    g_tileOptions.streamLevel = GLOBAL_RES_AUTO;
    VideoWindow *w = makeWindow();
    siteInfo *site = addSite("unit-a", 4, false);
    w->canvasAt(16)->setSite(site, 0);
    // Selected before the division changes, because the page is chosen to hold the current tile:
    // 20 / 16 is 1, so the page starts at 16.
    w->current = 20;
    w->setDivision(tiles, false, false);
    QCOMPARE(w->division, 16);
    QCOMPARE(w->pageFirst, 16);
    QCOMPARE(w->pageLast, 31);
    QVERIFY(w->canvasAt(15)->isHidden());
    QVERIFY(!w->canvasAt(31)->isHidden());
    QVERIFY(w->canvasAt(32)->isHidden());
    // The first tile of the page takes the first cell whatever its index: 800 / 4 is 200 and 600 /
    // 4 is 150.
    QCOMPARE(w->canvasAt(16)->cellRect, QRect(0, 0, 200, 150));
    QCOMPARE(w->canvasAt(16)->streamType(), 1); // secondary: more than four tiles
    QCOMPARE(w->extraTile()->playbackRequests[16], g_playbackStreamDefault.load());

    // One site's pages, and a value stored straight into the window.
    w->setSiteDivision(tiles, 4, false, false);
    QCOMPARE(w->division, 16);
    // Both ends belong to the page, so sixteen tiles differ by 15.
    QCOMPARE(w->pageLast - w->pageFirst, 15);
    // No setter sees this value, so relayout() has to correct it.
    w->division = tiles;
    w->relayout(false);
    QCOMPARE(w->division, 16);
}

void TestVideoWindow::nextPage_data()
{
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("newCurrent");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("selected");
    // The page is 48 to 63; 60 + 16 is 76, which wraps at 64 to 12, on the page 0 to 15. The
    // selection then moves to the first tile of that page.
    QTest::newRow("4x4 from 60") << 16 << 60 << 12 << 0 << 15 << 0;
    // 54 + 9 is 63, where the page starts. Its nine tiles would end at 71, which wraps to 7, so
    // the last index is smaller than the first and the page is tile 63 followed by 0 to 7.
    QTest::newRow("3x3 54..62 wraps") << 9 << 54 << 63 << 63 << 7 << 63;
    // 1 + 4 is 5, which lies on the page 4 to 7.
    QTest::newRow("2x2 from 1") << 4 << 1 << 5 << 4 << 7 << 4;
}

void TestVideoWindow::nextPage()
{
    QFETCH(int, division);
    QFETCH(int, current);
    QFETCH(int, newCurrent);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, selected);
    VideoWindow *w = makeWindow();
    // setDivision() picks the page from the current tile, so this has to come first.
    w->current = current;
    w->setDivision(division, false, false);
    // Created after setDivision(), so that only signals from the paging are recorded.
    QSignalSpy spy(w, &VideoWindow::sigChangeDivPrevNext);
    w->nextPage();
    QCOMPARE(w->pageFirst, first);
    QCOMPARE(w->pageLast, last);
    QCOMPARE(w->current, selected);
    Q_UNUSED(newCurrent);
    QCOMPARE(g_selectedCanvas, w->canvasAt(selected));
    QCOMPARE(spy.last().at(2).toBool(), true);
    QVERIFY(!w->canvasAt(first)->isHidden());
    QVERIFY(!w->canvasAt(last)->isHidden());
}

void TestVideoWindow::prevPageWraps()
{
    VideoWindow *w = makeWindow();
    w->current = 2;
    w->setDivision(4, false, false);
    // From tile 2 one page back is -2, which wraps to 62, on the page 60 to 63.
    w->prevPage();
    QCOMPARE(w->pageFirst, 60);
    QCOMPARE(w->pageLast, 63);
    QCOMPARE(w->current, 60);
}

void TestVideoWindow::sitePaging()
{
    VideoWindow *w = makeWindow();
    siteInfo *site = addSite("unit-a", 10, true);
    // With both flags set and the unit in tile 0, setDivNext() pages over the unit's ten cameras
    // and not over the 64 tiles of the ring.
    m_host.singleSite = true;
    m_host.paging = true;
    w->canvasAt(0)->setSite(site, 0);
    QCOMPARE(w->currentSiteChannelCount(), 10);
    w->setSiteDivision(16, 10, false, false);
    // Ten cameras fit on sixteen tiles, so there is one page starting at 0.
    QCOMPARE(w->pageFirst, 0);
    QCOMPARE(w->pageLast, 15);
    w->setSiteDivision(4, 10, false, false);
    // After 0 to 3 and 4 to 7 a third page would be 8 to 11, but the last camera is 9, so the page
    // is moved back to stay full: 6 to 9. The step after that begins again at 0.
    const QList<QPair<int, int>> expected{{4, 7}, {6, 9}, {0, 3}};
    for (const auto &page : expected) {
        w->setDivNext();
        QCOMPARE(w->pageFirst, page.first);
        QCOMPARE(w->pageLast, page.second);
        QVERIFY(screendivision::onPage(w->current, w->pageFirst, w->pageLast));
    }
}

void TestVideoWindow::sitePagingBackward()
{
    VideoWindow *w = makeWindow();
    siteInfo *site = addSite("unit-a", 10, true);
    m_host.singleSite = true;
    m_host.paging = true;
    w->canvasAt(0)->setSite(site, 0);
    w->setSiteDivision(4, 10, false, false);
    // Backward from the first page leads to the last full one, which starts at 10 - 4 = 6.
    w->setDivPrev();
    QCOMPARE(w->pageFirst, 6);
    QCOMPARE(w->pageLast, 9);
}

void TestVideoWindow::sitePagingEightInThreeByThreeStays()
{
    VideoWindow *w = makeWindow();
    // All eight cameras fit on nine tiles, so there is no other page and the step must leave page
    // and selection alone.
    w->setSiteDivision(9, 8, false, false);
    const int first = w->pageFirst, last = w->pageLast, current = w->current;
    w->nextSitePage(8);
    QCOMPARE(w->pageFirst, first);
    QCOMPARE(w->pageLast, last);
    QCOMPARE(w->current, current);
}

void TestVideoWindow::doubleClickShowsOneTileAndBack()
{
    VideoWindow *w = makeWindow();
    w->setDivision(16, false, false);
    w->canvasSelected(5);
    w->canvasDoubleClick(5);
    QCOMPARE(w->division, 1);
    // With one tile the page is just the tile that was clicked, not tile 0.
    QCOMPARE(w->pageFirst, 5);
    QVERIFY(!w->canvasAt(5)->isHidden());
    QVERIFY(w->canvasAt(4)->isHidden());
    QCOMPARE(w->canvasAt(5)->geometry(), QRect(1, 1, 798, 598));
    // The second double click brings back the earlier division, and the page that holds tile 5.
    w->canvasDoubleClick(5);
    QCOMPARE(w->division, 16);
    QCOMPARE(w->pageFirst, 0);
    QCOMPARE(w->pageLast, 15);
    QVERIFY(!w->canvasAt(4)->isHidden());
}

void TestVideoWindow::switchExchangesTiles()
{
    VideoWindow *w = makeWindow();
    w->setDivision(4, false, false);
    ZarimCanvas *a = w->canvasAt(1);
    ZarimCanvas *b = w->canvasAt(2);
    // Taken before the exchange, since a and b keep pointing to the same tiles while the places of
    // those tiles change.
    const QRect ga = a->geometry(), gb = b->geometry();
    const QRect ca = a->cellRect, cb = b->cellRect;
    w->switchCanvas(a, b);
    // The tile objects themselves trade places in the ring, each taking over the index, the cell
    // and the geometry of the other.
    QCOMPARE(w->canvasAt(1), b);
    QCOMPARE(w->canvasAt(2), a);
    QCOMPARE(b->index(), 1);
    QCOMPARE(a->index(), 2);
    QCOMPARE(b->geometry(), ga);
    QCOMPARE(a->geometry(), gb);
    QCOMPARE(b->cellRect, ca);
    QCOMPARE(a->cellRect, cb);
    // The selection is on position 1, where the first tile was, and so on the tile that has moved
    // there.
    QCOMPARE(w->current, 1);
    QCOMPARE(g_selectedCanvas, b);
}

void TestVideoWindow::switchRefusesForeignTile()
{
    VideoWindow *w = makeWindow();
    // Belongs to no ring, so it has no position to exchange; the ring must come out in the same
    // order.
    ZarimCanvas foreign(nullptr, nullptr, false);
    QList<ZarimCanvas *> before = w->ring();
    w->switchCanvas(&foreign, w->canvasAt(3));
    QCOMPARE(w->ring(), before);
}

void TestVideoWindow::showSiteChoosesDivision_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("division");
    // The smallest division that holds all cameras is taken: 17 do not fit on 16 tiles, so the
    // next one, 25, is used, and 31 pass over 30 to 32.
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("17") << 17 << 25;
    QTest::newRow("31") << 31 << 32;
    QTest::newRow("1") << 1 << 1;
}

void TestVideoWindow::showSiteChoosesDivision()
{
    QFETCH(int, cameras);
    QFETCH(int, division);
    VideoWindow *w = makeWindow();
    siteInfo *site = addSite("unit-s", cameras, true);
    w->showSite(site);
    QCOMPARE(w->division, division);
    QCOMPARE(w->divisionLimit, division);
    QCOMPARE(take(m_host), run("unit-s", 0, 0, cameras));
}

void TestVideoWindow::siteSequenceOrder()
{
    VideoWindow *w = makeWindow();
    // First in the list and not connected, so the sequence has to skip it to start with the second
    // entry.
    addSite("offline", 8, false);
    addSite("first", 6, true);
    addSite("second", 4, true);
    w->setDivision(4, false, false);
    // Drops whatever the change of division may have recorded, so that only the sequence is
    // compared.
    m_host.assigned.clear();
    QVERIFY(w->startSequence(SEQUENCE_SITE));
    QCOMPARE(take(m_host), run("first", 0, 0, 4));
    // The step is called directly, so the test does not wait for the timer.
    w->sequenceStep(nullptr);
    // Six cameras on four tiles need two pages. The second has only channels 4 and 5, and the two
    // tiles left over are emptied so they do not keep cameras of the page before.
    QCOMPARE(take(m_host), run("first", 0, 4, 2));
    QVERIFY(!w->canvasAt(2)->hasSite());
    QVERIFY(!w->canvasAt(3)->hasSite());
    w->sequenceStep(nullptr);
    QCOMPARE(take(m_host), run("second", 0, 0, 4));
    // After the last connected site the sequence returns to the first.
    w->sequenceStep(nullptr);
    QCOMPARE(take(m_host), run("first", 0, 0, 4));
    w->stopSequence();
    QVERIFY(!w->sequenceRunning);
    QVERIFY(!w->sequenceTimerActive());
}

void TestVideoWindow::singleSiteSequence()
{
    VideoWindow *w = makeWindow();
    addSite("big", 16, true);
    m_host.singleSite = true;
    // The host names the unit to start with, and in single site mode the sequence stays with it.
    m_host.startUuid = QStringLiteral("big");
    w->setDivision(4, false, false);
    m_host.assigned.clear();
    QVERIFY(w->startSequence(SEQUENCE_SITE));
    QCOMPARE(take(m_host), run("big", 0, 0, 4));
    // Sixteen cameras on four tiles make four pages, starting at channels 0, 4, 8 and 12; the step
    // after the last returns to 0.
    for (int step = 1; step < 4; ++step) {
        w->sequenceStep(nullptr);
        QCOMPARE(take(m_host), run("big", 0, 4 * step, 4));
    }
    w->sequenceStep(nullptr);
    QCOMPARE(take(m_host), run("big", 0, 0, 4));
}

void TestVideoWindow::singleSiteSequenceNeedsMoreCamerasThanTiles()
{
    VideoWindow *w = makeWindow();
    addSite("big", 16, true);
    m_host.singleSite = true;
    m_host.startUuid = QStringLiteral("big");
    w->setDivision(16, false, false);
    // All sixteen cameras are on screen already, so there is nothing to step through and the start
    // is refused.
    QVERIFY(!w->startSequence(SEQUENCE_SITE));
    m_host.singleSite = false;
    // Only the host's list is emptied; m_sites still owns the unit until cleanup().
    m_host.sites.clear();
    addSite("off", 4, false);
    QVERIFY(!w->startSequence(SEQUENCE_SITE)); // nothing connected
}

void TestVideoWindow::favouriteSequenceOrderAndDwell()
{
    VideoWindow *w = makeWindow();
    // Owns the groups for this test, while the host holds plain pointers to them. The host's list
    // is therefore emptied before the function ends.
    std::vector<std::unique_ptr<favoriteInfo>> groups;
    // The middle group is not marked for the sequence and must be passed over.
    const int flags[] = {1, 0, 1};
    const int durations[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        auto g = std::make_unique<favoriteInfo>();
        std::memset(static_cast<void *>(g.get()), 0, sizeof(favoriteInfo));
        std::snprintf(g->uuid, sizeof g->uuid, "group-%d", i);
        g->seq = flags[i];
        g->duration = durations[i];
        m_host.groups.append(g.get());
        groups.push_back(std::move(g));
    }
    QVERIFY(w->startSequence(SEQUENCE_FAVORITE));
    QCOMPARE(m_host.shownGroups, QList<favoriteInfo *>{groups[0].get()});
    // A group's duration is in seconds and the timer's interval in milliseconds, so 10 becomes
    // 10000.
    QCOMPARE(w->sequenceTimerInterval(), 10000);
    w->sequenceStep(nullptr);
    QCOMPARE(m_host.shownGroups.last(), groups[2].get());
    // Each step sets the timer to the dwell time of the group it has just shown.
    QCOMPARE(w->sequenceTimerInterval(), 30000);
    w->sequenceStep(nullptr);
    QCOMPARE(m_host.shownGroups.last(), groups[0].get());
    // The site dwell is only stored during a favourite sequence.
    w->setSequenceInterval(5);
    // Group 0 is on screen again, so its own 10 seconds stay in force and the 5 just given are not
    // used.
    QCOMPARE(w->sequenceTimerInterval(), 10000);
    w->sequence(false);
    // The editing buttons for favourites have to be usable again once the sequence has stopped.
    QVERIFY(m_host.favoriteButtonsEnabled);
    m_host.groups.clear();
}

void TestVideoWindow::favouriteSequenceNeedsTwoGroups()
{
    VideoWindow *w = makeWindow();
    favoriteInfo g{};
    g.seq = 1;
    g.duration = 5;
    m_host.groups.append(&g);
    // One marked group leaves nothing to change to, so the start is refused.
    QVERIFY(!w->startSequence(SEQUENCE_FAVORITE));
    w->sequenceButton->setChecked(true);
    w->sequence(true);
    // A refused start must release the button, or it would show a sequence that is not running.
    QVERIFY(!w->sequenceButton->isChecked());
    m_host.groups.clear();
}

void TestVideoWindow::zeroDwellNeverGivesZeroTimer()
{
    VideoWindow *w = makeWindow();
    addSite("a", 4, true);
    addSite("b", 4, true);
    w->setDivision(4, false, false);
    QCOMPARE(w->sequenceInterval, 0); // before the options are applied
    QVERIFY(w->startSequence(SEQUENCE_SITE));
    QVERIFY(w->sequenceTimerActive());
    // A timer with interval 0 fires on every pass of the event loop, so the interval is kept at
    // one second or more.
    QVERIFY(w->sequenceTimerInterval() >= 1000);
    w->setSequenceInterval(5);
    // During a site sequence a new dwell takes effect at once, unlike during a favourite sequence.
    QCOMPARE(w->sequenceTimerInterval(), 5000);
    w->setSequenceInterval(-3);
    // A negative dwell meets the same lower limit as zero.
    QVERIFY(w->sequenceTimerInterval() >= 1000);
    w->stopSequence();
}

void TestVideoWindow::enableDivisions_data()
{
    QTest::addColumn<int>("maxTiles");
    QTest::addColumn<QList<int>>("enabled");
    // Zero stands for no limit.
    QTest::newRow("0 all") << 0 << QList<int>{1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64};
    // A limit of 1 disables even the single tile division, as there is nothing left to choose; the
    // action for the previous group goes with it.
    QTest::newRow("1 none") << 1 << QList<int>{};
    // At 49 the 64 tile division is enabled as well, although it is above the limit.
    QTest::newRow("49") << 49 << QList<int>{1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64};
    // One less than 49 cuts off both 49 and 64.
    QTest::newRow("48") << 48 << QList<int>{1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36};
    QTest::newRow("9") << 9 << QList<int>{1, 4, 8, 9};
}

void TestVideoWindow::enableDivisions()
{
    QFETCH(int, maxTiles);
    QFETCH(QList<int>, enabled);
    VideoWindow *w = makeWindow();
    w->enableDivisions(maxTiles);
    // Every division is checked, so one left enabled by mistake is found as well as one wrongly
    // disabled.
    for (int d : {1, 4, 8, 9, 10, 13, 16, 25, 30, 32, 36, 49, 64})
        QCOMPARE(w->divisionAction(d)->isEnabled(), enabled.contains(d));
    QCOMPARE(w->actionPrevGroup->isEnabled(), maxTiles != 1);
}

void TestVideoWindow::alarmGrowsDivision()
{
    VideoWindow *w = makeWindow(VIDEO_WINDOW_ALARM);
    siteInfo *site = addSite("alarm-unit", 8, true);
    const int motionOn = 1;
    QList<int> divisions;
    for (int ch = 0; ch < 5; ++ch) {
        w->showAlarm(site, ch, motionOn, 10, false, nullptr);
        divisions << w->division;
    }
    // The fifth camera no longer fits on four tiles and takes the window to 9, passing over the
    // division of 8.
    QCOMPARE(divisions, (QList<int>{1, 4, 4, 4, 9}));
    QCOMPARE(w->alarmCount, 5);
    // Growing the division keeps every earlier camera's view and its alarm,
    // so its hold time still starts when its event ends.
    for (int i = 0; i < 5; ++i) {
        QVERIFY2(w->canvasAt(i)->alarmEvents() != 0, qPrintable(QString::number(i)));
        QVERIFY2(w->canvasAt(i)->hasView(), qPrintable(QString::number(i)));
    }
    QCOMPARE(site->curChannel, 0); // restored after each step
    // A second alarm for a camera already shown only renews that tile.
    w->showAlarm(site, 2, motionOn, 10, false, nullptr);
    QCOMPARE(w->alarmCount, 5);
    QSignalSpy closed(w, &VideoWindow::closeAlarmPopup);
    // The pop-up asks to be closed once, when its last tile is released, and the cursor then
    // starts again at tile 0.
    for (int i = 0; i < 5; ++i)
        w->closeAlarm(w->canvasAt(i));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(w->alarmCursor, 0);
}

void TestVideoWindow::alarmCloseTakesOwnTilesOnly()
{
    VideoWindow *w = makeWindow(VIDEO_WINDOW_ALARM);
    // The role is what the close request to the host carries, so it is set to one the test can
    // recognise.
    w->role = VIDEO_WINDOW_SUB;
    // A second pop-up with its own tiles and its own count, showing another camera of the same
    // unit.
    VideoWindow other(nullptr, nullptr, VIDEO_WINDOW_ALARM);
    siteInfo *site = addSite("alarm-unit", 4, true);
    const int motionOn = 1;
    w->showAlarm(site, 0, motionOn, 10, false, nullptr);
    other.showAlarm(site, 1, motionOn, 10, false, nullptr);
    // The main window's close request reaches both alarm windows: the one
    // without the tile leaves it alone.
    QSignalSpy closed(w, &VideoWindow::closeAlarmPopup);
    w->closeAlarm(other.canvasAt(0));
    QVERIFY(other.canvasAt(0)->hasSite());
    QCOMPARE(w->alarmCount, 1);
    QCOMPARE(closed.count(), 0);
    w->closeAlarm(w->canvasAt(0));
    QCOMPARE(closed.count(), 1);
    // "All Close" on an alarm window puts the normal window of its role back.
    w->showAlarm(site, 2, motionOn, 10, false, nullptr);
    w->subAllClose(true);
    QCOMPARE(m_host.closedPopups, (QList<QPair<int, bool>>{{VIDEO_WINDOW_SUB, true}}));
    other.setAlarmMode(true, true);
}

void TestVideoWindow::alarmWindowRefusesSelectionAndPaging()
{
    VideoWindow *w = makeWindow(VIDEO_WINDOW_ALARM);
    w->canvasSelected(3);
    // A pop-up ignores selection and paging; its tiles are filled in the order in which alarms
    // arrive.
    QCOMPARE(w->current, 0);
    w->nextPage();
    QCOMPARE(w->current, 0);
    w->setDivision(16, false, false);
    // A division asked for from outside is ignored too, as the number of alarms decides it.
    QCOMPARE(w->division, 1);
    QVERIFY(!w->startSequence(SEQUENCE_SITE));
}

void TestVideoWindow::reusedAlarmTilesKeepCountRight()
{
    VideoWindow *w = makeWindow(VIDEO_WINDOW_ALARM);
    siteInfo *site = addSite("busy-unit", 64, true);
    siteInfo *other = addSite("other-unit", 1, true);
    const int motionOn = 1, motionOff = 2;
    // Fills every tile, so that the next alarm finds none free.
    for (int ch = 0; ch < 64; ++ch)
        w->showAlarm(site, ch, motionOn, 10, false, nullptr);
    QCOMPARE(w->alarmCount, 64);
    QCOMPARE(w->division, 64);
    // Every tile busy: tile 0 is reused. An event that leaves nothing active
    // does not take the camera, so that tile is free from now on and the
    // count drops with it.
    w->showAlarm(other, 0, motionOff, 10, false, nullptr);
    // The cursor has gone past the last tile, back to 0, and on to 1 after using tile 0.
    QCOMPARE(w->alarmCursor, 1);
    QVERIFY(!w->canvasAt(0)->hasSite());
    QCOMPARE(w->alarmCount, 63);
    // A reused tile that takes the new camera keeps counting once.
    // The next camera goes into that free tile and counts once.
    w->showAlarm(other, 0, motionOn, 10, false, nullptr);
    QCOMPARE(w->alarmCount, 64);
    w->showAlarm(site, 63, motionOn, 10, false, nullptr); // shown already
    QCOMPARE(w->alarmCount, 64);
    QSignalSpy closed(w, &VideoWindow::closeAlarmPopup);
    for (int i = 0; i < 64; ++i) {
        if (i < 63)
            QCOMPARE(closed.count(), 0);
        w->closeAlarm(w->canvasAt(i));
    }
    // The count went down to 0 together with the tiles. Had reuse counted one too many, no request
    // would come; one too few, and it would come before the last tile.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(w->alarmCount, 0);
}

void TestVideoWindow::settingsRoundTrip()
{
    VideoWindow *w = makeWindow();
    w->role = VIDEO_WINDOW_SUB;
    // Written straight into the field: writeSettings() stores the value, and no layout is needed
    // for that.
    w->division = 9;
    w->writeSettings();
    QSettings settings(QLatin1String(KY_SETTINGS_ORGANIZATION), settingsApplicationName(QString()));
    // The settings group is numbered by the window's role, so the sub window uses number 1.
    QCOMPARE(settings.value(QStringLiteral("Video Window 1/Division")).toInt(), 9);
    QCOMPARE(settings.value(QStringLiteral("Video Window 1/menuBar")).toBool(), true);
    w->division = 4;
    // With true the stored division is left unread and the window keeps its 4; with false the
    // stored 9 replaces it.
    w->readSettings(true);
    QCOMPARE(w->division, 4);
    w->readSettings(false);
    QCOMPARE(w->division, 9);
    settings.setValue(QStringLiteral("Video Window 1/Division"), 7);
    settings.sync();
    w->readSettings(false);
    QCOMPARE(w->division, 16); // a damaged value becomes 4x4
}

void TestVideoWindow::alarmWindowIgnoresStoredDivision()
{
    QSettings settings(QLatin1String(KY_SETTINGS_ORGANIZATION), settingsApplicationName(QString()));
    // A valid division, so it is the kind of window that makes it ignored and not the value.
    settings.setValue(QStringLiteral("Video Window 0/Division"), 25);
    settings.sync();
    VideoWindow *w = makeWindow(VIDEO_WINDOW_ALARM);
    w->readSettings(false);
    QCOMPARE(w->division, 1);
}

void TestVideoWindow::grabScreenHasAreaSize()
{
    VideoWindow *w = makeWindow(VIDEO_WINDOW_NORMAL, QSize(600, 300));
    w->setDivision(9, false, false);
    int width = 0, height = 0;
    // grabScreen() hands over the picture, which the smart pointer frees, and reports the size
    // through the two arguments.
    std::unique_ptr<QImage> picture(w->grabScreen(&width, &height));
    QCOMPARE(QSize(width, height), QSize(600, 300));
    QCOMPARE(picture->size(), QSize(600, 300));
    // A grey grid line near x = 200, cells black (no tile shows a camera).
    const QColor line = QColor(picture->pixel(199, 150)).lightness() > QColor(picture->pixel(200, 150)).lightness()
                            ? QColor(picture->pixel(199, 150))
                            : QColor(picture->pixel(200, 150));
    QVERIFY(line.lightness() > 40);
    QVERIFY(qAbs(line.red() - line.green()) <= 2 && qAbs(line.red() - line.blue()) <= 4); // Qt gray: a0a0a4
    // The middle of the first cell, which is 200 x 100.
    QCOMPARE(QColor(picture->pixel(100, 50)), QColor(Qt::black));
}

void TestVideoWindow::tilesFollowAWindowSmallerThanTheirArea_data()
{
    QTest::addColumn<int>("division");
    QTest::newRow("4x4") << 16;
    QTest::newRow("32") << 32;
    QTest::newRow("8x8") << 64;
}

// A window made smaller than its layout needs (a window manager that ignores
// minimum sizes) leaves the embedded video window's area past its edge: the
// tiles are laid out in the part inside the window, and follow it as it
// shrinks further.
void TestVideoWindow::tilesFollowAWindowSmallerThanTheirArea()
{
    QFETCH(int, division);
    QWidget page;
    page.resize(300, 200);
    VideoWindow *w = makeWindow();
    w->division = division;
    w->setParent(&page);
    // The fixture owns the window, not the page.
    const auto unparent = qScopeGuard([w] { w->setParent(nullptr); });
    // Larger than the page by 100 in each direction, so part of the window lies past the edge.
    w->resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The first size is the one the page already has; the second shrinks it further while it is
    // shown.
    for (const QSize &size : {QSize(300, 200), QSize(250, 120)}) {
        // The places are read right after this call with no event loop in between, so the tiles
        // have to follow during the resize itself.
        page.resize(size);
        int shown = 0;
        for (ZarimCanvas *tile : w->ring()) {
            if (tile->isHidden())
                continue;
            ++shown;
            // The tile's rectangle in the coordinates of the page, which allows a direct
            // comparison with the visible part.
            const QRect place(tile->mapTo(&page, QPoint(0, 0)), tile->size());
            QVERIFY2(page.rect().contains(place), qPrintable(QStringLiteral("tile %1 at %2,%3 %4x%5 in %6x%7")
                                                                 .arg(tile->index())
                                                                 .arg(place.x())
                                                                 .arg(place.y())
                                                                 .arg(place.width())
                                                                 .arg(place.height())
                                                                 .arg(size.width())
                                                                 .arg(size.height())));
        }
        // Hidden tiles are skipped above, so the count makes sure that none was hidden merely
        // because it did not fit.
        QCOMPARE(shown, division);
    }
}

QTEST_MAIN(TestVideoWindow)
#include "tst_videowindow.moc"
