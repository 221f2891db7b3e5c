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

bool CTextReader::ReadLine(std::string& line, std::size_t maxChars)
{
    line.clear();
    while (line.size() < maxChars && Fill()) {
        const char* start = buffer.data() + position;
        const std::size_t available = std::min(end - position, maxChars - line.size());
        const void* lineFeed = std::memchr(start, '\n', available);
        const std::size_t taken =
            lineFeed ? static_cast<const char*>(lineFeed) - start + 1 : available;
        line.append(start, taken);
        position += taken;
        if (lineFeed) {
            if (line.size() >= 2 && line[line.size() - 2] == '\r')
                line.erase(line.size() - 2, 1);
            return true;
        }
    }
    // A full piece ending in CR whose line feed follows: the pair counts as one line end.
    if (!line.empty() && line.back() == '\r' && Fill() && buffer[position] == '\n') {
        line.back() = '\n';
        ++position;
    }
    return !line.empty();
}
