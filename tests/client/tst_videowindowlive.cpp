// A video window against the unit emulator, under its own X server: four
// live tiles at division 4 in both drawing modes, the window grabbed from the
// X server and every tile checked for the fixture's test pattern and, when
// drawn through Ferrow, for its on-screen bars; then tiles started and
// stopped many times and a window destroyed while its views still run.
#include "client/videowindow.h"
#include "client/videowindowhost.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimprotocol.h"
#include "platform/unitsocket.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/emulatorlogin.h"
#include "tilepictures.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

constexpr int kWaitMs = 30000;

class LiveHost : public VideoWindowHost
{
public:
    void assignCanvas(ZarimCanvas *canvas, siteInfo *site, int ch) override
    {
        site->curChannel = ch;
        canvas->setSite(site, ch);
        if (canvas->isVisible())
            canvas->startLiveView(4);
    }
    void releaseCanvas(ZarimCanvas *canvas, siteInfo *) override { canvas->clearSite(); }
    int currentTabIndex() const override { return 0; }
    QString getSeqStartUuid(bool) override { return {}; }
    void favoriteEditEnable(bool) override {}
    void raiseSiteDock(bool) override {}
    void showFavorite(favoriteInfo *, bool) override {}
    bool sitePaging() const override { return false; }
    void setSitePaging(bool) override {}
    bool singleSiteMode() const override { return false; }
    const QList<siteInfo *> *siteList() const override { return nullptr; }
    siteInfo *findSite(const QString &) const override { return nullptr; }
    const QList<favoriteInfo *> *favoriteGroups() const override { return nullptr; }
    void closeAlarmPopup(int, bool) override {}
};

// Grabs the window into *shot; says what it does not show yet: in each of the
// four tiles the test pattern, and with Ferrow's bars, dark bars with text.
QString tilesMissing(VideoWindow &w, bool selfPainting, QImage *shot)
{
    *shot = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot->isNull() || shot->devicePixelRatio() != 1.0)
        return QStringLiteral("no grab at the screen's own scale");
    const QPoint origin = w.videoWidget->mapTo(&w, QPoint(0, 0));
    for (int i = 0; i < 4; ++i) {
        const QRect area = w.canvasAt(i)->geometry().translated(origin);
        if (area.width() <= 100 || area.height() <= 100)
            return QStringLiteral("tile %1 is too small").arg(i);
        const int bar = selfPainting ? 0 : 16;
        const Colours c = coloursOf(*shot, area.adjusted(4, bar + 4, -4, -bar - 4));
        if (c.dark >= 0.5)
            return QStringLiteral("tile %1 mostly black").arg(i);
        if (c.sectors < 3)
            return QStringLiteral("tile %1 shows %2 colour sectors").arg(i).arg(c.sectors);
        if (selfPainting)
            continue;
        // Bars: dark backgrounds with text in them (the title above, the time below).
        const QRect top(area.left(), area.top(), area.width(), bar);
        const QRect bottom(area.left(), area.bottom() - bar + 1, area.width(), bar);
        if (coloursOf(*shot, top).dark <= 0.5 || brightPixels(*shot, top) <= 10)
            return QStringLiteral("tile %1 has no title bar").arg(i);
        if (coloursOf(*shot, bottom).dark <= 0.5 || brightPixels(*shot, bottom) <= 10)
            return QStringLiteral("tile %1 has no time bar").arg(i);
    }
    return QString();
}

} // namespace

class TestVideoWindowLive : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_cache;
    EmulatorProcess m_emulator;
    LiveHost m_host;
    siteInfo m_site{};

    bool startEmulator()
    {
        if (!m_emulator.start({QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--fps"),
                               QStringLiteral("25")})) {
            qWarning().noquote() << m_emulator.errorString();
            return false;
        }
        zarim::LoginReply reply;
        if (!emulatorLogin(m_emulator.port(), &reply))
            return false;
        std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
        siteSetText(m_site.uuid, "emulated-unit");
        siteSetText(m_site.name, "Emulated");
        siteSetText(m_site.ip, "127.0.0.1");
        siteSetText(m_site.id, "admin");
        siteSetText(m_site.pw, "admin");
        m_site.port = m_emulator.port();
        m_site.camera = 4;
        siteSetSessionId(m_site, reply.sessionId);
        return true;
    }

    void waitForPictures(VideoWindow &w)
    {
        for (int i = 0; i < 4; ++i) {
            ZarimCanvas *tile = w.canvasAt(i);
            QImage last;
            QTRY_VERIFY_WITH_TIMEOUT(tile->getLastImage(&last) && !last.isNull(), kWaitMs);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        qputenv("TESSIV_EMULATOR_CACHE", m_cache.path().toLocal8Bit());
        g_videoWindowHost = &m_host;
        g_tileOptions.streamLevel = GLOBAL_RES_MID; // the secondary stream
        g_tileOptions.aspectRatio = 0;
        g_tileOptions.event = true;
        g_tileOptions.time = true;
    }
    void cleanupTestCase() { g_videoWindowHost = nullptr; }
    void cleanup() { m_emulator.stop(); }

    void fourLiveTiles_data();
    void fourLiveTiles();
    void startAndStopRepeatedly();
    void windowDestroyedWhileViewsRun();
};

