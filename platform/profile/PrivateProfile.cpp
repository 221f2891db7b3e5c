/*
 * Reads INI values by scanning the file line by line on each call. ScanSection tracks whether the
 * current line lies in a section whose name matches, and hands each key with its raw value to a
 * visitor, which can stop the scan. Find stops at the first matching key, ReadSection collects
 * every pair, and CleanValue trims, unquotes and cuts each value handed out.
 */
#include "PrivateProfile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace profile {
namespace {

bool IsBlank(char c)
{
    // Newline is absent because getline has already removed it; carriage return is included so
    // CRLF files read the same.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    a = Trim(a);
    b = Trim(b);
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string CleanValue(std::string_view raw)
{
    std::string_view value = Trim(raw);
    // Both ends must hold the same mark: 'a' gives a, but a value opened with ' and closed with "
    // stays as it is, and a lone quote is kept because the size must be at least 2. The cut comes
    // after unquoting, so the 255 characters do not count the marks.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return std::string(value.substr(0, kMaxValueLength));
}

// Calls visit(key, raw value) for every pair of every section named `section`, in file order,
// until visit returns true.
template <typename Visit>
void ScanSection(const std::string& file, std::string_view section, Visit visit)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inSection = false;
    bool firstLine = true;
    while (std::getline(in, line)) {
        std::string_view text = line;
        if (firstLine && text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        firstLine = false;
        text = Trim(text);
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        // A header with no closing bracket takes the rest of the line as its name. Each header
        // resets inSection, so keys before the first header and keys of other sections are passed
        // over.
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            const std::string_view name = text.substr(1, close == std::string_view::npos ? close : close - 1);
            inSection = SameName(Trim(name), section);
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The key is trimmed here; the value is handed over raw and cleaned by the visitor.
        if (visit(Trim(text.substr(0, equals)), text.substr(equals + 1)))
            return;
    }
}

std::optional<std::string> Find(const std::string& file, std::string_view section, std::string_view key)
{
    std::optional<std::string> found;
    ScanSection(file, section, [&](std::string_view name, std::string_view raw) {
        if (!SameName(name, key))
            return false;
        found = CleanValue(raw);
        return true;
    });
    return found;
}

}  // namespace

std::string ReadString(const std::string& file, std::string_view section, std::string_view key)
{
    return Find(file, section, key).value_or(std::string());
}

int ReadInt(const std::string& file, std::string_view section, std::string_view key, int fallback)
{
    const std::optional<std::string> value = Find(file, section, key);
    if (!value)
        return fallback;
    // strtol stops at the first non-digit and gives LONG_MAX or LONG_MIN on overflow; the clamp
    // then saturates to the int range, e.g. "99999999999" gives 2147483647.
    const long number = std::strtol(value->c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& file,
                                                             std::string_view section)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // The visitor never stops the scan, so a section written twice contributes the pairs of both,
    // and a repeated key appears once per occurrence.
    ScanSection(file, section, [&](std::string_view name, std::string_view raw) {
        pairs.emplace_back(std::string(name), CleanValue(raw));
        return false;
    });
    return pairs;
}

}  // namespace profile
