#include "Server.h"

#include "StateFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::size_t maxConnections = 16;
constexpr auto idleBeforeSave = std::chrono::milliseconds(500);

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

std::string WatchSignals()
{
    if (pipe(signalPipe) != 0)
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    for (int fd : signalPipe)
        fcntl(fd, F_SETFD, FD_CLOEXEC), fcntl(fd, F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return {};
}

void PrintResource(const std::string& resource)
{
    std::printf("%s\n", resource.c_str());
    std::fflush(stdout);
}

}  // namespace

CServer::CServer(const SimulatorOptions& options, CInstrument& instrument, CTrafficLog& log)
    : options(options), instrument(instrument), log(log), interpreter(instrument), lastActivity(Clock::now())
{
}

std::string CServer::Start()
{
    if (std::string error = WatchSignals(); !error.empty())
        return error;
    if (options.pty)
        return OpenTerminal();
    if (std::string error = listener.Listen(options.tcpPort); !error.empty())
        return error;
    PrintResource(listener.Resource());
    return {};
}

std::string CServer::OpenTerminal()
{
    terminal.Close();
    if (std::string error = terminal.Open(); !error.empty())
        return error;
    connections.push_back(std::make_unique<CConnection>(terminal.TakeMaster(), terminal.TerminalFd(), options, interpreter,
                                                        instrument, log));
    PrintResource(terminal.Resource());
    return {};
}

void CServer::Accept()
{
    for (int fd; connections.size() < maxConnections && (fd = listener.Accept()) >= 0;)
        connections.push_back(std::make_unique<CConnection>(fd, -1, options, interpreter, instrument, log));
}

void CServer::SaveWhenIdle(Clock::time_point now)
{
    if (options.statePath.empty() || !instrument.dirty || now - lastActivity < idleBeforeSave)
        return;
    if (std::string error = SaveState(options.statePath, instrument); !error.empty())
        std::fprintf(stderr, "q880-sim: %s\n", error.c_str());
    instrument.dirty = false;
}

std::string CServer::Run()
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({signalPipe[0], POLLIN, 0});
        const bool accepting = !options.pty && connections.size() < maxConnections;
        fds.push_back({accepting ? listener.Fd() : -1, POLLIN, 0});
        Clock::time_point wake = Clock::time_point::max();
        for (const auto& connection : connections) {
            const short events = static_cast<short>((connection->WantsInput() ? POLLIN : 0) |
                                                    (connection->WantsOutput() ? POLLOUT : 0));
            fds.push_back({events != 0 ? connection->Fd() : -1, events, 0});
            if (auto due = connection->NextDue())
                wake = std::min(wake, *due);
        }
        if (instrument.dirty && !options.statePath.empty())
            wake = std::min(wake, lastActivity + idleBeforeSave);
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return std::string("poll failed: ") + std::strerror(errno);
        const Clock::time_point now = Clock::now();
        if (ready > 0)
            lastActivity = now;
        if (ready > 0 && fds[0].revents != 0)
            break;
        if (ready > 0 && fds[1].revents != 0)
            Accept();
        // Connections accepted just now have no entry in `fds` yet.
        for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
            const bool readable = (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            if (connections[i]->Service(readable, now))
                continue;
            const bool wasTerminal = options.pty;
            connections[i].reset();
            if (wasTerminal) {
                if (std::string error = OpenTerminal(); !error.empty())
                    return error;
            }
        }
        connections.erase(std::remove(connections.begin(), connections.end(), nullptr), connections.end());
        SaveWhenIdle(now);
    }
    const Clock::time_point now = Clock::now();
    for (const auto& connection : connections)
        connection->Drain(now);
    connections.clear();
    return {};
}
