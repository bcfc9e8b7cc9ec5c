#pragma once

// How long a web job on a worker thread waits for its replies: polls of its
// completion flag, every pollIntervalMs, at most pollLimit times (30 s).
struct KYWebPollTiming
{
    int pollIntervalMs = 300;
    int pollLimit = 100;
};
