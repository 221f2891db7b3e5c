/*
 * Runs the simulator loop on one thread. Start installs signal handling, creates the epoll
 * instance with the signal pipe in it, and opens either the pseudo-terminal or the TCP listener.
 * Run switches between a blocking read for a single busy TCP client and rounds of epoll. Each
 * epoll round resets the watches, waits until the next due reply or pending save, accepts clients,
 * services connections and drops finished ones, replacing a dropped pseudo-terminal with a new
 * one. State is saved after 500 ms without events, and at stop every connection is drained.
 */
#include "Server.h"

#include "StateFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <utility>

namespace {

// At this cap the listener is left unwatched, so further clients wait in the listen backlog.
constexpr std::size_t maxConnections = 16;
constexpr auto idleBeforeSave = std::chrono::milliseconds(500);

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopRequested = 0;
// epoll tags of the two descriptors that are not connections; the signal pipe only wakes
// the loop, which then sees stopRequested.
char signalTag;
char listenerTag;

// Uses only errno and write, so the handler stays async-signal-safe. The byte wakes epoll_wait,
// and the pipe is non-blocking, so a full pipe cannot stall the handler.
void OnSignal(int)
{
    const int saved = errno;
    stopRequested = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

std::string WatchSignals()
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::string("cannot create a pipe: ") + std::strerror(errno);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a peer that has gone fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    return {};
}

void PrintResource(const std::string& resource)
{
    std::printf("%s\n", resource.c_str());
    // Flushed because stdout is fully buffered when it is a pipe, and a reader waits for this
    // line.
    std::fflush(stdout);
}

}  // namespace

CServer::CServer(const SimulatorOptions& options, CInstrument& instrument, CTrafficLog& log)
    : options(options), instrument(instrument), log(log), interpreter(instrument), lastActivity(Clock::now())
{
}

CServer::~CServer()
{
    clients.clear();
    if (epoll >= 0)
        close(epoll);
}

std::string CServer::Start()
{
    if (std::string error = WatchSignals(); !error.empty())
        return error;
    epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0)
        return std::string("cannot create an epoll instance: ") + std::strerror(errno);
    std::uint32_t signalWatched = 0;
    // The signal pipe stays watched for the life of the server, so a local watch state is enough.
    Watch(signalPipe[0], EPOLLIN, signalWatched, &signalTag);
    if (options.pty)
        return OpenTerminal();
    if (std::string error = listener.Listen(options.tcpPort); !error.empty())
        return error;
    PrintResource(listener.Resource());
    return {};
}

std::string CServer::OpenTerminal()
{
    // Any earlier terminal side is closed first, so a client still holding the old terminal sees
    // it gone before the new one is announced.
    terminal.Close();
    if (std::string error = terminal.Open(); !error.empty())
        return error;
    Add(std::make_unique<CConnection>(terminal.TakeMaster(), terminal.TerminalFd(), options, interpreter,
                                      instrument, log));
    PrintResource(terminal.Resource());
    return {};
}

void CServer::Add(std::unique_ptr<CConnection> connection)
{
    clients.push_back(Client{std::move(connection)});
}

void CServer::Accept()
{
    // Accepts until the listener reports no pending client (a negative value) or the connection
    // cap is reached.
    for (int fd; clients.size() < maxConnections && (fd = listener.Accept()) >= 0;)
        Add(std::make_unique<CConnection>(fd, -1, options, interpreter, instrument, log));
}

void CServer::Watch(int fd, std::uint32_t events, std::uint32_t& watched, void* tag)
{
    if (events == watched)
        return;
    epoll_event event{};
    event.events = events;
    event.data.ptr = tag;
    // Not yet registered means ADD, no events means DEL, and anything else means MOD. Both counts
    // being 0 returned earlier.
    const int operation = watched == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    // The watch state is recorded only on success, so a failed epoll_ctl is tried again next
    // round.
    if (epoll_ctl(epoll, operation, fd, &event) == 0)
        watched = events;
}

void CServer::UpdateWatches()
{
    if (!options.pty)
        Watch(listener.Fd(), clients.size() < maxConnections ? std::uint32_t{EPOLLIN} : 0u, listenerWatched, &listenerTag);
    for (Client& client : clients) {
        const CConnection& connection = *client.connection;
        const std::uint32_t events = (connection.WantsInput() ? std::uint32_t{EPOLLIN} : 0u) |
                                     (connection.WantsOutput() ? std::uint32_t{EPOLLOUT} : 0u);
        Watch(connection.Fd(), events, client.watched, client.connection.get());
    }
}

