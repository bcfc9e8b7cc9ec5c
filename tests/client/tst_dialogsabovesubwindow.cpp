// The program's dialogs and messages as a user meets them on a desktop with
// a window manager on the test's X server (openbox, xfwm4, metacity; icewm,
// which keeps a window's layer, and kwin, which stacks a newly mapped window
// its own way): every dialog and message opened while the live sub window
// lies over the main window comes up above it with the keyboard, and a
// modal one buried by a click comes back above it.
#include "subwindowovermain.h"

class TestDialogsAboveSubWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogsOpenAboveSubWindow_data();
    void dialogsOpenAboveSubWindow();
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
    DesktopRun run;
    const QSize screen(1280, 800);
    const QString statPath = processorTimesPath(run);
    const QString failure = startWithSubWindowOverMain(run, screen, windowManager);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = *run.windows;
    X11Input input(qPrintable(run.server.display()));
    QVERIFY(input.ready());

    xcb_window_t sub = 0;
    QTRY_VERIFY_WITH_TIMEOUT((sub = windows.client(kSubTitle)) && windows.state(sub) == X11Windows::Normal &&
                                 windows.viewable(sub),
                             kWaitMs);
    const xcb_window_t main = windows.client(kMainTitle);
    QVERIFY(main);
    QVERIFY(windows.activate(main));
    QTRY_COMPARE_WITH_TIMEOUT(windows.activeWindow(), main, kWaitMs);
    QVERIFY(windows.stackedAbove(sub, main));

    const QVector<quint32> before = windows.clients();
    xcb_window_t dialog = 0;
    const auto opened = [&] {
        for (quint32 window : windows.clients()) {
            if (!before.contains(window) && windows.state(window) == X11Windows::Normal && windows.viewable(window))
                return (dialog = window) != 0;
        }
        return false;
    };
    if (menuItem >= 0) {
        QVERIFY(chooseFromMenu(input, screen, 0, menuItem));
    } else {
        // Busier at every look: the watch's second reading finds the load.
        quint64 busy = 0;
        QVERIFY2(QTest::qWaitFor([&] { return writeProcessorTimes(statPath, busy += 1000) && opened(); }, kWaitMs),
                 qPrintable(traceOf(run.home.path())));
    }
    QVERIFY2(QTest::qWaitFor(opened, kWaitMs), qPrintable(traceOf(run.home.path())));
    QVERIFY(windows.frameGeometry(dialog).intersects(windows.frameGeometry(sub)));

    const auto described = [&] {
        return QStringLiteral("dialog %1 sub %2 main %3: stacking %4, active %5, keyboard %6")
            .arg(dialog)
            .arg(sub)
            .arg(main)
            .arg([&] {
                QStringList order;
                for (quint32 window : windows.stacking())
                    order << QString::number(window);
                return order.join(QLatin1Char(' '));
            }())
            .arg(windows.activeWindow())
            .arg(input.inputFocus())
            + QStringLiteral(", dialog staying above %1").arg(windows.hasState(dialog, "_NET_WM_STATE_ABOVE"));
    };
    const auto dialogInFront = [&] {
        return windows.stackedAbove(dialog, sub) && windows.activeWindow() == dialog && input.inputFocus() == dialog;
    };
    // Once the program has seen the dialog on the screen it has asked all it
    // asks of the window manager for it; what the window manager did with
    // that is known after a round trip.
    QVERIFY2(waitForTrace(run.program, run.home.path(), QStringLiteral("shown above the live sub window"), 50, kWaitMs),
             qPrintable(traceOf(run.home.path())));
    QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
    if (menuItem < 0) {
        // Opened by the program, not asked for: a window manager that keeps
        // such a window from taking the keyboard (metacity) leaves that with
        // the window used last. It lies above the sub window; the operator's
        // click (here a taskbar's request) gives it the keyboard.
        QVERIFY2(QTest::qWaitFor([&] { return windows.stackedAbove(dialog, sub); }, kWaitMs), qPrintable(described()));
        QVERIFY(windows.activate(dialog));
    }
    QVERIFY2(QTest::qWaitFor(dialogInFront, kWaitMs), qPrintable(described()));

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
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return (modalKeptAbove || windows.stackedAbove(sub, dialog)) && windows.activeWindow() == sub;
                         },
                         kWaitMs),
                     qPrintable(described()));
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
            // the dialog ends on top with the keyboard.
            QVERIFY(input.click(onSub));
            QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
        }
        QVERIFY2(QTest::qWaitFor(dialogInFront, kWaitMs), qPrintable(described()));
    }

    QVERIFY(input.keys({X11Input::Key(closeKey)}));
    TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor([&] { return !windows.clients().contains(dialog); }, kWaitMs),
                             run.home.path(), described());
    // The sub window still lies above the main window.
    QVERIFY(windows.stackedAbove(sub, main));
}

QTEST_MAIN(TestDialogsAboveSubWindow)
#include "tst_dialogsabovesubwindow.moc"
