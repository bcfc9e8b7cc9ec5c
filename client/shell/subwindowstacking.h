#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class QWindow;
class X11FocusWatch;

// Keeps the program's own windows within reach while the live sub window is
// open. That window stays above other windows, so the window manager stacks
// every ordinary window below it wherever the two overlap: a message box
// opened from the main window would lie under it, and a modal one would
// leave the program looking frozen.
//
// One filter on the whole application, so a window added later is covered
// too. While the sub window is on the screen (shown and not minimised):
// - a top-level window that is shown (dialogs, message boxes, file dialogs,
//   other windows) is lent the stays-on-top state, and once it is on the
//   screen the sub window is lowered beneath it within that layer: it comes
//   up above the sub window, which itself stays above the main window.
// - a window of the program that gets the keyboard (an operator's click, or
//   the window manager handing a blocked window's focus to its modal dialog)
//   comes above the sub window the same way.
// - when a window that a modal window blocks gets the keyboard (a click on
//   the sub window, the sub window opened or restored), the modal window is
//   brought up and given the keyboard back. The toolkit passes such a
//   window's keyboard on to the modal window itself without a word, and a
//   window manager may have raised the blocked window over the modal one on
//   the click (icewm does): the keyboard is watched at the X server too.
// The sub window is whichever window of its role is on the screen: the live
// sub window or the alarm pop-up standing in for it, which both stay above
// other windows, and which exchange places when an alarm is acknowledged.
// The state is lent on the sub window's account only: when it closes, is
// set aside or is minimised, every shown window of the program is an
// ordinary window again at once, raised where it lay (above the main window,
// in the order the windows had), and every window still shown is lent the
// state again when the sub window comes back.
// The main window, its docks and tool bars, menus and tool tips, and the sub
// window itself are left alone. Only the window handle's flag is set, never
// the widget's own: a widget that asks to stay on top itself keeps that.
//
// Lowering the sub window rather than raising the other window: a window
// manager raises a modal dialog together with the window it belongs to, in
// that window's layer, so a raise cannot lift it above the sub window.
class SubWindowStacking : public QObject
{
    Q_OBJECT

public:
    // Watches the application's windows for the sub window, one of
    // `subWindows` (the live sub window and its alarm pop-up), which stays
    // above `mainWindow`.
    SubWindowStacking(const QList<QWidget *> &subWindows, QWidget *mainWindow, QObject *parent = nullptr);
    ~SubWindowStacking() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window of the sub window's role that is shown and not minimised,
    // if any.
    QWidget *subWindowOnScreen() const;
    bool isSubWindow(const QObject *object) const;
    // The sub window was shown, hidden, minimised or restored: the state is
    // lent or taken back when that changed whether it is on the screen.
    void subWindowChanged();
    // Lends the state to `window`, or gives it back its own.
    static void lend(QWidget *window, bool above);
    // Gives `windows` back their own state and raises those on the screen,
    // lowest first: they stay above the main window, in their order.
    static void giveBack(const QList<QWidget *> &windows);
    // A window of the program that this filter stacks.
    bool stacks(const QWidget *window) const;
    void windowShown(QWidget *window);
    void windowExposed(QWindow *handle);
    void focusWindowChanged(QWindow *focus);
    // The X server gave `handle` the keyboard: the sub window blocked by a
    // modal window brings that window back.
    void keyboardGiven(QWindow *handle);
    // `modal` blocks `blocked`, which got the keyboard: the modal window
    // comes above the sub window and takes the keyboard back.
    void bringModalBack(QWidget *modal, const QWidget *blocked);
    // `window` stays above other windows and the sub window goes beneath it.
    void bringAbove(QWidget *window);
    // The sub window, just mapped, goes beneath the windows lent the state
    // (a window manager stacks a window it maps above those already in its
    // layer, kwin even above those lent the state before the map).
    void lowerBeneathShown();
    // The sub window on the screen goes beneath the windows of its layer.
    void lowerSubWindow();

    QList<QPointer<QWidget>> m_subWindows;
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<X11FocusWatch> m_focusWatch;
    // Shown above the sub window, not yet on the screen.
    QList<QPointer<QWindow>> m_awaitingExpose;
    // The sub window was on the screen when last looked at.
    bool m_onScreen = false;
    // Come on the screen, its first exposure not seen yet.
    bool m_subWindowMapping = false;
};
