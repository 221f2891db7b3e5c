// The instrument's side of a connection under test: raw bytes in and out, nothing interpreted.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class PeerEnd {
public:
    explicit PeerEnd(int fd = -1);
    PeerEnd(PeerEnd&& other) noexcept;
    PeerEnd& operator=(PeerEnd&& other) noexcept;
    ~PeerEnd();

    void Send(std::string_view bytes) const;
    // Up to `count` bytes, fewer when nothing more comes within `wait`.
    std::string Receive(std::size_t count,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) const;
    void Close();
    int Fd() const { return fd; }

private:
    int fd;
};

// A listening socket on 127.0.0.1 with a free port.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    unsigned Port() const { return port; }
    int Fd() const { return fd; }
    std::string Resource() const;  // TCPIP::127.0.0.1::<port>::SOCKET
    PeerEnd Accept() const;        // the connection a viOpen made
    void Close();

private:
    int fd;
    unsigned port;
};

// A pseudo-terminal: the test plays the instrument on the master; the VISA layer opens the
// slave by name. `slave` stays open so the test can look at the line settings.
struct PtyPair {
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    std::string Resource() const;  // ASRL<slave path>::INSTR

    PeerEnd master;
    int slave = -1;
    std::string slavePath;
};
