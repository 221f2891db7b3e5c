// The --log file: one line per command line, start byte and download record received.
// Lines are buffered and written out before the replies they caused, so a client that has
// read a reply finds everything up to its request in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine;

class CTrafficLog {
public:
    CTrafficLog() = default;
    CTrafficLog(const CTrafficLog&) = delete;
    CTrafficLog& operator=(const CTrafficLog&) = delete;
    ~CTrafficLog();

    // Creates (or empties) the file; false with errno set when it cannot.
    bool Open(const std::string& path);

    void Line(std::string_view text);
    // The line without its line end, each block's bytes shown as "<N bytes>".
    void Command(const CommandLine& line);
    // The record as the page-file line it came from: ":" and upper-case hex pairs.
    void Record(const std::vector<std::uint8_t>& record);
    void Flush();

private:
    int fd = -1;
    std::string pending;
};
