// One operation of the soak: its random choices, what came of it, and the checks every
// operation shares (time taken, descriptors and threads left, the simulator's exit).
#pragma once

#include "ProcessCensus.h"
#include "SoakWorld.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

enum class OperationKind { MainDownload, LoaderDownload, VersionReadout, FramWrite, FramVerify, FramReadBack };

const char* OperationName(OperationKind kind);

struct SoakSettings {
    int timeoutMs = 400;
    // A reply delayed by this much less than the timeout still arrives in time, also when a
    // sanitizer build shares a loaded machine (120 ms were seen to fall short there).
    int delayMarginMs = 150;
    // Scheduling and sanitizer overhead allowed on top of what the timeouts and delays add up to.
    int slackMs = 1500;
    int slackPerExchangeMs = 30;
};

struct OperationReport {
    OperationKind kind = OperationKind::MainDownload;
    std::string transport;
    std::string faultKind;    // for the figures: "none", "silence", "reply code", ...
    std::string description;  // the whole choice, enough to run it again
    bool cancelled = false;
    std::vector<std::string> failures;

    void Fail(const std::string& what) { failures.push_back(what); }
};

// Brackets an operation: the census before and after, the elapsed time against its bound.
class COperationWatch {
public:
    explicit COperationWatch(OperationReport& report);
    // Call once the engine is gone; `allowedMs` is what the operation may take at most,
    // `leastMs` what it must take at least (timeouts are waited out, delays awaited).
    void Finish(int allowedMs, int leastMs = 0);
    int ElapsedMs() const;

private:
    OperationReport& report;
    ProcessCensus before;
    std::chrono::steady_clock::time_point start;
};

// Simulator arguments for a transport: "--tcp 0" or "--pty".
std::vector<std::string> TransportArguments(const std::string& transport);

// The error text's kind: "" none, "timeout", "lost", or the text itself when it is neither.
std::string ErrorTextKind(const std::string& text, const std::string& resource);

OperationReport RunDownloadOperation(const CSoakWorld& world, const SoakSettings& settings, OperationKind kind,
                                     const std::string& transport, std::mt19937& random);
OperationReport RunLineOperation(const CSoakWorld& world, const SoakSettings& settings, OperationKind kind,
                                 const std::string& transport, std::mt19937& random);
