/*
 * Formats a line on the caller's stack, then loads the sink pointer once and calls it.
 */
#include "udp/udp_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "support/log/apilog.h"

namespace {

// Passed through "%s" so that percent signs in the text are not formatted again.
void DefaultSink(int level, const char* text) { g_APILog.WriteLog(level, "%s", text); }

std::atomic<UdpLogSink> g_sink{&DefaultSink};

}  // namespace

UdpLogSink SetUdpLogSink(UdpLogSink sink) { return g_sink.exchange(sink == nullptr ? &DefaultSink : sink); }

void UdpLog(int level, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_sink.load()(level, line);
}
