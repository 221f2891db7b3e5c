// The simulator's command line.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class FaultKind { Code, Silent, Close, Garbage };

// A fault played at the record-th download record (1 = the first record after the start bytes).
struct RecordFault {
    FaultKind kind = FaultKind::Code;
    long record = 0;
    int code = 0;
};

struct SimulatorOptions {
    bool pty = false;
    int tcpPort = -1;
    std::optional<std::string> mode;  // "SCPI" or "QL2200A" when given
    std::string logPath;
    std::string statePath;
    bool probeSilent = false;
    std::vector<std::pair<std::string, std::string>> answers;  // query -> reply text
    std::optional<long> silentAfter;
    std::optional<long> closeAfter;
    int delayMs = 0;
    std::vector<RecordFault> recordFaults;
    bool help = false;
};

// Fills `options` from argv; returns an error text, empty when the line is good.
std::string ParseOptions(int argc, char** argv, SimulatorOptions& options);

const char* UsageText();
