/*
 * Connects to a TCP host and port and serves the connection as a transport. Open resolves the
 * host, then tries each address in turn under one deadline through Connect. Connect returns a
 * blocking socket with Nagle's delay off. Sends and most receives make single calls non-blocking
 * with MSG_DONTWAIT. ReceiveFirst instead lets a blocking recv wait, caching the session timeout
 * in receiveTimeoutMs so setsockopt runs only when that timeout changes.
 */
#include "TcpTransport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace visa {

namespace {

// Starts a non-blocking connection and waits for it; returns the socket, now blocking, or -1
// with errno set (ETIMEDOUT when the deadline passed).
int Connect(const addrinfo& address, const Deadline& deadline)
{
    // Non-blocking so that connect returns at once and the wait for it can be bounded by the
    // deadline.
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0)
        return -1;
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // Wait's result is read as 0 for a timeout, negative for a failure with errno set,
            // otherwise the ready events.
            const int events = deadline.Wait(fd, POLLOUT);
            socklen_t length = sizeof error;
            if (events == 0)
                error = ETIMEDOUT;
            else if (events < 0)
                error = errno;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    // Once connected, O_NONBLOCK is cleared so the plain recv in ReceiveFirst blocks; failing to
    // clear it fails the connect.
    const int flags = error == 0 ? fcntl(fd, F_GETFL) : -1;
    if (error == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        error = errno;
    if (error != 0) {
        close(fd);
        // errno is set again after close, which could have changed it.
        errno = error;
        return -1;
    }
    const int on = 1;
    // A failure here is ignored; the connection then keeps Nagle's delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

TcpTransport::TcpTransport(int fd, std::string where)
    : FdTransport(fd, std::move(where))
{
}

ViStatus TcpTransport::Open(const std::string& host, unsigned port, ViUInt32 timeoutMs,
                            std::unique_ptr<Transport>& transport, std::string& detail)
{
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    // The port goes in as a numeric service string; AF_UNSPEC lets both IPv4 and IPv6 addresses
    // come back.
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses);
    if (resolved != 0) {
        detail = "The host name " + host + " could not be resolved: " + gai_strerror(resolved) + ".";
        return VI_ERROR_RSRC_NFOUND;
    }
    // One deadline for all addresses, so the whole connect takes at most timeoutMs however many
    // addresses the host has.
    const Deadline deadline(timeoutMs);
    int fd = -1;
    int error = 0;
    for (const addrinfo* address = addresses; address != nullptr && fd < 0; address = address->ai_next) {
        fd = Connect(*address, deadline);
        // Only the most recent address's error is kept for the report.
        if (fd < 0)
            error = errno;
    }
    freeaddrinfo(addresses);
    if (fd >= 0) {
        transport.reset(new TcpTransport(fd, where));
        return VI_SUCCESS;
    }
    // ETIMEDOUT comes both from the deadline and from the system, and either way becomes
    // VI_ERROR_TMO.
    if (error == ETIMEDOUT) {
        detail = "No answer from " + where + " within " + std::to_string(timeoutMs) + " ms.";
        return VI_ERROR_TMO;
    }
    if (error == ECONNREFUSED)
        detail = "Connection refused by " + where + ": nothing listens on that port.";
    else
        detail = "Could not connect to " + where + ": " + std::strerror(error) + ".";
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus TcpTransport::SetLineAttribute(ViAttr, ViAttrState)
{
    return VI_ERROR_NSUP_ATTR;
}

ssize_t TcpTransport::SendSome(const ViByte* data, std::size_t size)
{
    // MSG_NOSIGNAL: a closed connection is a status for the caller, not a SIGPIPE.
    return send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

ssize_t TcpTransport::ReceiveNow(ViByte* data, std::size_t size)
{
    // MSG_DONTWAIT makes this one call non-blocking although the socket itself blocks.
    return recv(fd, data, size, MSG_DONTWAIT);
}

ViStatus TcpTransport::ReceiveFirst(ViByte* data, std::size_t size, const Deadline& deadline,
                                    std::size_t& received)
{
    // SO_RCVTIMEO of zero waits without end, so an immediate timeout only polls.
    const ViUInt32 timeoutMs = TimeoutMs();
    if (timeoutMs == VI_TMO_IMMEDIATE)
        return ReceiveSome(data, size, deadline, received);
    // Example: 2500 ms becomes 2 s and 500000 µs; VI_TMO_INFINITE leaves the timeval zero, which
    // makes recv wait without end.
    if (timeoutMs != receiveTimeoutMs) {
        timeval wait{};
        if (timeoutMs != VI_TMO_INFINITE) {
            wait.tv_sec = static_cast<time_t>(timeoutMs / 1000);
            wait.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000 * 1000);
        }
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
            return ReceiveSome(data, size, deadline, received);
        receiveTimeoutMs = timeoutMs;
    }
    const ssize_t n = recv(fd, data, size, 0);
    // With SO_RCVTIMEO set, EAGAIN means the timeout expired with nothing received.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return VI_ERROR_TMO;
    // Interrupted: the rest of the time is waited out against the deadline.
    if (n < 0 && errno == EINTR)
        return ReceiveSome(data, size, deadline, received);
    return Received(n, received);
}

bool TcpTransport::DiscardInput()
{
    ViByte scratch[4096];
    for (;;) {
        // Reads until the socket has nothing more, throwing each chunk away.
        const ssize_t n = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0)
            continue;
        // A closed connection is reported by the next read, not by the flush.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        // EINTR retries the read; any other error fails the flush.
        if (errno != EINTR)
            return false;
    }
}

bool TcpTransport::DiscardOutput()
{
    // What the system has accepted for sending cannot be taken back.
    return true;
}

}  // namespace visa
