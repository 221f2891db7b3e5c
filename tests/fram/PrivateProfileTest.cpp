/*
 * Checks the profile reader against one fixture file written into a fresh temporary folder for
 * each test. Section and key names match without regard to case and surrounding blanks, and one
 * matching pair of quotes is stripped from a value. Lines that are comments or have no '=' are
 * skipped, and the first of several duplicate keys wins. Integers are read as leading decimal
 * numbers clamped to the int range. A missing file gives the defaults, values are cut to 255
 * characters, and a section lists in file order.
 */
#include "PrivateProfile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The fixture mixes CRLF and LF line endings and has text after a section header. It repeats "Card
// One" later under another case, so the reader must merge both parts into one section.
const char* const kFixture =
    "\xEF\xBB\xBF; a comment = not a key\r\n"
    "[Config]\r\n"
    "  AllCards  =  A,B  \r\n"
    "[ Card One ]  trailing text\n"
    "Plain=value\n"
    "  spaced key  =  inner  blanks  \n"
    "Double=\"quoted\"\n"
    "Single='quoted'\n"
    "Twice=\"\"x\"\"\n"
    "Mixed=\"mixed'\n"
    "Lone=\"\n"
    "Inner=\"a\",\"b\"\n"
    "Equals=a=b\n"
    "Empty=\n"
    "# hash=comment\n"
    "no equals sign here\n"
    "Dup=first\n"
    "Dup=second\n"
    "[Other]\n"
    "Plain=other\n"
    "OnlyLater=x\n"
    "[card one]\n"
    "Dup=third\n"
    "Late=later part\n";

class PrivateProfileTest : public ::testing::Test {
protected:
    TempDir dir;
    // This must stay declared after dir, because members are built in declaration order and Write
    // needs the folder to exist.
    std::string file = dir.Write("t.ini", kFixture);
};

TEST_F(PrivateProfileTest, ReadsStringsWithTheMatchingRules)
{
    struct Case { const char* section; const char* key; const char* expected; };
    // Each lookup is written exactly as asked, so case and blanks in the expected strings come
    // from the file, not from the question.
    const Case cases[] = {
        {"config", "ALLCARDS", "A,B"},
        {"CARD ONE", "plain", "value"},
        {"Card One", "Spaced Key", "inner  blanks"},
        {" card one ", " plain", "value"},      // names asked for are trimmed too
        {"Card One", "Double", "quoted"},
        {"Card One", "Single", "quoted"},
        {"Card One", "Twice", "\"x\""},          // one pair only
        {"Card One", "Mixed", "\"mixed'"},       // the marks must match
        {"Card One", "Lone", "\""},
        {"Card One", "Inner", "a\",\"b"},        // enclosed as a whole, so it loses the outer pair
        {"Card One", "Equals", "a=b"},
        {"Card One", "Empty", ""},
        {"Card One", "Dup", "first"},
        {"Card One", "Late", "later part"},      // a section met twice is one section
        {"Card One", "OnlyLater", ""},
        {"Card One", "# hash", ""},
        {"Card One", "no equals sign here", ""},
        {"Other", "Plain", "other"},
        {"Missing", "Plain", ""},
        {"Card One", "Missing", ""},
        {"", "a comment", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile::ReadString(file, c.section, c.key), c.expected) << c.section << " / " << c.key;
}

TEST_F(PrivateProfileTest, MissingFileReadsEmpty)
{
    const std::string missing = dir.Path() + "/absent.ini";
    // With no file, every reader gives its default: an empty string, the int argument (0 when it
    // is left out), or an empty list.
    EXPECT_EQ(profile::ReadString(missing, "Config", "AllCards"), "");
    EXPECT_EQ(profile::ReadInt(missing, "Config", "Count"), 0);
    EXPECT_EQ(profile::ReadInt(missing, "Config", "Count", 7), 7);
    EXPECT_TRUE(profile::ReadSection(missing, "Config").empty());
}

TEST_F(PrivateProfileTest, CutsValuesTo255Characters)
{
    const std::string longText(300, 'x');
    // K's 300 x's lose their quotes and are then cut to 255, while L is exactly 255 characters
    // long and comes back whole.
    const std::string path = dir.Write("long.ini", "[S]\nK = \"" + longText + "\"\nL=" + std::string(255, 'y') + "\n");
    EXPECT_EQ(profile::ReadString(path, "S", "K"), std::string(255, 'x'));
    EXPECT_EQ(profile::ReadString(path, "S", "L"), std::string(255, 'y'));
}

TEST_F(PrivateProfileTest, ReadsIntegersAsLeadingDecimalNumbers)
{
    struct Case { const char* text; int expected; };
    // "0x10" gives 0 because parsing stops at the x, "010" is decimal ten, and "- 5" gives 0
    // because the sign must touch the digits. A key that is present but has no number gives 0, not
    // the -1 default.
    const Case cases[] = {
        {"12", 12}, {"  -3  ", -3}, {"+7", 7}, {"12abc", 12}, {"0x10", 0}, {"010", 10},
        {"abc", 0}, {"", 0}, {"'5'", 5}, {"- 5", 0},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    std::string text = "[S]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "K" + std::to_string(i) + "=" + cases[i].text + "\n";
    const std::string path = dir.Write("int.ini", text);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(profile::ReadInt(path, "s", "k" + std::to_string(i), -1), cases[i].expected) << cases[i].text;
    EXPECT_EQ(profile::ReadInt(path, "S", "Missing"), 0);
    EXPECT_EQ(profile::ReadInt(path, "S", "Missing", 42), 42);
}

TEST_F(PrivateProfileTest, ListsASectionInFileOrder)
{
    // The list has all three Dup lines, including the one from the repeated section. The key
    // "spaced key" keeps its spelling from the file, and the lines with no key are left out.
    const auto pairs = profile::ReadSection(file, "CARD ONE");
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Plain", "value"}, {"spaced key", "inner  blanks"}, {"Double", "quoted"}, {"Single", "quoted"},
        {"Twice", "\"x\""}, {"Mixed", "\"mixed'"}, {"Lone", "\""}, {"Inner", "a\",\"b"},
        {"Equals", "a=b"}, {"Empty", ""}, {"Dup", "first"}, {"Dup", "second"},
        {"Dup", "third"}, {"Late", "later part"},
    };
    EXPECT_EQ(pairs, expected);
}

}  // namespace
