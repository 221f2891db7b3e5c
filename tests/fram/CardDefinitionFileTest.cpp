/*
 * Checks how CCardDefinitionFile parses FRAMWRITER.INI: the card list, the 72-byte card
 * information block, the 32-byte function records, the function count and the numbered data
 * parameters. Each test runs with a temporary directory as the current directory, and Card
 * rewrites the file there before constructing a new parser, so every call parses fresh content.
 * Most tests are tables in which each row supplies a value, and the returned fixed-size array is
 * compared with a zero image carrying the expected runs.
 */
#include "ByteRuns.h"
#include "CardDefinitionFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sizes the image from the template argument so it matches the fixed array the parser returns.
template <std::size_t N>
Bytes Expected(const Runs& runs)
{
    return Image(N, runs);
}

// Turns the parser's std::array into a vector so EXPECT_EQ can compare it with an Image.
template <std::size_t N>
Bytes AsBytes(const std::array<std::uint8_t, N>& array)
{
    return Bytes(array.begin(), array.end());
}

// Runs each test in a temporary current directory holding the card file.
class CardDefinitionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parser resolves the file name against the current directory, so the test directory
        // must be current before any parser is built.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
    }
    // Restores the saved directory so later tests start where this one began.
    void TearDown() override { std::filesystem::current_path(previous); }

    CCardDefinitionFile Card(const std::string& section)
    {
        // A one-card file: Config lists QC1, and the given lines form the QC1 section.
        dir.Write("FRAMWRITER.INI", "[Config]\nAllCards=QC1\n[QC1]\n" + section);
        return CCardDefinitionFile("FRAMWRITER.INI");
    }

    TempDir dir;
    std::filesystem::path previous;
};

TEST_F(CardDefinitionFileTest, LooksForTheFileInTheCurrentDirectoryAtConstruction)
{
    // The stored path is absolute: the current directory at construction plus "/" and the name.
    const CCardDefinitionFile file("FRAMWRITER.INI");
    EXPECT_EQ(file.Path(), std::filesystem::current_path().string() + "/FRAMWRITER.INI");
}

TEST_F(CardDefinitionFileTest, ReadsTheCardList)
{
    struct Case { const char* content; bool ok; const char* cards; };
    // A missing file, a missing key and a blank value fail. Section and key names match regardless
    // of case, and the value is trimmed while inner blanks and empty items stay. One pair of
    // surrounding quotes is dropped together with the blanks inside it.
    const Case cases[] = {
        {nullptr, false, ""},
        {"[Config]\n", false, ""},
        {"[Config]\nAllCards=   \n", false, ""},
        {"[config]\nallcards =  A, B,,C, \n", true, "A, B,,C,"},
        {"[Config]\nAllCards=\" A,B \"\n", true, "A,B"},
    };
    for (const Case& c : cases) {
        // Removing first gives the nullptr row a truly absent file; removing a file that is
        // already gone just returns false.
        std::filesystem::remove(dir.Path() + "/FRAMWRITER.INI");
        if (c.content != nullptr)
            dir.Write("FRAMWRITER.INI", c.content);
        // Preset so the test shows that a failing read empties the output instead of leaving it
        // unchanged.
        std::string cards = "stale";
        EXPECT_EQ(CCardDefinitionFile("FRAMWRITER.INI").GetAllCards(cards), c.ok) << c.cards;
        EXPECT_EQ(cards, c.cards);
    }
}

