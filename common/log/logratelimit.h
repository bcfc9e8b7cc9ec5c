#pragma once

#include <QMutex>
#include <QString>

#include <array>
#include <cstdint>

// A limit on repeated log messages: each (source, message) pair is logged at
// most once per interval, and the next one logged tells how many were held
// back. The source is any address that tells emitters apart (a decoder, a
// library context); the message is a string literal, told apart by its
// address, so a format with changing numbers counts as one message.
//
// Safe to call from any thread; admit() allocates nothing, so it can sit in a
// library's log callback. The table is fixed: when it is full, the pair
// logged longest ago makes room.
class LogRateLimit
{
public:
    static constexpr int64_t kIntervalMs = 10000;
    static constexpr int kSlots = 128;

    explicit LogRateLimit(int64_t intervalMs = kIntervalMs) : m_intervalMs(intervalMs) {}

    // Whether the message may be logged at nowMs (a steady clock); when it
    // may, *held is the number held back since the last one logged.
    bool admit(const void *source, const char *message, int64_t nowMs, int *held);
    // The same on the process's steady clock.
    bool admit(const void *source, const char *message, int *held);

    // The limit the whole program shares.
    static LogRateLimit &shared();
    // " (N more held back)" for a line that follows held-back ones, else empty.
    static QString heldText(int held);

private:
    struct Slot
    {
        const void *source = nullptr;
        const char *message = nullptr;
        int64_t lastLogged = 0;
        int held = 0;
    };

    const int64_t m_intervalMs;
    QMutex m_mutex;
    std::array<Slot, kSlots> m_slots{};
};
