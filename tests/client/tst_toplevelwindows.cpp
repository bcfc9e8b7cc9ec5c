// The program's own top-level windows as a user meets them on a desktop with
// a window manager on the test's X server (openbox; xfwm4 too where the
// window manager's own ways of stacking matter): the live sub window opened
// again after it was minimised comes back mapped, in its normal state,
// raised, active and still staying above the main window; every dialog and
// message opened while the sub window lies over the main window comes up
// above it with the keyboard; and every window placed from the settings (the
// main window, the sub window, floating docks) opens wholly inside the
// screen, frame included, even when it was saved on a larger screen, while a
// place that fits is kept exactly.
#include "client/shell/settingsapplicationname.h"
#include "programrun.h"
#include "tests/support/helperprocess.h"
#include "tests/support/xvfbserver.h"
#include "windowmanagersession.h"
#include "x11input.h"
#include "x11windows.h"

#include <QDataStream>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

const QString kMainTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");
const QString kSubTitle = QStringLiteral("Live Sub Window");
const QString kAccount = QStringLiteral("admin");
// Where the live sub window lies: over the main window's middle, as it does
// on any single screen.
const QRect kSubOverMain(200, 150, 809, 544);
// The frame the window manager drew around a window when its place was saved.
const QMargins kSavedFrame(1, 20, 1, 5);
constexpr int kWaitMs = 30000;

// A window's place as the toolkit saves it (QWidget::saveGeometry, format
// 3.0) on a screen `screenWidth` wide: the window itself at `window`,
// neither maximised nor full screen. The toolkit takes a place saved on a
// screen of 0.8 to 1.25 times the width of its own, and refuses others.
QByteArray savedGeometry(const QRect &window, int screenWidth)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << window.marginsAdded(kSavedFrame) << window << qint32(0)
        << quint8(0) << quint8(0) << qint32(screenWidth) << window;
    return blob;
}

bool toolkitTakes(int savedScreenWidth, int screenWidth)
{
    const double factor = double(savedScreenWidth) / screenWidth;
    return factor >= 0.8 && factor <= 1.25;
}

// The main window's dock and tool bar state as the program saves it
// (QMainWindow::saveState, version 0) after its first start's arrangement:
// its three tool bars on one row, the site and map lists tabbed on the
// left, the other docks hidden; and the named docks floating at the given
// places.
QByteArray savedMainWindowState(const QList<QPair<QString, QRect>> &floating)
{
    QMainWindow window;
    for (const char *name : {"tbPlayback", "tbScreen", "tbMain"}) {
        auto *bar = new QToolBar(&window);
        bar->setObjectName(QLatin1String(name));
        window.addToolBar(Qt::TopToolBarArea, bar);
    }
    const auto floatingPlace = [&](const QString &name) {
        for (const auto &[dockName, place] : floating) {
            if (dockName == name)
                return place;
        }
        return QRect();
    };
    QDockWidget *leftmost = nullptr;
    for (const char *name : {"dockRSite", "dockFSite", "dockMap", "dockStatusView", "dockEventView", "dockSystemView",
                             "dockPlaybackEventView", "dockPlayback", "dockPTZ", "dockAlarmOutControl",
                             "dockColorControl"}) {
        auto *dock = new QDockWidget(&window);
        dock->setObjectName(QLatin1String(name));
        const QString dockName = dock->objectName();
        const bool listDock = dockName == QLatin1String("dockRSite") || dockName == QLatin1String("dockFSite") ||
                              dockName == QLatin1String("dockMap");
        window.addDockWidget(listDock ? Qt::LeftDockWidgetArea : Qt::BottomDockWidgetArea, dock);
        const QRect place = floatingPlace(dockName);
        if (place.isValid()) {
            dock->setFloating(true);
            dock->setGeometry(place);
        } else if (listDock) {
            if (leftmost)
                window.tabifyDockWidget(leftmost, dock);
            else
                leftmost = dock;
        } else {
            dock->hide();
        }
    }
    return window.saveState(0);
}

