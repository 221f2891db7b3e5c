// The card definition file from arbitrary bytes, read the way the FRAM writer reads it: the card
// list, then each card's information block, function records and data parameters. The fixed
// layout must hold whatever the file says: text fields end in a zero byte, a function record's
// last byte stays zero, a data parameter carries at most what a value can hold.
#include "CardDefinitionFile.h"
#include "FuzzScratch.h"
#include "PrivateProfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::size_t kMostCards = 8;
constexpr int kMostFunctions = 5;
constexpr int kMostParameters = 8;

volatile std::size_t sink;
std::unique_ptr<CCardDefinitionFile> cardFile;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadCard(const std::string& card)
{
    const CCardDefinitionFile::CardInformation information = cardFile->GetCardInformation(card);
    // The three text fields end at bytes 15, 38 and 71.
    Require(information[15] == 0 && information[38] == 0 && information[71] == 0);
    sink = sink + information[16];
    const int functions = std::clamp(cardFile->GetNumberOfFunctions(card), 0, kMostFunctions);
    for (int i = 0; i < functions; ++i) {
        const CCardDefinitionFile::CardFunction function = cardFile->GetCardFunction(card, i);
        Require(function[CCardDefinitionFile::kCardFunctionSize - 1] == 0);
        sink = sink + function[0];
    }
    const int parameters = std::clamp(cardFile->GetTotalDataParameter(card), 0, kMostParameters);
    for (int k = 1; k <= parameters; ++k) {
        const CCardDefinitionFile::DataParameter parameter = cardFile->GetDataParameter(card, k);
        Require(parameter.bytes.size() <= CCardDefinitionFile::kMaxDataBytes);
        sink = sink + parameter.offset + parameter.bytes.size();
    }
    for (const auto& [key, value] : profile::ReadSection(cardFile->Path(), card)) {
        Require(value.size() <= profile::kMaxValueLength);
        sink = sink + key.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader fixes its path in the current directory when it is made.
    const int workingDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Require(workingDirectory >= 0 && chdir(ScratchFolder().c_str()) == 0);
    cardFile = std::make_unique<CCardDefinitionFile>(kCardDefinitionFileName);
    Require(fchdir(workingDirectory) == 0);
    close(workingDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteScratchFile(kCardDefinitionFileName, AsText(data, size));
    std::string cards;
    const bool listed = cardFile->GetAllCards(cards);
    Require(listed == !cards.empty() && cards.size() <= profile::kMaxValueLength);
    std::size_t named = 0;
    for (std::size_t start = 0; listed && start <= cards.size() && named < kMostCards; ++named) {
        const std::size_t comma = std::min(cards.find(',', start), cards.size());
        ReadCard(cards.substr(start, comma - start));
        start = comma + 1;
    }
    ReadCard("Card");
    return 0;
}
