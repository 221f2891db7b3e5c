/*
 * Writes a card's record, and optionally a cleared counter area, into the FRAM of one slot, then
 * reads it back. Each operation starts with Prelude, which opens the session, selects SCPI mode,
 * turns the diagnostic state on and rebuilds expectedBlock from the definition file. Each
 * operation ends with Finish, which reads the error queue and turns the diagnostic state off.
 * expectedBlock is both the block sent by WriteFram and the reference that RecordMatches compares
 * replies against. Binary blocks go out through viWrite, so their bytes are not formatted.
 */
#include "FramWriter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Reply bytes compared with the expected block: image bytes 15 to 195.
constexpr std::size_t kCompareFirst = 20;
constexpr std::size_t kCompareLast = 200;

const std::string kCheckError = "Check Error!";

// IEEE 488.2 definite-length block header for `count` bytes: "#", the digit count, the count.
std::string BlockHeader(std::size_t count)
{
    // For example, 200 gives "#3200" and 8 gives "#18".
    const std::string length = std::to_string(count);
    return "#" + std::to_string(length.size()) + length;
}

}  // namespace

CFramWriter::CFramWriter(std::string resource, const std::string& definitionFileName, bool clearCounter)
    : CInstrumentSession(std::move(resource))
    , clearCounter(clearCounter)
    , definitions(std::make_unique<CCardDefinitionFile>(definitionFileName))
{
}

CFramWriter::~CFramWriter() = default;

CFramWriter::FramImage CFramWriter::BuildImage(const std::string& card) const
{
    FramImage image{};
    const auto information = definitions->GetCardInformation(card);
    std::copy(information.begin(), information.end(), image.begin());
    // The 72-byte information block plus 4 functions of 32 bytes fills the 200-byte image exactly.
    // A zero or negative count from the file adds no functions.
    const int functions = std::min(definitions->GetNumberOfFunctions(card), kMaxFunctions);
    for (int i = 0; i < functions; ++i) {
        const auto function = definitions->GetCardFunction(card, i);
        std::copy(function.begin(), function.end(),
                  image.begin() + information.size() + static_cast<std::size_t>(i) * function.size());
    }
    return image;
}

bool CFramWriter::Prelude(const std::string& card)
{
    if (!EnsureOpen() || !SetSystemMode("SCPI") || !Write("DIAG:INT ON"))
        return false;
    const std::string header = BlockHeader(kImageSize);
    const FramImage image = BuildImage(card);
    // For kImageSize the header is "#3200", five characters, which matches the 5 extra bytes of
    // expectedBlock.
    std::copy(header.begin(), header.end(), expectedBlock.begin());
    std::copy(image.begin(), image.end(), expectedBlock.begin() + header.size());
    return true;
}

bool CFramWriter::RawWrite(const std::string& command, std::span<const std::uint8_t> block)
{
    std::vector<std::uint8_t> message(command.begin(), command.end());
    message.insert(message.end(), block.begin(), block.end());
    // The line feed ends the command after the binary block.
    message.push_back('\n');
    ViUInt32 written = 0;
    const ViStatus status = viWrite(instrSession, message.data(), static_cast<ViUInt32>(message.size()), &written);
    if (status != VI_SUCCESS)
        return RecordError(status);
    return true;
}

bool CFramWriter::WriteFram(const std::string& card, int slot)
{
    if (!Prelude(card))
        return false;
    const std::string slotText = std::to_string(slot);
    // The whole expectedBlock goes out, header included, at offset kRecordOffset.
    if (!RawWrite("Diag:int:wrfram " + slotText + "," + std::to_string(kRecordOffset) + ", ", expectedBlock))
        return false;
    if (clearCounter) {
        const std::array<std::uint8_t, kCounterSize> zeros{};
        // Offset 0 with a "#3256" header and 256 zero bytes.
        if (!RawWrite("Diag:int:wrfram " + slotText + ",0," + BlockHeader(kCounterSize), zeros))
            return false;
    }
    const int parameters = definitions->GetTotalDataParameter(card);
    // Parameters are numbered from 1, and a count of 0 or less writes none. The first failed write
    // ends the call.
    for (int k = 1; k <= parameters; ++k) {
        const CCardDefinitionFile::DataParameter parameter = definitions->GetDataParameter(card, k);
        const std::string command = "Diag:int:wrfram " + slotText + "," + std::to_string(parameter.offset) + ","
            + BlockHeader(parameter.bytes.size());
        if (!RawWrite(command, parameter.bytes))
            return false;
    }
    return Finish();
}

bool CFramWriter::SendReadQuery(int slot, int offset, std::size_t length)
{
    const std::string query = "DIAG:INT:RDFRAM? " + std::to_string(slot) + ", " + std::to_string(offset) + ", "
        + std::to_string(length) + "\n";
    const ViStatus status = viPrintf(instrSession, "%s", query.c_str());
    if (status != VI_SUCCESS)
        return RecordError(status);
    return true;
}

bool CFramWriter::ReadReply(std::span<std::uint8_t> reply, std::size_t wanted, std::size_t& received)
{
    std::fill(reply.begin(), reply.end(), 0);
    // wanted is capped at the span's size, so viRead never writes past the caller's buffer.
    const std::span<std::uint8_t> target = reply.first(std::min(wanted, reply.size()));
    ViUInt32 count = 0;
    const ViStatus status = viRead(instrSession, target.data(), static_cast<ViUInt32>(target.size()), &count);
    // received is clamped to the target size, whatever count the read reports.
    received = std::min<std::size_t>(count, target.size());
    if (status != VI_SUCCESS)
        return RecordError(status);
    return true;
}

bool CFramWriter::RecordMatches(std::span<const std::uint8_t> reply, std::size_t received)
{
    // Bytes that never arrived are not taken for the record, whatever the buffer holds.
    const bool matches = received > kCompareLast
        && std::equal(reply.begin() + kCompareFirst, reply.begin() + kCompareLast + 1,
                      expectedBlock.begin() + kCompareFirst);
    if (!matches)
        SetError(kCheckError);
    return matches;
}

bool CFramWriter::Finish()
{
    std::string ignored;
    // The error queue's reply is discarded; only whether the query and the write succeeded counts.
    return Query("SYSTEM:ERROR?", ignored) && Write("DIAG:INT OFF");
}

bool CFramWriter::VerifyFram(const std::string& card, int slot)
{
    if (!Prelude(card) || !SendReadQuery(slot, kRecordOffset, kImageSize))
        return false;
    std::array<std::uint8_t, kRecordReplySize> reply{};
    std::size_t received = 0;
    if (!ReadReply(reply, reply.size(), received) || !RecordMatches(reply, received))
        return false;
    return Finish();
}

bool CFramWriter::ReadFram(const std::string& card, int slot, std::span<std::uint8_t> reply, bool part)
{
    // The record is 200 bytes at offset 256; the counter area is 256 bytes at offset 0.
    const int offset = part ? kRecordOffset : 0;
    const std::size_t length = part ? kImageSize : kCounterSize;
    if (!Prelude(card) || !SendReadQuery(slot, offset, length))
        return false;
    ClearErrorFlag();
    std::size_t received = 0;
    if (!ReadReply(reply, part ? kRecordReplySize : kCounterReplySize, received))
        return false;
    // Only a record read is checked against expectedBlock; a counter read is not.
    if (part && !RecordMatches(reply, received))
        return false;
    return Finish();
}
