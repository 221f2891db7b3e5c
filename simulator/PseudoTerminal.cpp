/*
 * Creates a pseudo-terminal pair and sets the terminal side to raw mode, so client bytes pass
 * without echo, line editing or newline translation. The master is made non-blocking, and both
 * descriptors are marked close-on-exec.
 */
#include "PseudoTerminal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

CPseudoTerminal::~CPseudoTerminal()
{
    Close();
}

std::string CPseudoTerminal::Open()
{
    char name[256] = {};
    if (openpty(&master, &terminal, name, nullptr, nullptr) != 0)
        return std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    termios raw{};
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminal, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    path = name;
    return {};
}

int CPseudoTerminal::TakeMaster()
{
    const int fd = master;
    // Leaving master at -1 keeps Close and the destructor from closing a descriptor that the
    // connection now owns.
    master = -1;
    return fd;
}

void CPseudoTerminal::Close()
{
    if (master >= 0)
        close(master);
    if (terminal >= 0)
        close(terminal);
    // Both are reset so that a second Close, or the destructor after Close, does nothing.
    master = terminal = -1;
}
