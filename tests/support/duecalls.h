#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

// Calls aimed at an object, all due when the constructor returns, and what
// became of them while the object was deleted: a queued call (as a queued
// signal arrives), a single shot with the object as its context (as another
// object's delayed call for it) and, when the object has one, a single shot
// through the context of its own delayed calls.
template <typename Object>
class DueCalls
{
public:
    static constexpr int kShotMs = 1;
    static constexpr int kDueMs = 5;

    explicit DueCalls(Object *object, QObject *ownDelayedCalls = nullptr)
        : m_object(object)
    {
        QMetaObject::invokeMethod(object, [this] { arrived("a queued call"); }, Qt::QueuedConnection);
        QTimer::singleShot(kShotMs, object, [this] { arrived("a single shot"); });
        if (ownDelayedCalls)
            QTimer::singleShot(kShotMs, ownDelayedCalls, [this] { arrived("its own delayed call"); });
        // Due: their time has passed, and no event was handled meanwhile.
        QElapsedTimer since;
        since.start();
        while (!since.hasExpired(kDueMs))
            QThread::yieldCurrentThread();
    }

    void deleteObject()
    {
        m_deleting = true;
        delete m_object;
        m_deleting = false;
    }

    // What ran while the object was deleted; and of that, what ran once the
    // object's own part was gone (its base was being torn down).
    QStringList ran, ranHalfDestroyed;

private:
    void arrived(const char *what)
    {
        if (!m_deleting)
            return;
        ran << QLatin1String(what);
        // Only the type check: any other access would itself be undefined.
        if (!qobject_cast<Object *>(static_cast<QObject *>(m_object)))
            ranHalfDestroyed << QLatin1String(what);
    }

    Object *m_object;
    bool m_deleting = false;
};
