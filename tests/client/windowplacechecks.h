#pragma once

// What the tests of where the live sub window lies check, on a desktop with
// a window manager (DesktopRun): that it comes back to its place after every
// box that sets it aside.
#include "desktoprun.h"

#include <functional>

// Each box is opened this many times: a window that creeps moves further
// every time.
constexpr int kAsides = 3;
// How far a frame may lie from its place, in the toolkit's units: a window
// manager rounds, and so does the toolkit on a scaled screen.
constexpr int kPlaceSlack = 2;
// The sub window's saved place (the window itself), on a 1280 x 800 screen,
// in the toolkit's units.
inline const QRect kSavedSub(330, 210, 809, 544);
// The sub window's size on an account's first start, in the toolkit's units.
inline const QSize kFirstSubSize(809, 544);
// Where the window manager is asked to move the sub window's frame, in the
// toolkit's units.
inline const QPoint kMovedFrame(200, 150);

// The settings of a start with the live sub window open: at kSavedSub when
// `savedPlace`, else with no place saved (an account's first start).
inline std::function<void(QSettings &)> subWindowOpenSettings(bool savedPlace, const QSize &screen)
{
    return [savedPlace, screen](QSettings &store) {
        store.setValue(QStringLiteral("Main Window/subVisible"), true);
        if (savedPlace)
            store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(kSavedSub, screen.width()));
    };
}

// The same place and size, give or take `slack` pixels.
inline bool samePlace(const QRect &a, const QRect &b, int slack = kPlaceSlack)
{
    return qAbs(a.x() - b.x()) <= slack && qAbs(a.y() - b.y()) <= slack && qAbs(a.width() - b.width()) <= slack &&
           qAbs(a.height() - b.height()) <= slack;
}

// One box (`box` names it) opened by `open` with the sub window set aside,
// closed with Escape (No to a question): the sub window back on the screen
// with its frame at `place`. Empty when so, else what went wrong.
inline QString asideAndBack(DesktopRun &run, X11Input &input, xcb_window_t &sub, const QRect &place,
                            const std::function<bool()> &open, const QString &box)
{
    X11Windows &windows = *run.windows;
    const QVector<quint32> known = windows.clients();
    if (!open())
        return box + QStringLiteral(": not asked for");
    xcb_window_t opened = 0;
    if (!QTest::qWaitFor([&] { return (opened = run.newWindow(known)) && !run.onScreen(kSubTitle); }, kWaitMs))
        return box + QStringLiteral(" not shown with the sub window aside");
    if (!input.keys({X11Input::Escape}) || !QTest::qWaitFor([&] { return !windows.clients().contains(opened); }, kWaitMs))
        return box + QStringLiteral(" not closed");
    sub = run.waitForShown(kSubTitle);
    if (!sub || !windows.windowManagerRoundTrip(kWaitMs))
        return box + QStringLiteral(": the sub window did not come back");
    const QRect back = windows.frameGeometry(sub);
    return samePlace(back, place, run.pixels(kPlaceSlack))
               ? QString()
               : box + QStringLiteral(": the sub window came back at %1, not %2").arg(placeText(back), placeText(place));
}

// The About box, from the main window's Help menu.
inline bool openAboutBox(DesktopRun &run, X11Input &input)
{
    return run.chooseFromMainMenu(input, run.nativeScreen(), kHelpMenu, 1);
}
