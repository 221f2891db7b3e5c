// Cuts the bytes a client sends into command lines (with IEEE 488.2 definite-length blocks
// read by their length, whatever bytes they hold), the download's single start bytes and its
// raw records. Bytes are buffered, so input may arrive in any pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CommandBlock {
    std::size_t at = 0;    // position in CommandLine::text right after the block's header
    std::size_t size = 0;  // the length its header announced
    std::string data;      // the bytes, when within the bound
};

struct CommandLine {
    std::string text;  // the line without its line feed; block data taken out
    std::vector<CommandBlock> blocks;
    bool tooLong = false;  // text or a block ran past its bound; what ran over is dropped
};

struct StreamEvent {
    enum class Kind { Line, Probe, MainStart, LoaderStart, Record };
    Kind kind = Kind::Line;
    CommandLine line;                  // Line
    char startByte = 0;                // MainStart: 'a' or 'b'
    std::vector<std::uint8_t> record;  // Record: length, address, type, data, checksum
};

class CStreamReader {
public:
    static constexpr std::size_t maxTextLength = 4096;
    static constexpr std::size_t maxBlockLength = 65536;
    static const std::uint8_t loaderHandshake[11];

    void Feed(const char* data, std::size_t size);
    // The next complete event, false when more bytes are needed.
    bool Next(StreamEvent& event);
    // Records are read between a download's start and its end; command lines otherwise.
    void SetRecordMode(bool records);

private:
    enum class LineState { Start, Text, BlockDigitCount, BlockLength, BlockData };

    bool NextRecord(StreamEvent& event);
    bool NextLine(StreamEvent& event);
    // At the start of a line: the probe, a main start byte or the loader bytes.
    // Returns 1 for an event, 0 for no special sequence, -1 when more bytes must come first.
    int LineStartEvent(StreamEvent& event);
    void AppendText(char c);
    std::size_t Available() const { return buffer.size() - readPos; }

    std::string buffer;
    std::size_t readPos = 0;
    bool recordMode = false;

    LineState state = LineState::Start;
    CommandLine line;
    std::size_t lengthDigits = 0;
    std::size_t blockRemaining = 0;
    bool blockKept = true;
};
