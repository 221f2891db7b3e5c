// One client connection (a TCP socket or the pseudo-terminal's master side): reads its bytes,
// runs what they ask, plays the injected faults and sends the replies when they are due.
#pragma once

#include "CommandInterpreter.h"
#include "Download.h"
#include "Instrument.h"
#include "Options.h"
#include "StreamReader.h"
#include "TrafficLog.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>

using Clock = std::chrono::steady_clock;

class CConnection {
public:
    // `terminal`: for a pseudo-terminal's master, the simulator's own descriptor of the
    // terminal side (-1 for a socket).
    CConnection(int fd, int terminal, const SimulatorOptions& options, CCommandInterpreter& interpreter,
                CInstrument& instrument, CTrafficLog& log);
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;
    ~CConnection();

    int Fd() const { return fd; }
    // Reads what has arrived (when `readable`), handles it and sends what is due.
    // False once the connection has ended: the peer went away or a fault dropped it.
    bool Service(bool readable, Clock::time_point now);
    // A socket with nothing to send may wait for its client in a plain blocking read, which
    // costs less per record than a trip through epoll. The wait ends after blockingWait, so
    // the loop still sees new clients, timers and signals in good time.
    static constexpr std::chrono::milliseconds blockingWait{50};
    bool CanWaitBlocking() const;
    // True when bytes came or the peer went away; then Service() handles them.
    bool WaitForInput();
    // Handles whatever input has already arrived and sends the replies due now (at exit).
    void Drain(Clock::time_point now);
    bool WantsInput() const;
    bool WantsOutput() const { return writeBlocked; }
    // When the next delayed reply falls due, if one waits.
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Pending {
        Clock::time_point due;
        std::string bytes;
        bool drop = false;  // end the connection here
    };

    // False when nothing was there to read. `wait`: a socket's blocking read, up to blockingWait.
    bool ReadInput(bool wait = false);
    void HandleEvents(Clock::time_point now);
    void Handle(StreamEvent& event, Clock::time_point now);
    void HandleLine(const CommandLine& line, Clock::time_point now);
    void HandleRecord(const std::vector<std::uint8_t>& record, Clock::time_point now);
    void StartDownload(CDownload::Kind kind, Clock::time_point now);
    void EndDownload();
    std::optional<std::string> OverrideFor(const CommandLine& line) const;
    const RecordFault* FaultFor(long record) const;
    void Reply(std::string bytes, Clock::time_point now);
    void Drop(Clock::time_point now);
    // Sends what is due; false once the connection has ended (dropped, or the peer is gone).
    bool SendDue(Clock::time_point now);

    int fd;
    int terminal;
    Clock::time_point dropDeadline;
    const SimulatorOptions& options;
    CCommandInterpreter& interpreter;
    CInstrument& instrument;
    CTrafficLog& log;

    CStreamReader reader;
    std::optional<CDownload> download;
    long linesReceived = 0;
    long recordsReceived = 0;
    bool muted = false;  // the event being handled gets no reply (--silent-after)
    std::deque<Pending> output;
    std::size_t frontSent = 0;
    std::size_t backlog = 0;  // bytes waiting in `output`
    bool writeBlocked = false;
    bool inputEnded = false;
    bool dropping = false;
};
