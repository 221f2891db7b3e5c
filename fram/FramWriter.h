// Writes, verifies and reads back the FRAM of the card in one slot of the Q880, from the card's
// entry in the card definition file.
#pragma once

#include "CardDefinitionFile.h"
#include "InstrumentSession.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CFramWriter : public CInstrumentSession {
public:
    static constexpr std::size_t kImageSize = 200;
    static constexpr int kRecordOffset = 256;
    static constexpr std::size_t kCounterSize = 256;
    // "#3200", the record and a line feed; "#3256", the counter area and a line feed.
    static constexpr std::size_t kRecordReplySize = 206;
    static constexpr std::size_t kCounterReplySize = 262;
    static constexpr int kMaxFunctions = 4;

    using FramImage = std::array<std::uint8_t, kImageSize>;

    CFramWriter(std::string resource, const std::string& definitionFileName, bool clearCounter);
    ~CFramWriter() override;

    bool WriteFram(const std::string& card, int slot);
    bool VerifyFram(const std::string& card, int slot);
    // Part false reads the counter area, true the card record (and checks it). The reply is
    // read into `reply` (kCounterReplySize bytes hold either) and never past its end; whatever
    // did not arrive reads as zero bytes.
    bool ReadFram(const std::string& card, int slot, std::span<std::uint8_t> reply, bool part);

private:
    // The record the card's definition gives, as it is laid out in FRAM.
    FramImage BuildImage(const std::string& card) const;
    // EnsureOpen, SCPI mode, diagnostic state on, and the card's expected record block.
    bool Prelude(const std::string& card);
    bool RawWrite(const std::string& command, std::span<const std::uint8_t> block);
    bool SendReadQuery(int slot, int offset, std::size_t length);
    // Zero-fills `reply`, then reads up to `wanted` bytes into its front; `received` counts what
    // arrived.
    bool ReadReply(std::span<std::uint8_t> reply, std::size_t wanted, std::size_t& received);
    bool RecordMatches(std::span<const std::uint8_t> reply, std::size_t received);
    bool Finish();

    const bool clearCounter;
    std::unique_ptr<CCardDefinitionFile> definitions;
    std::array<std::uint8_t, 5 + kImageSize> expectedBlock{};
};
