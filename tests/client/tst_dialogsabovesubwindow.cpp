// The program's dialogs and messages as a user meets them on a desktop with
// a window manager on the test's X server (openbox, xfwm4, metacity; icewm,
// which keeps a window's layer, and kwin, which stacks a newly mapped window
// its own way): every dialog and message opened while the live sub window
// lies over the main window comes up above it with the keyboard, and a
// modal one buried by a click comes back above it. Each carries the
// program's logo as its icon.
#include "programicon.h"
#include "subwindowovermain.h"

#include <QScopeGuard>

#include <memory>

#include <signal.h>

namespace {

// The program with the live sub window over the main window's middle and
// the main window in front; then one of the program's windows opened over
// both, in front with the keyboard.
struct WindowOverSubWindow
{
    DesktopRun run;
    std::unique_ptr<X11Input> input;
    xcb_window_t sub = 0;
    xcb_window_t main = 0;
    xcb_window_t dialog = 0;
    const QSize screen{1280, 800};

    X11Windows &windows() { return *run.windows; }

    // Empty once the program runs with both windows on the screen and the
    // main window in front, else what went wrong.
    QString start(const QString &windowManager)
    {
        const QString failure = startWithSubWindowOverMain(run, screen, windowManager);
        if (!failure.isEmpty())
            return failure;
        input = std::make_unique<X11Input>(qPrintable(run.server.display()));
        if (!input->ready())
            return QStringLiteral("no X input");
        sub = run.waitForShown(kSubTitle);
        main = windows().client(kMainTitle);
        if (!sub || !main)
            return QStringLiteral("the sub window or the main window is not on the screen");
        if (!windows().activate(main) || !QTest::qWaitFor([&] { return windows().activeWindow() == main; }, kWaitMs))
            return QStringLiteral("the main window did not come in front");
        if (!windows().stackedAbove(sub, main))
            return QStringLiteral("the sub window is not above the main window");
        return {};
    }

    // Empty once the window opened from the Configuration menu's item
    // `menuItem` (or, -1, by the CPU-load watch reading a busy machine) is on
    // the screen over the sub window, in front with the keyboard, else what
    // went wrong.
    QString open(int menuItem)
    {
        const QVector<quint32> before = windows().clients();
        const auto opened = [&] {
            dialog = run.newWindow(before);
            return dialog != 0;
        };
        if (menuItem >= 0) {
            if (!chooseFromMenu(*input, screen, 0, menuItem))
                return QStringLiteral("the menu item was not chosen");
        } else {
            // Busier at every look: the watch's second reading finds the load.
            quint64 busy = 0;
            const QString statPath = processorTimesPath(run);
            if (!QTest::qWaitFor([&] { return writeProcessorTimes(statPath, busy += 1000) && opened(); }, kWaitMs))
                return QStringLiteral("no notice: ") + traceOf(run.home.path());
        }
        if (!QTest::qWaitFor(opened, kWaitMs))
            return QStringLiteral("nothing opened: ") + traceOf(run.home.path());
        if (!windows().frameGeometry(dialog).intersects(windows().frameGeometry(sub)))
            return QStringLiteral("the window opened clear of the sub window");
        // Once the program has seen the window on the screen it has asked
        // all it asks of the window manager for it; what the window manager
        // did with that is known after a round trip.
        if (!waitForTrace(run.program, run.home.path(), QStringLiteral("shown above the live sub window"), 50,
                          kWaitMs) ||
            !windows().windowManagerRoundTrip(kWaitMs))
            return QStringLiteral("not shown above the sub window: ") + traceOf(run.home.path());
        if (menuItem < 0) {
            // Opened by the program, not asked for: a window manager that
            // keeps such a window from taking the keyboard (metacity) leaves
            // that with the window used last. It lies above the sub window;
            // the operator's click (here a taskbar's request) gives it the
            // keyboard.
            if (!QTest::qWaitFor([&] { return windows().stackedAbove(dialog, sub); }, kWaitMs))
                return described();
            windows().activate(dialog);
        }
        if (!QTest::qWaitFor([&] { return inFront(); }, kWaitMs))
            return described();
        // The program has also read that the window got the keyboard, and
        // stacked for it, before the operator's next click: stacking done
        // after that click would undo what the window manager did on it.
        if (!windows().programRoundTrip(dialog, kWaitMs) || !windows().windowManagerRoundTrip(kWaitMs) || !inFront())
            return described();
        return {};
    }

