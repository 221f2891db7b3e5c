// The firmware catalogue (config.dat) loaded from arbitrary bytes: at most six entries, each
// with its caption, and every entry readable back.
#include "FirmwareCatalogue.h"
#include "FuzzScratch.h"

#include <cstdlib>

namespace {

volatile std::size_t sink;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteScratchFile("config.dat", AsText(data, size));
    CFirmwareCatalogue catalogue;
    Require(catalogue.Load(path));
    const std::size_t entries = catalogue.EntrySpecs().size();
    Require(entries <= CFirmwareCatalogue::kMaxEntries);
    Require(catalogue.Captions().size() == entries);
    for (std::size_t i = 0; i <= entries; ++i) {
        std::string fileName;
        bool isLoader = false;
        bool mustAnswerProbe = false;
        const bool found = catalogue.GetEntry(i, fileName, isLoader, mustAnswerProbe);
        Require(found == (i < entries));
        sink = sink + fileName.size() + isLoader + mustAnswerProbe + (found ? catalogue.Captions()[i].size() : 0);
    }
    return 0;
}
