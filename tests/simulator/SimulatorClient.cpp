/*
 * Implements the raw test client. The constructor opens a loopback TCP socket or a terminal in raw
 * mode, chosen by the prefix of the resource string. Send writes every byte. All reads go through
 * Fill, which polls until a deadline and appends one read of up to 4096 bytes to pending.
 * ReadLine, Read and Closed take their bytes from pending, so whatever one call leaves there is
 * seen by the next. Once a read returns end of connection or an error, ended stays set and later
 * calls stop waiting at once.
 */
#include "SimulatorClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

SimulatorClient::SimulatorClient(const std::string& resource)
{
    const std::string tcpPrefix = "TCPIP::127.0.0.1::";
    if (resource.rfind(tcpPrefix, 0) == 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(resource.substr(tcpPrefix.size()))));
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to " + resource);
        const int on = 1;
        // Disabling Nagle's algorithm sends small writes at once, so measured timings reflect the
        // simulator.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } else if (resource.rfind("ASRL/", 0) == 0) {
        // "ASRL" has four characters, so the path starts at the '/': "ASRL/dev/pts/3::INSTR" gives
        // "/dev/pts/3".
        const std::string path = resource.substr(4, resource.find("::") - 4);
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + path);
        termios raw{};
        tcgetattr(fd, &raw);
        // Raw mode turns off echo, line editing and CR/LF translation, so block bytes such as line
        // feeds and NULs pass through unchanged.
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    } else {
        throw std::runtime_error("not a simulator resource: " + resource);
    }
}

SimulatorClient::~SimulatorClient()
{
    if (fd >= 0)
        close(fd);
}

// Partial writes are continued and interrupted writes retried. An error, or a write of zero bytes,
// throws.
void SimulatorClient::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("write to the simulator failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Rounding up means a remainder below one millisecond still waits 1 ms rather than none. A timeout
// or a poll error returns false but leaves ended unset, so a later call can still read.
bool SimulatorClient::Fill(std::chrono::steady_clock::time_point deadline)
{
    if (ended)
        return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd event{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&event, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) {
        ended = true;  // end of the connection, or EIO from a terminal whose other side closed
        return false;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// One deadline covers the whole line, not each chunk. On timeout, a partial line stays in pending.
std::optional<std::string> SimulatorClient::ReadLine(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::size_t end;
    while ((end = pending.find('\n')) == std::string::npos)
        if (!Fill(deadline))
            return std::nullopt;
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return line;
}

std::optional<std::string> SimulatorClient::Query(std::string_view line, std::chrono::milliseconds wait)
{
    Send(std::string(line) + "\n");
    return ReadLine(wait);
}

// If the deadline passes or the connection ends first, fewer than count bytes are returned,
// possibly none.
std::string SimulatorClient::Read(std::size_t count, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (pending.size() < count && Fill(deadline)) {
    }
    std::string bytes = pending.substr(0, count);
    pending.erase(0, bytes.size());
    return bytes;
}

// Incoming bytes are discarded while waiting. The result is false if the peer stays open until the
// deadline, whether it is silent or still sending.
bool SimulatorClient::Closed(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (Fill(deadline))
        pending.clear();
    return ended;
}