    // The window opened lies above the sub window, active, with the keyboard.
    bool inFront()
    {
        return windows().stackedAbove(dialog, sub) && windows().activeWindow() == dialog &&
               input->inputFocus() == dialog;
    }

    QString described()
    {
        QStringList order;
        for (quint32 window : windows().stacking())
            order << QString::number(window);
        return QStringLiteral("dialog %1 sub %2 main %3: stacking %4, active %5, keyboard %6, dialog staying above %7")
            .arg(dialog)
            .arg(sub)
            .arg(main)
            .arg(order.join(QLatin1Char(' ')))
            .arg(windows().activeWindow())
            .arg(input->inputFocus())
            .arg(windows().hasState(dialog, "_NET_WM_STATE_ABOVE"));
    }
};

} // namespace


class TestDialogsAboveSubWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogsOpenAboveSubWindow_data();
    void dialogsOpenAboveSubWindow();
    void lateFocusLeavesClickedSubWindowInFront_data();
    void lateFocusLeavesClickedSubWindowInFront();
};

void TestDialogsAboveSubWindow::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

void TestDialogsAboveSubWindow::dialogsOpenAboveSubWindow_data()
{
    QTest::addColumn<QString>("windowManager");
    // How the window is opened: an item of the Configuration menu, or (-1)
    // the CPU-load watch reading a busy machine.
    QTest::addColumn<int>("menuItem");
    // The window the dialog keeps the keyboard from: "main", "program" or none.
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<int>("closeKey");
    for (const QString &manager : windowManagersOfThisRun(kWindowManagers + kLayeringWindowManagers)) {
        const QByteArray prefix = manager.toLatin1() + ": ";
        QTest::newRow(prefix + "Map Editor's message, modal to the main window")
            << manager << 3 << QStringLiteral("main") << int(X11Input::Escape);
        QTest::newRow(prefix + "Export Configuration, modal to the whole program, no parent")
            << manager << 4 << QStringLiteral("program") << int(X11Input::Escape);
        QTest::newRow(prefix + "Tessiv Pro Account set-up dialog")
            << manager << 0 << QString() << int(X11Input::Escape);
        QTest::newRow(prefix + "CPU-load notice, no parent") << manager << -1 << QString() << int(X11Input::Return);
    }
}

// With the live sub window over the main window's middle, a window opened
// from the main window (or by the program itself) comes up above the sub
// window with the keyboard, and the key that closes it reaches it. A modal
// one that an operator buries by clicking the sub window comes back above
// it when the window it blocks is clicked.
void TestDialogsAboveSubWindow::dialogsOpenAboveSubWindow()
{
    QFETCH(QString, windowManager);
    QFETCH(int, menuItem);
    QFETCH(QString, blocks);
    QFETCH(int, closeKey);
    WindowOverSubWindow desktop;
    QString failure = desktop.start(windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = desktop.open(menuItem);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = desktop.windows();
    // It carries the program's logo, as every window of the program does.
    QCOMPARE(programIconMismatch(windows.icons(desktop.dialog)), QString());
    X11Input &input = *desktop.input;
    const xcb_window_t sub = desktop.sub;
    const xcb_window_t main = desktop.main;
    const xcb_window_t dialog = desktop.dialog;
    const QString home = desktop.run.home.path();
    const auto inFront = [&] { return desktop.inFront(); };

    if (!blocks.isEmpty()) {
        // Buried by a click on the sub window: only what the modal window
        // leaves free takes it.
        const QPoint onSub = statusBarPoint(windows.geometry(sub));
        QVERIFY(!windows.frameGeometry(dialog).contains(onSub));
        if (blocks == QLatin1String("main")) {
            // icewm keeps a modal window above the other windows of its
            // program: there the click only gives the sub window the keyboard.
            const bool modalKeptAbove = windowManager == QLatin1String("icewm");
            QVERIFY(input.click(onSub));
            // The program has handled the click (the toolkit asks then to
            // activate the window clicked) and the window manager what it
            // asked, as before an operator's next click: a request still on
            // its way would take the keyboard from where that click puts it.
            QVERIFY(windows.programRoundTrip(sub, kWaitMs) && windows.windowManagerRoundTrip(kWaitMs));
            TESSIV_VERIFY_WITH_TRACE(
                QTest::qWaitFor(
                    [&] { return (modalKeptAbove || windows.stackedAbove(sub, dialog)) && windows.activeWindow() == sub; },
                    kWaitMs),
                home, desktop.described());
            // The blocked main window clicked: its message comes back.
            const QPoint onMain = statusBarPoint(windows.geometry(main));
            QVERIFY(!windows.frameGeometry(sub).contains(onMain) && !windows.frameGeometry(dialog).contains(onMain));
            QVERIFY(input.click(onMain));
            // What the window manager and the program did on the click is
            // done: the front checked below is the click's, not the one from
            // before it.
            QVERIFY(windows.programRoundTrip(main, kWaitMs) && windows.windowManagerRoundTrip(kWaitMs));
        } else {
            // The sub window is blocked too: whichever window took the click,
            // the dialog ends on top with the keyboard. The program's answer
            // to the click waited for as above.
            QVERIFY(input.click(onSub));
            QVERIFY(windows.programRoundTrip(sub, kWaitMs) && windows.windowManagerRoundTrip(kWaitMs));
        }
        TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor(inFront, kWaitMs), home, desktop.described());
    }

    QVERIFY(input.keys({X11Input::Key(closeKey)}));
    TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor([&] { return !windows.clients().contains(dialog); }, kWaitMs), home,
                             desktop.described());
    // The sub window still lies above the main window.
    QVERIFY(windows.stackedAbove(sub, main));
}

