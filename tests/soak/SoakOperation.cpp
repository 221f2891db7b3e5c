/*
 * Provides the pieces every soak operation shares: a printable name for each operation kind, a
 * watch that times an operation and compares process censuses taken before and after it, the
 * simulator's arguments for each transport, and the sorting of an error text into timeout, lost
 * connection or anything else. COperationWatch takes its census and start time when constructed;
 * Finish checks the elapsed time against both bounds, waits for the thread count to settle, and
 * adds each mismatch to the OperationReport it holds by reference, so that report must outlive the
 * watch.
 */
#include "SoakOperation.h"

namespace {

// Only a text equal to this plus " (resource)" counts as a timeout.
constexpr const char* kTimeoutDescription = "Timeout expired before operation completed.";
constexpr const char* kLostDescription = "Lost the connection to ";

}  // namespace

const char* OperationName(OperationKind kind)
{
    switch (kind) {
    case OperationKind::MainDownload:
        return "main download";
    case OperationKind::LoaderDownload:
        return "loader download";
    case OperationKind::VersionReadout:
        return "version readout";
    case OperationKind::FramWrite:
        return "FRAM write";
    case OperationKind::FramVerify:
        return "FRAM verify";
    case OperationKind::FramReadBack:
        return "FRAM read-back";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

COperationWatch::COperationWatch(OperationReport& report)
    : report(report), before(ProcessCensus::Take()), start(std::chrono::steady_clock::now())
{
}

int COperationWatch::ElapsedMs() const
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void COperationWatch::Finish(int allowedMs, int leastMs)
{
    // Both bounds are checked, so one run can fail as too slow and also report leftover
    // descriptors.
    const int elapsed = ElapsedMs();
    if (elapsed > allowedMs)
        report.Fail("took " + std::to_string(elapsed) + " ms, at most " + std::to_string(allowedMs) + " ms allowed");
    if (elapsed < leastMs)
        report.Fail("took " + std::to_string(elapsed) + " ms, at least " + std::to_string(leastMs) + " ms expected");
    // Settled lets joined threads leave /proc before the thread count is compared.
    const ProcessCensus after = ProcessCensus::Settled(before);
    if (after.descriptors != before.descriptors)
        report.Fail("descriptors open before: " + std::to_string(before.descriptors) + ", after: "
                    + std::to_string(after.descriptors));
    if (after.threads != before.threads)
        report.Fail("threads before: " + std::to_string(before.threads) + ", after: " + std::to_string(after.threads));
}

std::vector<std::string> TransportArguments(const std::string& transport)
{
    if (transport == "pty")
        return {"--pty"};
    return {"--tcp", "0"};
}

std::string ErrorTextKind(const std::string& text, const std::string& resource)
{
    const std::string suffix = " (" + resource + ")";
    // For resource R the suffix is " (R)"; e.g. "Lost the connection to X (R)" ends with it and
    // starts with kLostDescription, so it is "lost". A text that is only the suffix does not
    // qualify.
    const bool visa = text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (text.empty())
        return "";
    // Matched exactly, so a timeout text with more words comes back as itself.
    if (visa && text == kTimeoutDescription + suffix)
        return "timeout";
    if (visa && text.rfind(kLostDescription, 0) == 0)
        return "lost";
    return text;
}
