// Line reading of text files as the instrument's original tools saw them: a text-mode stream,
// where a carriage return right before a line feed is dropped, so CRLF and LF files read alike.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

class CTextReader {
public:
    // Reads from the file's current position; the file stays open and owned by the caller.
    explicit CTextReader(std::FILE* file);

    // The next line up to and including its line feed, at most maxChars characters; the rest
    // of a longer line comes with the next call. False at the end of the file. The view stays
    // valid until the next call.
    bool ReadLine(std::string_view& line, std::size_t maxChars = std::numeric_limits<std::size_t>::max());

    // A read of the file failed (as opposed to reaching its end).
    bool Failed() const { return failed; }

private:
    // Makes sure the buffer holds unread bytes, refilling it once emptied; false at the end of
    // the file or on a failed read.
    bool Fill();
    // A line that runs past what the buffer holds, gathered piece by piece.
    bool ReadPieces(std::string_view& line, std::size_t maxChars);

    std::FILE* file;
    std::vector<char> buffer;
    std::size_t position = 0;
    std::size_t end = 0;
    std::string pending;  // a line that runs across the buffer's end
    bool failed = false;
};
