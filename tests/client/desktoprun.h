#pragma once

// The real program on a desktop of the test's own: an X server of the
// screen's size, a window manager on it, a fresh home with the account's
// settings written first; and what a user does there from the keyboard.
#include "client/shell/settingsapplicationname.h"
#include "programrun.h"
#include "tests/support/helperprocess.h"
#include "tests/support/xvfbserver.h"
#include "windowmanagersession.h"
#include "x11input.h"
#include "x11windows.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

inline const QString kMainTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");
inline const QString kSubTitle = QStringLiteral("Live Sub Window");
inline const QString kAccount = QStringLiteral("admin");
// The window managers every window test runs under: each follows the
// freedesktop hints in its own way.
inline const QStringList kWindowManagers{QStringLiteral("openbox"), QStringLiteral("xfwm4"), QStringLiteral("metacity")};
// Two more that keep a window's layer (icewm) and stack a newly mapped
// window (kwin) their own ways: the rows where that shows run under them too.
inline const QStringList kLayeringWindowManagers{QStringLiteral("icewm"), QStringLiteral("kwin")};
// One that tiles normal windows side by side (i3): the rows about a window
// squeezed into a tile run under it.
inline const QStringList kTilingWindowManagers{QStringLiteral("i3")};

// The process is stopped by a signal, as /proc has it.
inline bool processStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const QByteArray text = stat.readAll();
    const int nameEnd = text.lastIndexOf(')');
    return nameEnd > 0 && text.size() > nameEnd + 2 && text.at(nameEnd + 2) == 'T';
}

// The window managers of `managers` this run of a test program takes rows
// for: all of them, or those TESSIV_TEST_WINDOW_MANAGERS names (comma-
// separated), when the program is several tests, one per run.
inline QStringList windowManagersOfThisRun(const QStringList &managers)
{
    const QString named = qEnvironmentVariable("TESSIV_TEST_WINDOW_MANAGERS");
    if (named.isEmpty())
        return managers;
    QStringList taken;
    for (const QString &manager : named.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (managers.contains(manager))
            taken << manager;
    }
    return taken;
}

// The frame the window manager drew around a window when its place was saved.
inline const QMargins kSavedFrame(1, 20, 1, 5);
constexpr int kWaitMs = 30000;
// A menu of a window's menu bar opens this far below the window's top.
constexpr int kMenuBarBelowTop = 60;
// The Help menu's place in the main window's menu bar.
constexpr int kHelpMenu = 6;

// A window's place as the toolkit saves it (QWidget::saveGeometry, format
// 3.0) on a screen `screenWidth` wide: the window itself at `window`,
// neither maximised nor full screen. The toolkit takes a place saved on a
// screen of 0.8 to 1.25 times the width of its own, and refuses others.
inline QByteArray savedGeometry(const QRect &window, int screenWidth)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << window.marginsAdded(kSavedFrame) << window << qint32(0)
        << quint8(0) << quint8(0) << qint32(screenWidth) << window;
    return blob;
}

// An item of a menu of the menu bar chosen from the keyboard, as an operator
// would: Alt, Right `menu` times, Down to open it, Down `item` times, then
// Return; each step once the menu is shown, and the menu gone at the end.
// The pointer waits off the windows: a mouse move takes the menu bar out of
// keyboard mode.
inline bool chooseFromMenu(X11Input &input, const QSize &screen, int menu, int item)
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

// A point of the status bar of a window at `inner` (without the frame),
// where a click does nothing but bring the window forward.
inline QPoint statusBarPoint(const QRect &inner)
{
    return QPoint(inner.right() - 40, inner.bottom() - 4);
}

