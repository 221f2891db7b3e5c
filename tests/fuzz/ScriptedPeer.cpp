/*
 * The constructor binds a listener to a loopback port the system chooses and opens a stop pipe.
 * Serve runs Run on a thread that accepts one connection, sends the script and drains what the
 * client sends. Finish writes one byte to the pipe to wake any poll in Run or WaitFor, joins the
 * thread and reads the byte back. Serve calls Finish first, so only one server thread runs at a
 * time.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

ScriptedPeer::ScriptedPeer()
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is zero, so bind takes a free port, and getsockname reads it back for
    // the resource string.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || pipe2(stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot listen on the loopback interface");
    resource = "TCPIP::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
}

ScriptedPeer::~ScriptedPeer()
{
    Finish();
    close(listener);
    close(stopPipe[0]);
    close(stopPipe[1]);
}

void ScriptedPeer::Serve(std::string_view script)
{
    Finish();
    server = std::thread(&ScriptedPeer::Run, this, std::string(script));
}

void ScriptedPeer::Finish()
{
    if (!server.joinable())
        return;
    const char stop = 0;
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &stop, 1);
    server.join();
    char drained;
    // This empties the pipe of its one stop byte, so the next Serve's polls do not see a stale
    // signal.
    while (read(stopPipe[0], &drained, 1) < 0 && errno == EINTR) {
    }
}

bool ScriptedPeer::WaitFor(int fd, short events)
{
    pollfd fds[2] = {{fd, events, 0}, {stopPipe[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    return fds[1].revents == 0;
}

void ScriptedPeer::Run(std::string script)
{
    if (!WaitFor(listener, POLLIN))
        return;
    // The socket is non-blocking, so poll alone decides when read or send may run.
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0)
        return;
    std::size_t sent = 0;
    // With nothing to send, the client sees the end of the connection on its first read.
    if (script.empty())
        shutdown(connection, SHUT_WR);
    char sink[4096];
    // Reads while it sends, so a client that writes much before it reads cannot stall both.
    for (bool open = true; open;) {
        const bool sending = sent < script.size();
        // POLLOUT is asked for only while bytes remain, since a writable socket would otherwise
        // make poll return at once forever.
        pollfd fds[2] = {{connection, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Finish comes after the client has closed: what it sent last no longer matters.
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(connection, sink, sizeof sink);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                open = false;
        }
        if (open && sending && (fds[0].revents & POLLOUT)) {
            const ssize_t n = send(connection, script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                open = false;
            // After the last byte is sent, only the write side is shut, and the loop keeps reading
            // until the client closes.
            if (sent == script.size())
                shutdown(connection, SHUT_WR);
        }
    }
    close(connection);
}
