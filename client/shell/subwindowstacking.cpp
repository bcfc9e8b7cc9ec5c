#include "client/shell/subwindowstacking.h"

#include "platform/log/tracelog.h"
#include "platform/x11focuswatch.h"
#include "platform/x11stackingorder.h"
#include "platform/x11windowlayer.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHash>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// `modal` keeps the keyboard from `window`: every other window when it is
// application modal, the windows it was opened from when it is window
// modal; never a window opened from the modal window itself.
bool blocks(const QWidget *modal, const QWidget *window)
{
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == modal)
            return false;
    }
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    for (const QWidget *w = modal->parentWidget(); w; w = w->parentWidget()) {
        if (w->window() == window)
            return true;
    }
    return false;
}

void setStaysOnTop(QWindow *handle, bool above)
{
    // On a window not mapped yet this only sets what the window manager
    // reads when it maps it; on a mapped one it asks the window manager.
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    handle->setFlag(Qt::WindowStaysOnTopHint, above);
    // A window manager that put a window mapped with the state in its upper
    // layer (icewm) keeps it there when only the state is taken back.
    if (!above && handle->isVisible())
        x11AskNormalLayer(handle->winId());
}

} // namespace

SubWindowStacking::SubWindowStacking(const QList<QWidget *> &subWindows, QWidget *mainWindow, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
{
    for (QWidget *window : subWindows)
        m_subWindows.append(window);
    QCoreApplication::instance()->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SubWindowStacking::focusWindowChanged);
    m_focusWatch = std::make_unique<X11FocusWatch>([this](QWindow *handle) { keyboardGiven(handle); });
}

SubWindowStacking::~SubWindowStacking() = default;

QWidget *SubWindowStacking::subWindowOnScreen() const
{
    for (QWidget *window : m_subWindows) {
        if (window && window->isVisible() && !window->isMinimized())
            return window;
    }
    return nullptr;
}

bool SubWindowStacking::isSubWindow(const QObject *object) const
{
    for (const QPointer<QWidget> &window : m_subWindows) {
        if (window && window == object)
            return true;
    }
    return false;
}

void SubWindowStacking::subWindowChanged()
{
    const bool onScreen = subWindowOnScreen() != nullptr;
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    m_subWindowMapping = onScreen;
    if (!onScreen)
        m_awaitingExpose.clear();
    // Every shown window of the program stays above others for as long as
    // the sub window is there, and no longer.
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && stacks(window))
            shown << window;
    }
    if (onScreen) {
        for (QWidget *window : shown)
            lend(window, true);
    } else {
        giveBack(shown);
    }
    KY_LOG << "live sub window" << (onScreen ? "on the screen" : "off the screen");
}

