// Reading the hex fields of an Intel HEX record line the lenient way the tools always have:
// digits are read up to the field's width, reading stops at the first non-digit, and a field
// without digits (or beyond the line's end) is 0. Inline: the image checksum reads every byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace hexfield {

constexpr std::array<signed char, 256> kDigitValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = static_cast<signed char>(10 + i);
        values['a' + i] = static_cast<signed char>(10 + i);
    }
    return values;
}();

}  // namespace hexfield

inline unsigned ParseHexField(std::string_view line, std::size_t position, std::size_t digits)
{
    unsigned value = 0;
    const std::size_t end = position + digits < line.size() ? position + digits : line.size();
    for (std::size_t i = position; i < end; ++i) {
        const int digit = hexfield::kDigitValues[static_cast<unsigned char>(line[i])];
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}
