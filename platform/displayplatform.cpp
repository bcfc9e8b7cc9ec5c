/*
 * Decides, before the application object exists, which toolkit platform it should start on and
 * whether a display answers. Environment::current gathers the choice and the session variables and
 * tries a real connection to the X server and to the Wayland socket; the two factory methods turn
 * that snapshot into a decision without asking the system again. The decision keeps a copy of the
 * snapshot, from which message() and messagePlatforms() build their results later.
 * applyToEnvironment() has to run before the application is made and restoreEnvironment() after
 * it.
 */
#include "platform/displayplatform.h"

#include <QByteArrayList>
#include <QDir>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

const char kPlatformVariable[] = "QT_QPA_PLATFORM";
const char kX11Platform[] = "xcb";
const char kWaylandPlatform[] = "wayland";
// "wayland", "wayland-egl", "wayland-brcm": the toolkit's Wayland platforms.
const char kWaylandPlatformPrefix[] = "wayland";
// The platform that starts without any display: a box made there shows
// nowhere, so the message goes to the terminal only.
const char kNoScreenPlatform[] = "offscreen";
// libwayland's own name when WAYLAND_DISPLAY is not set.
const char kDefaultWaylandDisplay[] = "wayland-0";

// The value after `option` ("-platform", "--platform") on the command line,
// as the toolkit reads it; null when absent.
QByteArray argumentValue(int argc, char **argv, const char *option)
{
    QByteArray value;
    // The bound i + 1 < argc leaves out an option in last place, which has no value after it. The
    // value is skipped once taken, so it is not read as an option itself, and a later repeat of
    // the option replaces an earlier one.
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArray argument(argv[i]);
        if (argument.startsWith("--"))
            argument.remove(0, 1);
        if (argument == option)
            value = argv[++i];
    }
    return value;
}

bool x11DisplayAnswers(const QByteArray &display)
{
    if (display.isEmpty())
        return false;
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the object is released in both cases.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool answers = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return answers;
}

