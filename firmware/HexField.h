// Reading the hex fields of an Intel HEX record line the lenient way the tools always have:
// digits are read up to the field's width, reading stops at the first non-digit, and a field
// without digits (or beyond the line's end) is 0.
#pragma once

#include <cstddef>
#include <string_view>

unsigned ParseHexField(std::string_view line, std::size_t position, std::size_t digits);
