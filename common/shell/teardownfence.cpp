#include "common/shell/teardownfence.h"

#include <QCoreApplication>
#include <QEvent>

TeardownFence::TeardownFence(QObject *guarded)
    : QObject(guarded)
    , m_guarded(guarded)
    , m_delayedCalls(new QObject(this))
{
}

void TeardownFence::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Single shots and connections made with this context go with it.
    delete m_delayedCalls;
    // Last among the children, so the filter holds while the others go.
    setParent(nullptr);
    setParent(m_guarded);
    QCoreApplication::removePostedEvents(m_guarded, QEvent::MetaCall);
    m_guarded->installEventFilter(this);
    // What a child emits while it goes (a killed process reporting its end)
    // or while the loop runs (a socket's reply) reaches the guarded object
    // by direct connections.
    QObject::disconnect(m_guarded, nullptr, m_guarded, nullptr);
    for (QObject *child : m_guarded->findChildren<QObject *>())
        QObject::disconnect(child, nullptr, m_guarded, nullptr);
}

bool TeardownFence::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_guarded)
        return false;
    // Only what calls the guarded object's own code: the events of its
    // destruction itself (children removed, hidden) still reach its base.
    switch (event->type()) {
    case QEvent::MetaCall:
    case QEvent::Timer:
        return true;
    default:
        return event->type() >= QEvent::User;
    }
}
