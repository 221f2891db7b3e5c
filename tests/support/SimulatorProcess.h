// Runs q880-sim for a test: starts it with the given arguments plus a --log file of its own,
// reads the resource string it prints, and ends it (SIGTERM) at Stop() or destruction.
// The simulator writes each log line before the reply it causes, so once a client has read a
// reply, LogLines() holds everything up to that request; after Stop() it holds everything.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class SimulatorProcess {
public:
    // Throws std::runtime_error when the simulator does not start or prints no resource.
    explicit SimulatorProcess(std::vector<std::string> args);
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    static std::string ExecutablePath();

    // "TCPIP::127.0.0.1::<port>::SOCKET" or "ASRL<terminal>::INSTR"; after NextResource()
    // the newest one.
    const std::string& Resource() const { return resource; }
    // Waits for the further resource line printed when a dropped pseudo-terminal is replaced.
    const std::string& NextResource(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    const std::string& LogPath() const { return logPath; }
    std::vector<std::string> LogLines() const;
    pid_t Pid() const { return pid; }
    // Ends the simulator (SIGTERM, SIGKILL if it has not ended within 10 s) and returns its
    // exit status (128 + signal when killed). Later calls return the same status.
    int Stop();

private:
    std::string ReadLine(std::chrono::milliseconds timeout);
    // Stops the simulator and removes what it left.
    void Release();

    std::string folder;
    std::string logPath;
    std::string resource;
    std::string pending;  // bytes of standard output not yet taken as lines
    pid_t pid = -1;
    int output = -1;
    int status = -1;
};
