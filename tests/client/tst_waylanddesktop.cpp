// The real program on a Wayland desktop of the test's own (weston, headless,
// with XWayland; the toolkit's Wayland platform installed;
// XDG_SESSION_TYPE=wayland): it runs through X11, so a camera popped up by a
// unit's motion shows its live picture in its tile on the compositor's
// screen, and its windows, the live sub window too, are X windows managed
// there.
// A Wayland platform forced, or no display at all, ends the start with a
// plain message (in a box where one can show, on the terminal always) and
// status 1, not the toolkit's abort; the updater too.
#include "accountfixture.h"
#include "desktoprun.h"
#include "emulatedsites.h"
#include "programrun.h"
#include "tilepictures.h"

#include "tests/support/emulatorprocess.h"
#include "tests/support/westonserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

namespace {

const QSize kScreen(1280, 800);
constexpr int kPictureWaitMs = 90000;
// The sub window in the lower right corner, clear of the main window's first
// tiles.
const QRect kSubPlace(900, 520, 360, 260);
// Cameras 1 and 2 of the unit report motion as soon as its event session
// starts, and never its end: both pop up on the main live window and stay.
const QList<int> kMotionChannels{0, 1};
constexpr int kMotionOn = 0x01;
const QString kBoxTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");
const QString kRefusedTrace = QStringLiteral("Display: cannot start:");

// The X side of the program on XWayland: its windows found by title at any
// level (the compositor's window manager frames them), and their native
// child windows (the tiles).
class XWaylandWindows
{
public:
    explicit XWaylandWindows(const QString &display) : m_windows(qPrintable(display))
    {
        m_connection = xcb_connect(qPrintable(display), nullptr);
    }
    ~XWaylandWindows() { xcb_disconnect(m_connection); }

    bool ready() const { return m_windows.ready() && !xcb_connection_has_error(m_connection); }
    X11Windows &windows() { return m_windows; }

    // The viewable window of that title; 0 when none.
    xcb_window_t named(const QString &title)
    {
        const xcb_atom_t name = m_windows.atom("_NET_WM_NAME"), utf8 = m_windows.atom("UTF8_STRING");
        for (xcb_window_t window : m_windows.windowsBelow(m_windows.root())) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, name, utf8, 0, 1024), nullptr);
            const QString text =
                reply ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                          xcb_get_property_value_length(reply))
                      : QString();
            std::free(reply);
            if (text == title && m_windows.viewable(window))
                return window;
        }
        return 0;
    }

    // Where the viewable windows inside `window` without children of their
    // own lie on the screen: the tiles and the other native widgets.
    QList<QRect> leaves(xcb_window_t window)
    {
        QList<QRect> found;
        for (xcb_window_t leaf : m_windows.viewableLeaves(window))
            found << m_windows.geometry(leaf);
        return found;
    }

private:
    X11Windows m_windows;
    xcb_connection_t *m_connection = nullptr;
};

// Tiles on the screen `shot` that show a live picture (the emulator's colour
// pattern) and lie clear of `covered`.
int tilesWithPictures(const QList<QRect> &tiles, const QImage &shot, const QRect &covered)
{
    constexpr int kBar = 16, kMargin = 4;
    int shown = 0;
    for (const QRect &tile : tiles) {
        const QRect picture = tile.adjusted(kMargin, kBar + kMargin, -kMargin, -kBar - kMargin);
        if (picture.width() < 60 || picture.height() < 40 || picture.intersects(covered) ||
            !shot.rect().contains(picture))
            continue;
        const Colours c = coloursOf(shot, picture);
        if (c.dark < 0.5 && c.sectors >= 3)
            ++shown;
    }
    return shown;
}

// The program as a desktop's launcher starts it: the test's environment
// without a display or platform of its own, then `variables`.
void startOnDesktop(QProcess &program, const QString &home, const QList<QPair<QString, QString>> &variables,
                    const QString &file = kProgram)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    for (const auto &[name, value] : variables)
        env.insert(name, value);
    program.setProcessEnvironment(env);
    program.start(file, {});
}

