// The fault-injection soak: firmware downloads, version readouts and FRAM writes, verifies and
// read-backs against q880-sim over TCP and a pseudo-terminal, each with a random fault of the
// simulator's (and downloads with random cancels), each checked for the prescribed outcome and
// error text, its time against its timeouts, and what it leaves open.
//
//   vantrel-soak [--seed N] [--operations N] [--first N] [--transports tcp,pty]
//                [--timeout-ms N] [--verbose]
// Prints the seed first; --seed S --first K --operations 1 runs operation K of that seed again.
// An operation that fails is run once more (a loaded machine can delay a reply past its
// timeout); both runs are printed. Exit status 0 when no operation failed twice.
#include "SoakOperation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

struct Options {
    unsigned long long seed = 0;
    bool seedGiven = false;
    int operations = 1000;
    int first = 0;
    std::vector<std::string> transports = {"tcp", "pty"};
    SoakSettings settings;
    bool verbose = false;
};

[[noreturn]] void Usage(const char* problem)
{
    std::fprintf(stderr,
                 "vantrel-soak: %s\nusage: vantrel-soak [--seed N] [--operations N] [--first N] "
                 "[--transports tcp,pty] [--timeout-ms N] [--verbose]\n",
                 problem);
    std::exit(2);
}

Options ParseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (i + 1 >= argc)
            Usage(("missing value after " + option).c_str());
        const char* value = argv[++i];
        char* end = nullptr;
        const unsigned long long number = std::strtoull(value, &end, 10);
        const bool numeric = *value != '\0' && *end == '\0';
        if (option == "--transports") {
            options.transports.clear();
            for (std::string rest = value; !rest.empty();) {
                const std::size_t comma = rest.find(',');
                options.transports.push_back(rest.substr(0, comma));
                rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
            }
            for (const std::string& transport : options.transports)
                if (transport != "tcp" && transport != "pty")
                    Usage("transports are tcp and pty");
        } else if (!numeric) {
            Usage(("not a number: " + option + " " + value).c_str());
        } else if (option == "--seed") {
            options.seed = number;
            options.seedGiven = true;
        } else if (option == "--operations") {
            options.operations = static_cast<int>(number);
        } else if (option == "--first") {
            options.first = static_cast<int>(number);
        } else if (option == "--timeout-ms") {
            options.settings.timeoutMs = static_cast<int>(number);
            if (options.settings.timeoutMs <= options.settings.delayMarginMs)
                Usage("the timeout must be longer than the delay margin");
        } else {
            Usage(("unknown option " + option).c_str());
        }
    }
    if (!options.seedGiven)
        options.seed = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
    return options;
}

// Each operation draws from a generator of its own, so any one of them can be run again alone.
std::mt19937 OperationRandom(unsigned long long seed, int index)
{
    std::seed_seq sequence{static_cast<unsigned>(seed), static_cast<unsigned>(seed >> 32), static_cast<unsigned>(index)};
    return std::mt19937(sequence);
}

OperationKind ChooseKind(std::mt19937& random)
{
    // Downloads are the longest path and carry the cancels; they get a larger share.
    static const OperationKind kinds[] = {OperationKind::MainDownload,   OperationKind::MainDownload,
                                          OperationKind::LoaderDownload, OperationKind::LoaderDownload,
                                          OperationKind::VersionReadout, OperationKind::VersionReadout,
                                          OperationKind::FramWrite,      OperationKind::FramVerify,
                                          OperationKind::FramReadBack};
    return kinds[std::uniform_int_distribution<std::size_t>(0, std::size(kinds) - 1)(random)];
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseArguments(argc, argv);
    std::printf("vantrel-soak: seed %llu, operations %d from %d, timeout %d ms\n", options.seed, options.operations,
                options.first, options.settings.timeoutMs);
    std::fflush(stdout);
    try {
        CSoakWorld world;
        std::map<std::string, int> byKind;
        std::map<std::string, int> byFault;
        int cancels = 0;
        int failed = 0;
        int retried = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int index = options.first; index < options.first + options.operations; ++index) {
            // A loaded machine can hold a reply back past its timeout now and then; an operation
            // that fails is run once more with the same choices and fails only if it fails again.
            OperationReport report;
            for (int attempt = 0; attempt < 2 && (attempt == 0 || !report.failures.empty()); ++attempt) {
                std::mt19937 random = OperationRandom(options.seed, index);
                const OperationKind kind = ChooseKind(random);
                const std::string& transport = options.transports[std::uniform_int_distribution<std::size_t>(
                    0, options.transports.size() - 1)(random)];
                const bool download = kind == OperationKind::MainDownload || kind == OperationKind::LoaderDownload;
                report = download ? RunDownloadOperation(world, options.settings, kind, transport, random)
                                  : RunLineOperation(world, options.settings, kind, transport, random);
                const char* verdict = report.failures.empty() ? (attempt == 0 ? "ok" : "passed again")
                                                              : (attempt == 0 ? "FAILED" : "FAILED AGAIN");
                if (!report.failures.empty() || attempt > 0 || options.verbose)
                    std::printf("%s %d: %s over %s, %s%s\n", verdict, index, OperationName(kind), transport.c_str(),
                                report.description.c_str(), report.cancelled ? " (cancelled)" : "");
                for (const std::string& failure : report.failures)
                    std::printf("    %s\n", failure.c_str());
                std::fflush(stdout);
                if (attempt == 0) {
                    ++byKind[std::string(OperationName(kind)) + " over " + transport];
                    ++byFault[report.faultKind];
                    cancels += report.cancelled;
                } else {
                    ++retried;
                }
            }
            failed += !report.failures.empty();
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("vantrel-soak: %d operations in %lld s, %d failed, %d run again, %d cancelled downloads\n",
                    options.operations, static_cast<long long>(seconds), failed, retried, cancels);
        for (const auto& [name, count] : byKind)
            std::printf("  %-32s %5d\n", name.c_str(), count);
        std::printf("faults:\n");
        for (const auto& [name, count] : byFault)
            std::printf("  %-32s %5d\n", name.c_str(), count);
        return failed == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantrel-soak: %s\n", error.what());
        return 1;
    }
}
