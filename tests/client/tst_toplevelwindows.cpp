// The program's own top-level windows as a user meets them on a desktop with
// a window manager (openbox on the test's X server): the live sub window
// opened again after it was minimised comes back mapped, in its normal
// state, raised and active; and every window placed from the settings (the
// sub window, floating docks) opens wholly inside the screen, frame
// included, even when it was saved on a larger screen, while a place that
// fits is kept exactly.
#include "client/shell/settingsapplicationname.h"
#include "openboxsession.h"
#include "programrun.h"
#include "tests/support/helperprocess.h"
#include "tests/support/xvfbserver.h"
#include "x11input.h"
#include "x11windows.h"

#include <QDataStream>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString kMainTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");
const QString kSubTitle = QStringLiteral("Live Sub Window");
const QString kAccount = QStringLiteral("admin");
// The screen the places were saved on: larger than the test's screens, and
// near enough in width that the toolkit takes a place saved there.
constexpr int kSavedScreenWidth = 1536;
// The frame the window manager drew around a window when its place was saved.
const QMargins kSavedFrame(1, 20, 1, 5);
constexpr int kWaitMs = 30000;

// A window's place as the toolkit saves it (QWidget::saveGeometry, format
// 3.0): the window itself at `window`, neither maximised nor full screen.
QByteArray savedGeometry(const QRect &window)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << window.marginsAdded(kSavedFrame) << window << qint32(0)
        << quint8(0) << quint8(0) << qint32(kSavedScreenWidth) << window;
    return blob;
}