// What the window manager does with a window at `frame` on the screen:
// moved into it, shrunk only where it is larger.
QRect insideScreen(const QRect &frame, const QSize &screen)
{
    const QSize size = frame.size().boundedTo(screen);
    return QRect(qBound(0, frame.x(), screen.width() - size.width()), qBound(0, frame.y(), screen.height() - size.height()),
                 size.width(), size.height());
}

// An item of a menu of the menu bar chosen from the keyboard, as an operator
// would: Alt, Right `menu` times, Down to open it, Down `item` times, then
// Return; each step once the menu is shown, and the menu gone at the end.
// The pointer waits off the windows: a mouse move takes the menu bar out of
// keyboard mode.
bool chooseFromMenu(X11Input &input, const QSize &screen, int menu, int item)
{
    const auto menuShown = [&] {
        for (const QRect &popup : input.shownPopups()) {
            if (popup.intersects(QRect(QPoint(), screen)))
                return true;
        }
        return false;
    };
    if (!input.movePointer(QPoint(screen.width() - 1, screen.height() - 1)) || !input.keys({X11Input::AltL}))
        return false;
    for (int i = 0; i < menu; ++i) {
        if (!input.keys({X11Input::Right}))
            return false;
    }
    if (!input.keys({X11Input::Down}) || !QTest::qWaitFor(menuShown, kWaitMs))
        return false;
    for (int i = 0; i < item; ++i) {
        if (!input.keys({X11Input::Down}))
            return false;
    }
    return input.keys({X11Input::Return}) && QTest::qWaitFor([&] { return !menuShown(); }, kWaitMs);
}

// Processor times laid out as /proc/stat gives them: every processor has
// been busy for `busy` ticks and idle for a fixed number. Written in place:
// the program keeps the file open.
bool writeProcessorTimes(const QString &path, quint64 busy)
{
    const long processors = ::sysconf(_SC_NPROCESSORS_CONF);
    QByteArray text = "cpu  " + QByteArray::number(busy * quint64(processors)) + " 0 0 1000 0 0 0 0 0 0\n";
    for (long i = 0; i < processors; ++i)
        text += "cpu" + QByteArray::number(qlonglong(i)) + ' ' + QByteArray::number(busy) + " 0 0 1000 0 0 0 0 0 0\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A point of the status bar of a window at `inner` (without the frame),
// where a click does nothing but bring the window forward.
QPoint statusBarPoint(const QRect &inner)
{
    return QPoint(inner.right() - 40, inner.bottom() - 4);
}

QString text(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y());
}

// The program on a fresh home under an X server of the screen's size with a
// window manager (openbox unless named), the account's settings written
// first.
struct DesktopRun
{
    XvfbServer server;
    QTemporaryDir home;
    WindowManagerSession windowManager;
    QProcess program;
    std::unique_ptr<X11Windows> windows;

    ~DesktopRun() { stopProcess(program); }

