// Diagnostic trace of the VISA calls made in this process, one line a call.
#pragma once

#include <functional>
#include <string>

namespace visa {

// Line forms: "viOpenDefaultRM", "viOpen <resource>", "viClose", "viSetAttribute 0x%08X <value>",
// "viFlush 0x%02X", "viPrintf <text>", "viQueryf <text>", "viScanf", "viWrite <count>",
// "viRead <count>", "viStatusDesc 0x%08X". An empty sink turns tracing off.
using TraceSink = std::function<void(const std::string& line)>;
void SetTraceSink(TraceSink sink);

}  // namespace visa