// The main window's dock state with the named docks floating at the given
// places, as the toolkit saves it (QMainWindow::saveState, version 0).
QByteArray floatingDocksState(const QList<QPair<QString, QRect>> &docks)
{
    QMainWindow window;
    for (const auto &[name, place] : docks) {
        auto *dock = new QDockWidget(&window);
        dock->setObjectName(name);
        window.addDockWidget(Qt::BottomDockWidgetArea, dock);
        dock->setFloating(true);
        dock->setGeometry(place);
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

// The program on a fresh home under an X server of the screen's size with
// openbox managing it, the account's settings written first.
struct DesktopRun
{
    XvfbServer server;
    QTemporaryDir home;
    OpenboxSession windowManager;
    QProcess program;
    std::unique_ptr<X11Windows> windows;

    ~DesktopRun() { stopProcess(program); }

    // Empty once the program has done its first show, else what went wrong.
    QString start(const QSize &screen, const std::function<void(QSettings &)> &settings)
    {
        if (!server.start(screen))
            return server.errorString();
        const QString failure = windowManager.start(server.display(), home.path() + QStringLiteral("/openbox"));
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
                     {{QStringLiteral("DISPLAY"), server.display()},
                      {QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config")}});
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
// on: the window is mapped again in its normal state, on top and active.
void TestTopLevelWindows::subWindowOpensNormal()
{
    DesktopRun run;
    const QSize screen(1280, 800);
    const QString failure = run.start(screen, [](QSettings &store) {
        store.setValue(QStringLiteral("Main Window/subVisible"), true);
    });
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

    // View > Live Sub Window from the keyboard, each time once the menu is
    // shown, and the menu gone before the next keys. The pointer waits off
    // the windows: a mouse move takes the menu bar out of keyboard mode.
    X11Input input(qPrintable(run.server.display()));
    QVERIFY(input.ready());
    QVERIFY(input.movePointer(QPoint(screen.width() - 1, screen.height() - 1)));
    const auto menuShown = [&] {
        for (const QRect &popup : input.shownPopups()) {
            if (popup.intersects(QRect(QPoint(), screen)))
                return true;
        }
        return false;
    };
    const auto toggleSubWindow = [&] {
        return input.keys({X11Input::AltL, X11Input::Right, X11Input::Down}) &&
               QTest::qWaitFor(menuShown, kWaitMs) && input.keys({X11Input::Return}) &&
               QTest::qWaitFor([&] { return !menuShown(); }, kWaitMs);
    };
    QVERIFY(toggleSubWindow());
    // Off: the window is withdrawn (closing makes it a new X window).
    QTRY_VERIFY_WITH_TIMEOUT(!windows.client(kSubTitle), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(windows.activeWindow(), main, kWaitMs);
    QVERIFY(toggleSubWindow());

    // On: mapped, not minimised, raised above the main window and active.
    const auto described = [&] {
        sub = windows.client(kSubTitle);
        return QStringLiteral("window %1 state %2 viewable %3 active %4 top %5")
            .arg(sub)
            .arg(sub ? windows.state(sub) : -2)
            .arg(sub && windows.viewable(sub))
            .arg(windows.activeWindow())
            .arg(windows.topWindow());
    };
    const auto openInFront = [&] {
        sub = windows.client(kSubTitle);
        return sub && windows.state(sub) == X11Windows::Normal && windows.viewable(sub) &&
               windows.activeWindow() == sub && windows.topWindow() == sub;
    };
    QVERIFY2(QTest::qWaitFor(openInFront, kWaitMs), qPrintable(described()));
}

void TestTopLevelWindows::restoredPlacesFitTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    // Where each window was, itself (without the frame), on the larger screen.
    QTest::addColumn<QRect>("sub");
    QTest::addColumn<QRect>("eventView");
    QTest::addColumn<QRect>("favorites");
    QTest::newRow("1366x768: sub window's status bar below the edge, event view off two edges, favourites kept")
        << QSize(1366, 768) << QRect(470, 251, 809, 544) << QRect(1000, 600, 700, 320) << QRect(50, 100, 250, 300);
    QTest::newRow("1280x800: sub window past the right and bottom edges, event view kept, favourites off the right")
        << QSize(1280, 800) << QRect(700, 400, 809, 544) << QRect(300, 200, 700, 320) << QRect(1150, 300, 250, 300);
    QTest::newRow("1280x800: sub window kept, event view wider than the screen and off the left, favourites above the top")
        << QSize(1280, 800) << QRect(120, 90, 640, 400) << QRect(-200, 500, 1500, 320) << QRect(900, -50, 250, 300);
    QTest::newRow("1366x768: sub window larger than the screen, event view off the top and right, favourites below the edge")
        << QSize(1366, 768) << QRect(20, 20, 1500, 850) << QRect(800, 10, 700, 320) << QRect(600, 500, 250, 300);
}

void TestTopLevelWindows::restoredPlacesFitTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, sub);
    QFETCH(QRect, eventView);
    QFETCH(QRect, favorites);
    DesktopRun run;
    const QString failure = run.start(screen, [&](QSettings &store) {
        // The main window as it was on this screen, with two docks floating:
        // the event view (torn off, a window with the window manager's
        // frame) and the favourite groups (the toolkit's own floating dock).
        store.setValue(QStringLiteral("Main Window/geometry"),
                       savedGeometry(QRect(10, 30, screen.width() - 100, screen.height() - 100)));
        store.setValue(QStringLiteral("Main Window/state"),
                       floatingDocksState({{QStringLiteral("dockEventView"), eventView}, {QStringLiteral("dockFSite"), favorites}}));
        store.setValue(QStringLiteral("Main Window/subVisible"), true);
        store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(sub));
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    X11Windows &windows = *run.windows;

    const QList<QPair<QString, QRect>> saved{
        {kSubTitle, sub}, {QStringLiteral("Event View"), eventView}, {QStringLiteral("Favorite Group"), favorites}};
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
            return shown == expected;
        };
        QVERIFY2(QTest::qWaitFor(placed, kWaitMs),
                 qPrintable(QStringLiteral("%1 saved at %2 (%3 with the frame): shown at %4, expected at %5 on %6x%7")
                                .arg(title, text(place), text(place.marginsAdded(frame)), text(shown), text(expected))
                                .arg(screen.width())
                                .arg(screen.height())));
        // A place that fits is kept exactly.
        if (QRect(QPoint(), screen).contains(place.marginsAdded(frame)))
            QCOMPARE(shown.marginsRemoved(frame), place);
    }
}

QTEST_MAIN(TestTopLevelWindows)
#include "tst_toplevelwindows.moc"
