// Where the live sub window lies when the window manager moved or resized it
// before the program had handled its map, as on a busy machine where a user
// drags the window the moment it shows: the program is held from its first
// show on (it stops itself), the window manager maps the windows and moves
// or resizes the sub window meanwhile, then the program goes on. The place
// the window manager gave stays, after the program's first place and fit
// and after every About box that sets the sub window aside; also on a screen
// the toolkit scales to 200 %, where the X server's pixels the window
// manager moves it in are not the program's.
#include "tests/support/testpart.h"
#include "windowplacechecks.h"

#include <signal.h>

namespace {

// How much smaller the window manager is asked to make the sub window, in
// the toolkit's units: it stays above its minimum.
const QSize kShrunkBy(160, 100);

// The program started with the sub window open, held once both windows are
// shown (it stops itself before its event loop) and the window manager has
// mapped them; it is never left stopped, whatever fails.
struct HeldRun : DesktopRun
{
    pid_t pid = 0;
    xcb_window_t sub = XCB_NONE;

    // Held before its event loop: what it traces last.
    HeldRun() { startedTrace = QStringLiteral("Stopped after the first show"); }
    ~HeldRun()
    {
        if (pid > 0)
            ::kill(pid, SIGCONT);
    }

    // Empty once the program is held with both windows mapped, else what
    // went wrong.
    QString hold(const QSize &screen, bool savedPlace, const QString &windowManagerProgram)
    {
        const QString failure =
            start(screen, subWindowOpenSettings(savedPlace, screen),
                  {{QStringLiteral("TESSIV_TEST_STOP_AFTER_FIRST_SHOW"), QStringLiteral("1")}}, windowManagerProgram);
        if (!failure.isEmpty())
            return failure;
        pid = pid_t(program.processId());
        if (!QTest::qWaitFor([&] { return processStopped(pid) || program.state() == QProcess::NotRunning; }, kWaitMs) ||
            !processStopped(pid))
            return QStringLiteral("the program did not hold: ") + traceOf(home.path());
        // The window manager maps the windows of the held program: their
        // map requests are all it needs.
        sub = waitForShown(kSubTitle);
        if (!sub || !waitForShown(kMainTitle))
            return QStringLiteral("the window manager did not map both windows of the held program");
        if (!windows->windowManagerRoundTrip(kWaitMs))
            return QStringLiteral("no answer from the window manager");
        return {};
    }
};

} // namespace

class TestHeldWindowPlaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // One function for each start and window manager: each well inside the
    // limit on a test function on a busy machine.
    void firstStartUnderOpenbox_data() { changes(); }
    void firstStartUnderOpenbox() { placeGivenWhileHeldStays(QStringLiteral("openbox"), false); }
    void savedPlaceUnderOpenbox_data() { changes(); }
    void savedPlaceUnderOpenbox() { placeGivenWhileHeldStays(QStringLiteral("openbox"), true); }
    void firstStartUnderXfwm4_data() { changes(); }
    void firstStartUnderXfwm4() { placeGivenWhileHeldStays(QStringLiteral("xfwm4"), false); }
    void firstStartUnderMetacity_data() { changes(); }
    void firstStartUnderMetacity() { placeGivenWhileHeldStays(QStringLiteral("metacity"), false); }
    void firstStartAt200UnderOpenbox_data() { changes(); }
    void firstStartAt200UnderOpenbox() { placeGivenWhileHeldStays(QStringLiteral("openbox"), false, 2); }
    void minimisedWhileHeldComesBackInPlace();

private:
    static void changes();
    void placeGivenWhileHeldStays(const QString &windowManager, bool savedPlace, qreal scale = 1);
};

void TestHeldWindowPlaces::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

// What the window manager does to the sub window while the program is held.
void TestHeldWindowPlaces::changes()
{
    QTest::addColumn<bool>("resized");
    QTest::newRow("moved") << false;
    QTest::newRow("resized") << true;
}

