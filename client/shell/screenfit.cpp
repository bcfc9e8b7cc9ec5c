#include "client/shell/screenfit.h"

#include "client/shell/windowsystemplace.h"
#include "platform/log/tracelog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

const char kWatchName[] = "screenFitWhenExposed";

constexpr Qt::WindowStates kPlacedByTheSystem = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

QMargins frameMargins(const QRect &frame, const QRect &inner)
{
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// The screen that shows most of `frame`; the window's own when none does.
QScreen *screenFor(const QWidget *window, const QRect &frame)
{
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : window->screen();
}

// `frame` fitted into `area`, no smaller than `frameMinimum`: a window cannot
// shrink below its minimum, and with that minimum it still goes to the
// area's top left corner.
QRect fittedAtLeast(const QRect &frame, const QRect &area, const QSize &frameMinimum)
{
    QRect target = ScreenFit::fitted(frame, area);
    if (target.width() < frameMinimum.width() || target.height() < frameMinimum.height()) {
        const QRect least(frame.topLeft(), target.size().expandedTo(frameMinimum));
        target = ScreenFit::fitted(least, area);
        target.setSize(least.size());
    }
    return target;
}

bool fitsBySystem(const QWidget *window)
{
    return !window->isWindow() || (window->windowState() & kPlacedByTheSystem);
}

// Fits the window's frame, as the window system reports it, with the window
// itself at `wanted` (its place now unless given).
void fitNow(QWidget *window, const QRect &wanted = QRect())
{
    if (fitsBySystem(window))
        return;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QRect wantedFrame = wanted.isValid() ? wanted.marginsAdded(frameMargins(frame, inner)) : frame;
    const QScreen *screen = screenFor(window, wantedFrame);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect target = fittedAtLeast(wantedFrame, area, window->minimumSize() + (frame.size() - inner.size()));
    if (target == frame)
        return;
    ScreenFit::setFrameGeometry(window, frame, inner, target);
    KY_LOG << "window" << window->windowTitle() << "fitted into the screen" << area << "frame" << wantedFrame << "to" << target;
}

// Fits a window whose frame is not known yet (before its first map): the
// window itself into the area, no larger than the area less room for a
// frame, so that the frame it is mapped with fits too. The place it had is
// the one fitted again once the frame is known.
void fitBeforeMap(QWidget *window)
{
    if (fitsBySystem(window))
        return;
    const QRect inner = window->geometry();
    const QScreen *screen = screenFor(window, inner);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room = (area.size() - ScreenFit::kFrameRoom).expandedTo(QSize(1, 1));
    const QSize size = inner.size().boundedTo(room).expandedTo(window->minimumSize());
    const QRect target = fittedAtLeast(QRect(inner.topLeft(), size), area, window->minimumSize());
    if (target == inner)
        return;
    window->setGeometry(target);
    KY_LOG << "window" << window->windowTitle() << "fitted into the screen" << area << "before its map:" << inner << "to"
           << target;
}

// Fits its window once more when the window is next exposed, when its frame
// is known, and goes: the place it had before it was fitted without its
// frame (`wanted`) when the program has not changed it since, else the one
// it has. A window that the window manager moved or resized since its map
// (a user's drag while the program was busy) is left where it is. A window
// not created yet is watched from its show on.
class FitWhenExposed : public QObject
{
public:
    FitWhenExposed(QWidget *window, const QRect &wanted)
        : QObject(window)
        , m_window(window)
        , m_wanted(wanted)
        , m_fitted(window->geometry())
    {
        setObjectName(QLatin1String(kWatchName));
        window->installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            watchHandle();
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            m_window->removeEventFilter(this);
            m_handle->removeEventFilter(this);
            if (WindowSystemPlace::changedUnseen(m_window)) {
                KY_LOG << "window" << m_window->windowTitle() << "not fitted: the window manager has moved it";
                ScreenFit::bringOntoScreen(m_window, WindowSystemPlace::current(m_window));
            } else {
                const bool fittedBeforeMap = m_wanted != m_fitted && m_window->size() == m_fitted.size();
                fitNow(m_window, fittedBeforeMap ? m_wanted : QRect());
            }
            deleteLater();
        }
        return false;
    }

private:
    void watchHandle()
    {
        QWindow *handle = m_window->windowHandle();
        if (!handle || handle == m_handle)
            return;
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        m_handle->installEventFilter(this);
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    // The window's place before it was fitted, and after.
    QRect m_wanted;
    QRect m_fitted;
};

} // namespace

QRect ScreenFit::fitted(const QRect &frame, const QRect &area)
{
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - size.height()));
    return QRect(QPoint(x, y), size);
}

void ScreenFit::setFrameGeometry(QWidget *window, const QRect &frame, const QRect &inner, const QRect &target)
{
    window->setGeometry(inner.x() + target.x() - frame.x(), inner.y() + target.y() - frame.y(),
                        inner.width() + target.width() - frame.width(),
                        inner.height() + target.height() - frame.height());
}

void ScreenFit::bringOntoScreen(QWidget *window, const QRect &inner)
{
    if (fitsBySystem(window))
        return;
    const QMargins margins = frameMargins(window->frameGeometry(), window->geometry());
    const QRect frame = inner.marginsAdded(margins);
    const QScreen *screen = screenFor(window, frame);
    if (!screen || screen->availableGeometry().contains(frame))
        return;
    const QRect area = screen->availableGeometry();
    const QRect target = fittedAtLeast(frame, area, window->minimumSize() + (frame.size() - inner.size()));
    setFrameGeometry(window, frame, inner, target);
    KY_LOG << "window" << window->windowTitle() << "brought onto the screen" << area << "frame" << frame << "to" << target;
}

void ScreenFit::fitRestoredWindow(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QWindow *handle = window->windowHandle();
    if (handle && handle->isExposed()) {
        fitNow(window);
        return;
    }
    const QRect wanted = window->geometry();
    fitBeforeMap(window);
    // One watch at a time: an earlier one still waiting is replaced.
    for (QObject *earlier : window->findChildren<QObject *>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly))
        delete earlier;
    new FitWhenExposed(window, wanted);
}
