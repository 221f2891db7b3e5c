#include "ImageChecksum.h"

#include "HexField.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {
constexpr std::size_t kPageSize = 0x10000;
constexpr std::size_t kDataStart = 9;

// The byte that two hex digits stand for, indexed by the two characters as they lie in memory; -1
// when either is not a digit.
const std::vector<std::int16_t>& PairValues()
{
    static const std::vector<std::int16_t> values = [] {
        std::vector<std::int16_t> table(0x10000);
        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                const int high = hexfield::kDigitValues[first];
                const int low = hexfield::kDigitValues[second];
                const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
                std::uint16_t index;
                std::memcpy(&index, pair, 2);
                table[index] = static_cast<std::int16_t>((high | low) < 0 ? -1 : high << 4 | low);
            }
        }
        return table;
    }();
    return values;
}

}  // namespace

CImageChecksum::CImageChecksum()
    : pageImage(kPageSize)
{
}

void CImageChecksum::SelectPage(int slot)
{
    EndPage();
    selectedSlot = Counts(slot) ? slot : -1;
    if (selectedSlot >= 0)
        std::fill(pageImage.begin(), pageImage.end(), 0xFF);
}

void CImageChecksum::Lay(std::string_view line)
{
    if (selectedSlot < 0 || ParseHexField(line, 7, 2) != 0)
        return;
    const unsigned length = ParseHexField(line, 1, 2);
    const unsigned offset = ParseHexField(line, 3, 4);
    const unsigned count = std::min<unsigned>(length, kPageSize - offset);
    const std::size_t wholePairs = line.size() > kDataStart ? (line.size() - kDataStart) / 2 : 0;
    const unsigned paired = std::min<std::size_t>(count, wholePairs);
    const char* data = line.data() + kDataStart;
    std::uint8_t* target = pageImage.data() + offset;
    // A pair at a time and without a branch per byte; a non-digit anywhere sends the record the
    // lenient way.
    const std::int16_t* pairValues = PairValues().data();
    int invalid = 0;
    for (unsigned k = 0; k < paired; ++k) {
        std::uint16_t pair;
        std::memcpy(&pair, data + 2 * k, 2);
        const int value = pairValues[pair];
        invalid |= value;
        target[k] = static_cast<std::uint8_t>(value);
    }
    // The lenient way also takes the bytes of a record shorter than its length byte says: a
    // missing byte reads as 0.
    for (unsigned k = invalid < 0 ? 0 : paired; k < count; ++k)
        target[k] = static_cast<std::uint8_t>(ParseHexField(line, kDataStart + 2 * k, 2));
}

void CImageChecksum::EndPage()
{
    if (selectedSlot >= 0)
        pageSums[selectedSlot - kFirstSlot] = std::accumulate(pageImage.begin(), pageImage.end(), 0u);
    selectedSlot = -1;
}

unsigned CImageChecksum::Sum()
{
    EndPage();
    return std::accumulate(pageSums.begin(), pageSums.end(), 0u) & 0xFFFF;
}
