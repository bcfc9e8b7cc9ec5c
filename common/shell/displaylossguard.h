#pragma once

#include <functional>

// The end of the program when its X display goes away.
//
// The toolkit answers a broken X connection with exit() from inside its
// event loop on the GUI thread: main's locals are never destroyed, and the
// static destructors take the toolkit's globals (fonts, thread storage)
// away while the stream threads still decode and draw. glibc's exit() runs
// the calling thread's thread_local destructors before any atexit handler
// or static destructor; the guard arms one on the GUI thread, so the worker
// threads are stopped while everything they use is whole. Its own end
// (main returning) disarms it.
class DisplayLossGuard
{
public:
    // Armed on the GUI thread; `stopWorkers` runs at most once, on that
    // thread, only when exit() is called there while the guard lives. It
    // must not run the event loop (the toolkit would call exit() again).
    explicit DisplayLossGuard(std::function<void()> stopWorkers);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard &) = delete;
    DisplayLossGuard &operator=(const DisplayLossGuard &) = delete;

    // The display is gone: nothing draws any more. Read by the tiles under
    // their drawing lock; set before the workers are stopped, never cleared.
    static bool displayGone();

private:
    friend struct DisplayLossSentinel;
    void fire();

    std::function<void()> m_stopWorkers;
};
