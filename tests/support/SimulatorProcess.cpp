/*
 * Runs the simulator executable as a child process with posix_spawn and reads its standard output
 * through a pipe. The constructor makes a private temporary folder for the log and appends --log
 * to the arguments. It then spawns the child and waits up to 10 s for the first output line, which
 * becomes the resource string. ReadLine keeps partial output in pending, so NextResource can take
 * later lines as they arrive. Release serves both the failing constructor and the destructor: it
 * stops the child, closes the pipe and removes the folder. Stop caches the exit status so that
 * later calls return it unchanged.
 */
#include "SimulatorProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::string SimulatorProcess::ExecutablePath()
{
    return Q880_SIM_PATH;
}

SimulatorProcess::SimulatorProcess(std::vector<std::string> args)
{
    // mkdtemp replaces the trailing XXXXXX in place, so pattern afterwards holds the real name of
    // the folder it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "q880-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for the simulator's log");
    folder = pattern;
    logPath = folder + "/traffic.log";

    // posix_spawn runs argv[0], so the executable path must come first and also serves as the
    // child's own argv[0].
    args.insert(args.begin(), ExecutablePath());
    args.push_back("--log");
    args.push_back(logPath);
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must stay unchanged until posix_spawn has
    // copied them.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of the child, while the dup2 action gives the child a copy of
    // the write end as stdout without that flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe for the simulator");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The test's own sockets and terminals must not stay open in the simulator.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that read returns 0 once the child exits; otherwise
    // ReadLine would wait out its whole timeout.
    close(pipeEnds[1]);
    output = pipeEnds[0];
    if (error != 0) {
        // No child exists, so pid is reset before Release so that Stop does not signal anyone.
        pid = -1;
        Release();
        throw std::runtime_error("cannot start " + ExecutablePath() + ": " + std::strerror(error));
    }
    resource = ReadLine(std::chrono::seconds(10));
    if (resource.empty()) {
        Release();
        // Release has already run Stop, so status holds the exit status of a simulator that died
        // before printing.
        throw std::runtime_error("q880-sim printed no resource string (status " + std::to_string(status) + ")");
    }
}

SimulatorProcess::~SimulatorProcess()
{
    Release();
}

void SimulatorProcess::Release()
{
    Stop();
    if (output >= 0)
        close(output);
    output = -1;
    std::error_code ignored;
    // The error_code overload keeps a missing folder from throwing inside the destructor.
    std::filesystem::remove_all(folder, ignored);
}

std::string SimulatorProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A line that is already buffered is returned without polling, so several lines that
        // arrived in one read are handed out one per call.
        if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{output, POLLIN, 0};
        // A timeout or a poll failure yields an empty string, and callers treat an empty result as
        // no line.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char chunk[512];
        const ssize_t n = read(output, chunk, sizeof chunk);
        // A return of 0 means end of file: the simulator has exited and its stdout is closed.
        if (n <= 0)
            return {};
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

const std::string& SimulatorProcess::NextResource(std::chrono::milliseconds timeout)
{
    std::string line = ReadLine(timeout);
    if (line.empty())
        throw std::runtime_error("q880-sim printed no further resource string");
    resource = std::move(line);
    return resource;
}

std::vector<std::string> SimulatorProcess::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream file(logPath, std::ios::binary);
    // Reads whatever the log holds at this moment; a missing file yields an empty vector.
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

int SimulatorProcess::Stop()
{
    if (pid < 0)
        return status;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int waitStatus = 0;
    pid_t ended = 0;
    // WNOHANG polling every 2 ms lets the 10 s deadline be checked; a blocking wait would hang on
    // a simulator that ignores SIGTERM.
    while ((ended = waitpid(pid, &waitStatus, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            ended = waitpid(pid, &waitStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid = -1;
    // A failed waitpid leaves no usable status, so -1 is reported.
    if (ended < 0)
        status = -1;
    else
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return status;
}
