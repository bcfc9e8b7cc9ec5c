// Every tile of a live window's division lies inside its video area and its
// window, however small the window is made: the main window at half the
// screen's width (a desktop's half-screen snap, a tiling window manager's
// two columns) and as small as the window manager lets it be, the live sub
// window as small as that too. The real program under openbox, its X
// windows read from the X server.
#include "desktoprun.h"

namespace {

// What the test sees of one window's tiles.
struct TileCheck
{
    QRect window;
    int tiles = 0;
    // The tiles outside the window or outside their video area.
    QStringList cutOff;
};

// A video area is the native window that holds a window's ring of tiles
// (and its extra tile); the tiles on the screen are its viewable children,
// each inside the area and inside the program's window.
TileCheck checkTiles(X11Windows &windows, xcb_window_t window)
{
    constexpr int kRingSize = 64;
    TileCheck check;
    check.window = windows.geometry(window);
    for (xcb_window_t below : windows.windowsBelow(window)) {
        const QVector<xcb_window_t> tiles = windows.children(below);
        if (tiles.size() < kRingSize || !windows.viewable(below))
            continue;
        const QRect area = windows.geometry(below);
        for (xcb_window_t tile : tiles) {
            if (!windows.viewable(tile))
                continue;
            ++check.tiles;
            const QRect place = windows.geometry(tile);
            if (!check.window.contains(place) || !area.contains(place))
                check.cutOff << placeText(place) + QStringLiteral(" in an area of ") + placeText(area);
        }
    }
    return check;
}

} // namespace

class TestTilesInWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tilesInsideSmallWindows_data();
    void tilesInsideSmallWindows();
};

void TestTilesInWindow::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

void TestTilesInWindow::tilesInsideSmallWindows_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("division");
    for (const QSize &screen : {QSize(1280, 800), QSize(1366, 768)}) {
        for (int division : {16, 64})
            QTest::newRow(qPrintable(QStringLiteral("%1 tiles, %2x%3").arg(division).arg(screen.width()).arg(screen.height())))
                << screen << division;
    }
}

void TestTilesInWindow::tilesInsideSmallWindows()
{
    QFETCH(QSize, screen);
    QFETCH(int, division);
    DesktopRun run;
    const QString failure = run.start(screen, [division](QSettings &store) {
        store.setValue(QStringLiteral("Main Window/subVisible"), true);
        store.setValue(QStringLiteral("Video Window 1/Division"), division);
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = *run.windows;
    const xcb_window_t main = run.waitForShown(kMainTitle);
    const xcb_window_t sub = run.waitForShown(kSubTitle);
    QVERIFY(main && sub && run.waitForSubWindowMapped(1));
    // The program is done placing the sub window before the test sizes it.
    QVERIFY2(waitForTrace(run.program, run.home.path(), QStringLiteral("first place"), 50, kWaitMs),
             qPrintable(traceOf(run.home.path())));
    // The main window's division chosen as an operator does, by its shortcut
    // (8x8: Ctrl+-); 4x4 is the first start's.
    if (division == 64) {
        X11Input input(qPrintable(run.server.display()));
        QVERIFY(input.ready() && run.activateMainWindow() && input.chord({X11Input::ControlL, X11Input::Minus}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(checkTiles(windows, main).tiles, division, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(checkTiles(windows, sub).tiles, division, kWaitMs);

    struct Step
    {
        const char *name;
        xcb_window_t window;
        // The window's size asked for; the window manager keeps it no
        // smaller than the window's declared minimum.
        QSize size;
    };
    const int height = windows.geometry(main).height();
    const Step steps[] = {
        {"main window at half the screen's width", main, QSize(screen.width() / 2, height)},
        {"main window as small as it allows", main, QSize(1, 1)},
        {"sub window as small as it allows", sub, QSize(1, 1)},
    };
    for (const Step &step : steps) {
        QVERIFY(windows.resizeWindow(step.window, step.size));
        QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
        const QSize made = windows.geometry(step.window).size();
        // Made as asked, where the size is one the window allows.
        QVERIFY2(step.size.width() == 1 || made == step.size, qPrintable(placeText(windows.geometry(step.window))));
        TileCheck check;
        const bool whole = QTest::qWaitFor(
            [&] {
                check = checkTiles(windows, step.window);
                return check.window.size() == made && check.tiles == division && check.cutOff.isEmpty();
            },
            kWaitMs);
        QVERIFY2(whole, qPrintable(QStringLiteral("%1 %2: %3 tiles, cut off: %4")
                                       .arg(QLatin1String(step.name), placeText(check.window))
                                       .arg(check.tiles)
                                       .arg(check.cutOff.join(QStringLiteral(", ")))));
    }
}

QTEST_MAIN(TestTilesInWindow)
#include "tst_tilesinwindow.moc"
