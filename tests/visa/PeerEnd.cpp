#include "PeerEnd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

PeerEnd::PeerEnd(int fd) : fd(fd) {}

// The source is left at -1, so its destructor closes nothing.
PeerEnd::PeerEnd(PeerEnd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

PeerEnd& PeerEnd::operator=(PeerEnd&& other) noexcept
{
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

PeerEnd::~PeerEnd()
{
    Close();
}

void PeerEnd::Send(std::string_view bytes) const
{
    while (!bytes.empty()) {
        // A short write continues from where it stopped, and EINTR retries; a result of 0 or any
        // other error throws.
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("peer write failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string PeerEnd::Receive(std::size_t count, std::chrono::milliseconds wait) const
{
    std::string received;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (received.size() < count) {
        // The deadline covers the whole call, not each read. With count 6 and wait 2000, three
        // bytes at once followed by silence return those three after about two seconds.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        // This reads at most what is still missing, so bytes past count stay for the next call; a
        // result of 0 means the far end closed.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - received.size()));
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

void PeerEnd::Close()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

LoopbackListener::LoopbackListener()
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0 from the zero initialisation, so bind takes a free port, which getsockname
    // reads back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    Close();
}

std::string LoopbackListener::Resource() const
{
    return "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET";
}

PeerEnd LoopbackListener::Accept() const
{
    pollfd entry{fd, POLLIN, 0};
    // This waits up to 5 s for a pending connection instead of blocking forever.
    if (poll(&entry, 1, 5000) != 1)
        throw std::runtime_error("no connection to accept");
    return PeerEnd(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
}

void LoopbackListener::Close()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

PtyPair::PtyPair()
{
    int masterFd = -1;
    char name[256] = {};
    if (openpty(&masterFd, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    master = PeerEnd(masterFd);
    slavePath = name;
    termios settings{};
    // Raw mode on the master means the terminal translates nothing the test sends or receives.
    tcgetattr(masterFd, &settings);
    cfmakeraw(&settings);
    tcsetattr(masterFd, TCSANOW, &settings);
}

PtyPair::~PtyPair()
{
    // master closes itself; only the slave descriptor is closed here.
    if (slave >= 0)
        close(slave);
}

std::string PtyPair::Resource() const
{
    return "ASRL" + slavePath + "::INSTR";
}
