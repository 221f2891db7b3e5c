/*
 * Collects log text in pending and writes it to the file only on Flush or at destruction. Every
 * method does nothing unless Open succeeded.
 */
#include "TrafficLog.h"

#include "StreamReader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CTrafficLog::~CTrafficLog()
{
    Flush();
    if (fd >= 0)
        close(fd);
}

bool CTrafficLog::Open(const std::string& path)
{
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0;
}

void CTrafficLog::Line(std::string_view text)
{
    if (fd < 0)
        return;
    pending.append(text);
    pending.push_back('\n');
}

void CTrafficLog::Command(const CommandLine& line)
{
    if (fd < 0)
        return;
    // Copies the text between blocks and puts "<N bytes>" at each block's at position;
    // "Diag:int:wrfram 3,700,#13" with a 3-byte block logs as "Diag:int:wrfram 3,700,#13<3
    // bytes>".
    std::string_view text = line.text;
    std::size_t from = 0;
    for (const CommandBlock& block : line.blocks) {
        pending.append(text.substr(from, block.at - from));
        pending += "<" + std::to_string(block.size) + " bytes>";
        from = block.at;
    }
    text.remove_prefix(from);
    // The carriage return of a CR-LF line end is left out.
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    Line(text);
}

void CTrafficLog::Record(const std::vector<std::uint8_t>& record)
{
    if (fd < 0)
        return;
    static const char digits[] = "0123456789ABCDEF";
    pending.push_back(':');
    for (std::uint8_t byte : record) {
        // Each byte becomes two upper-case hex digits, the high half first.
        pending.push_back(digits[byte >> 4]);
        pending.push_back(digits[byte & 0x0F]);
    }
    pending.push_back('\n');
}

void CTrafficLog::Flush()
{
    std::size_t written = 0;
    while (fd >= 0 && written < pending.size()) {
        const ssize_t n = write(fd, pending.data() + written, pending.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // a full disk loses log lines, never the instrument
        written += static_cast<std::size_t>(n);
    }
    // Pending text is cleared even after a failed write, so it cannot pile up.
    pending.clear();
}
