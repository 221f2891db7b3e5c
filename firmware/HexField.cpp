/*
 * Reads up to `digits` hex digits from `position`, stopping at the line's end or the first
 * non-digit: "1G" in a two-digit field gives 1, and an empty field gives 0.
 */
#include "HexField.h"

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

unsigned ParseHexField(std::string_view line, std::size_t position, std::size_t digits)
{
    unsigned value = 0;
    for (std::size_t i = position; i < line.size() && i < position + digits; ++i) {
        const int digit = HexDigitValue(line[i]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}
