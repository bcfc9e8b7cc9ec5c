#include "client/shell/screenfit.h"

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

void fitNow(QWidget *window)
{
    if (!window->isWindow() || (window->windowState() & kPlacedByTheSystem))
        return;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QScreen *screen = screenFor(window, frame);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A window cannot shrink below its minimum: with that minimum it still
    // goes to the area's top left corner.
    const QSize frameMinimum = window->minimumSize() + (frame.size() - inner.size());
    QRect target = ScreenFit::fitted(frame, area);
    if (target.width() < frameMinimum.width() || target.height() < frameMinimum.height()) {
        const QRect least(frame.topLeft(), target.size().expandedTo(frameMinimum));
        target = ScreenFit::fitted(least, area);
        target.setSize(least.size());
    }
    if (target == frame)
        return;
    ScreenFit::setFrameGeometry(window, frame, inner, target);
    KY_LOG << "window" << window->windowTitle() << "fitted into the screen" << area << "frame" << frame << "to" << target;
}

// Fits its window once more when the window is next exposed, when its frame
// is known, and goes. A window not created yet is watched from its show on.
class FitWhenExposed : public QObject
{
public:
    explicit FitWhenExposed(QWidget *window) : QObject(window), m_window(window)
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
            fitNow(m_window);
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

void ScreenFit::fitRestoredWindow(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    fitNow(window);
    const QWindow *handle = window->windowHandle();
    if (handle && handle->isExposed())
        return;
    // One watch at a time: an earlier one still waiting is replaced.
    for (QObject *earlier : window->findChildren<QObject *>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly))
        delete earlier;
    new FitWhenExposed(window);
}