TEST_F(CardDefinitionFileTest, ParsesCardInformationBlocks)
{
    struct Case { const char* name; const char* value; Runs runs; };
    // Layout shown by the rows: text at 0 holding at most 15 characters, a 16-bit little-endian
    // value at 16, single bytes at 18 to 27, then texts at 28 and 39. Numbers keep their low
    // bytes, so -2 gives FE FF, 300 gives 300 − 256 = 44 and 0x1FF gives 0xFF. A text item loses
    // its first and last character, so Plain gives lai.
    const Case cases[] = {
        {"every field",
         "{\"QC101A MUX\",-2,300,0x1FF,1,2,3,4,5,6,7,8,\"REV-B\",\"Serial 0042\"}",
         {{0, Text("QC101A MUX")}, {16, {0xFE, 0xFF}}, {18, {44, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}},
          {28, Text("REV-B")}, {39, Text("Serial 0042")}}},
        {"fewer items", "{\"Short\",0x1234", {{0, Text("Short")}, {16, {0x34, 0x12}}}},
        {"16-bit wraps and minus", "{'x',-1", {{0, Text("x")}, {16, {0xFF, 0xFF}}}},
        {"17 characters in 16 bytes", "{\"ABCDEFGHIJKLMNOPQ\"", {{0, Text("ABCDEFGHIJKLMNO")}}},
        {"text without quotes", "{Plain,1", {{0, Text("lai")}, {16, {1, 0}}}},
        {"text stops at a double quote", "{'ab\"cd'", {{0, Text("ab")}}},
        {"two characters give zeros", "{\"\",7", {{16, {7, 0}}}},
        {"brace on the last text", "{\"A\",0,0,0,0,0,0,0,0,0,0,0,\"B\",\"tail\"}", {{0, Text("A")},
         {28, Text("B")}, {39, Text("tail")}}},
        {"case of text kept, hex case ignored", "{\"MiXed\",0Xab", {{0, Text("MiXed")}, {16, {0xAB, 0}}}},
        {"digits end at the first other character", "{\"A\",12ab,7x,-", {{0, Text("A")}, {16, {12, 0}},
         {18, {7, 0}}}},
        // Without the brace the profile rules take the outer quotes off the whole value.
        {"no brace: the last text loses its closing mark too", "\"QC101A\",5,6,7,8,9,10,11,0,0,0,0,\"R1\",\"S1\"",
         {{0, Text("C101A")}, {16, {5, 0}}, {18, {6, 7, 8, 9, 10, 11}}, {28, Text("R1")}, {39, Text("S")}}},
        {"empty value", "", {}},
    };
    for (const Case& c : cases) {
        // Every value is parsed as the only line of a fresh QC1 section.
        const CCardDefinitionFile file = Card(std::string("CardInformation = ") + c.value + "\n");
        EXPECT_EQ(AsBytes(file.GetCardInformation("QC1")), Expected<72>(c.runs)) << c.name;
    }
}

TEST_F(CardDefinitionFileTest, ParsesFunctionRecords)
{
    // The expected bytes show items 1 to 22 as single bytes at 0 to 21, items 23 and 24 as 16-bit
    // little-endian values at 22 and 24, then single bytes again. At 22, -1 is stored as 01 00,
    // while -5 at 27 takes its low byte 0xFB and 010 gives 10.
    const CCardDefinitionFile file = Card(
        "NumberOfFunctions=3\n"
        "CardFunction={1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,-1,-1,0x10,010,-5,24,25,26}\n"
        "CardFunction0={9}\n"
        "CardFunction1=\n"
        "CardFunction2={0x0A,0x0A,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0x0A0A}\n");
    EXPECT_EQ(file.GetNumberOfFunctions("QC1"), 3);
    EXPECT_EQ(AsBytes(file.GetCardFunction("QC1", 0)),
              Expected<32>({{0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                 0xFF, 0x01, 0x00, 0x10, 0x00, 10, 0xFB, 24, 25, 26}}}));
    // Index 1 reads CardFunction1, which is empty here, so its record is all zeros; index 0 read
    // the bare key even though CardFunction0 exists.
    EXPECT_EQ(AsBytes(file.GetCardFunction("QC1", 1)), Expected<32>({}));
    // 0x0A0A as item 23 fills both bytes 22 and 23 with 0x0A.
    EXPECT_EQ(AsBytes(file.GetCardFunction("QC1", 2)), Expected<32>({{0, {0x0A, 0x0A}}, {22, {0x0A, 0x0A}}}));
}

