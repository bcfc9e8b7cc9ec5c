#pragma once

#include <cstdarg>

// FFmpeg's own messages (av_log) go to the trace log instead of the terminal:
// warnings and worse only, one line per message, each (library context,
// message) at most once per LogRateLimit interval with a count of those held
// back. The callback is process-wide and runs on the decoder threads; it
// allocates nothing for a message it holds back.
class AvLogRoute
{
public:
    // Installs the callback; later calls change nothing.
    static void install();
    // The callback itself (av_log_set_callback's signature).
    static void callback(void *context, int level, const char *format, va_list arguments);
};
