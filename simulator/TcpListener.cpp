/*
 * Opens a non-blocking listening socket on the loopback address and hands out accepted
 * connections. Listen comes first; Resource and Accept rely on the port and descriptor it sets,
 * and the destructor closes the listening descriptor.
 */
#include "TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

CTcpListener::~CTcpListener()
{
    if (fd >= 0)
        close(fd);
}

std::string CTcpListener::Listen(int wanted)
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("cannot create a socket: ") + std::strerror(errno);
    const int on = 1;
    // SO_REUSEADDR lets the simulator bind its port again while earlier connections are still
    // closing.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(wanted));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0)
        return "cannot listen on 127.0.0.1:" + std::to_string(wanted) + ": " + std::strerror(errno);
    socklen_t size = sizeof address;
    // With a wanted port of 0 the kernel picks one, and reading it back here lets Resource name
    // the real port.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return {};
}

std::string CTcpListener::Resource() const
{
    return "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET";
}

int CTcpListener::Accept()
{
    const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return -1;
    const int on = 1;
    // TCP_NODELAY sends each short reply at once instead of holding it back to join later data.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connection;
}
