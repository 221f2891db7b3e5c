// q880-sim: a simulated Q880 mainframe on TCP or a pseudo-terminal, for tests and demonstrations.
#include "Instrument.h"
#include "Options.h"
#include "Server.h"
#include "StateFile.h"
#include "TrafficLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    SimulatorOptions options;
    if (std::string error = ParseOptions(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "q880-sim: %s\n%s", error.c_str(), UsageText());
        // Status 2 marks a bad command line; 1 marks a failure while running.
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }

    CInstrument instrument;
    if (!options.statePath.empty()) {
        // A state file that cannot be read is reported, but the simulator still starts.
        if (std::string error = LoadState(options.statePath, instrument); !error.empty())
            std::fprintf(stderr, "q880-sim: %s; starting from a fresh instrument\n", error.c_str());
    }
    // Coming after the load, a given mode option overrides the saved mode; any value other than
    // "SCPI" selects Ql2200a.
    if (options.mode)
        instrument.mode = *options.mode == "SCPI" ? SystemMode::Scpi : SystemMode::Ql2200a;

    CTrafficLog log;
    if (!options.logPath.empty() && !log.Open(options.logPath)) {
        std::fprintf(stderr, "q880-sim: cannot write %s: %s\n", options.logPath.c_str(), std::strerror(errno));
        return 1;
    }

    CServer server(options, instrument, log);
    std::string error = server.Start();
    if (error.empty())
        error = server.Run();
    // The state is saved even when Start or Run failed, and before that error is printed.
    if (!options.statePath.empty()) {
        if (std::string saveError = SaveState(options.statePath, instrument); !saveError.empty())
            std::fprintf(stderr, "q880-sim: %s\n", saveError.c_str());
    }
    if (!error.empty()) {
        std::fprintf(stderr, "q880-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