QList<QPair<QString, QString>> waylandSession(const WestonServer &weston)
{
    return {{QStringLiteral("XDG_RUNTIME_DIR"), weston.runtimeFolder()},
            {QStringLiteral("WAYLAND_DISPLAY"), weston.waylandDisplay()},
            {QStringLiteral("DISPLAY"), weston.x11Display()},
            {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")}};
}

// The process group has no process left.
bool groupEnded(qint64 group)
{
    return ::kill(pid_t(-group), 0) != 0;
}

} // namespace

class TestWaylandDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picturesThroughXWayland();
    void refusedWithPlainMessage_data();
    void refusedWithPlainMessage();
    void updaterWithoutDisplay();
};

void TestWaylandDesktop::initTestCase()
{
    // The program started here names its settings store by the same user.
    qputenv("USERNAME", "operator");
}

void TestWaylandDesktop::picturesThroughXWayland()
{
    WestonServer weston;
    QVERIFY2(weston.start(kScreen), qPrintable(weston.errorString()));
    const qint64 group = weston.processGroup();

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QJsonArray steps;
    for (int channel : kMotionChannels)
        steps.append(QJsonObject{{QStringLiteral("at_ms"), 0},
                                 {QStringLiteral("kind"), QStringLiteral("event")},
                                 {QStringLiteral("channel"), channel},
                                 {QStringLiteral("word"), kMotionOn}});
    const QString script = home.filePath(QStringLiteral("events.json"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QJsonDocument(steps).toJson()) > 0);
    }
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--fps"),
                             QStringLiteral("10"), QStringLiteral("--event-script"), script}),
             qPrintable(emulator.errorString()));
    const QString account = home.path() + QStringLiteral("/tessiv/") + kAccount;
    QVERIFY(QDir().mkpath(account));
    {
        QFile siteList(account + QStringLiteral("/remotesite.xml"));
        const QByteArray sites = emulatedSiteList(emulator.ready().value(QStringLiteral("units")).toArray());
        QVERIFY(siteList.open(QIODevice::WriteOnly) && siteList.write(sites) == sites.size());
    }
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), kAccount, [](KYOptionsForm &form) {
        form.subWindow = true;
        form.alarmPopupOn = true;
        form.alarmPopupOff = false;
        form.alarmMotion = true;
    }));
    {
        QSettings store(home.path() + QStringLiteral("/.config/Dravik, Inc./") + settingsApplicationName(kAccount) +
                            QStringLiteral(".conf"),
                        QSettings::IniFormat);
        store.setValue(QStringLiteral("Main Window/subVisible"), true);
        store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(kSubPlace, kScreen.width()));
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }

    QProcess program;
    const auto stopProgram = qScopeGuard([&] { stopProcess(program); });
    startOnDesktop(program, home.path(), waylandSession(weston));
    QVERIFY(program.waitForStarted());
    const auto fault = [&](const QString &what) {
        return what + QStringLiteral("\n") + weston.describe() + QStringLiteral("\n") + emulator.log().right(3000) +
               QString::fromLocal8Bit(program.readAllStandardError().right(3000));
    };
    TESSIV_VERIFY_WITH_TRACE(waitForTrace(program, home.path(), QStringLiteral("alarm pop-up 0 opened"), 100,
                                          kPictureWaitMs),
                             home.path(), fault(QStringLiteral("no camera popped up")));
    // The program's windows are X windows on XWayland.
    XWaylandWindows x11(weston.x11Display());
    QVERIFY(x11.ready());
    xcb_window_t main = 0, sub = 0;
    TESSIV_VERIFY_WITH_TRACE(QTest::qWaitFor([&] { return (main = x11.named(kMainTitle)) && (sub = x11.named(kSubTitle)); },
                                             kWaitMs),
                             home.path(), fault(QStringLiteral("the program's windows are not on XWayland")));

    // Both are managed X windows on the screen. (Weston's own X window
    // manager keeps only the full-screen and maximised states in
    // _NET_WM_STATE and stacks by its own rules, so the sub window's
    // stays-on-top request is not seen there; the window tests check it
    // under X window managers.)
    QCOMPARE(x11.windows().state(main), X11Windows::Normal);
    QCOMPARE(x11.windows().state(sub), X11Windows::Normal);

    // The popped-up cameras' pictures on the compositor's screen.
    QImage shot;
    int shown = 0;
    const bool pictures = QTest::qWaitFor(
        [&] {
            shot = weston.screenshot();
            const QRect covered = x11.windows().geometry(sub).marginsAdded(QMargins(4, 40, 4, 4));
            shown = tilesWithPictures(x11.leaves(main), shot, covered);
            return shown >= kMotionChannels.size();
        },
        kPictureWaitMs);
    if (!pictures && !shot.isNull())
        shot.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/waylanddesktop-screen.png"));
    TESSIV_VERIFY_WITH_TRACE(pictures, home.path(),
                             fault(QStringLiteral("%1 tiles show a picture (screen shot %2)")
                                       .arg(shown)
                                       .arg(shot.isNull() ? QStringLiteral("not read") : QStringLiteral("saved"))));

    // The decision, traced once.
    QCOMPARE(traceOf(home.path()).count(QStringLiteral("Display: Wayland session; the tiles need X11")), 1);

    // Weston ends with XWayland and its clients: nothing of the desktop is
    // left behind.
    stopProcess(program);
    weston.stop();
    QVERIFY(QTest::qWaitFor([&] { return groupEnded(group); }, kWaitMs));
}

