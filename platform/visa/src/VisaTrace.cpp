/*
 * Keeps one process-wide trace sink behind a mutex, with an atomic flag that mirrors whether a
 * sink is set, so callers can test TraceOn cheaply before building a line. It also renders raw I/O
 * bytes as escaped one-line text.
 */
#include "VisaTrace.h"

#include "TraceLine.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace visa {

namespace {

std::atomic<bool> traceOn{false};

struct Trace {
    std::mutex mutex;  // also keeps lines of different threads whole and in order
    TraceSink sink;
};

Trace& TheTrace()
{
    static Trace trace;
    return trace;
}

}  // namespace

void SetTraceSink(TraceSink sink)
{
    Trace& trace = TheTrace();
    std::lock_guard lock(trace.mutex);
    trace.sink = std::move(sink);
    // The flag is relaxed, so a thread may briefly see the old value; TraceLine checks the sink
    // again under the lock.
    traceOn.store(static_cast<bool>(trace.sink), std::memory_order_relaxed);
}

bool TraceOn()
{
    return traceOn.load(std::memory_order_relaxed);
}

void TraceLine(const std::string& line)
{
    Trace& trace = TheTrace();
    std::lock_guard lock(trace.mutex);
    if (trace.sink)
        trace.sink(line);
}

std::string TraceText(const char* data, std::size_t size)
{
    // A single trailing line feed is dropped, so "ID?\n" traces as "ID?", and a byte 0x07 traces
    // as "\x07".
    if (size > 0 && data[size - 1] == '\n')
        --size;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

}  // namespace visa