TEST_F(CardDefinitionFileTest, FallsBackToCardFunction0WhenTheBareKeyIsEmpty)
{
    struct Case { const char* section; std::uint8_t first; };
    // Index 0 takes the bare key when it has a value, and CardFunction0 when the bare key is empty
    // or absent.
    const Case cases[] = {
        {"CardFunction={1}\nCardFunction0={2}\n", 1},
        {"CardFunction=\nCardFunction0={2}\n", 2},
        {"CardFunction0={2}\n", 2},
        {"CardFunction={1}\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Card(c.section).GetCardFunction("QC1", 0)[0], c.first) << c.section;
}

TEST_F(CardDefinitionFileTest, ReadsDataParametersAsByteLists)
{
    struct Case { const char* value; Bytes bytes; };
    // A leading 0 reads as octal (010 is 8) and 0x or 0X as hex, and a sign is accepted; only the
    // low byte is kept, so -1 is 0xFF and 256 is 0. Empty items are skipped and blanks and tabs
    // around an item are ignored. Digits stop at the first other character, so {1 and x7 give 0
    // and 09 gives 0.
    const Case cases[] = {
        {"010,0x10,0X1f,10,-1,+2,256", {8, 16, 31, 10, 0xFF, 2, 0}},
        {"1,,, 2 ,\t3,  ,4,", {1, 2, 3, 4}},
        {"{1,2}", {0, 2}},
        {"x7,12ab,09", {0, 12, 0}},
        {"", {}},
        {",,,", {}},
    };
    // Numbers the keys from 1, so case i writes Offset(i+1)=1000+i and Data(i+1) with its value.
    std::string section = "TotalDataParameter=" + std::to_string(std::size(cases)) + "\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        section += "Offset" + std::to_string(i + 1) + "=" + std::to_string(1000 + i) + "\nData"
            + std::to_string(i + 1) + "=" + cases[i].value + "\n";
    const CCardDefinitionFile file = Card(section);
    EXPECT_EQ(file.GetTotalDataParameter("QC1"), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto parameter = file.GetDataParameter("QC1", static_cast<int>(i + 1));
        EXPECT_EQ(parameter.offset, static_cast<int>(1000 + i)) << cases[i].value;
        EXPECT_EQ(parameter.bytes, cases[i].bytes) << cases[i].value;
    }
    // An index without keys reads as offset 0 and no bytes.
    const auto missing = file.GetDataParameter("QC1", 99);
    EXPECT_EQ(missing.offset, 0);
    EXPECT_TRUE(missing.bytes.empty());
}

TEST_F(CardDefinitionFileTest, LongestByteListHolds128Bytes)
{
    std::string list;
    // 200 items whose values repeat 0 to 7.
    for (int i = 0; i < 200; ++i)
        list += (i ? "," : "") + std::to_string(i % 8);
    const auto parameter = Card("Data1=" + list + "\n").GetDataParameter("QC1", 1);
    // Only the first kMaxDataBytes items are kept, in order, and the rest are dropped.
    ASSERT_EQ(parameter.bytes.size(), CCardDefinitionFile::kMaxDataBytes);
    for (std::size_t i = 0; i < parameter.bytes.size(); ++i)
        EXPECT_EQ(parameter.bytes[i], i % 8);
}

TEST_F(CardDefinitionFileTest, UnknownCardReadsAsZeros)
{
    const CCardDefinitionFile file = Card("CardInformation={\"X\",1}\nNumberOfFunctions=2\nTotalDataParameter=1\n");
    // An unknown card and an empty name both read as zeros, even though QC1 has values for every
    // key.
    for (const std::string card : {"QC2", ""}) {
        EXPECT_EQ(AsBytes(file.GetCardInformation(card)), Expected<72>({}));
        EXPECT_EQ(AsBytes(file.GetCardFunction(card, 0)), Expected<32>({}));
        EXPECT_EQ(file.GetNumberOfFunctions(card), 0);
        EXPECT_EQ(file.GetTotalDataParameter(card), 0);
    }
    // Names are matched without regard to case or surrounding blanks.
    EXPECT_EQ(file.GetNumberOfFunctions(" qc1"), 2);
}

}  // namespace
