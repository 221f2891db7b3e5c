// A bare client of q880-sim for its tests: a TCP socket or the pseudo-terminal, raw bytes in
// and out, no VISA layer in between.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class SimulatorClient {
public:
    static constexpr std::chrono::milliseconds defaultWait{5000};

    // Connects to "TCPIP::host::port::SOCKET" or opens the terminal of "ASRL<path>::INSTR".
    explicit SimulatorClient(const std::string& resource);
    SimulatorClient(const SimulatorClient&) = delete;
    SimulatorClient& operator=(const SimulatorClient&) = delete;
    ~SimulatorClient();

    void Send(std::string_view bytes);
    // Sends the line and its line feed, then reads one reply line (without its line feed).
    std::optional<std::string> Query(std::string_view line, std::chrono::milliseconds wait = defaultWait);
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait = defaultWait);
    // Up to `count` bytes: fewer when the wait ends or the peer goes away first.
    std::string Read(std::size_t count, std::chrono::milliseconds wait = defaultWait);
    // True when the peer ends the connection within the wait (bytes still arriving are dropped).
    bool Closed(std::chrono::milliseconds wait = defaultWait);

private:
    // Reads more into `pending`; false on timeout or end of the connection.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int fd = -1;
    bool ended = false;
    std::string pending;
};
