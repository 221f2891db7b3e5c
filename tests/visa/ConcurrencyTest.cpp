// Sessions used on worker threads while other threads open and close theirs.
#include "PeerEnd.h"
#include "VisaTest.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sends back every byte it receives, on every connection, until destroyed.
class EchoServer {
public:
    // The acceptor is the last member, so by the time Serve runs, the listener, its fd and the
    // connections vector already exist.
    EchoServer()
        : acceptor([this] { Serve(); })
    {
    }

    ~EchoServer()
    {
        // Wakes the blocked accept; connections end when their clients close.
        shutdown(listenerFd, SHUT_RDWR);
        // Only the acceptor thread grows connections, so the vector is walked only after that
        // thread has ended.
        acceptor.join();
        for (std::thread& connection : connections)
            connection.join();
    }

    std::string Resource() const { return listener.Resource(); }

private:
    void Serve()
    {
        for (;;) {
            const int fd = accept(listenerFd, nullptr, nullptr);
            // accept fails once the destructor has shut the socket down, which ends the loop.
            if (fd < 0)
                return;
            // Each connection gets its own thread. The PeerEnd owns fd and closes it after the
            // client closes and read returns 0.
            connections.emplace_back([fd] {
                PeerEnd peer(fd);
                char bytes[4096];
                for (ssize_t n = read(fd, bytes, sizeof bytes); n > 0; n = read(fd, bytes, sizeof bytes))
                    peer.Send(std::string_view(bytes, static_cast<std::size_t>(n)));
            });
        }
    }

    LoopbackListener listener;
    const int listenerFd = listener.Fd();
    std::vector<std::thread> connections;
    std::thread acceptor;
};

TEST_F(VisaTest, ThreadsOpenUseAndCloseTheirOwnSessions)
{
    EchoServer server;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Four threads run 25 rounds each: a hundred open, query and close cycles on the same manager.
    // Each command text is unique, so a reply crossed between sessions is caught.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                ViSession vi = VI_NULL;
                if (viOpen(rm, server.Resource().c_str(), 0, 5000, &vi) != VI_SUCCESS) {
                    ++failures;
                    continue;
                }
                // The 5000 ms timeout keeps a slow echo under load from counting as a failure.
                viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000);
                const std::string command = "PING " + std::to_string(t) + "." + std::to_string(i);
                ViChar reply[64];
                ViUInt32 size = sizeof reply;
                // The echo returns the command with its newline, so the reply must equal the
                // command plus "\n".
                if (viQueryf(vi, "%s\n", "%#t", command.c_str(), &size, reply) != VI_SUCCESS ||
                    reply != command + "\n")
                    ++failures;
                viClose(vi);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(VisaTest, SessionClosedDuringAReadOnAnotherThread)
{
    LoopbackListener listener;
    // The timeout is 300 ms and the peer never sends, so the worker's read can only end by timeout
    // or by the close.
    const ViSession vi = Open(listener.Resource(), 300);
    PeerEnd peer = listener.Accept();
    ViStatus readStatus = VI_SUCCESS;
    std::thread worker([&] {
        ViByte buffer[4];
        ViUInt32 count = 0;
        readStatus = viRead(vi, buffer, sizeof buffer, &count);
    });
    // This gives the worker time to enter viRead before the close.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    worker.join();
    // The close does not cut the read short with a different status: it still ends as a timeout.
    EXPECT_EQ(readStatus, VI_ERROR_TMO);
    ViByte byte = 0;
    // The handle is invalid after the close.
    EXPECT_EQ(viRead(vi, &byte, 1, nullptr), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaTest, ClosingTheResourceManagerClosesItsSessions)
{
    LoopbackListener listener;
    ViSession manager = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&manager), VI_SUCCESS);
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(manager, listener.Resource().c_str(), 0, 2000, &vi), VI_SUCCESS);
    PeerEnd peer = listener.Accept();
    // Closing the manager ends vi as well, so using vi afterwards reports an invalid object.
    EXPECT_EQ(viClose(manager), VI_SUCCESS);
    EXPECT_EQ(viPrintf(vi, "X\n"), VI_ERROR_INV_OBJECT);
    // The connection is gone too.
    EXPECT_EQ(peer.Receive(1, 2s), "");
}

}  // namespace