int CServer::Timeout() const
{
    // The time to wake is the earliest reply due on any connection or the pending save deadline.
    Clock::time_point wake = Clock::time_point::max();
    for (const Client& client : clients)
        if (auto due = client.connection->NextDue())
            wake = std::min(wake, *due);
    if (instrument.dirty && !options.statePath.empty())
        wake = std::min(wake, lastActivity + idleBeforeSave);
    // -1 tells epoll_wait to wait with no time limit.
    if (wake == Clock::time_point::max())
        return -1;
    // Rounded up so the loop never wakes before the due time and spins; 1.2 ms left becomes 2.
    // Overdue times clamp to 0, and long waits are capped at 60 s.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60000));
}

void CServer::SaveWhenIdle(Clock::time_point now)
{
    // Saves only when a state path is set, something has changed, and 500 ms have passed without
    // an event.
    if (options.statePath.empty() || !instrument.dirty || now - lastActivity < idleBeforeSave)
        return;
    if (std::string error = SaveState(options.statePath, instrument); !error.empty())
        std::fprintf(stderr, "q880-sim: %s\n", error.c_str());
    instrument.dirty = false;
}

bool CServer::ServeBlocking()
{
    // Applies only to TCP with exactly one client that allows a blocking wait. If nothing arrives,
    // the caller falls back to epoll.
    if (options.pty || clients.size() != 1 || !clients[0].connection->CanWaitBlocking() ||
        !clients[0].connection->WaitForInput())
        return false;
    const Clock::time_point now = Clock::now();
    lastActivity = now;
    // Service returning false means the connection is finished, so the single client is dropped.
    if (!clients[0].connection->Service(false, now))
        clients.clear();
    return true;
}

std::string CServer::ServeEvents(bool& clientBusy)
{
    UpdateWatches();
    // Room for every connection plus the listener and the signal pipe.
    epoll_event events[maxConnections + 2];
    const int ready = epoll_wait(epoll, events, static_cast<int>(std::size(events)), Timeout());
    // EINTR is treated as a round in which nothing was ready.
    if (ready < 0 && errno != EINTR)
        return std::string("epoll_wait failed: ") + std::strerror(errno);
    const Clock::time_point now = Clock::now();
    clientBusy = ready > 0;
    bool accept = false;
    for (int i = 0; i < ready; ++i) {
        // Any event, including a signal byte, counts as activity and postpones the idle save.
        lastActivity = now;
        accept = accept || events[i].data.ptr == &listenerTag;
        // Each event's tag pointer is matched against the connections to find which ones became
        // readable.
        for (Client& client : clients)
            client.readable = client.readable || client.connection.get() == events[i].data.ptr;
    }
    const std::size_t count = clients.size();  // those accepted below are serviced next time round
    if (accept)
        Accept();
    for (std::size_t i = 0; i < count; ++i) {
        // std::exchange passes the readable flag on and clears it for the next round.
        if (clients[i].connection->Service(std::exchange(clients[i].readable, false), now))
            continue;
        // The slot is emptied rather than erased, so the indices of the remaining connections stay
        // valid during the loop.
        clients[i].connection.reset();  // closing the descriptor also ends its watch
        if (options.pty) {
            // A replacement terminal is appended beyond count, so it is first serviced in the next
            // round.
            if (std::string error = OpenTerminal(); !error.empty())
                return error;
        }
    }
    // Drops the slots that were emptied during the loop.
    clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return !c.connection; }),
                  clients.end());
    SaveWhenIdle(now);
    return {};
}

std::string CServer::Run()
{
    // After a blocking wait that saw nothing, an idle client is left to epoll until it speaks.
    bool clientBusy = true;
    while (!stopRequested) {
        // After a blocking wait that saw nothing, clientBusy stays false until epoll reports an
        // event.
        if (clientBusy && ServeBlocking())
            continue;
        if (std::string error = ServeEvents(clientBusy); !error.empty())
            return error;
    }
    const Clock::time_point now = Clock::now();
    // Each connection gets a last chance to handle the input it already received before all of
    // them are closed.
    for (Client& client : clients)
        client.connection->Drain(now);
    clients.clear();
    return {};
}