void TestVideoWindowLive::fourLiveTiles_data()
{
    QTest::addColumn<bool>("selfPainting");
    QTest::newRow("Ferrow") << false;
    QTest::newRow("self-painting") << true;
}

void TestVideoWindowLive::fourLiveTiles()
{
    QFETCH(bool, selfPainting);
    QVERIFY(startEmulator());
    g_tileOptions.gdi = selfPainting;
    VideoWindow w(nullptr, nullptr, VIDEO_WINDOW_NORMAL);
    w.division = 4;
    for (ZarimCanvas *tile : w.ring())
        tile->setVideoMode(selfPainting);
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.division, 4);
    for (int ch = 0; ch < 4; ++ch)
        m_host.assignCanvas(w.canvasAt(ch), &m_site, ch);
    waitForPictures(w);
    if (!selfPainting)
        for (int i = 0; i < 4; ++i)
            QVERIFY(w.canvasAt(i)->hasFerrowHandle());
    // Taken until the pictures and the bars have reached the screen.
    QImage shot;
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = tilesMissing(w, selfPainting, &shot)).isEmpty(), qPrintable(missing), kWaitMs);
    // For a look at what was checked: TESSIV_TILE_SHOT=folder keeps the grabs.
    if (qEnvironmentVariableIsSet("TESSIV_TILE_SHOT"))
        shot.save(qEnvironmentVariable("TESSIV_TILE_SHOT") + (selfPainting ? "/self.png" : "/ferrow.png"));
    // The window's own capture paints the same pictures.
    int width = 0, height = 0;
    std::unique_ptr<QImage> captured(w.grabScreen(&width, &height));
    QCOMPARE(captured->size(), w.videoWidget->size());
    QVERIFY(coloursOf(*captured, w.canvasAt(0)->geometry().adjusted(4, 20, -4, -20)).sectors >= 3);
}

void TestVideoWindowLive::startAndStopRepeatedly()
{
    QVERIFY(startEmulator());
    g_tileOptions.gdi = false;
    VideoWindow w(nullptr, nullptr, VIDEO_WINDOW_NORMAL);
    w.division = 4;
    w.resize(640, 480);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int ch = 0; ch < 4; ++ch)
        m_host.assignCanvas(w.canvasAt(ch), &m_site, ch);
    for (int round = 0; round < 200; ++round) {
        ZarimCanvas *tile = w.canvasAt(round % 4);
        tile->startLiveView(4);
        if (round % 10 == 0)
            QTest::qWait(20); // let some views get as far as their pictures
        tile->stopView();
        QVERIFY(!tile->hasView());
    }
    // Restart all four and see pictures again: nothing was left broken.
    for (int i = 0; i < 4; ++i)
        w.canvasAt(i)->startLiveView(4);
    waitForPictures(w);
    for (int i = 0; i < 4; ++i)
        w.canvasAt(i)->stopView();
    for (int i = 0; i < 4; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(w.canvasAt(i)->stoppingViewCount(), 0, kWaitMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestVideoWindowLive::windowDestroyedWhileViewsRun()
{
    QVERIFY(startEmulator());
    g_tileOptions.gdi = false;
    auto w = std::make_unique<VideoWindow>(nullptr, nullptr, VIDEO_WINDOW_NORMAL);
    w->division = 4;
    w->resize(640, 480);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (int ch = 0; ch < 4; ++ch)
        m_host.assignCanvas(w->canvasAt(ch), &m_site, ch);
    waitForPictures(*w);
    // One tile also has a stopped view still ending.
    w->canvasAt(0)->stopView();
    w->canvasAt(0)->startLiveView(4);
    // The tiles' destructors wait for their view threads, which draw into
    // the tiles until then.
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(TestVideoWindowLive)
#include "tst_videowindowlive.moc"
