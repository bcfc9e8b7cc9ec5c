#pragma once

#include <QByteArray>
#include <QString>

// The toolkit platform a program runs on, decided before its application
// exists: the toolkit itself aborts (with a core dump) when no platform
// starts, and picks its Wayland platform on a Wayland desktop, where
// nothing X11 works.
//
// The client draws its tiles into X11 windows and needs X11 window manager
// hints, so it runs on X11 (XWayland on a Wayland desktop) unless the user
// chose a platform; a Wayland platform chosen, or no X display to reach,
// keeps it from starting with a plain message. The updater draws nothing
// of its own and takes whichever display there is.
class DisplayPlatform
{
public:
    // What the decision reads: the environment, the command line and
    // whether each display answers.
    struct Environment
    {
        QByteArray chosenPlatform; // QT_QPA_PLATFORM, or the -platform argument, which wins
        QByteArray xDisplay;       // DISPLAY, or the -display argument, which wins
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
        QByteArray sessionType;    // XDG_SESSION_TYPE
        bool xReachable = false;
        bool waylandReachable = false;

        // This process's own, the displays asked.
        static Environment current(int argc, char **argv);
    };

    enum class Problem { None, WaylandChosen, NoXDisplay, NoDisplay };

    // The client: X11 always.
    static DisplayPlatform forX11Drawing(const Environment &environment);
    // The updater: any display the toolkit can start on.
    static DisplayPlatform forAnyDisplay(const Environment &environment);

    bool canStart() const { return m_problem == Problem::None; }
    Problem problem() const { return m_problem; }
    // The platform this program sets for itself (empty: the user's or the
    // toolkit's choice stands).
    QByteArray platform() const { return m_platform; }
    // The line for the trace log.
    QString note() const { return m_note; }
    // What the user is told when the program cannot start: what it needs.
    QString message() const;
    // The platforms, best first, a message box could show on here, ending
    // with "offscreen" (no box, the terminal only); for QT_QPA_PLATFORM.
    QByteArray messagePlatforms() const;

    // QT_QPA_PLATFORM set to platform() for the application made next, where
    // there is one; restoreEnvironment() takes it back once the application
    // exists, so programs started later get the user's environment.
    void applyToEnvironment() const;
    void restoreEnvironment() const;

private:
    Environment m_environment;
    Problem m_problem = Problem::None;
    QByteArray m_platform;
    QString m_note;
};
