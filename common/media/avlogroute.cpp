#include "common/media/avlogroute.h"

#include "common/log/logratelimit.h"
#include "platform/log/tracelog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

namespace {

// One formatted library line; longer ones are cut.
constexpr int kLineBytes = 1024;

} // namespace

void AvLogRoute::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Libraries that test the level before formatting skip the rest.
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(&AvLogRoute::callback);
    });
}

void AvLogRoute::callback(void *context, int level, const char *format, va_list arguments)
{
    // Levels grow towards the chatty end; "quiet" is below panic.
    if (level > AV_LOG_WARNING || level < AV_LOG_PANIC || !format)
        return;
    int held = 0;
    if (!LogRateLimit::shared().admit(context, format, &held))
        return;
    char line[kLineBytes];
    int printPrefix = 1;
    if (av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix) < 0)
        return;
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r' || line[length - 1] == ' '))
        --length;
    KY_WARN << "ffmpeg:" << QString::fromUtf8(line, qsizetype(length)) + LogRateLimit::heldText(held);
}
