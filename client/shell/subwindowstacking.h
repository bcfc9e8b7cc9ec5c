#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Keeps the program's own windows within reach while the live sub window is
// open. That window stays above other windows, so the window manager stacks
// every ordinary window below it wherever the two overlap: a message box
// opened from the main window would lie under it, and a modal one would
// leave the program looking frozen.
//
// One filter on the whole application, so a window added later is covered
// too. While the sub window is open (shown, minimised or not):
// - a top-level window that is shown (dialogs, message boxes, file dialogs,
//   other windows) stays above other windows for that showing, and once it
//   is on the screen the sub window is lowered beneath it within that
//   layer: it comes up above the sub window, which itself stays above the
//   main window. Shown again after the sub window closed, it is an ordinary
//   window again.
// - a window of the program that gets the keyboard (an operator's click, or
//   the window manager handing a blocked window's focus to its modal dialog)
//   comes above the sub window the same way.
// - when a window that a modal window blocks gets the keyboard (a click on
//   the sub window, the sub window opened or restored), the modal window is
//   brought up and given the keyboard back.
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
    // Watches the application's windows for `subWindow`, which stays above
    // `mainWindow`.
    SubWindowStacking(QWidget *subWindow, QWidget *mainWindow, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shown (minimised or not).
    bool subWindowOpen() const;
    // A window of the program that this filter stacks.
    bool stacks(const QWidget *window) const;
    void windowShown(QWidget *window);
    void windowExposed(QWindow *handle);
    void focusWindowChanged(QWindow *focus);
    // `window` stays above other windows and the sub window goes beneath it.
    void bringAbove(QWidget *window);

    QPointer<QWidget> m_subWindow;
    QPointer<QWidget> m_mainWindow;
    // Shown above the sub window, not yet on the screen.
    QList<QPointer<QWindow>> m_awaitingExpose;
};
