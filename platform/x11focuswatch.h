#pragma once

#include <QAbstractNativeEventFilter>
#include <QWindow>

#include <functional>

// Tells of each top-level window of the program that the X server gives the
// keyboard to, as the server reports it. The toolkit passes the keyboard of
// a window a modal window blocks straight on to that modal window, and never
// reports the blocked window as focused: here it is seen all the same, with
// whatever the window manager did on its way (a blocked window it raised on
// a click). Focus moved by a grab (an open menu) or to where the pointer
// lies is left out. Nothing is told where windows are not X11 windows (the
// offscreen platform).
class X11FocusWatch : public QAbstractNativeEventFilter
{
public:
    // Calls `focused` with the window that has the keyboard, before the
    // toolkit handles the focus, for as long as the watch lives.
    explicit X11FocusWatch(std::function<void(QWindow *)> focused);
    ~X11FocusWatch() override;
    X11FocusWatch(const X11FocusWatch &) = delete;
    X11FocusWatch &operator=(const X11FocusWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::function<void(QWindow *)> m_focused;
};

// Whether the X server has the keyboard in `window` now (the window itself
// or a window inside it): the toolkit reports a focus change only once it
// reads it, after whatever came before it, and by then the keyboard may have
// moved on. True where the program does not run on X11, which cannot tell.
bool x11HasKeyboard(WId window);
