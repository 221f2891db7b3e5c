// Diagnostic trace of the VISA calls made in this process, one line a call.
#pragma once

#include <functional>
#include <string>

namespace visa {

// Line forms: "viOpenDefaultRM", "viOpen <resource>", "viClose", "viSetAttribute 0x%08X <value>",
// "viFlush 0x%02X", "viPrintf <text>", "viQueryf <text>", "viScanf", "viWrite <count>",
// "viRead <count>", "viStatusDesc 0x%08X". <value> and <count> are decimal; <text> is the
// written text without its final line feed, other bytes outside printable ASCII as \n, \r,
// \t or \xNN, a backslash doubled. The sink gets the line before the call does its work, on
// the calling thread, one line at a time; it must not call the VISA layer itself. An empty
// sink turns tracing off.
using TraceSink = std::function<void(const std::string& line)>;
void SetTraceSink(TraceSink sink);

}  // namespace visa
