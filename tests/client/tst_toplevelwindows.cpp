// The program's own top-level windows as a user meets them on a desktop with
// a window manager on the test's X server (openbox, xfwm4, metacity): the
// live sub window opened again after it was minimised comes back mapped, in
// its normal state, raised, active and still staying above the main window;
// and every window placed from the settings (the main window, the sub
// window, floating docks) opens wholly inside the screen, frame included,
// even when it was saved on a larger screen, while a place that fits is
// kept exactly.
#include "subwindowovermain.h"

class TestTopLevelWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subWindowOpensNormal_data();
    void subWindowOpensNormal();
    void restoredPlacesFitTheScreen_data();
    void restoredPlacesFitTheScreen();
};

void TestTopLevelWindows::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

// Minimised through the window manager, then View > Live Sub Window off and
// on: the window is mapped again in its normal state, on top and active, and
// it still stays above the main window when the main window is clicked.
void TestTopLevelWindows::subWindowOpensNormal_data()
{
    QTest::addColumn<QString>("windowManager");
    for (const QString &manager : kWindowManagers)
        QTest::newRow(qPrintable(manager)) << manager;
}

void TestTopLevelWindows::subWindowOpensNormal()
{
    QFETCH(QString, windowManager);
    DesktopRun run;
    const QSize screen(1280, 800);
    const QString failure = run.start(
        screen,
        [](QSettings &store) {
            store.setValue(QStringLiteral("Main Window/subVisible"), true);
            store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(kSubOverMain, 1280));
        },
        {}, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = *run.windows;

    // Opened at start-up: mapped in its normal state.
    xcb_window_t sub = 0;
    QTRY_VERIFY_WITH_TIMEOUT((sub = windows.client(kSubTitle)) && windows.state(sub) == X11Windows::Normal &&
                                 windows.viewable(sub),
                             kWaitMs);
    QVERIFY(windows.minimise(sub));
    QTRY_VERIFY_WITH_TIMEOUT(windows.state(sub) == X11Windows::Iconic && !windows.viewable(sub), kWaitMs);

    // The main window in front, as a click on its task would leave it.
    const xcb_window_t main = windows.client(kMainTitle);
    QVERIFY(main);
    QVERIFY(windows.activate(main));
    QTRY_COMPARE_WITH_TIMEOUT(windows.activeWindow(), main, kWaitMs);

    // View > Live Sub Window off and on from the keyboard.
    X11Input input(qPrintable(run.server.display()));
    QVERIFY(input.ready());
    QVERIFY(chooseFromMenu(input, screen, 1, 0));
    // Off: the window is withdrawn (closing makes it a new X window).
    QTRY_VERIFY_WITH_TIMEOUT(!windows.client(kSubTitle), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(windows.activeWindow(), main, kWaitMs);
    QVERIFY(chooseFromMenu(input, screen, 1, 0));

    // On: mapped, not minimised, raised above the main window and active.
    const auto described = [&] {
        sub = windows.client(kSubTitle);
        return QStringLiteral("window %1 state %2 viewable %3 active %4 top %5 above %6")
            .arg(sub)
            .arg(sub ? windows.state(sub) : -2)
            .arg(sub && windows.viewable(sub))
            .arg(windows.activeWindow())
            .arg(windows.topWindow())
            .arg(sub && windows.hasState(sub, "_NET_WM_STATE_ABOVE"));
    };
    const auto openInFront = [&] {
        sub = windows.client(kSubTitle);
        return sub && windows.state(sub) == X11Windows::Normal && windows.viewable(sub) &&
               windows.activeWindow() == sub && windows.topWindow() == sub;
    };
    QVERIFY2(QTest::qWaitFor(openInFront, kWaitMs), qPrintable(described()));
    // Still staying above others: a click on the main window (its status
    // bar, clear of the sub window) leaves it on top. The program's own
    // request to activate the sub window may reach the window manager after
    // a click: the click is repeated until the main window has the keyboard.
    QVERIFY2(windows.hasState(sub, "_NET_WM_STATE_ABOVE"), qPrintable(described()));
    const QPoint onMain = statusBarPoint(windows.geometry(main));
    TESSIV_VERIFY_WITH_TRACE(!windows.frameGeometry(sub).contains(onMain), run.home.path(),
                             QStringLiteral("sub window's frame %1, main window %2")
                                 .arg(placeText(windows.frameGeometry(sub)), placeText(windows.geometry(main))));
    const auto mainClicked = [&] {
        return input.click(onMain) && windows.windowManagerRoundTrip(kWaitMs) && windows.activeWindow() == main;
    };
    QVERIFY2(QTest::qWaitFor(mainClicked, kWaitMs), qPrintable(described()));
    QVERIFY2(windows.stackedAbove(sub, main) && windows.viewable(sub), qPrintable(described()));
}

void TestTopLevelWindows::restoredPlacesFitTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    // The screen the places were saved on.
    QTest::addColumn<QSize>("savedScreen");
    // Where each window was, itself (without the frame), on that screen.
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("sub");
    QTest::addColumn<QRect>("eventView");
    QTest::addColumn<QRect>("favorites");
    const QSize larger(1536, 864);
    QTest::newRow("1366x768: main window kept, sub window's status bar below the edge, event view off two edges, "
                  "favourites kept")
        << QSize(1366, 768) << larger << QRect(10, 30, 1266, 668) << QRect(470, 251, 809, 544)
        << QRect(1000, 600, 700, 320) << QRect(50, 100, 250, 300);
    QTest::newRow("1280x800: main window off the right, sub window past the right and bottom edges, event view kept, "
                  "favourites off the right")
        << QSize(1280, 800) << larger << QRect(150, 40, 1180, 700) << QRect(700, 400, 809, 544)
        << QRect(300, 200, 700, 320) << QRect(1150, 300, 250, 300);
    QTest::newRow("1280x800: main window kept, sub window kept, event view wider than the screen and off the left, "
                  "favourites above the top")
        << QSize(1280, 800) << larger << QRect(10, 30, 1180, 700) << QRect(120, 90, 640, 400)
        << QRect(-200, 500, 1500, 320) << QRect(900, -50, 250, 300);
    QTest::newRow("1366x768: main window below the edge, sub window larger than the screen, event view off the top "
                  "and right, favourites below the edge")
        << QSize(1366, 768) << larger << QRect(40, 120, 1200, 660) << QRect(20, 20, 1500, 850)
        << QRect(800, 10, 700, 320) << QRect(600, 500, 250, 300);
    QTest::newRow("1024x768: main window saved at 1280x800 larger than the screen")
        << QSize(1024, 768) << QSize(1280, 800) << QRect(10, 30, 1180, 700) << QRect(100, 100, 809, 544)
        << QRect(200, 300, 700, 320) << QRect(50, 100, 250, 300);
    // The toolkit refuses places saved on a screen this much wider: the
    // program places its windows as on a first start.
    QTest::newRow("1366x768: everything saved on 1920x1080")
        << QSize(1366, 768) << QSize(1920, 1080) << QRect(10, 30, 1820, 980) << QRect(900, 400, 809, 544)
        << QRect(1000, 700, 700, 320) << QRect(1700, 100, 250, 300);
}

