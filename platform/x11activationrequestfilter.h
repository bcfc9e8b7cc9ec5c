#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

// Keeps the toolkit from taking a request to activate one of the program's
// windows for the activation itself. A request to the window manager
// (_NET_ACTIVE_WINDOW, sent to the root window) reaches every client that
// watches the root window's structure, the program among them, and the
// toolkit then treats the window as having the keyboard: keys go to it at
// once, whatever the window manager does with the request. A late or
// refused request (the program asks for a window the operator clicked,
// while a later click has already given the keyboard elsewhere) sent the
// next key to a window that did not have it. Only the X server's own focus
// events say which window has the keyboard; the requests are dropped here
// before the toolkit sees them. Nothing is done where the program does not
// run on X11 (the offscreen platform).
class X11ActivationRequestFilter : public QAbstractNativeEventFilter
{
public:
    // Installed on the application for as long as it lives.
    X11ActivationRequestFilter();
    ~X11ActivationRequestFilter() override;
    X11ActivationRequestFilter(const X11ActivationRequestFilter &) = delete;
    X11ActivationRequestFilter &operator=(const X11ActivationRequestFilter &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // XCB_ATOM_NONE where the program does not run on X11.
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
};
