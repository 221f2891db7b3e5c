// Expected byte images written as runs at offsets, everything else zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Runs = std::vector<std::pair<std::size_t, Bytes>>;

// Each character becomes one byte, and no terminator is added.
inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Runs are copied in order, so a later run overwrites an earlier one where they overlap; each
// offset plus its run's length must not exceed size.
inline Bytes Image(std::size_t size, const Runs& runs)
{
    Bytes bytes(size, 0);
    for (const auto& [offset, run] : runs)
        std::copy(run.begin(), run.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}
