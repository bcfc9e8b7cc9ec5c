#pragma once

#include <QObject>
#include <QPointer>

// Shuts an object off from callbacks for the rest of its destruction.
//
// A window's destructor releases parts whose own destruction runs the event
// loop (an audio device waits for its stream there) or calls back (a child
// process that is killed reports its end). Whatever is due meanwhile would
// otherwise reach the window while it is half torn down: its timers, its
// delayed calls, queued signals, and signals of its children from socket
// or process events. Closed at the destructor's first line, the fence makes
// sure none of that reaches it any more, whatever the rest of the
// destructor does.
class TeardownFence : public QObject
{
    Q_OBJECT

public:
    // Made with the guarded object; `delayedCalls()` is the context that
    // object gives its delayed calls (QTimer::singleShot) instead of itself.
    explicit TeardownFence(QObject *guarded);

    QObject *delayedCalls() const { return m_delayedCalls; }

    // From now on nothing reaches the guarded object: its delayed calls are
    // dropped, posted calls and timer events for it are swallowed, and every
    // object below it is disconnected from it. The fence stays until the
    // guarded object's last child has gone.
    void close();
    bool isClosed() const { return m_closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *m_guarded;
    QPointer<QObject> m_delayedCalls;
    bool m_closed = false;
};