void SubWindowStacking::lend(QWidget *window, bool above)
{
    if (QWindow *handle = window->windowHandle())
        setStaysOnTop(handle, above || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void SubWindowStacking::giveBack(const QList<QWidget *> &windows)
{
    // Their order read before the state goes: the window manager restacks
    // them when it does.
    // The handle's own id: the toolkit may have made the window anew since
    // the widget took its id.
    QHash<WId, QWidget *> byId;
    for (QWidget *window : windows) {
        if (const QWindow *handle = window->windowHandle(); handle && !window->isMinimized())
            byId.insert(handle->winId(), window);
    }
    QList<QWidget *> bottomToTop;
    for (WId id : x11StackingOrder()) {
        if (QWidget *window = byId.value(id))
            bottomToTop << window;
    }
    for (QWidget *window : windows)
        lend(window, false);
    // Back in the normal layer a window lies where the window manager's own
    // rules put it: kwin keeps a dialog that is transient for the program as
    // a whole (a top-level dialog without a parent) above no window of it,
    // and so left it hidden behind the main window, which the operator had
    // just used. Raised, lowest first, the windows lie where they lay, above
    // the main window and every other ordinary window, in their own order.
    for (QWidget *window : std::as_const(bottomToTop))
        window->raise();
    if (!bottomToTop.isEmpty())
        KY_LOG << bottomToTop.size() << "window(s) given back their own state raised where they lay";
}

bool SubWindowStacking::stacks(const QWidget *window) const
{
    if (!window->isWindow() || isSubWindow(window) || window == m_mainWindow)
        return false;
    // Parts of the main window, which the sub window stays above.
    if (qobject_cast<const QDockWidget *>(window) || qobject_cast<const QToolBar *>(window))
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        // Menus, tool tips and the start-up picture lie above everything anyway.
        return false;
    }
}

bool SubWindowStacking::eventFilter(QObject *watched, QEvent *event)
{
    if (isSubWindow(watched)) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // Closed, set aside, minimised, or back: spontaneous or not.
            subWindowChanged();
            return QObject::eventFilter(watched, event);
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::Show:
        // Sent before the window is mapped: its state is set in time for the
        // window manager to read it.
        if (!event->spontaneous() && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (stacks(window))
                windowShown(window);
        }
        break;
    case QEvent::Expose:
        if (QWidget *sub = subWindowOnScreen(); m_subWindowMapping && sub && watched == sub->windowHandle() &&
                                                static_cast<QWindow *>(watched)->isExposed()) {
            // Mapped: what the toolkit asks of the window manager on the
            // map (the activation of a window shown to be active) is sent.
            m_subWindowMapping = false;
            lowerBeneathShown();
            KY_LOG << "live sub window mapped";
        }
        if (!m_awaitingExpose.isEmpty() && watched->isWindowType())
            windowExposed(static_cast<QWindow *>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SubWindowStacking::windowShown(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    const bool onScreen = subWindowOnScreen() != nullptr;
    lend(window, onScreen);
    if (onScreen && !m_awaitingExpose.contains(handle))
        m_awaitingExpose.append(handle);
}

void SubWindowStacking::windowExposed(QWindow *handle)
{
    m_awaitingExpose.removeAll(nullptr);
    if (!handle->isExposed() || !m_awaitingExpose.removeOne(handle))
        return;
    // Exposed: the window manager has stacked the window, and what is asked
    // now comes after that.
    QWidget *sub = subWindowOnScreen();
    if (sub && handle->flags().testFlag(Qt::WindowStaysOnTopHint)) {
        KY_LOG << "window" << handle->title() << "shown above the live sub window";
        sub->lower();
    }
}

void SubWindowStacking::focusWindowChanged(QWindow *focus)
{
    if (!focus || !subWindowOnScreen())
        return;
    // Read late (a busy program), the keyboard may have moved on: stacking
    // for it then would bury the window an operator clicked since. The
    // change that moved it comes next.
    if (!x11HasKeyboard(focus->winId())) {
        KY_LOG << "window" << focus->title() << "no longer has the keyboard: stacking left as it is";
        return;
    }
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && blocks(modal, active))
        bringModalBack(modal, active);
    else if (stacks(active))
        bringAbove(active);
}

void SubWindowStacking::keyboardGiven(QWindow *handle)
{
    // Only the sub window: the window manager raises it, in the layer it
    // shares with the modal window, over that window. A blocked window
    // below the sub window is left to the toolkit's own focus handling.
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *sub = subWindowOnScreen();
    if (modal && sub && sub->windowHandle() == handle && blocks(modal, sub))
        bringModalBack(modal, sub);
}

void SubWindowStacking::bringModalBack(QWidget *modal, const QWidget *blocked)
{
    KY_LOG << "window" << blocked->windowTitle() << "is blocked: modal" << modal->windowTitle() << "brought up";
    bringAbove(modal);
    modal->raise();
    modal->activateWindow();
}

void SubWindowStacking::lowerBeneathShown()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const QWindow *handle = window->windowHandle();
        if (window->isVisible() && stacks(window) && handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint)) {
            KY_LOG << "live sub window lowered beneath the windows shown above it";
            lowerSubWindow();
            return;
        }
    }
}

void SubWindowStacking::bringAbove(QWidget *window)
{
    lend(window, true);
    lowerSubWindow();
}

void SubWindowStacking::lowerSubWindow()
{
    if (QWidget *sub = subWindowOnScreen())
        sub->lower();
}
