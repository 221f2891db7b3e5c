// Private-profile (INI) reading with the matching rules the card definition file relies on:
// - section and key names match without regard to letter case (ASCII);
// - blanks (spaces, tabs) around names and values are ignored, in the file and in the names
//   asked for (a card listed as " B" finds the section [B]);
// - a value wholly enclosed in one pair of matching quotation marks (' or ") loses them;
// - a value is cut to 255 characters.
// Lines starting with ';' or '#' are comments; other lines without '=' are ignored.
// A section may appear more than once: its keys are looked up in file order, the first wins.
// The file is read afresh on every call; a missing or unreadable file reads as empty.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace profile {

constexpr std::size_t kMaxValueLength = 255;

// The value, or an empty text when the file, section or key is missing.
std::string ReadString(const std::string& file, std::string_view section, std::string_view key);

// The value read as a decimal integer: blanks, an optional sign, then digits up to the first
// character that is not one ("12abc" is 12, "0x10" is 0, "abc" is 0); values beyond the 32-bit
// range saturate. `fallback` when the key is missing (present but empty gives 0).
int ReadInt(const std::string& file, std::string_view section, std::string_view key, int fallback = 0);

// Every key = value pair of the section in file order, names trimmed as written, values as
// ReadString gives them.
std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& file,
                                                             std::string_view section);

}  // namespace profile
