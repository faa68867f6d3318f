// The one point through which the UDP market-data code writes log lines. It forwards to the
// installed sink; the default sink is the API log (g_APILog, which applies the configured level).
// Tests install their own sink to see the lines.
// Thread-safe: the sink pointer is atomic; a sink must itself be safe on any thread.
#ifndef ZV_UDP_UDP_LOG_H
#define ZV_UDP_UDP_LOG_H

// level: 0 failures, 1 warnings, 3 traces; text: one terminated line without its newline.
using UdpLogSink = void (*)(int level, const char* text);

// Installs sink; null restores the default. Returns the sink that was installed before.
UdpLogSink SetUdpLogSink(UdpLogSink sink);

// Formats (printf rules, at most 1023 characters) and hands the line to the sink.
void UdpLog(int level, const char* format, ...) __attribute__((format(ZV_PRINTF, 2, 3)));

#endif  // ZV_UDP_UDP_LOG_H
