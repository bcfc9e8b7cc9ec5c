#pragma once

#include <QObject>

// Makes every window the program opens without an owner a window of its
// own, as the desktop's task bars and window switchers list one: not
// transient for another window, of the normal type.
//
// The toolkit makes a dialog without a parent transient for the program as
// a whole and marks it a dialog. Task bars leave such a window out, and
// window managers stack it by rules of their own: openbox and kwin put it
// beneath the main window once that was clicked, and the operator had no
// way back to it. A window of its own has its task-bar button and comes
// back from there.
//
// Such a window names the dialog type after the normal one. Window managers
// that stack windows take the first type they know, so it is an ordinary
// window there; window managers that tile normal windows (i3, sway) float a
// window of any dialog type at its own size, as they do dialogs, instead of
// squeezing it into a column narrower than it can be.
//
// One filter on the whole application, so a window added later is covered
// too. Only the window handle's type is set, just before the window is
// mapped; the widget stays the dialog it is. A modal dialog stays a dialog:
// the window manager keeps it with the windows it blocks.
class OwnerlessWindows : public QObject
{
public:
    // Filters the application's events from now on.
    explicit OwnerlessWindows(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
