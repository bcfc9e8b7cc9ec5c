/*
 * Lets a message through once per interval for each pair of source and message, and counts the
 * ones held back so the next admitted one can report them. The pairs live in slots guarded by a
 * mutex.
 */
#include "common/log/logratelimit.h"

#include <QMutexLocker>

#include <chrono>

bool LogRateLimit::admit(const void *source, const char *message, int64_t nowMs, int *held)
{
    QMutexLocker lock(&m_mutex);
    Slot *free = nullptr;
    Slot *oldest = nullptr;
    for (Slot &slot : m_slots) {
        // Pointers are compared, not texts, so a caller must pass the same address each time.
        if (slot.message == message && slot.source == source) {
            // Held messages leave lastLogged alone, so a steady stream still gets through once per
            // interval.
            if (nowMs - slot.lastLogged < m_intervalMs) {
                ++slot.held;
                return false;
            }
            if (held)
                *held = slot.held;
            slot.held = 0;
            slot.lastLogged = nowMs;
            return true;
        }
        if (!slot.message) {
            if (!free)
                free = &slot;
        } else if (!oldest || slot.lastLogged < oldest->lastLogged) {
            oldest = &slot;
        }
    }
    // Chosen only after the full loop, as a match may stand behind an empty slot.
    Slot *slot = free ? free : oldest;
    *slot = Slot{source, message, nowMs, 0};
    if (held)
        *held = 0;
    return true;
}

bool LogRateLimit::admit(const void *source, const char *message, int *held)
{
    // A steady clock keeps the interval right when the wall clock is set.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return admit(source, message, std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), held);
}

LogRateLimit &LogRateLimit::shared()
{
    static LogRateLimit limit;
    return limit;
}

QString LogRateLimit::heldText(int held)
{
    return held > 0 ? QStringLiteral(" (%1 more held back)").arg(held) : QString();
}
