/*
 * Parses the tools program's arguments into flags and values: switch names are matched without
 * regard to case, and some switches leave a pending state that the next plain argument fills.
 */
#include "ToolsCommandLineInfo.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Only ASCII a to z are raised, so other bytes, including UTF-8 sequences, pass unchanged.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// Leading blanks and a sign allowed, reading stops at the first non-digit, no digits give 0.
int Decimal(const std::string& text)
{
    // strtol yields a long; the clamp keeps an overflowing value at the int limit, so
    // "99999999999" gives INT_MAX where long is 64-bit.
    return static_cast<int>(std::clamp<long>(std::strtol(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

}  // namespace

CToolsCommandLineInfo::~CToolsCommandLineInfo() = default;

void CToolsCommandLineInfo::ParseCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An empty argument counts as plain, not as a switch.
        const bool isSwitch = !argument.empty() && (argument.front() == '/' || argument.front() == '-');
        ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch);
    }
}

void CToolsCommandLineInfo::ParseParam(const std::string& param, bool isSwitch)
{
    if (isSwitch) {
        const std::string name = Upper(param);
        if (name == "FULL")
            fullFlag = true;
        else if (name == "INSTALL")
            installFlag = true;
        else if (name == "G")
            gPending = true;
        else if (name == "C")
            cPending = true;
        else if (name == "S")
            sPending = true;
        // An unknown switch is ignored and leaves any pending switch waiting.
        return;
    }
    if (cPending) {
        cardText = Upper(param);
        cPending = false;
    }
    // For "/G /S 7" both switches are pending, so the one argument gives gpibResource "GPIB0::7"
    // and slotNumber 7.
    if (gPending) {
        gpibResource = "GPIB0::" + param;
        gPending = false;
    }
    if (sPending) {
        slotNumber = Decimal(param);
        sPending = false;
    }
}
