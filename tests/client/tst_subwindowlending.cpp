// The stays-on-top state the live sub window lends the program's other
// windows, on a desktop with a window manager on the test's X server
// (openbox, xfwm4, metacity; icewm and kwin, which keep a window's layer and
// stack a newly mapped window their own ways): a window stays above others
// on the sub window's account only while the sub window is on the screen,
// still lies above the main window when it goes, and lies above the sub
// window again when it comes back. And the windows the program opens
// without an owner (the Download Utility, Text Search) stay within reach
// once the sub window is off and the main window is clicked: above it, or
// windows of their own that task bars list; every window of the program
// carries its logo. On a desktop that tiles normal windows (i3) they come up
// whole, not squeezed into a tile.
#include "programicon.h"
#include "subwindowovermain.h"

namespace {

const QString kDownloadUtility = QStringLiteral("Download Utility");
const QString kCpuLoadNotice = QStringLiteral("CPU-load notice");
const QString kTextSearch = QStringLiteral("Text Search");
// Text Search's title in playback of the site list's unit.
const QString kTextSearchTitle = QStringLiteral("Text Search - Lobby DVR");

// The main window's menu of searches, downloads included, and its items
// that open Text Search (in playback) and the Download Utility.
constexpr int kSearchMenu = 5;
constexpr int kTextSearchItem = 0;
constexpr int kDownloadItem = 3;
// The Playback tab, this far right of the main window's left edge and up
// from its bottom: below the sub window and the border around it where the
// window manager takes a press for a resize.
constexpr int kPlaybackTabRight = 462;
constexpr int kPlaybackTabUp = 30;

QString stackingText(X11Windows &windows)
{
    QStringList order;
    for (quint32 window : windows.stacking())
        order << QString::number(window);
    return order.join(QLatin1Char(' '));
}

// The unit played back as an operator starts it: the Playback tab clicked
// once the unit's recordings can be played (before that the program
// refuses with a message box).
bool enterPlayback(SiteAndSubWindowOverMain &desktop)
{
    DesktopRun &run = desktop.run;
    if (!waitForTrace(run.program, run.home.path(), QStringLiteral("recording ready to play"), 100))
        return false;
    const QRect main = run.windows->geometry(run.windows->client(kMainTitle));
    return main.isValid() &&
           desktop.input->click(QPoint(main.left() + kPlaybackTabRight, main.bottom() - kPlaybackTabUp)) &&
           waitForTrace(run.program, run.home.path(), QStringLiteral("-> Playback Assign Unit"), 100);
}

// The window named opened as an operator opens it, or as the program does:
// the Download Utility from the Search menu, Text Search from it in
// playback, the CPU-load notice by the CPU-load watch reading a busy
// machine. 0 when none came.
xcb_window_t openWindow(SiteAndSubWindowOverMain &desktop, const QSize &screen, const QString &which,
                        const QVector<quint32> &known)
{
    DesktopRun &run = desktop.run;
    X11Windows &windows = *run.windows;
    if (which == kTextSearch) {
        if (!enterPlayback(desktop) || !run.chooseFromMainMenu(*desktop.input, screen, kSearchMenu, kTextSearchItem))
            return 0;
        return run.waitForShown(kTextSearchTitle);
    }
    if (which == kCpuLoadNotice) {
        const QString statPath = processorTimesPath(run);
        quint64 busy = 0;
        if (!QTest::qWaitFor([&] { return writeProcessorTimes(statPath, busy += 1000) && run.newWindow(known); },
                             kWaitMs))
            return 0;
    } else if (!run.chooseFromMainMenu(*desktop.input, screen, kSearchMenu, kDownloadItem)) {
        return 0;
    }
    xcb_window_t window = 0;
    static_cast<void>(QTest::qWaitFor([&] { return (window = run.newWindow(known)) != 0; }, kWaitMs));
    return window;
}

} // namespace

class TestSubWindowLending : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aboveOnlyWhileSubWindowShown_data();
    void aboveOnlyWhileSubWindowShown();
    void windowsStayAboveSubWindowOpenedAgain_data();
    void windowsStayAboveSubWindowOpenedAgain();
    void ownerlessWindowsWithinReach_data();
    void ownerlessWindowsWithinReach();
    void ownerlessWindowsWholeWhenTiled_data();
    void ownerlessWindowsWholeWhenTiled();
};

void TestSubWindowLending::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

