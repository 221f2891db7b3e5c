// The simulator's single-threaded loop: accepts clients, services every connection with
// epoll (plain poll() costs a quarter of the record rate on a pseudo-terminal) or, while one
// TCP client keeps talking, with blocking reads, sends delayed replies when due, keeps the
// state file current and ends on SIGTERM.
#pragma once

#include "CommandInterpreter.h"
#include "Connection.h"
#include "Instrument.h"
#include "Options.h"
#include "PseudoTerminal.h"
#include "TcpListener.h"
#include "TrafficLog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServer {
public:
    CServer(const SimulatorOptions& options, CInstrument& instrument, CTrafficLog& log);
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;
    ~CServer();
    // Opens the transport and prints its resource string; an error text, empty on success.
    std::string Start();
    // Serves until SIGTERM or SIGINT; an error text when the transport failed.
    std::string Run();

private:
    struct Client {
        std::unique_ptr<CConnection> connection;
        std::uint32_t watched = 0;  // the events epoll watches for it; 0: not registered
        bool readable = false;      // epoll tags it by its connection, which never moves
    };

    std::string OpenTerminal();
    void Add(std::unique_ptr<CConnection> connection);
    void Accept();
    // Watches each connection for what it can take now; a connection that wants nothing is
    // left out, so a peer that hung up does not wake the loop while a delayed reply waits.
    void UpdateWatches();
    void Watch(int fd, std::uint32_t events, std::uint32_t& watched, void* tag);
    int Timeout() const;
    // The one TCP client, waited for in a blocking read; false when that did not apply or
    // nothing came within the wait.
    bool ServeBlocking();
    // One round of epoll: new clients, input, due replies, drops; `clientBusy` tells whether
    // anything happened.
    std::string ServeEvents(bool& clientBusy);
    void SaveWhenIdle(Clock::time_point now);

    const SimulatorOptions& options;
    CInstrument& instrument;
    CTrafficLog& log;
    CCommandInterpreter interpreter;
    CTcpListener listener;
    CPseudoTerminal terminal;
    std::vector<Client> clients;
    int epoll = -1;
    std::uint32_t listenerWatched = 0;
    Clock::time_point lastActivity;
};
