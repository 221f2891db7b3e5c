/*
 * Turns the bytes a client sends into events. Feed appends them to one buffer, and Next hands out
 * either length-prefixed records or command lines, whichever mode SetRecordMode last chose.
 * Reading a line is a state machine kept across calls, so a line or block split over many Feed
 * calls carries on where it stopped. readPos marks the bytes already consumed. Blocks announced
 * with "#" and a digit count are taken by their length, so their bytes may include line feeds.
 */
#include "StreamReader.h"

#include <algorithm>

const std::uint8_t CStreamReader::loaderHandshake[11] = {0x63, 0x05, 0x0B, 0x90, 0x00, 0x0A,
                                                         0xFF, 0xE0, 0x00, 0x0A, 0x6D};

void CStreamReader::Feed(const char* data, std::size_t size)
{
    // Consumed bytes are dropped only once they make up at least half the buffer, which keeps the
    // cost of erasing low; readPos 60 of 100 bytes erases 60, while readPos 40 erases nothing.
    if (readPos > 0 && readPos * 2 >= buffer.size()) {
        buffer.erase(0, readPos);
        readPos = 0;
    }
    buffer.append(data, size);
}

bool CStreamReader::Next(StreamEvent& event)
{
    return recordMode ? NextRecord(event) : NextLine(event);
}

void CStreamReader::SetRecordMode(bool records)
{
    recordMode = records;
    // Resetting the line state drops a partly read line instead of carrying it into the new mode.
    state = LineState::Start;
    line = CommandLine{};
}

bool CStreamReader::NextRecord(StreamEvent& event)
{
    if (Available() == 0)
        return false;
    // A record is its first byte plus 5; a first byte of 16 needs 21 buffered bytes, and until
    // they are all there nothing is consumed and Next returns false.
    const std::size_t size = static_cast<std::uint8_t>(buffer[readPos]) + 5u;
    if (Available() < size)
        return false;
    event.kind = StreamEvent::Kind::Record;
    event.record.assign(buffer.begin() + static_cast<std::ptrdiff_t>(readPos),
                        buffer.begin() + static_cast<std::ptrdiff_t>(readPos + size));
    readPos += size;
    return true;
}

int CStreamReader::LineStartEvent(StreamEvent& event)
{
    const char c = buffer[readPos];
    // These single bytes are only recognised at the start of a line; 'a' and 'b' both start the
    // main download, and startByte keeps which one came.
    if (c == 'n' || c == 'a' || c == 'b') {
        ++readPos;
        event.kind = c == 'n' ? StreamEvent::Kind::Probe : StreamEvent::Kind::MainStart;
        event.startByte = c;
        return 1;
    }
    if (static_cast<std::uint8_t>(c) != loaderHandshake[0])
        return 0;
    // Only the bytes that have arrived are compared; a matching prefix shorter than the whole
    // sequence returns -1 without consuming, so the check runs again after the next Feed.
    const std::size_t n = std::min(Available(), sizeof loaderHandshake);
    if (!std::equal(loaderHandshake, loaderHandshake + n,
                    reinterpret_cast<const std::uint8_t*>(buffer.data() + readPos)))
        return 0;
    if (n < sizeof loaderHandshake)
        return -1;
    readPos += n;
    event.kind = StreamEvent::Kind::LoaderStart;
    return 1;
}

void CStreamReader::AppendText(char c)
{
    // Characters past maxTextLength are dropped, but the line still runs on to its line feed,
    // flagged tooLong.
    if (line.text.size() < maxTextLength)
        line.text.push_back(c);
    else
        line.tooLong = true;
}

bool CStreamReader::NextLine(StreamEvent& event)
{
    while (readPos < buffer.size()) {
        switch (state) {
        case LineState::Start: {
            const int special = LineStartEvent(event);
            // On -1 the state stays Start, so the same bytes are checked again once more arrive.
            if (special != 0)
                return special > 0;
            state = LineState::Text;
            break;
        }
        case LineState::Text: {
            const char c = buffer[readPos++];
            if (c == '\n') {
                event.kind = StreamEvent::Kind::Line;
                event.line = std::move(line);
                line = CommandLine{};
                state = LineState::Start;
                return true;
            }
            AppendText(c);
            // The "#" stays in the text; the next byte decides whether a block header follows.
            if (c == '#')
                state = LineState::BlockDigitCount;
            break;
        }
        case LineState::BlockDigitCount: {
            // "#" and a digit 1-9 open a block; "#H", "#B", "#Q" are number prefixes.
            const char c = buffer[readPos];
            state = LineState::Text;
            // Any other byte is left unread and goes on as ordinary text.
            if (c >= '1' && c <= '9') {
                ++readPos;
                AppendText(c);
                // For "#3200" the digit 3 says three length digits follow, and those give 200.
                lengthDigits = static_cast<std::size_t>(c - '0');
                blockRemaining = 0;
                state = LineState::BlockLength;
            }
            break;
        }
        case LineState::BlockLength: {
            const char c = buffer[readPos];
            if (c < '0' || c > '9') {
                state = LineState::Text;  // a broken header stays text for the command to refuse
                break;
            }
            ++readPos;
            AppendText(c);
            blockRemaining = blockRemaining * 10 + static_cast<std::size_t>(c - '0');
            if (--lengthDigits > 0)
                break;
            // A block over maxBlockLength is still consumed, so the stream stays in step, but its
            // bytes are not stored; its entry keeps the announced size.
            blockKept = blockRemaining <= maxBlockLength;
            line.tooLong = line.tooLong || !blockKept;
            // at is the text length right after the header, which is the place the block's bytes
            // were taken out of.
            line.blocks.push_back(CommandBlock{line.text.size(), blockRemaining, {}});
            if (blockKept)
                line.blocks.back().data.reserve(blockRemaining);
            // A zero length, as in "#10", has no data and goes straight back to text.
            state = blockRemaining > 0 ? LineState::BlockData : LineState::Text;
            break;
        }
        case LineState::BlockData: {
            // Takes whatever part of the block has arrived; a block split over several Feed calls
            // continues here, line feeds included, until blockRemaining reaches zero.
            const std::size_t n = std::min(Available(), blockRemaining);
            if (blockKept)
                line.blocks.back().data.append(buffer, readPos, n);
            readPos += n;
            blockRemaining -= n;
            if (blockRemaining == 0)
                state = LineState::Text;
            break;
        }
        }
    }
    return false;
}