void TestSubWindowLending::aboveOnlyWhileSubWindowShown_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<QString>("opened");
    for (const QString &manager : windowManagersOfThisRun(kWindowManagers)) {
        const QByteArray prefix = manager.toLatin1() + ": ";
        QTest::newRow(prefix + kDownloadUtility.toLatin1()) << manager << kDownloadUtility;
        QTest::newRow(prefix + kCpuLoadNotice.toLatin1()) << manager << kCpuLoadNotice;
        QTest::newRow(prefix + kTextSearch.toLatin1()) << manager << kTextSearch;
    }
    // Top-level dialogs without a parent, which kwin stacks by rules of its
    // own once they are ordinary windows again.
    for (const QString &manager : windowManagersOfThisRun(kLayeringWindowManagers)) {
        for (const QString &dialog : {kDownloadUtility, kTextSearch})
            QTest::newRow(qPrintable(manager + QStringLiteral(": ") + dialog)) << manager << dialog;
    }
}

// A window shown while the live sub window is on the screen stays above
// other windows on its account only while it is there: an ordinary window
// once the sub window is closed, above again when it is opened; ordinary
// while the About box sets the sub window aside, above again after. An
// ordinary window again, it still lies above the main window, which the
// operator has just used.
void TestSubWindowLending::aboveOnlyWhileSubWindowShown()
{
    if (!QTest::currentDataTag())
        QSKIP("no window manager of this run");
    QFETCH(QString, windowManager);
    QFETCH(QString, opened);
    SiteAndSubWindowOverMain desktop;
    const QSize screen(1280, 800);
    const QString failure = desktop.start(screen, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DesktopRun &run = desktop.run;
    X11Windows &windows = *run.windows;
    X11Input &input = *desktop.input;

    QVector<quint32> known = windows.clients();
    const xcb_window_t window = openWindow(desktop, screen, opened, known);
    QVERIFY2(window, qPrintable(traceOf(run.home.path()).right(3000)));
    const auto above = [&] { return windows.hasState(window, "_NET_WM_STATE_ABOVE"); };
    const auto becomes = [&](bool wanted, const char *when) {
        const bool reached = QTest::qWaitFor([&] { return above() == wanted; }, kWaitMs);
        if (!reached)
            qWarning("%s: the window %s above other windows", when, wanted ? "does not stay" : "still stays");
        return reached;
    };
    QVERIFY(becomes(true, "opened beside the sub window"));
    // Above the sub window, which came first.
    const auto overSub = [&](const char *when) {
        const bool reached = QTest::qWaitFor(
            [&] {
                const xcb_window_t sub = windows.client(kSubTitle);
                return sub && windows.stackedAbove(window, sub);
            },
            kWaitMs);
        if (!reached)
            qWarning("%s: the window lies under the sub window", when);
        return reached;
    };
    // Above the main window, which the operator has just used.
    const auto overMain = [&](const char *when) {
        const bool reached = QTest::qWaitFor(
            [&] {
                const xcb_window_t main = windows.client(kMainTitle);
                return main && windows.stackedAbove(window, main);
            },
            kWaitMs);
        if (!reached)
            qWarning("%s: the window lies under the main window; stacking %s", when, qPrintable(stackingText(windows)));
        return reached;
    };
    QVERIFY(overSub("opened beside the sub window"));

    // View > Live Sub Window off, then on.
    QVERIFY(run.chooseFromMainMenu(input, screen, 1, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.client(kSubTitle), kWaitMs);
    QVERIFY(becomes(false, "sub window closed"));
    QVERIFY(overMain("sub window closed"));
    QVERIFY(run.chooseFromMainMenu(input, screen, 1, 0));
    TESSIV_VERIFY_WITH_TRACE(run.waitForShown(kSubTitle), run.home.path(), QStringLiteral("no sub window"));
    QVERIFY(run.waitForSubWindowMapped(2));
    QVERIFY(becomes(true, "sub window opened again"));
    QVERIFY(overSub("sub window opened again"));

    // Help > About sets the sub window aside while it is shown.
    known = windows.clients();
    QVERIFY(run.chooseFromMainMenu(input, screen, kHelpMenu, 1));
    xcb_window_t about = 0;
    TESSIV_VERIFY_WITH_TRACE(
        QTest::qWaitFor([&] { return (about = run.newWindow(known)) && !windows.client(kSubTitle); }, kWaitMs),
        run.home.path(),
        QStringLiteral("About box %1, sub window %2, active %3, keyboard %4")
            .arg(about)
            .arg(windows.client(kSubTitle))
            .arg(windows.activeWindow())
            .arg(windows.inputFocus()));
    QVERIFY(becomes(false, "About box shown"));
    QVERIFY(input.keys({X11Input::Escape}));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.clients().contains(about), kWaitMs);
    TESSIV_VERIFY_WITH_TRACE(run.waitForShown(kSubTitle), run.home.path(), QStringLiteral("no sub window"));
    QVERIFY(run.waitForSubWindowMapped(3));
    QVERIFY(becomes(true, "About box closed"));
    QVERIFY(overSub("About box closed"));
}

void TestSubWindowLending::windowsStayAboveSubWindowOpenedAgain_data()
{
    QTest::addColumn<QString>("windowManager");
    for (const QString &manager : windowManagersOfThisRun(QStringList{QStringLiteral("openbox")} + kLayeringWindowManagers))
        QTest::newRow(qPrintable(manager)) << manager;
}

// Two windows shown above the live sub window (the Download Utility and the
// CPU-load notice, over it), then View > Live Sub Window off and on: off,
// both stay above the main window in the order they had; on, both are lent
// the state again and lie above the sub window again, however the window
// manager stacks the window it maps.
void TestSubWindowLending::windowsStayAboveSubWindowOpenedAgain()
{
    if (!QTest::currentDataTag())
        QSKIP("no window manager of this run");
    QFETCH(QString, windowManager);
    SiteAndSubWindowOverMain desktop;
    const QSize screen(1280, 800);
    const QString failure = desktop.start(screen, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DesktopRun &run = desktop.run;
    X11Windows &windows = *run.windows;
    X11Input &input = *desktop.input;

    // Search > Download, then the notice of a busy machine.
    QVector<quint32> known = windows.clients();
    const xcb_window_t download = openWindow(desktop, screen, kDownloadUtility, known);
    QVERIFY2(download, qPrintable(traceOf(run.home.path())));
    known = windows.clients();
    const xcb_window_t notice = openWindow(desktop, screen, kCpuLoadNotice, known);
    QVERIFY2(notice, qPrintable(traceOf(run.home.path())));

    xcb_window_t sub = 0;
    const auto described = [&] {
        return QStringLiteral("Download Utility %1 (above %2), notice %3 (above %4), sub window %5; stacking %6")
            .arg(download)
            .arg(windows.hasState(download, "_NET_WM_STATE_ABOVE"))
            .arg(notice)
            .arg(windows.hasState(notice, "_NET_WM_STATE_ABOVE"))
            .arg(sub)
            .arg(stackingText(windows));
    };
    const auto bothOverSub = [&] {
        sub = windows.client(kSubTitle);
        return sub && windows.stackedAbove(download, sub) && windows.stackedAbove(notice, sub) &&
               windows.hasState(download, "_NET_WM_STATE_ABOVE") && windows.hasState(notice, "_NET_WM_STATE_ABOVE");
    };
    QVERIFY2(QTest::qWaitFor(bothOverSub, kWaitMs), qPrintable(described()));

    const bool noticeOnTop = windows.stackedAbove(notice, download);

    // View > Live Sub Window off: both ordinary windows, still above the
    // main window in the order they had; then on.
    QVERIFY(run.chooseFromMainMenu(input, screen, 1, 0));
    const auto bothOverMain = [&] {
        const xcb_window_t main = windows.client(kMainTitle);
        return main && windows.stackedAbove(download, main) && windows.stackedAbove(notice, main) &&
               windows.stackedAbove(notice, download) == noticeOnTop;
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !windows.client(kSubTitle) && !windows.hasState(download, "_NET_WM_STATE_ABOVE") &&
                            !windows.hasState(notice, "_NET_WM_STATE_ABOVE") && bothOverMain();
                 },
                 kWaitMs),
             qPrintable(described()));
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    QVERIFY2(bothOverMain(), qPrintable(described()));
    QVERIFY(run.chooseFromMainMenu(input, screen, 1, 0));
    QVERIFY(run.waitForShown(kSubTitle));
    QVERIFY(run.waitForSubWindowMapped(2));
    QVERIFY2(QTest::qWaitFor(bothOverSub, kWaitMs), qPrintable(described()));
    // And they stay there once the window manager has handled all it was
    // asked.
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    QVERIFY2(bothOverSub(), qPrintable(described()));
}

