/*
 * Parses VISA resource names into an interface, the fields needed to open it and a canonical form.
 * Names are split on "::", keywords are matched without regard to case, and numbers are decimal
 * with limits. CanonicalResourceName lets two spellings of one resource compare equal, and it
 * falls back to upper case for names that do not parse.
 */
#include "ResourceName.h"

#include <strings.h>

#include <cctype>
#include <vector>

namespace visa {

namespace {

// Every piece between separators becomes a field, including empty ones. "ASRL1::INSTR" gives
// "ASRL1" and "INSTR", "a::" gives "a" and "", and empty text gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t separator = text.find("::");
        fields.push_back(text.substr(0, separator));
        if (separator == std::string_view::npos)
            return fields;
        text.remove_prefix(separator + 2);
    }
}

bool EqualsIgnoringCase(std::string_view text, std::string_view word)
{
    // The size check comes first, so strncasecmp never compares past the end of `text`.
    return text.size() == word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

bool StartsIgnoringCase(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

// A decimal number of at most `limit`; leading zeros allowed, nothing else.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned limit)
{
    // At most 10 digits (up to 9999999999) fit in unsigned long long, so the loop cannot overflow
    // before the limit check.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// The board number after an interface keyword; none means board 0.
std::optional<unsigned> ParseBoard(std::string_view text)
{
    return text.empty() ? std::optional<unsigned>(0) : ParseNumber(text, 65535);
}

bool ValidHost(std::string_view host)
{
    if (host.empty())
        return false;
    for (const char c : host) {
        // Only letters, digits, '.', '-', '_' and ':' are accepted; anything else, such as a
        // space, rejects the name.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != ':')
            return false;
    }
    return true;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::optional<ResourceName> ParseSerial(std::string_view port)
{
    ResourceName name;
    name.interface = ResourceName::Interface::Serial;
    // A path ending in ':' would run into the "::" before INSTR, and its canonical name would
    // no longer read back as the same resource.
    if (port.substr(0, 5) == "/dev/" && port.size() > 5 && port.back() != ':') {
        name.device = port;
        name.canonical = "ASRL" + name.device + "::INSTR";
        return name;
    }
    // Port numbers start at 1, so ASRL3 opens /dev/ttyS2. Leading zeros drop out of the canonical
    // form, so "ASRL03" becomes "ASRL3::INSTR". A path after ASRL is kept exactly as written.
    const std::optional<unsigned> number = ParseNumber(port, 1u << 20);
    if (!number || *number == 0)
        return std::nullopt;
    name.device = "/dev/ttyS" + std::to_string(*number - 1);
    name.canonical = "ASRL" + std::to_string(*number) + "::INSTR";
    return name;
}

std::optional<ResourceName> ParseTcp(const std::vector<std::string_view>& fields)
{
    const std::optional<unsigned> board = ParseBoard(fields[0].substr(5));
    if (!board || fields.size() != 4 || !EqualsIgnoringCase(fields[3], "SOCKET") || !ValidHost(fields[1]))
        return std::nullopt;
    const std::optional<unsigned> port = ParseNumber(fields[2], 65535);
    if (!port || *port == 0)
        return std::nullopt;
    ResourceName name;
    name.interface = ResourceName::Interface::Tcp;
    name.host = fields[1];
    name.port = *port;
    name.canonical = "TCPIP" + std::to_string(*board) + "::" + Lower(name.host) + "::" +
        std::to_string(name.port) + "::SOCKET";
    return name;
}

std::optional<ResourceName> ParseGpib(const std::vector<std::string_view>& fields)
{
    const std::optional<unsigned> board = ParseBoard(fields[0].substr(4));
    std::size_t count = fields.size();
    // A trailing INSTR is dropped only when there are more than two fields. "GPIB::INSTR" keeps
    // INSTR as its address field and is then rejected as a number.
    if (count > 2 && EqualsIgnoringCase(fields[count - 1], "INSTR"))
        --count;
    if (!board || count < 2 || count > 3)
        return std::nullopt;
    const std::optional<unsigned> primary = ParseNumber(fields[1], 30);
    // The primary address is 0 to 30 and the optional secondary 0 to 31. The secondary appears in
    // the canonical form only when it was given, so "GPIB::5" becomes "GPIB0::5::INSTR".
    const std::optional<unsigned> secondary = count == 3 ? ParseNumber(fields[2], 31) : std::optional<unsigned>(0);
    if (!primary || !secondary)
        return std::nullopt;
    ResourceName name;
    name.interface = ResourceName::Interface::Gpib;
    name.address = *primary;
    name.canonical = "GPIB" + std::to_string(*board) + "::" + std::to_string(*primary) +
        (count == 3 ? "::" + std::to_string(*secondary) : std::string()) + "::INSTR";
    return name;
}

}  // namespace

std::optional<ResourceName> ParseResourceName(std::string_view text)
{
    const std::vector<std::string_view> fields = SplitFields(text);
    // SplitFields always returns at least one field, so `front` is valid even for empty text.
    const std::string_view first = fields.front();
    if (StartsIgnoringCase(first, "ASRL")) {
        // ASRL accepts only its port field, with an optional INSTR after it.
        if (fields.size() > 2 || (fields.size() == 2 && !EqualsIgnoringCase(fields[1], "INSTR")))
            return std::nullopt;
        return ParseSerial(first.substr(4));
    }
    if (StartsIgnoringCase(first, "TCPIP"))
        return ParseTcp(fields);
    if (StartsIgnoringCase(first, "GPIB"))
        return ParseGpib(fields);
    return std::nullopt;
}

std::string CanonicalResourceName(std::string_view text)
{
    if (const std::optional<ResourceName> name = ParseResourceName(text))
        return name->canonical;
    // Names that do not parse are compared in upper case, so "myscope" and "MyScope" both give
    // "MYSCOPE".
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace visa