inline QString placeText(const QRect &r)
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
    // Called once the window manager runs, before the program starts.
    std::function<void()> beforeProgram;
    // What the program traces once it has started, waited for by start();
    // empty: start() waits only for the process (a program held before its
    // event loop traces nothing more).
    QString startedTrace = QStringLiteral("initMain done");
    // The toolkit's scale of the screen (2: 200 %), told as the toolkit is
    // told: QT_SCALE_FACTOR, or QT_SCREEN_SCALE_FACTORS as KDE Plasma sets it
    // when `perScreenScale`. The screen given to start() is in the toolkit's
    // units; the X server's is `scale` times as large.
    qreal scale = 1;
    bool perScreenScale = false;

    ~DesktopRun() { stopProcess(program); }

    // The X server's screen, in its pixels: what the X server and the test's
    // input count in.
    QSize nativeScreen() const { return m_nativeScreen; }
    // `units` of the toolkit in the X server's pixels.
    int pixels(int units) const { return qRound(units * scale); }

    // Empty once the program has done its first show (has started, when
    // `startedTrace` is empty), else what went wrong.
    QString start(const QSize &screen, const std::function<void(QSettings &)> &settings,
                  const QList<QPair<QString, QString>> &variables = {},
                  const QString &windowManagerProgram = QStringLiteral("openbox"))
    {
        m_nativeScreen = screen * scale;
        if (!server.start(m_nativeScreen))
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
        if (beforeProgram)
            beforeProgram();
        QList<QPair<QString, QString>> environment{
            {QStringLiteral("DISPLAY"), server.display()},
            {QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config")}};
        if (scale != 1) {
            const QString variable =
                perScreenScale ? QStringLiteral("QT_SCREEN_SCALE_FACTORS") : QStringLiteral("QT_SCALE_FACTOR");
            environment.append({variable, QString::number(scale)});
        }
        startProgram(program, home.path(), QStringLiteral("xcb"), environment + variables);
        if (!program.waitForStarted() ||
            (!startedTrace.isEmpty() && !waitForTrace(program, home.path(), startedTrace, 200)))
            return server.describe() + QStringLiteral("\n") + traceOf(home.path()) +
                   QString::fromLocal8Bit(program.readAllStandardError());
        return QString();
    }

    // The program's own version check after start-up has ended. While it
    // runs, the Help menu's Update item is disabled and keyboard navigation
    // skips it, so an item chosen there by position waits for its end.
    bool waitForVersionCheckEnd()
    {
        return waitForTrace(program, home.path(), QStringLiteral("slotUpdateTessiv"), 200);
    }

    // The managed window of that title once it is on the screen in its
    // normal state; 0 when it is not by the end of the wait.
    xcb_window_t waitForShown(const QString &title)
    {
        // The answer is the window itself, looked at once more.
        static_cast<void>(QTest::qWaitFor([&] { return onScreen(title) != 0; }, kWaitMs));
        return onScreen(title);
    }

    // The managed window of that title if it is on the screen in its normal
    // state, else 0.
    xcb_window_t onScreen(const QString &title)
    {
        const xcb_window_t window = windows->client(title);
        return window && windows->state(window) == X11Windows::Normal && windows->viewable(window) ? window : 0;
    }

    // A managed window on the screen that is not one of `known`; 0 when none.
    xcb_window_t newWindow(const QVector<quint32> &known)
    {
        for (quint32 window : windows->clients()) {
            if (!known.contains(window) && windows->state(window) == X11Windows::Normal && windows->viewable(window))
                return window;
        }
        return 0;
    }

    // The program has seen the live sub window mapped `times` times, and the
    // window manager has handled what it asked on the map (the sub window
    // opened from the View menu asks to be active): a choice made after
    // this is not overtaken by it.
    bool waitForSubWindowMapped(int times)
    {
        return QTest::qWaitFor(
                   [&] { return traceOf(home.path()).count(QStringLiteral("live sub window mapped")) >= times; },
                   kWaitMs) &&
               windows->windowManagerRoundTrip(kWaitMs);
    }

    // The main window in front with the keyboard, as a click on its task
    // would leave it. Asked again while another window has it: the
    // program's own request to activate a window it just showed may reach
    // the window manager after this one.
    bool activateMainWindow()
    {
        const xcb_window_t main = windows->client(kMainTitle);
        return main && QTest::qWaitFor(
                           [&] {
                               if (windows->activeWindow() == main && windows->inputFocus() == main)
                                   return true;
                               windows->activate(main);
                               return false;
                           },
                           kWaitMs);
    }

    // An item of a menu of the main window's menu bar chosen from the
    // keyboard (`chooseFromMenu`), the main window activated first. A menu
    // that opens elsewhere (the keys went to a window the program activated
    // meanwhile) is closed and the choice made again. The Help menu is
    // opened only once the version check has ended (`waitForVersionCheckEnd`).
    bool chooseFromMainMenu(X11Input &input, const QSize &screen, int menu, int item)
    {
        if (menu == kHelpMenu && !waitForVersionCheckEnd())
            return false;
        // Popup windows on the screen (the toolkit keeps others off it).
        const auto menusShown = [&] {
            QList<QRect> shown;
            for (const QRect &popup : input.shownPopups()) {
                if (popup.intersects(QRect(QPoint(), screen)))
                    shown << popup;
            }
            return shown;
        };
        const auto mainMenuShown = [&] {
            const QRect main = windows->geometry(windows->client(kMainTitle));
            for (const QRect &popup : menusShown()) {
                if (popup.top() > main.top() && popup.top() < main.top() + pixels(kMenuBarBelowTop))
                    return true;
            }
            return false;
        };
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            if (!activateMainWindow() || !input.movePointer(QPoint(screen.width() - 1, screen.height() - 1)) ||
                !input.keys({X11Input::AltL}))
                return false;
            for (int i = 0; i < menu; ++i) {
                if (!input.keys({X11Input::Right}))
                    return false;
            }
            // A menu opens, or the keys went to a window that took the
            // keyboard from the main window meanwhile.
            const xcb_window_t main = windows->client(kMainTitle);
            if (!input.keys({X11Input::Down}) ||
                !QTest::qWaitFor([&] { return !menusShown().isEmpty() || windows->inputFocus() != main; }, kWaitMs))
                return false;
            if (menusShown().isEmpty())
                continue;
            if (mainMenuShown()) {
                for (int i = 0; i < item; ++i) {
                    if (!input.keys({X11Input::Down}))
                        return false;
                }
                return input.keys({X11Input::Return}) &&
                       QTest::qWaitFor([&] { return menusShown().isEmpty(); }, kWaitMs);
            }
            if (!input.keys({X11Input::Escape, X11Input::Escape}) ||
                !QTest::qWaitFor([&] { return menusShown().isEmpty(); }, kWaitMs))
                return false;
        }
        return false;
    }

private:
    QSize m_nativeScreen;
};