// The program started with the sub window open, held once both windows are
// shown; the window manager maps them, and moves (or resizes) the sub window
// as a user's drag would; then the program goes on. Once it has handled the
// maps and placed the window (its first place, or the fit of its saved
// place) the frame is where the window manager put it, and it comes back
// there after three About boxes.
void TestHeldWindowPlaces::placeGivenWhileHeldStays(const QString &windowManager, bool savedPlace, qreal scale)
{
    QFETCH(bool, resized);
    HeldRun run;
    run.scale = scale;
    const QSize screen(1280, 800);
    const QString failure = run.hold(screen, savedPlace, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const pid_t pid = run.pid;
    xcb_window_t sub = run.sub;
    X11Windows &windows = *run.windows;
    X11Input input(qPrintable(run.server.display()));
    QVERIFY(input.ready());

    const QRect mapped = windows.frameGeometry(sub);
    if (resized) {
        const QSize size = windows.geometry(sub).size() - kShrunkBy * scale;
        QVERIFY(windows.resizeWindow(sub, size));
        QVERIFY2(QTest::qWaitFor([&] { return windows.geometry(sub).size() == size; }, kWaitMs),
                 qPrintable(placeText(windows.geometry(sub))));
    } else {
        const QPoint moved = kMovedFrame * scale;
        QVERIFY(windows.moveFrame(sub, moved));
        QVERIFY2(QTest::qWaitFor([&] { return windows.frameGeometry(sub).topLeft() == moved; }, kWaitMs),
                 qPrintable(placeText(windows.frameGeometry(sub))));
    }
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    const QRect place = windows.frameGeometry(sub);
    QVERIFY2(place != mapped && processStopped(pid), "the program went on before the window manager's change");

    QCOMPARE(::kill(pid, SIGCONT), 0);
    // The program has handled the sub window's map and taken the place it
    // takes then (the first place once both windows are shown), and started.
    const auto placed = [&] {
        const QString trace = traceOf(run.home.path());
        return trace.contains(QStringLiteral("live sub window mapped")) &&
               trace.contains(QStringLiteral("initMain done")) &&
               (savedPlace || trace.contains(QStringLiteral("first place")));
    };
    QVERIFY2(QTest::qWaitFor(placed, kWaitMs), qPrintable(traceOf(run.home.path())));
    // The first box opens only once the program has handled the keys, sent
    // after all this: the place it asked for then has reached the window
    // manager before the box, and the sub window comes back to it.
    for (int i = 1; i <= kAsides; ++i) {
        const QString failed = asideAndBack(run, input, sub, place, [&] { return openAboutBox(run, input); },
                                            QStringLiteral("About box %1").arg(i));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
}

// Minimised through the window manager while the program is held (openbox
// animates the frame away meanwhile), then View > Live Sub Window off and
// on once the program has gone on: the sub window comes back where it lay
// before it was minimised, not where the animation left its frame.
void TestHeldWindowPlaces::minimisedWhileHeldComesBackInPlace()
{
    HeldRun run;
    const QSize screen(1280, 800);
    const QString failure = run.hold(screen, true, QStringLiteral("openbox"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const pid_t pid = run.pid;
    xcb_window_t sub = run.sub;
    X11Windows &windows = *run.windows;
    X11Input input(qPrintable(run.server.display()));
    QVERIFY(input.ready());

    const QRect place = windows.frameGeometry(sub);
    QVERIFY(windows.minimise(sub));
    QVERIFY2(QTest::qWaitFor([&] { return windows.state(sub) == X11Windows::Iconic && !windows.viewable(sub); }, kWaitMs),
             "the window manager did not minimise the sub window");
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs) && processStopped(pid));

    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY2(waitForTrace(run.program, run.home.path(), QStringLiteral("initMain done"), 50, kWaitMs),
             qPrintable(traceOf(run.home.path())));
    // The main window in front, as a click on its task would leave it.
    const xcb_window_t main = windows.client(kMainTitle);
    QVERIFY(main && windows.activate(main));
    QTRY_COMPARE_WITH_TIMEOUT(windows.activeWindow(), main, kWaitMs);
    QVERIFY(chooseFromMenu(input, screen, 1, 0));
    QVERIFY2(QTest::qWaitFor([&] { return !windows.client(kSubTitle); }, kWaitMs), "View > Live Sub Window: still open");
    QVERIFY(chooseFromMenu(input, screen, 1, 0));
    const auto shown = [&] {
        sub = windows.client(kSubTitle);
        return sub && windows.state(sub) == X11Windows::Normal && windows.viewable(sub);
    };
    QVERIFY2(QTest::qWaitFor(shown, kWaitMs), "View > Live Sub Window: not shown again");
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    TESSIV_VERIFY_WITH_TRACE(windows.frameGeometry(sub) == place, run.home.path(),
                             QStringLiteral("shown again at %1, not %2")
                                 .arg(placeText(windows.frameGeometry(sub)), placeText(place)));
}

TESSIV_TEST_MAIN(TestHeldWindowPlaces)
#include "tst_heldwindowplaces.moc"