    // Empty once the program has done its first show, else what went wrong.
    QString start(const QSize &screen, const std::function<void(QSettings &)> &settings,
                  const QList<QPair<QString, QString>> &variables = {},
                  const QString &windowManagerProgram = QStringLiteral("openbox"))
    {
        if (!server.start(screen))
            return server.errorString();
        const QString failure =
            windowManager.start(server.display(), home.path() + QStringLiteral("/wm"), windowManagerProgram);
        if (!failure.isEmpty())
            return failure;
        windows = std::make_unique<X11Windows>(qPrintable(server.display()));
        if (!QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")))
            return QStringLiteral("no home");
        {
            // The settings store as the program finds it under this home.
            QSettings store(home.path() + QStringLiteral("/.config/Dravik, Inc./") + settingsApplicationName(kAccount) +
                                QStringLiteral(".conf"),
                            QSettings::IniFormat);
            settings(store);
            store.sync();
            if (store.status() != QSettings::NoError)
                return QStringLiteral("settings not written");
        }
        startProgram(program, home.path(), QStringLiteral("xcb"),
                     QList<QPair<QString, QString>>{
                         {QStringLiteral("DISPLAY"), server.display()},
                         {QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config")}}
                         + variables);
        if (!program.waitForStarted() || !waitForTrace(program, home.path(), QStringLiteral("initMain done"), 200))
            return traceOf(home.path()) + QString::fromLocal8Bit(program.readAllStandardError());
        return QString();
    }
};

} // namespace

class TestTopLevelWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subWindowOpensNormal_data();
    void subWindowOpensNormal();
    void dialogsOpenAboveSubWindow_data();
    void dialogsOpenAboveSubWindow();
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
    QTest::newRow("openbox") << QStringLiteral("openbox");
    QTest::newRow("xfwm4") << QStringLiteral("xfwm4");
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
    QVERIFY(!windows.frameGeometry(sub).contains(onMain));
    const auto mainClicked = [&] {
        return input.click(onMain) && windows.windowManagerRoundTrip(kWaitMs) && windows.activeWindow() == main;
    };
    QVERIFY2(QTest::qWaitFor(mainClicked, kWaitMs), qPrintable(described()));
    QVERIFY2(windows.stackedAbove(sub, main) && windows.viewable(sub), qPrintable(described()));
}

void TestTopLevelWindows::dialogsOpenAboveSubWindow_data()
{
    QTest::addColumn<QString>("windowManager");
    // How the window is opened: an item of the Configuration menu, or (-1)
    // the CPU-load watch reading a busy machine.
    QTest::addColumn<int>("menuItem");
    // The window the dialog keeps the keyboard from: "main", "program" or none.
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<int>("closeKey");
    for (const QString &manager : {QStringLiteral("openbox"), QStringLiteral("xfwm4")}) {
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
void TestTopLevelWindows::dialogsOpenAboveSubWindow()
{
    QFETCH(QString, windowManager);
    QFETCH(int, menuItem);
    QFETCH(QString, blocks);
    QFETCH(int, closeKey);
    DesktopRun run;
    const QSize screen(1280, 800);
    const QString statPath = run.home.path() + QStringLiteral("/processor-times");
    QVERIFY(writeProcessorTimes(statPath, 0));
    const QString failure = run.start(
        screen,
        [](QSettings &store) {
            store.setValue(QStringLiteral("Main Window/subVisible"), true);
            store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(kSubOverMain, 1280));
        },
        {{QStringLiteral("TESSIV_TEST_CPU_STAT"), statPath}}, windowManager);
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
    QVERIFY2(QTest::qWaitFor(dialogInFront, kWaitMs), qPrintable(described()));

    if (!blocks.isEmpty()) {
        // Buried by a click on the sub window: only what the modal window
        // leaves free takes it.
        const QPoint onSub = statusBarPoint(windows.geometry(sub));
        QVERIFY(!windows.frameGeometry(dialog).contains(onSub));
        if (blocks == QLatin1String("main")) {
            QVERIFY(input.click(onSub));
            QVERIFY2(QTest::qWaitFor([&] { return windows.stackedAbove(sub, dialog) && windows.activeWindow() == sub; },
                                     kWaitMs),
                     qPrintable(described()));
            // The blocked main window clicked: its message comes back.
            const QPoint onMain = statusBarPoint(windows.geometry(main));
            QVERIFY(!windows.frameGeometry(sub).contains(onMain) && !windows.frameGeometry(dialog).contains(onMain));
            QVERIFY(input.click(onMain));
        } else {
            // The sub window is blocked too: whichever window took the click,
            // the dialog ends on top with the keyboard.
            QVERIFY(input.click(onSub));
            QVERIFY(windows.windowManagerRoundTrip(kWaitMs));
        }
        QVERIFY2(QTest::qWaitFor(dialogInFront, kWaitMs), qPrintable(described()));
    }

    QVERIFY(input.keys({X11Input::Key(closeKey)}));
    QVERIFY2(QTest::qWaitFor([&] { return !windows.clients().contains(dialog); }, kWaitMs), qPrintable(described()));
    // The sub window still lies above the main window.
    QVERIFY(windows.stackedAbove(sub, main));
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
                                .arg(title, text(place), text(place.marginsAdded(frame)), text(shown), text(expected))
                                .arg(screen.width())
                                .arg(screen.height())));
        // A place that fits is kept exactly.
        if (placesTaken && whole.contains(place.marginsAdded(frame)))
            QCOMPARE(shown.marginsRemoved(frame), place);
    }
}

QTEST_MAIN(TestTopLevelWindows)
#include "tst_toplevelwindows.moc"
