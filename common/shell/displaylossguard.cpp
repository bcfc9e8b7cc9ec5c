#include "common/shell/displaylossguard.h"

#include "platform/log/tracelog.h"
#include "platform/x11connection.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<bool> g_displayGone{false};

} // namespace

// One per thread; only the GUI thread ever touches it, which registers its
// destructor with that thread's exit. The newest guard alive is in force.
struct DisplayLossSentinel
{
    std::vector<DisplayLossGuard *> armed;

    ~DisplayLossSentinel()
    {
        if (armed.empty())
            return;
        DisplayLossGuard *guard = armed.back();
        armed.clear();
        guard->fire();
    }
};

namespace {

thread_local DisplayLossSentinel t_sentinel;

} // namespace

DisplayLossGuard::DisplayLossGuard(std::function<void()> stopWorkers)
    : m_stopWorkers(std::move(stopWorkers))
{
    t_sentinel.armed.push_back(this);
}

DisplayLossGuard::~DisplayLossGuard()
{
    // Guards may go in any order (two windows of a test).
    auto &armed = t_sentinel.armed;
    armed.erase(std::remove(armed.begin(), armed.end(), this), armed.end());
}

bool DisplayLossGuard::displayGone()
{
    return g_displayGone.load(std::memory_order_acquire);
}

void DisplayLossGuard::fire()
{
    // Still armed once main has returned and its application is gone: the
    // end is main's own, and what the stop would use is gone already.
    if (!QCoreApplication::instance())
        return;
    xcb_connection_t *connection = x11Connection();
    if (const int error = connection ? xcb_connection_has_error(connection) : 0)
        KY_WARN << "X display connection lost: error" << error << "- the worker threads are stopped before the end";
    else
        KY_WARN << "The program ends from inside its event loop - the worker threads are stopped before the end";
    g_displayGone.store(true, std::memory_order_release);
    if (m_stopWorkers)
        m_stopWorkers();
    KY_LOG << "Worker threads stopped: the program ends";
}
