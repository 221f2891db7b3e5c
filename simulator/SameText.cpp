/*
 * Texts match only when they have the same length and every byte pair is equal after toupper; each
 * byte is cast to unsigned char, the range toupper accepts.
 */
#include "SameText.h"

#include <algorithm>
#include <cctype>

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}