// The main window, the sub window and two floating docks restored from the
// settings open wholly inside the screen, frame included: moved first,
// shrunk only where larger than the screen, a place that fits kept exactly.
void TestTopLevelWindows::restoredPlacesFitTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, savedScreen);
    QFETCH(QRect, main);
    QFETCH(QRect, sub);
    QFETCH(QRect, eventView);
    QFETCH(QRect, favorites);
    DesktopRun run;
    const QString failure = run.start(screen, [&](QSettings &store) {
        // The main window with its tool bars on one row and two docks
        // floating: the event view (torn off, a window with the window
        // manager's frame) and the favourite groups (the toolkit's own
        // floating dock).
        store.setValue(QStringLiteral("Main Window/geometry"), savedGeometry(main, savedScreen.width()));
        store.setValue(QStringLiteral("Main Window/state"),
                       savedMainWindowState({{QStringLiteral("dockEventView"), eventView}, {QStringLiteral("dockFSite"), favorites}}));
        store.setValue(QStringLiteral("Main Window/subVisible"), true);
        store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(sub, savedScreen.width()));
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = *run.windows;

    // A place the toolkit refused leaves the program to place the window,
    // and the main window then gets the first start's dock arrangement.
    const bool placesTaken = toolkitTakes(savedScreen.width(), screen.width());
    QList<QPair<QString, QRect>> saved{{kMainTitle, main}, {kSubTitle, sub}};
    if (placesTaken)
        saved += {{QStringLiteral("Event View"), eventView}, {QStringLiteral("Favorite Group"), favorites}};
    const QRect whole(QPoint(), screen);
    for (const auto &[title, place] : saved) {
        // The frame the window manager gives this window now; the window
        // with that frame as it was saved, and where it must be.
        QMargins frame;
        QRect shown, expected;
        const auto placed = [&] {
            const xcb_window_t window = windows.client(title);
            if (!window || windows.state(window) != X11Windows::Normal || !windows.viewable(window))
                return false;
            shown = windows.frameGeometry(window);
            const QRect inner = windows.geometry(window);
            frame = QMargins(inner.left() - shown.left(), inner.top() - shown.top(), shown.right() - inner.right(),
                             shown.bottom() - inner.bottom());
            expected = insideScreen(place.marginsAdded(frame), screen);
            return placesTaken ? shown == expected : whole.contains(shown);
        };
        QVERIFY2(QTest::qWaitFor(placed, kWaitMs),
                 qPrintable(QStringLiteral("%1 saved at %2 (%3 with the frame): shown at %4, expected at %5 on %6x%7")
                                .arg(title, placeText(place), placeText(place.marginsAdded(frame)), placeText(shown), placeText(expected))
                                .arg(screen.width())
                                .arg(screen.height())));
        // A place that fits is kept exactly.
        if (placesTaken && whole.contains(place.marginsAdded(frame)))
            QCOMPARE(shown.marginsRemoved(frame), place);
    }
}

QTEST_MAIN(TestTopLevelWindows)
#include "tst_toplevelwindows.moc"
