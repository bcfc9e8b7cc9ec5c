#pragma once

#include <QObject>
#include <QRect>

class QWidget;

// Gives a top-level window back the place it had on the screen when the
// program shows it again after hiding it itself (a box that sets it aside,
// closed and opened again). The X toolkit loses that place two ways: a
// window the program never placed is mapped again without a position, so
// the window manager places it anew; and a window manager that hands a
// withdrawn window back to the root at its frame's corner leaves the toolkit
// taking that corner for the window's own place, so the next map puts it a
// title bar higher. The place is taken as the program hides the window and
// set, position included, before the window is mapped again, so the window
// manager maps it exactly there; a window hidden while minimised keeps the
// place it had before. Maximised and full-screen windows are left to the
// window manager.
class KeptPlace : public QObject
{
public:
    // Watches `window`, and goes with it.
    explicit KeptPlace(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    // Where the window was when the program last hid it; null when not kept.
    QRect m_place;
    // Where it last lay on the screen, not minimised.
    QRect m_shownPlace;
};