void TestWaylandDesktop::refusedWithPlainMessage_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("needs");
    // A box shows on the desktop (as the trace names it); without one, the
    // terminal alone carries the message.
    QTest::addColumn<bool>("box");

    QTest::newRow("Wayland forced on a Wayland desktop")
        << true << QStringLiteral("wayland") << QStringLiteral("cannot run on the Wayland platform") << true;
    QTest::newRow("no display at all") << false << QString() << QStringLiteral("needs an X display") << false;
    QTest::newRow("X11 forced, no display") << false << QStringLiteral("xcb") << QStringLiteral("needs an X display")
                                            << false;
    QTest::newRow("Wayland forced, no display") << false << QStringLiteral("wayland")
                                                << QStringLiteral("cannot run on the Wayland platform") << false;
}

void TestWaylandDesktop::refusedWithPlainMessage()
{
    QFETCH(bool, desktop);
    QFETCH(QString, platform);
    QFETCH(QString, needs);
    QFETCH(bool, box);
    WestonServer weston;
    QTemporaryDir runtime;
    QList<QPair<QString, QString>> variables{{QStringLiteral("TESSIV_TEST_ACCEPT_DISPLAY_MESSAGE"), QStringLiteral("1")}};
    if (desktop) {
        QVERIFY2(weston.start(kScreen), qPrintable(weston.errorString()));
        variables += waylandSession(weston);
    } else {
        // A runtime folder where no compositor listens.
        variables.append({QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()});
    }
    if (!platform.isEmpty())
        variables.append({QStringLiteral("QT_QPA_PLATFORM"), platform});

    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QProcess program;
    const auto stopProgram = qScopeGuard([&] { stopProcess(program); });
    startOnDesktop(program, home.path(), variables);
    QVERIFY(program.waitForFinished(kWaitMs));
    const QString terminal = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(terminal));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(terminal.contains(kBoxTitle + QStringLiteral(": ")) && terminal.contains(needs), qPrintable(terminal));
    const QString trace = traceOf(home.path());
    QVERIFY2(trace.contains(kRefusedTrace) && trace.contains(needs), qPrintable(trace));
    QCOMPARE(trace.contains(QStringLiteral("modal window shown: QMessageBox \"") + kBoxTitle), box);
    if (box)
        QVERIFY2(trace.contains(QStringLiteral("Display: message shown on \"") + platform), qPrintable(trace));
}

void TestWaylandDesktop::updaterWithoutDisplay()
{
    QTemporaryDir runtime, home;
    QProcess updater;
    const auto stopUpdater = qScopeGuard([&] { stopProcess(updater); });
    startOnDesktop(updater, home.path(), {{QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}},
                   QStringLiteral(TESSIV_BINARY_DIR "/client/updater"));
    QVERIFY(updater.waitForFinished(kWaitMs));
    const QString terminal = QString::fromLocal8Bit(updater.readAllStandardError());
    QVERIFY2(updater.exitStatus() == QProcess::NormalExit, qPrintable(terminal));
    QCOMPARE(updater.exitCode(), 1);
    QVERIFY2(terminal.contains(QStringLiteral("needs a display")), qPrintable(terminal));
}

QTEST_MAIN(TestWaylandDesktop)
#include "tst_waylanddesktop.moc"
