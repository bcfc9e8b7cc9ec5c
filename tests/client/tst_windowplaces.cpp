// Where the live sub window lies on a desktop with a window manager on the
// test's X server (openbox, xfwm4, metacity, icewm and kwin): moved by the window manager,
// it comes back exactly there after every box that sets it aside (the About
// box, the question before exit), whether its place was saved or not; and on
// an account's first start it opens clear of the main window's menu bar and
// tool bars, its frame wholly on the screen from its first map on. The main
// window is mapped no larger than the screen's free area, from its first map
// on. On a screen the toolkit scales (150 %, 200 %) all this holds in the
// toolkit's units as at 100 %: the X server's pixels the window manager
// counts in are not the program's.
#include "desktoprun.h"
#include "framewatch.h"
#include "screenpixels.h"
#include "tests/support/testpart.h"
#include "windowplacechecks.h"

class TestWindowPlaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subWindowComesBackInPlace_data();
    void subWindowComesBackInPlace();
    void firstPlaceClearOfMenus_data();
    void firstPlaceClearOfMenus();
    void mainWindowMappedWithinScreen_data();
    void mainWindowMappedWithinScreen();
};

void TestWindowPlaces::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

void TestWindowPlaces::subWindowComesBackInPlace_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<bool>("savedPlace");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("perScreenScale");
    for (const QString &manager : kWindowManagers) {
        const QByteArray prefix = manager.toLatin1() + ": ";
        QTest::newRow(prefix + "first start") << manager << false << 1.0 << false;
        QTest::newRow(prefix + "saved place") << manager << true << 1.0 << false;
    }
    for (const QString &manager : kLayeringWindowManagers)
        QTest::newRow(qPrintable(manager + QStringLiteral(": first start"))) << manager << false << 1.0 << false;
    // Scaled: the window manager's places in the X server's pixels.
    QTest::newRow("openbox at 200 %: first start") << QStringLiteral("openbox") << false << 2.0 << false;
    QTest::newRow("openbox at 200 %: saved place") << QStringLiteral("openbox") << true << 2.0 << false;
    QTest::newRow("xfwm4 at 150 %, screen factors: first start") << QStringLiteral("xfwm4") << false << 1.5 << true;
}

