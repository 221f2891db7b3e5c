/*
 * Checks how CToolsCommandLineInfo reads its arguments, one table row per argument list, with the
 * resource, card, slot and the two flags it should end with.
 */
#include "ToolsCommandLineInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<const char*> arguments;
    std::string resource;
    std::string card;
    int slot;
    bool full;
    bool install;
};

TEST(ToolsCommandLineInfoTest, ParsesArgumentCases)
{
    // The rows expect the card text in upper case, a value after /G prefixed with "GPIB0::", and a
    // slot read as a leading signed number after blanks that stops at the first other character
    // and is clamped to the int maximum. A repeated switch keeps its last value.
    const Case cases[] = {
        {{"-g", "12", "/c", "card1", "/s", "3"}, "GPIB0::12", "CARD1", 3, false, false},
        {{"/c", "card1", "/G"}, "", "CARD1", 0, false, false},              // G last: tools sheet
        {{"/G", "/S", "3"}, "GPIB0::3", "", 3, false, false},              // one value serves both
        {{"/G", "/C", "/S", "qc101a"}, "GPIB0::qc101a", "QC101A", 0, false, false},
        {{"12", "/G", "5"}, "GPIB0::5", "", 0, false, false},
        {{"/S", "x"}, "", "", 0, false, false},
        {{"/GPIB", "5"}, "", "", 0, false, false},
        {{"/G12"}, "", "", 0, false, false},
        {{"/s", "  -2x"}, "", "", -2, false, false},
        {{"/s", "+7"}, "", "", 7, false, false},
        {{"/s", "99999999999"}, "", "", 2147483647, false, false},
        {{"/full", "-Install"}, "", "", 0, true, true},
        {{"FULL", "/", "-", "INSTALL"}, "", "", 0, false, false},           // plain words, empty switches
        {{"/G", "GPIB0::1 x", "/c", "Qc-101 a"}, "GPIB0::GPIB0::1 x", "QC-101 A", 0, false, false},
        {{"/G", "1", "/G", "2"}, "GPIB0::2", "", 0, false, false},
        {{}, "", "", 0, false, false},
    };
    for (const Case& c : cases) {
        // The program name fills argv[0], so even the empty row passes one argument.
        std::vector<const char*> argv = {"vantrel"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        // shown names the row in every failed assertion.
        for (const char* argument : c.arguments)
            shown += std::string(argument) + " ";
        CToolsCommandLineInfo info;
        info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(info.gpibResource, c.resource) << shown;
        EXPECT_EQ(info.cardText, c.card) << shown;
        EXPECT_EQ(info.slotNumber, c.slot) << shown;
        EXPECT_EQ(info.fullFlag, c.full) << shown;
        EXPECT_EQ(info.installFlag, c.install) << shown;
    }
}

}  // namespace
