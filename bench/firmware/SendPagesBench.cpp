// Records per second of a firmware download: SendPages against q880-sim, and in the same run a
// bare loop that writes the same record bytes and reads the two-byte replies from a bare
// responder, over TCP loopback and over a pseudo-terminal.
// Each is run several times, alternating, and the best rate is kept: on a shared machine the
// slower runs measure the neighbours, not the code. Every record is a round trip between
// processes, so an idle processor's wake-up latency (tens of microseconds on a virtual machine
// that halts its idle processors) would swamp what the code costs: the run asks for the lowest
// wake-up latency while it lasts, as latency benchmarks do, when it may.
// Usage: sendpages-bench [records per page, default 4096] [runs, default 5]
#include "BenchImage.h"
#include "FirmwareDownloader.h"
#include "TextReader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Record = std::vector<unsigned char>;

// The records a download sends, as raw bytes, taken from prepared page files.
std::vector<Record> RecordsOf(const std::string& image)
{
    CPageSet pages;
    std::string error;
    if (!pages.Prepare(image, false, false, error))
        throw std::runtime_error(error);
    std::vector<Record> records;
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot) {
        if (pages.LineCount(slot) <= 2)
            continue;
        std::rewind(pages.PageFile(slot));
        CTextReader reader(pages.PageFile(slot));
        std::string_view line;
        Record record;
        while (reader.ReadLine(line, CPageSet::kMaxRecordLength + 1)) {
            if (CFirmwareDownloader::RecordOf(line, record))
                records.push_back(record);
        }
    }
    return records;
}

bool ReadFull(int fd, unsigned char* buffer, std::size_t count)
{
    while (count > 0) {
        const ssize_t got = read(fd, buffer, count);
        if (got <= 0)
            return false;
        buffer += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void WriteFull(int fd, const unsigned char* buffer, std::size_t count)
{
    while (count > 0) {
        const ssize_t put = write(fd, buffer, count);
        if (put <= 0)
            return;
        buffer += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Answers the start byte and every record "E" 00h, twice more after a page's closing record.
void BareResponder(int fd)
{
    static constexpr unsigned char kGood[2] = {'E', 0};
    unsigned char buffer[300];
    if (!ReadFull(fd, buffer, 1))
        return;
    WriteFull(fd, kGood, 2);
    while (ReadFull(fd, buffer, 1) && ReadFull(fd, buffer + 1, buffer[0] + 4u)) {
        const unsigned type = buffer[3];
        WriteFull(fd, kGood, 2);
        if (type == 0x01 || type == 0x0F) {
            WriteFull(fd, kGood, 2);
            WriteFull(fd, kGood, 2);
        }
        if (type == 0x0F)
            return;
    }
}

double BareLoop(int fd, const std::vector<Record>& records)
{
    const auto start = Clock::now();
    const unsigned char startByte = 'a';
    unsigned char reply[2];
    WriteFull(fd, &startByte, 1);
    ReadFull(fd, reply, 2);
    for (const Record& record : records) {
        WriteFull(fd, record.data(), record.size());
        ReadFull(fd, reply, 2);
        if (record[3] == 0x01 || record[3] == 0x0F) {
            ReadFull(fd, reply, 2);
            ReadFull(fd, reply, 2);
        }
    }
    return records.size() / std::chrono::duration<double>(Clock::now() - start).count();
}

// The responder runs in a process of its own, as q880-sim does: in a thread beside the loop it
// competes with it for the same scheduler slot and the figures swing wildly.
template <typename Respond>
pid_t StartResponder(Respond respond)
{
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        respond();
        _exit(0);
    }
    return pid;
}

double BareOverTcp(const std::vector<Record>& records)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const pid_t responder = StartResponder([listener] {
        const int peer = accept(listener, nullptr, nullptr);
        const int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        BareResponder(peer);
    });
    close(listener);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const double rate = BareLoop(client, records);
    waitpid(responder, nullptr, 0);
    close(client);
    return rate;
}

double BareOverPty(const std::vector<Record>& records)
{
    int master = -1;
    int slave = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
        throw std::runtime_error("openpty");
    const pid_t responder = StartResponder([master, slave] {
        close(slave);
        BareResponder(master);
    });
    close(master);
    const double rate = BareLoop(slave, records);
    waitpid(responder, nullptr, 0);
    close(slave);
    return rate;
}

// Starts q880-sim on the transport; returns its pid and resource string.
std::pair<pid_t, std::string> StartSimulator(const char* transport)
{
    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        if (std::string(transport) == "tcp")
            execl(Q880_SIM_PATH, "q880-sim", "--tcp", "0", static_cast<char*>(nullptr));
        else
            execl(Q880_SIM_PATH, "q880-sim", "--pty", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string resource;
    char c;
    while (read(output[0], &c, 1) == 1 && c != '\n')
        resource += c;
    close(output[0]);
    return {pid, resource};
}

double SendPagesRate(const char* transport, const std::string& image, int& recordsSent)
{
    const auto [pid, resource] = StartSimulator(transport);
    double rate = 0;
    {
        CFirmwareDownloader downloader(resource, image, false, true, false);
        if (!downloader.Open())
            throw std::runtime_error(downloader.GetErrorText());
        downloader.Start();
        while (downloader.IsPreparing() && !downloader.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto start = Clock::now();
        while (!downloader.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (downloader.HasError())
            throw std::runtime_error(downloader.GetErrorText());
        recordsSent = downloader.RecordsSent();
        rate = recordsSent / std::chrono::duration<double>(Clock::now() - start).count();
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return rate;
}

// Holds the processors out of their deep idle states until the program ends.
// Needs write access to /dev/cpu_dma_latency (normally root); -1 without it.
int HoldLowestWakeUpLatency()
{
    const int fd = open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
    const std::int32_t microseconds = 0;
    if (fd >= 0 && write(fd, &microseconds, sizeof microseconds) != sizeof microseconds) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    const int recordsPerPage = argc > 1 ? std::atoi(argv[1]) : 4096;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int latencyHold = HoldLowestWakeUpLatency();
    std::printf(latencyHold >= 0 ? "wake-up latency held at 0 us\n"
                                 : "wake-up latency not held (no access to /dev/cpu_dma_latency): "
                                   "the figures include waking idle processors\n");
    std::string image;
    try {
        image = WriteBenchImage({0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}, recordsPerPage);
        const std::vector<Record> records = RecordsOf(image);
        for (const char* transport : {"tcp", "pty"}) {
            int sent = 0;
            double engine = 0;
            double bare = 0;
            for (int run = 0; run < runs; ++run) {
                engine = std::max(engine, SendPagesRate(transport, image, sent));
                bare = std::max(bare, std::string(transport) == "tcp" ? BareOverTcp(records) : BareOverPty(records));
            }
            std::printf("%s: SendPages %d records, %.0f records/s; bare loop %zu records, %.0f records/s; "
                        "ratio %.0f%%\n",
                        transport, sent, engine, records.size(), bare, 100 * engine / bare);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sendpages-bench: %s\n", failure.what());
        if (!image.empty())
            unlink(image.c_str());
        return 1;
    }
    unlink(image.c_str());
    return 0;
}
