// The HEX image conversion on arbitrary image bytes. The first byte picks the kind of image
// (bit 0: loader), named page files (bit 1) and, for a main image, padding (bit 2) that lifts
// the image over the main image's size floor with page records of no known page. On success the
// page files must be what the sender relies on: framed, line-counted exactly, lines it can read;
// and a main image's checksum record must hold the sum of pages 08h-0Eh worked out afresh from
// the page files, page by page.
#include "FuzzScratch.h"
#include "PageSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMainSizeFloor = 102400;
constexpr std::size_t kLongestLine = CPageSet::kMaxRecordLength + 1;
// A page record of no known page, as long as a line may be: few lines to reach the floor.
const std::string kPadding = ":02000004FFFFFF" + std::string(CPageSet::kMaxRecordLength - 15, 'F') + "\n";

volatile std::size_t sink;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string PageFileText(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    return text;
}

void CheckPageFiles(const CPageSet& pages, bool isLoader)
{
    long long counted = 0;
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot) {
        std::FILE* file = pages.PageFile(slot);
        Require(file != nullptr);
        const std::string text = PageFileText(file);
        Require(!text.empty() && text.back() == '\n');
        int lines = 0;
        for (std::size_t start = 0; start < text.size(); ++lines) {
            const std::size_t end = text.find('\n', start);
            Require(end - start + 1 <= kLongestLine);
            start = end + 1;
        }
        Require(lines == pages.LineCount(slot));
        const char* frameEnd = slot == CPageSet::kTopSlot ? ":0000000FF1\n" : ":00000001FF\n";
        Require(text.size() >= 12 && text.compare(text.size() - 12, 12, frameEnd) == 0);
        Require(text.compare(0, 9, ":02000004") == 0);
        // A loader download sends the top page only; the frames of the others do not count.
        counted += isLoader && slot != CPageSet::kTopSlot ? lines - 2 : lines;
        sink = sink + text.size();
    }
    Require(counted == pages.TotalLines());
}

// A hex field read leniently: digits up to its width, stopping at the first other character.
unsigned Field(const std::string& line, std::size_t position, std::size_t width)
{
    unsigned value = 0;
    for (std::size_t i = position; i < position + width && i < line.size(); ++i) {
        const char c = line[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

std::string ExpectedChecksumRecord(const CPageSet& pages)
{
    constexpr std::size_t kPageSize = 0x10000;
    std::vector<unsigned char> page(kPageSize);
    unsigned sum = 0;
    for (int slot = 8; slot <= 14; ++slot) {
        std::fill(page.begin(), page.end(), 0xFF);
        const std::string text = PageFileText(pages.PageFile(slot));
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start) + 1;
            const std::string line = text.substr(start, end - start);
            start = end;
            if (line.compare(0, 11, ":00000001FF") == 0)
                break;
            if (Field(line, 7, 2) != 0)
                continue;
            const unsigned offset = Field(line, 3, 4);
            for (unsigned k = 0; k < Field(line, 1, 2) && offset + k < kPageSize; ++k)
                page[offset + k] = static_cast<unsigned char>(Field(line, 9 + 2 * k, 2));
        }
        for (const unsigned char byte : page)
            sum += byte;
    }
    const unsigned low = sum & 0xFF;
    const unsigned high = (sum >> 8) & 0xFF;
    char record[32];
    std::snprintf(record, sizeof record, ":02FFFE00%02x%02x%02x\n", low, high, (1 - high - low) & 0xFF);
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("XDG_RUNTIME_DIR", ScratchFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool isLoader = (data[0] & 1) != 0;
    const bool namedFiles = (data[0] & 2) != 0;
    std::string image(AsText(data + 1, size - 1));
    if (!isLoader && (data[0] & 4) != 0)
        while (image.size() <= kMainSizeFloor)
            image += kPadding;
    const std::string path = WriteScratchFile("IMAGE.HEX", image);

    CPageSet pages;
    std::string errorText;
    if (pages.Prepare(path, isLoader, namedFiles, errorText)) {
        CheckPageFiles(pages, isLoader);
        if (!isLoader)
            Require(pages.ImageChecksumRecord() == ExpectedChecksumRecord(pages));
        sink = sink + pages.FileNameRecord().size() + pages.ImageChecksumRecord().size();
    } else {
        Require(!errorText.empty());
        sink = sink + errorText.size();
    }
    pages.Release();
    return 0;
}
