/*
 * Rewinds the stream, then appends 4096-byte fread chunks to a string until a read returns
 * nothing.
 */
#include "StreamText.h"

std::string StreamText(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    return text;
}