void TestSubWindowLending::ownerlessWindowsWithinReach_data()
{
    QTest::addColumn<QString>("windowManager");
    for (const QString &manager : windowManagersOfThisRun(kWindowManagers + kLayeringWindowManagers))
        QTest::newRow(qPrintable(manager)) << manager;
}

// With the live sub window off, the Download Utility and Text Search opened
// (both without an owner), then a click into the main window: each still
// lies above the main window, or is a window of its own that task bars and
// window switchers list, from where the operator brings it back. Every
// window carries the program's logo as its icon, and the class the desktop
// entry names.
void TestSubWindowLending::ownerlessWindowsWithinReach()
{
    if (!QTest::currentDataTag())
        QSKIP("no window manager of this run");
    QFETCH(QString, windowManager);
    SiteAndSubWindowOverMain desktop;
    const QSize screen(1280, 800);
    const QString failure = desktop.start(screen, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DesktopRun &run = desktop.run;
    X11Windows &windows = *run.windows;
    X11Input &input = *desktop.input;
    const xcb_window_t main = windows.client(kMainTitle);
    const xcb_window_t sub = windows.client(kSubTitle);
    QVERIFY(main && sub);
    const auto iconMismatch = [&](xcb_window_t window, const QString &name) {
        const QString mismatch = programIconMismatch(windows.icons(window));
        return mismatch.isEmpty() ? mismatch : name + QStringLiteral(": ") + mismatch;
    };
    QCOMPARE(iconMismatch(main, kMainTitle), QString());
    QCOMPARE(iconMismatch(sub, kSubTitle), QString());
    // The class the desktop entry's StartupWMClass names.
    QCOMPARE(windows.windowClass(main), QStringList({QStringLiteral("TessivPro"), QStringLiteral("TessivPro")}));

    // View > Live Sub Window off; then Tools > Download, and Text Search in
    // playback.
    QVERIFY(run.chooseFromMainMenu(input, screen, 1, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.client(kSubTitle), kWaitMs);
    const xcb_window_t download = openWindow(desktop, screen, kDownloadUtility, windows.clients());
    QVERIFY2(download, qPrintable(traceOf(run.home.path()).right(3000)));
    const xcb_window_t textSearch = openWindow(desktop, screen, kTextSearch, windows.clients());
    QVERIFY2(textSearch, qPrintable(traceOf(run.home.path()).right(3000)));
    QCOMPARE(iconMismatch(download, kDownloadUtility), QString());
    QCOMPARE(iconMismatch(textSearch, kTextSearch), QString());

    // A click into the main window's site tree, clear of both windows.
    const QRect inner = windows.geometry(main);
    QPoint onTree;
    for (int y = inner.top() + inner.height() / 4; y < inner.bottom() - inner.height() / 4 && onTree.isNull(); y += 10) {
        const QPoint point(inner.left() + 40, y);
        if (!windows.frameGeometry(download).contains(point) && !windows.frameGeometry(textSearch).contains(point))
            onTree = point;
    }
    QVERIFY2(!onTree.isNull(), "the main window's site tree lies under the two windows");
    QVERIFY(input.click(onTree));
    QTRY_VERIFY_WITH_TIMEOUT(windows.activeWindow() == main, kWaitMs);
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    for (const auto &[name, window] : {std::pair{kDownloadUtility, download}, std::pair{kTextSearch, textSearch}}) {
        QVERIFY2(windows.stackedAbove(window, main) || windows.windowOfItsOwn(window),
                 qPrintable(QStringLiteral("%1 lies under the main window, %2; stacking %3")
                                .arg(name, windows.ownershipText(window), stackingText(windows))));
    }
}

void TestSubWindowLending::ownerlessWindowsWholeWhenTiled_data()
{
    QTest::addColumn<QString>("windowManager");
    for (const QString &manager : windowManagersOfThisRun(kTilingWindowManagers))
        QTest::newRow(qPrintable(manager)) << manager;
}

// With the main window and the live sub window tiled side by side, the
// Download Utility and Text Search opened: each comes up whole, floating at
// its own size or tiled at least at its minimum size (Text Search was
// tiled into a third column, half as wide as it needs), and is still a
// window of its own that task bars list.
void TestSubWindowLending::ownerlessWindowsWholeWhenTiled()
{
    if (!QTest::currentDataTag())
        QSKIP("no window manager of this run");
    QFETCH(QString, windowManager);
    SiteAndSubWindowOverMain desktop;
    const QSize screen(1280, 800);
    const QString failure = desktop.start(screen, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DesktopRun &run = desktop.run;
    X11Windows &windows = *run.windows;
    const QRect main = windows.frameGeometry(windows.client(kMainTitle));
    const QRect sub = windows.frameGeometry(windows.client(kSubTitle));
    QVERIFY2(main.isValid() && sub.isValid() && !main.intersects(sub),
             qPrintable(QStringLiteral("not tiled: main window %1, sub window %2").arg(placeText(main), placeText(sub))));

    for (const QString &name : {kDownloadUtility, kTextSearch}) {
        const xcb_window_t window = openWindow(desktop, screen, name, windows.clients());
        QVERIFY2(window, qPrintable(name + QStringLiteral(" not shown: ") + traceOf(run.home.path()).right(3000)));
        QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
        const QSize size = windows.geometry(window).size();
        const QSize minimum = windows.minimumSize(window);
        QVERIFY2(size.width() >= minimum.width() && size.height() >= minimum.height(),
                 qPrintable(QStringLiteral("%1 is %2 x %3, its minimum %4 x %5")
                                .arg(name)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(minimum.width())
                                .arg(minimum.height())));
        QVERIFY2(windows.clients().contains(window) && windows.windowOfItsOwn(window),
                 qPrintable(name + QStringLiteral(": ") + windows.ownershipText(window)));
    }
}

QTEST_MAIN(TestSubWindowLending)
#include "tst_subwindowlending.moc"