void TestDialogsAboveSubWindow::lateFocusLeavesClickedSubWindowInFront_data()
{
    QTest::addColumn<QString>("windowManager");
    // Not icewm, which keeps a modal window above the other windows of its
    // program (a click never brings the sub window over it), nor openbox,
    // which brings the message back from the taskbar without raising it
    // over the sub window.
    for (const QString &manager :
         windowManagersOfThisRun({QStringLiteral("xfwm4"), QStringLiteral("metacity"), QStringLiteral("kwin")}))
        QTest::newRow(qPrintable(manager)) << manager;
}

// A busy program reads the focus changes of an operator's clicks late: the
// Map Editor's message (modal to the main window) in front, the program held
// while the sub window is clicked, the message brought back from the
// taskbar and the sub window clicked again. Once the program has gone on and read it all,
// the sub window the operator clicked last still lies above the message with
// the keyboard: the message's turn with the keyboard, read when it was over,
// did not bury it.
void TestDialogsAboveSubWindow::lateFocusLeavesClickedSubWindowInFront()
{
    if (!QTest::currentDataTag())
        QSKIP("no window manager of this run brings the sub window over the message");
    QFETCH(QString, windowManager);
    WindowOverSubWindow desktop;
    QString failure = desktop.start(windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = desktop.open(3);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = desktop.windows();
    X11Input &input = *desktop.input;
    const xcb_window_t sub = desktop.sub;
    const xcb_window_t dialog = desktop.dialog;
    const QString home = desktop.run.home.path();

    const auto pid = pid_t(desktop.run.program.processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // Never left stopped, whatever fails.
    const auto letGo = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    QVERIFY(QTest::qWaitFor([&] { return processStopped(pid); }, kWaitMs));
    const QPoint onSub = statusBarPoint(windows.geometry(sub));
    QVERIFY(!windows.frameGeometry(dialog).contains(onSub));
    const auto subInFront = [&] {
        return windows.stackedAbove(sub, dialog) && windows.activeWindow() == sub && input.inputFocus() == sub;
    };
    QVERIFY(input.click(onSub));
    TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor(subInFront, kWaitMs), home, desktop.described());
    // As a click on its task does.
    QVERIFY(windows.activate(dialog) && windows.raise(dialog));
    TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor([&] { return desktop.inFront(); }, kWaitMs), home, desktop.described());
    QVERIFY(input.click(onSub));
    TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor(subInFront, kWaitMs), home, desktop.described());
    QVERIFY(processStopped(pid));

    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(windows.programRoundTrip(sub, kWaitMs) && windows.windowManagerRoundTrip(kWaitMs));
    TESSIV_VERIFY_WITH_TRACE(subInFront(), home, desktop.described());
}

QTEST_MAIN(TestDialogsAboveSubWindow)
#include "tst_dialogsabovesubwindow.moc"