// The sub window open, moved by the window manager as a user drags it, then
// set aside by three About boxes and three questions before exit (answered
// No): each time it comes back with its frame where it was.
void TestWindowPlaces::subWindowComesBackInPlace()
{
    QFETCH(QString, windowManager);
    QFETCH(bool, savedPlace);
    QFETCH(qreal, scale);
    QFETCH(bool, perScreenScale);
    DesktopRun run;
    run.scale = scale;
    run.perScreenScale = perScreenScale;
    const QSize screen(1280, 800);
    const QString failure = run.start(
        screen,
        subWindowOpenSettings(savedPlace, screen),
        {}, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = *run.windows;
    X11Input input(qPrintable(run.server.display()));
    QVERIFY(input.ready());

    xcb_window_t sub = run.waitForShown(kSubTitle);
    QVERIFY(sub && run.waitForSubWindowMapped(1));
    if (!savedPlace) {
        // Where the program put it first, at its size, as at 100 % in the
        // toolkit's units: against the lower right corner of the work area
        // (a pixel off where the toolkit rounds the frame at 200 %). A drag
        // comes after that.
        QVERIFY2(waitForTrace(run.program, run.home.path(), QStringLiteral("first place"), 50, kWaitMs),
                 qPrintable(traceOf(run.home.path())));
        const int rounding = run.pixels(1) - 1;
        const auto cornered = [&] {
            const QPoint off = windows.frameGeometry(sub).bottomRight() - windows.workArea().bottomRight();
            return qAbs(off.x()) <= rounding && qAbs(off.y()) <= rounding;
        };
        TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor(cornered, kWaitMs), run.home.path(),
                                 placeText(windows.frameGeometry(sub)) + QStringLiteral(" in ") +
                                     placeText(windows.workArea()));
        const QRect first = windows.geometry(sub);
        const QSize sizeOff = first.size() - kFirstSubSize * scale;
        TESSIV_VERIFY_WITH_TRACE(qAbs(sizeOff.width()) <= run.pixels(kPlaceSlack) &&
                                     qAbs(sizeOff.height()) <= run.pixels(kPlaceSlack),
                                 run.home.path(), QStringLiteral("first place %1").arg(placeText(first)));
    }
    const QPoint moved = kMovedFrame * scale;
    QVERIFY(windows.moveFrame(sub, moved));
    QVERIFY2(QTest::qWaitFor([&] { return windows.frameGeometry(sub).topLeft() == moved; }, kWaitMs),
             qPrintable(placeText(windows.frameGeometry(sub))));
    // The window manager has told the program of the move before it takes
    // the keys that follow.
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    const QRect place = windows.frameGeometry(sub);

    for (int i = 1; i <= kAsides; ++i) {
        const QString failed = asideAndBack(run, input, sub, place, [&] { return openAboutBox(run, input); },
                                            QStringLiteral("About box %1").arg(i));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    for (int i = 1; i <= kAsides; ++i) {
        const QString failed = asideAndBack(
            run, input, sub, place, [&] { return run.activateMainWindow() && windows.close(windows.client(kMainTitle)); },
            QStringLiteral("question before exit %1").arg(i));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
}

void TestWindowPlaces::mainWindowMappedWithinScreen_data()
{
    QTest::addColumn<QRect>("savedMain");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("first start") << QRect() << 1.0;
    QTest::newRow("saved as large as the screen") << QRect(0, 0, 1280, 800) << 1.0;
    QTest::newRow("saved larger than the screen") << QRect(-20, 10, 1300, 790) << 1.0;
    QTest::newRow("saved larger than the screen, at 200 %") << QRect(-20, 10, 1300, 790) << 2.0;
}

// The main window's frame, watched on the X server from before the program
// starts, is never larger than the area windows are placed in: the window
// is mapped fitted, not fitted once the program has started.
void TestWindowPlaces::mainWindowMappedWithinScreen()
{
    QFETCH(QRect, savedMain);
    QFETCH(qreal, scale);
    DesktopRun run;
    run.scale = scale;
    std::unique_ptr<FrameWatch> watch;
    const QSize screen(1280, 800);
    run.beforeProgram = [&] { watch = std::make_unique<FrameWatch>(qPrintable(run.server.display())); };
    const QString failure = run.start(screen, [&](QSettings &store) {
        if (savedMain.isValid())
            store.setValue(QStringLiteral("Main Window/geometry"), savedGeometry(savedMain, screen.width()));
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(watch && watch->ready());
    X11Windows &windows = *run.windows;
    const xcb_window_t main = run.waitForShown(kMainTitle);
    QVERIFY(main);
    const QRect area = windows.workArea();
    QVERIFY2(QTest::qWaitFor([&] { return area.contains(windows.frameGeometry(main)); }, kWaitMs),
             qPrintable(placeText(windows.frameGeometry(main))));
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    const QStringList larger = watch->largerThan(area.size());
    QVERIFY2(larger.isEmpty(), qPrintable(larger.join(QStringLiteral("; ")) + QStringLiteral(" in %1").arg(placeText(area))));
}

void TestWindowPlaces::firstPlaceClearOfMenus_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("perScreenScale");
    for (const QString &manager : kWindowManagers) {
        for (const QSize &screen : {QSize(1280, 800), QSize(1366, 768)})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2x%3").arg(manager).arg(screen.width()).arg(screen.height())))
                << manager << screen << 1.0 << false;
    }
    // Screens in the toolkit's units: 2560 x 1600, 1920 x 1200 and 2049 x
    // 1152 pixels.
    QTest::newRow("openbox: 1280x800 at 200 %") << QStringLiteral("openbox") << QSize(1280, 800) << 2.0 << false;
    QTest::newRow("openbox: 1280x800 at 150 %") << QStringLiteral("openbox") << QSize(1280, 800) << 1.5 << false;
    QTest::newRow("metacity: 1366x768 at 150 %, screen factors")
        << QStringLiteral("metacity") << QSize(1366, 768) << 1.5 << true;
}

// The first start of an account, the sub window open and no place saved:
// its frame lies wholly in the area windows are placed in and off the main
// window's menu bar and tool bars, which stay within reach. Watched on the
// X server from before the program starts, the frame lay in that area from
// its first map on: the window is mapped whole, not moved in once framed.
void TestWindowPlaces::firstPlaceClearOfMenus()
{
    QFETCH(QString, windowManager);
    QFETCH(QSize, screen);
    QFETCH(qreal, scale);
    QFETCH(bool, perScreenScale);
    DesktopRun run;
    run.scale = scale;
    run.perScreenScale = perScreenScale;
    std::unique_ptr<FrameWatch> watch;
    run.beforeProgram = [&] { watch = std::make_unique<FrameWatch>(qPrintable(run.server.display())); };
    const QString failure = run.start(
        screen, [](QSettings &store) { store.setValue(QStringLiteral("Main Window/subVisible"), true); }, {},
        windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(watch && watch->ready());
    X11Windows &windows = *run.windows;
    const xcb_window_t sub = run.waitForShown(kSubTitle);
    const xcb_window_t main = run.waitForShown(kMainTitle);
    QVERIFY(sub && main);

    // The main window's menu bar and tool bars: from its top to the tool
    // bars' last row, as the screen shows them.
    const QString shot = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/firstplace-%1-%2x%3.png")
                             .arg(windowManager)
                             .arg(run.nativeScreen().width())
                             .arg(run.nativeScreen().height());
    QRect menus, frame, area;
    const auto clear = [&] {
        const QRect inner = windows.geometry(main);
        const QRect band = toolBarBand(screenShot(run.server.display(), shot), inner);
        if (band.isNull())
            return false;
        menus = QRect(inner.topLeft(), QPoint(inner.right(), band.bottom()));
        frame = windows.frameGeometry(sub);
        area = windows.workArea();
        return area.contains(frame) && !frame.intersects(menus);
    };
    const auto described = [&] {
        return QStringLiteral("sub window's frame %1, menus and tool bars %2, work area %3")
            .arg(placeText(frame), placeText(menus), placeText(area));
    };
    QVERIFY2(QTest::qWaitFor(clear, kWaitMs), qPrintable(described()));
    // And it stays there.
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    QVERIFY2(clear(), qPrintable(described()));
    const QStringList outside = watch->outside(sub, area);
    TESSIV_VERIFY_WITH_TRACE(outside.isEmpty(), run.home.path(),
                             outside.join(QStringLiteral("; ")) + QStringLiteral(" in ") + placeText(area));
}

TESSIV_TEST_MAIN(TestWindowPlaces)
#include "tst_windowplaces.moc"
