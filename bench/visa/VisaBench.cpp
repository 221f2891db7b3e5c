// The download's exchange, a 21-byte write and a 2-byte read, through the VISA layer against the
// same exchange on a bare descriptor, over loopback TCP and a pseudo-terminal. The far end is a
// thread that reads 21 bytes and answers 2, nothing more.
#include "visa.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Each iteration writes this many bytes, and the Responder reads exactly this many before it
// answers, so the two sides stay in step only while both use this one constant.
constexpr std::size_t kRecordSize = 21;
const ViByte kRecord[kRecordSize] = {':', '1', '0', 'F', 'F', 'E', '0', '0', '0', '0', '1',
                                     '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'};

// Loops because a read on a socket or pseudo-terminal may return fewer bytes than asked for. It
// returns false on end of file or error, and that is how a Responder notices that the near end has
// gone.
bool ReadAll(int fd, ViByte* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Answers "E" 00h to every 21 bytes until the other side goes away.
class Responder {
public:
    // The thread starts at once with its own copy of `fd`. It keeps answering until a read fails
    // or a reply is not written whole.
    explicit Responder(int fd)
        : fd(fd), thread([fd] {
              ViByte record[kRecordSize];
              const ViByte reply[2] = {'E', 0};
              while (ReadAll(fd, record, sizeof record) && write(fd, reply, sizeof reply) == 2) {
              }
          })
    {
    }
    // Joins before closing because the thread still uses `fd`. The join returns only once the near
    // end has been closed or shut down, so every caller ends its side inside the Responder's
    // scope.
    ~Responder()
    {
        thread.join();
        close(fd);
    }

private:
    int fd;
    std::thread thread;
};

// A connected loopback pair: `client` for the caller, the far end answered by a Responder.
struct TcpPair {
    // The zeroed address leaves the port at 0, so the kernel picks a free loopback port.
    // getsockname then reads that port back into `port`.
    TcpPair()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        port = ntohs(address.sin_port);
    }
    ~TcpPair() { close(listener); }
    // Blocks until a client has connected. TCP_NODELAY on this end keeps the 2-byte replies from
    // being held back to coalesce with later data.
    int Accept() const
    {
        const int fd = accept(listener, nullptr, nullptr);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    std::string Resource() const { return "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET"; }

    int listener = -1;
    unsigned port = 0;
};

// A write counts only with exactly VI_SUCCESS. A read counts with any non-negative status, since
// VISA reports some successful reads with positive completion codes.
void Exchange(benchmark::State& state, ViSession vi)
{
    ViByte reply[2];
    ViUInt32 count = 0;
    for (auto _ : state) {
        if (viWrite(vi, kRecord, kRecordSize, &count) != VI_SUCCESS || viRead(vi, reply, 2, &count) < VI_SUCCESS) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}

// The write is not looped, so a short write ends the run as a failure.
void BareExchange(benchmark::State& state, int fd)
{
    ViByte reply[2];
    for (auto _ : state) {
        if (write(fd, kRecord, kRecordSize) != static_cast<ssize_t>(kRecordSize) || !ReadAll(fd, reply, 2)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}

// viOpen comes before Accept: the connection waits in the listen backlog, while calling Accept
// first would block with no client.
void VisaTcp(benchmark::State& state)
{
    TcpPair pair;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    viOpenDefaultRM(&rm);
    if (viOpen(rm, pair.Resource().c_str(), 0, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("open failed");
        return;
    }
    Responder responder(pair.Accept());
    // A lost reply then fails after 2 s instead of hanging the benchmark.
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    Exchange(state, vi);
    viClose(vi);
    viClose(rm);
}

void BareTcp(benchmark::State& state)
{
    TcpPair pair;
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(pair.port));
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        Responder responder(pair.Accept());
        BareExchange(state, client);
        // Without this shutdown the Responder's read never returns, and its destructor's join
        // would wait for ever.
        shutdown(client, SHUT_RDWR);
    }
    close(client);
}

// The master is put in raw mode so the terminal layer passes the record bytes unchanged. VISA
// reaches the slave by its device name.
void VisaPty(benchmark::State& state)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    openpty(&master, &slave, name, nullptr, nullptr);
    termios settings{};
    tcgetattr(master, &settings);
    cfmakeraw(&settings);
    tcsetattr(master, TCSANOW, &settings);
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    viOpenDefaultRM(&rm);
    if (viOpen(rm, ("ASRL" + std::string(name) + "::INSTR").c_str(), 0, 2000, &vi) != VI_SUCCESS) {
        state.SkipWithError("open failed");
        return;
    }
    // This process has no further use for its slave descriptor once the VISA session is open.
    close(slave);
    {
        Responder responder(master);
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
        Exchange(state, vi);
        viClose(vi);
    }
    viClose(rm);
}

// Here the loop itself writes through the slave, so raw mode is set on the slave side. Closing it
// inside the scope lets the Responder's read fail and its join return.
void BarePty(benchmark::State& state)
{
    int master = -1;
    int slave = -1;
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    {
        Responder responder(master);
        BareExchange(state, slave);
        close(slave);
    }
}

// Wall-clock time, because most of each exchange is spent waiting on the other thread, not using
// this one's processor.
BENCHMARK(VisaTcp)->UseRealTime();
BENCHMARK(BareTcp)->UseRealTime();
BENCHMARK(VisaPty)->UseRealTime();
BENCHMARK(BarePty)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Leave the user's visa.ini (aliases, a vendor library) out of the measurement.
    setenv("XDG_CONFIG_HOME", "/dev/null", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