// A compositor listens on the socket libwayland would connect to.
bool waylandDisplayAnswers(const QByteArray &name)
{
    // With no name given the default socket is still tried, so a compositor can answer although
    // WAYLAND_DISPLAY is not set.
    const QByteArray socketName = name.isEmpty() ? QByteArray(kDefaultWaylandDisplay) : name;
    QByteArray path = socketName;
    if (!socketName.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + socketName;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too: the zeroed address must keep at least one zero
    // byte after the copied path to end it.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// The platform the toolkit tries first for a choice such as
// "wayland-egl;xcb" or "vnc:size=800x600": its name alone.
QByteArray firstPlatformName(const QByteArray &choice)
{
    // split() gives at least one part even for an empty choice, so first() has an element to
    // return and the result is then empty.
    const QByteArray first = choice.split(';').first();
    return first.split(':').first().trimmed();
}

QString displayText(const QByteArray &display)
{
    return display.isEmpty() ? QStringLiteral("no DISPLAY set") : QStringLiteral("DISPLAY %1").arg(QString::fromLocal8Bit(display));
}

bool waylandSession(const DisplayPlatform::Environment &environment)
{
    // Either sign is enough. This only words the note in forX11Drawing; whether a display answers
    // is judged separately.
    return environment.sessionType == "wayland" || !environment.waylandDisplay.isEmpty();
}

} // namespace

DisplayPlatform::Environment DisplayPlatform::Environment::current(int argc, char **argv)
{
    Environment environment;
    environment.chosenPlatform = argumentValue(argc, argv, "-platform");
    // An empty argument counts as none, so the variable is read then as well.
    if (environment.chosenPlatform.isEmpty())
        environment.chosenPlatform = qgetenv(kPlatformVariable);
    environment.xDisplay = argumentValue(argc, argv, "-display");
    if (environment.xDisplay.isEmpty())
        environment.xDisplay = qgetenv("DISPLAY");
    environment.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    environment.sessionType = qgetenv("XDG_SESSION_TYPE");
    // The probes come last because they need the names settled above: a -display argument decides
    // which X server is asked.
    environment.xReachable = x11DisplayAnswers(environment.xDisplay);
    environment.waylandReachable = waylandDisplayAnswers(environment.waylandDisplay);
    return environment;
}

DisplayPlatform DisplayPlatform::forX11Drawing(const Environment &environment)
{
    DisplayPlatform decision;
    decision.m_environment = environment;
    const QByteArray chosen = firstPlatformName(environment.chosenPlatform);
    const QString x11 = QStringLiteral("the X11 platform on %1").arg(displayText(environment.xDisplay));
    if (chosen.isEmpty()) {
        // The only place where m_platform is filled. In the other branches it stays empty, so
        // applyToEnvironment() and restoreEnvironment() leave the variable alone.
        decision.m_platform = kX11Platform;
        decision.m_note = waylandSession(environment)
                              ? QStringLiteral("Display: Wayland session; the tiles need X11: %1 (XWayland)").arg(x11)
                              : QStringLiteral("Display: %1").arg(x11);
        if (!environment.xReachable)
            decision.m_problem = Problem::NoXDisplay;
    } else if (chosen.startsWith(kWaylandPlatformPrefix)) {
        // Refused whether or not the compositor answers, and without a note; message() quotes the
        // full choice, not just its first name.
        decision.m_problem = Problem::WaylandChosen;
    } else if (chosen == kX11Platform) {
        decision.m_note = QStringLiteral("Display: %1, as chosen").arg(x11);
        if (!environment.xReachable)
            decision.m_problem = Problem::NoXDisplay;
    } else {
        // Another platform, such as "offscreen", is taken as it is: no display is probed for it
        // and no problem is set.
        decision.m_note =
            QStringLiteral("Display: the %1 platform, as chosen").arg(QString::fromLocal8Bit(environment.chosenPlatform));
    }
    return decision;
}

DisplayPlatform DisplayPlatform::forAnyDisplay(const Environment &environment)
{
    DisplayPlatform decision;
    decision.m_environment = environment;
    const QByteArray chosen = firstPlatformName(environment.chosenPlatform);
    // Stays true for a named platform that is neither X11 nor Wayland: "vnc:size=800x600" gives
    // the name "vnc", and the program may start even when both probes failed. With no choice, one
    // answering display is enough.
    bool reachable = true;
    if (chosen.isEmpty())
        reachable = environment.xReachable || environment.waylandReachable;
    else if (chosen == kX11Platform)
        reachable = environment.xReachable;
    else if (chosen.startsWith(kWaylandPlatformPrefix))
        reachable = environment.waylandReachable;
    if (!reachable)
        decision.m_problem = Problem::NoDisplay;
    decision.m_note = chosen.isEmpty() ? QStringLiteral("Display: the toolkit's choice")
                                       : QStringLiteral("Display: the %1 platform, as chosen")
                                             .arg(QString::fromLocal8Bit(environment.chosenPlatform));
    return decision;
}

QString DisplayPlatform::message() const
{
    // A decision without a problem leaves the switch and gets an empty text.
    switch (m_problem) {
    case Problem::None:
        break;
    case Problem::WaylandChosen:
        return QStringLiteral("This program draws its video into X11 windows and cannot run on the Wayland platform "
                              "chosen by QT_QPA_PLATFORM or -platform (\"%1\"). On a Wayland desktop it runs through "
                              "XWayland: start it without that choice, or with QT_QPA_PLATFORM=xcb.")
            .arg(QString::fromLocal8Bit(m_environment.chosenPlatform));
    case Problem::NoXDisplay:
        return QStringLiteral("This program needs an X display and cannot reach one (%1). Start it on an X11 "
                              "desktop, or on a Wayland desktop with XWayland.")
            .arg(displayText(m_environment.xDisplay));
    case Problem::NoDisplay:
        return QStringLiteral("This program needs a display and cannot reach one (%1, %2). Start it on an X11 or a "
                              "Wayland desktop.")
            .arg(displayText(m_environment.xDisplay),
                 m_environment.waylandDisplay.isEmpty()
                     ? QStringLiteral("no WAYLAND_DISPLAY set")
                     : QStringLiteral("WAYLAND_DISPLAY %1").arg(QString::fromLocal8Bit(m_environment.waylandDisplay)));
    }
    return QString();
}

QByteArray DisplayPlatform::messagePlatforms() const
{
    // Built from what answered, not from the user's choice. With both displays reachable the
    // result is "wayland;xcb;offscreen", with X alone "xcb;offscreen".
    QByteArrayList platforms;
    // A Wayland desktop shows the box too, also one without XWayland.
    if (m_environment.waylandReachable)
        platforms << kWaylandPlatform;
    if (m_environment.xReachable)
        platforms << kX11Platform;
    platforms << kNoScreenPlatform;
    return platforms.join(';');
}

void DisplayPlatform::applyToEnvironment() const
{
    if (!m_platform.isEmpty())
        qputenv(kPlatformVariable, m_platform);
}

void DisplayPlatform::restoreEnvironment() const
{
    // A platform is filled in only where the choice named none first, so a variable that was unset
    // becomes unset again; one set to an empty string ends up unset too.
    if (!m_platform.isEmpty())
        qunsetenv(kPlatformVariable);
}
