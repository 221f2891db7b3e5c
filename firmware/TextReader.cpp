/*
 * Reads a file line by line through a 64 KiB buffer. ReadLine hands out a view straight into the
 * buffer when a whole line lies there; otherwise ReadPieces gathers the line into a separate
 * string, refilling the buffer through Fill, which reads only once every buffered byte is used.
 * Both paths turn a CR right before an LF into a single LF.
 */
#include "TextReader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

CTextReader::CTextReader(std::FILE* file)
    : file(file), buffer(kBufferSize)
{
}

bool CTextReader::Fill()
{
    if (position < end)
        return true;
    position = 0;
    end = std::fread(buffer.data(), 1, buffer.size(), file);
    if (end == 0 && std::ferror(file))
        failed = true;
    return end > 0;
}

bool CTextReader::ReadLine(std::string_view& line, std::size_t maxChars)
{
    // Most lines lie whole in the buffer and are handed out where they are.
    char* start = buffer.data() + position;
    // On the first call, and whenever the buffer is used up, limit is 0 and the search fails, so
    // ReadPieces does the refill. A line with no LF within maxChars also goes there.
    const std::size_t limit = std::min(end - position, maxChars);
    auto* lineFeed = static_cast<char*>(std::memchr(start, '\n', limit));
    if (lineFeed == nullptr)
        return ReadPieces(line, maxChars);
    std::size_t length = lineFeed - start + 1;
    position += length;
    // The CR is overwritten with LF and the view shortened by one, so "ab\r\n" (4 bytes) is handed
    // out as "ab\n" (3 bytes). The buffer itself is changed in place.
    if (length >= 2 && lineFeed[-1] == '\r') {
        lineFeed[-1] = '\n';
        --length;
    }
    line = {start, length};
    return true;
}

bool CTextReader::ReadPieces(std::string_view& line, std::size_t maxChars)
{
    pending.clear();
    while (pending.size() < maxChars && Fill()) {
        const char* start = buffer.data() + position;
        const std::size_t available = std::min(end - position, maxChars - pending.size());
        const void* lineFeed = std::memchr(start, '\n', available);
        const std::size_t taken = lineFeed ? static_cast<const char*>(lineFeed) - start + 1 : available;
        pending.append(start, taken);
        position += taken;
        if (lineFeed) {
            if (pending.size() >= 2 && pending[pending.size() - 2] == '\r')
                pending.erase(pending.size() - 2, 1);
            line = pending;
            return true;
        }
    }
    // A full piece ending in CR whose line feed follows: the pair counts as one line end.
    if (!pending.empty() && pending.back() == '\r' && Fill() && buffer[position] == '\n') {
        pending.back() = '\n';
        ++position;
    }
    line = pending;
    return !pending.empty();
}
