// An instrument stand-in on a loopback TCP port that answers with given bytes: it takes one
// connection, sends the whole script, closes its sending side and reads whatever the client
// sends until the client closes. Every read of the client thus gets script bytes or, once they
// are used up, the end of the connection at once, so a run never waits for a timeout.
#pragma once

#include <string>
#include <string_view>
#include <thread>

class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // "TCPIP::127.0.0.1::<port>::SOCKET".
    const std::string& Resource() const { return resource; }

    // Serves the next connection with `script` on a thread of its own.
    void Serve(std::string_view script);
    // Waits until the client has closed; a connection that never came is given up.
    void Finish();

private:
    void Run(std::string script);
    // Waits for `events` on fd or the stop signal; false on the stop signal.
    bool WaitFor(int fd, short events);

    int listener = -1;
    int stopPipe[2] = {-1, -1};
    std::string resource;
    std::thread server;
};
