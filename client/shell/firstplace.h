#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;
class QWindow;

// Puts a top-level window that has no place of its own once its settings
// are read (none saved, or the saved one refused) against the lower right
// corner of its screen's available area, at its size: clear of what lies at
// the top of the screen, the main window's menu bar and tool bars. Its frame
// is not known before its first map: as the window is shown, the window
// manager is asked for it, so the window is mapped whole in the corner
// (one that does not answer frames it past the corner, and the window is
// moved in once its frame is known). Once the
// window and the main window are on the screen, with their frames known,
// the window's frame is fitted into the area as every restored window is,
// and made shorter from the top where the screen is too short for it below
// what must stay free (never below its minimum height). A window with a
// place is left alone, and so is one that the window manager moved or
// resized after mapping it (a user's drag while the program was busy): the
// user's place wins.
class FirstPlace : public QObject
{
public:
    // `keepFree` gives what must stay free, on the screen; `owner` is the
    // window that shows it. Goes with `window`.
    FirstPlace(QWidget *window, QWidget *owner, std::function<QRect()> keepFree);

    // Once the window's place is read from the settings.
    void placeUnlessPlaced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    // Puts the window shown but not mapped yet in the corner by the frame
    // the window manager tells.
    void placeBeforeMap();
    // Fits the placed window once both windows are on the screen.
    void settle();
    void watchHandle(QWidget *widget);
    static bool exposed(const QWidget *widget);
    // Moved or resized by the window manager since it was mapped here.
    bool movedByOthers() const;

    QWidget *m_window;
    QPointer<QWidget> m_owner;
    std::function<QRect()> m_keepFree;
    QList<QPointer<QWindow>> m_handles;
    // Placed here and not yet settled.
    bool m_placing = false;
    // Where it was placed here while its frame was not known.
    std::optional<QRect> m_placedWithoutFrame;
    // The window's place when it was first mapped after it was placed here,
    // and whether the window system told of another since.
    std::optional<QRect> m_mapped;
    bool m_changedSinceMapped = false;
};
