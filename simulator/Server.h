// The simulator's single-threaded loop: accepts clients, services every connection with
// poll(), sends delayed replies when due, keeps the state file current and ends on SIGTERM.
#pragma once

#include "CommandInterpreter.h"
#include "Connection.h"
#include "Instrument.h"
#include "Options.h"
#include "PseudoTerminal.h"
#include "TcpListener.h"
#include "TrafficLog.h"

#include <memory>
#include <string>
#include <vector>

class CServer {
public:
    CServer(const SimulatorOptions& options, CInstrument& instrument, CTrafficLog& log);
    // Opens the transport and prints its resource string; an error text, empty on success.
    std::string Start();
    // Serves until SIGTERM or SIGINT; an error text when the transport failed.
    std::string Run();

private:
    std::string OpenTerminal();
    void Accept();
    void SaveWhenIdle(Clock::time_point now);

    const SimulatorOptions& options;
    CInstrument& instrument;
    CTrafficLog& log;
    CCommandInterpreter interpreter;
    CTcpListener listener;
    CPseudoTerminal terminal;
    std::vector<std::unique_ptr<CConnection>> connections;
    Clock::time_point lastActivity;
};
