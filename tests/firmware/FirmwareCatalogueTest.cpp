/*
 * Checks that CFirmwareCatalogue reads config.dat lines of the form "flags file ### caption" into
 * entry specs and captions, and that GetEntry splits a spec into a file name and two flags. The
 * parameterised cases cover blanks, skipped lines, the limit of six entries, extra separators, a
 * missing final line feed and a line longer than one read.
 */
#include "FirmwareCatalogue.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

struct CatalogueCase {
    const char* name;
    std::string content;
    std::vector<std::string> specs;
    std::vector<std::string> captions;
};

class FirmwareCatalogueFile : public testing::TestWithParam<CatalogueCase> {};

TEST_P(FirmwareCatalogueFile, ReadsTheEntries)
{
    TempDir dir;
    CFirmwareCatalogue catalogue;
    // Load gets the path of the file just written into the scratch directory.
    ASSERT_TRUE(catalogue.Load(dir.Write("config.dat", GetParam().content)));
    EXPECT_EQ(catalogue.EntrySpecs(), GetParam().specs);
    EXPECT_EQ(catalogue.Captions(), GetParam().captions);
}

// Seven entries, of which the SixOfSeven case expects only the first six to be read.
const std::string kSevenEntries =
    "10 a.hex ### A\n11 b.hex ### B\n10 c.hex ### C\n10 d.hex ### D\n"
    "10 e.hex ### E\n10 f.hex ### F\n10 g.hex ### G\n";

// In LongLineReadsAsTwo the first 99 characters are 96 blanks and "10 ", which has no separator
// and is skipped; the rest, "x.hex ### first half", becomes the entry. Each case takes its name
// field as its test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, FirmwareCatalogueFile,
    testing::Values(
        CatalogueCase{"Basic", "10 main.hex ### Main firmware\n", {"10 main.hex"}, {"Main firmware"}},
        CatalogueCase{"BlanksAtEndsAndAroundSeparator", " \t 01 boot.hex   ###   Boot loader \t \r\n",
                      {"01 boot.hex"}, {"Boot loader"}},
        CatalogueCase{"SixOfSeven", kSevenEntries, {"10 a.hex", "11 b.hex", "10 c.hex", "10 d.hex", "10 e.hex", "10 f.hex"},
                      {"A", "B", "C", "D", "E", "F"}},
        CatalogueCase{"SkippedLinesDoNotCount",
                      "; comment ### not an entry\n\n   \nno separator\n### no entry\n"
                      "10 a.hex ### A\n;x\n11 b.hex ### B\n10 c.hex ### C\n10 d.hex ### D\n"
                      "\n10 e.hex ### E\n10 f.hex ### F\n10 g.hex ### G\n",
                      {"10 a.hex", "11 b.hex", "10 c.hex", "10 d.hex", "10 e.hex", "10 f.hex"},
                      {"A", "B", "C", "D", "E", "F"}},
        CatalogueCase{"LaterSeparatorsStayInCaption", "10 x.hex###Caption ### with ### marks\n",
                      {"10 x.hex"}, {"Caption ### with ### marks"}},
        CatalogueCase{"EmptyCaption", "10 x.hex ###\n", {"10 x.hex"}, {""}},
        CatalogueCase{"LastLineWithoutLineEnd", "10 x.hex ### X", {"10 x.hex"}, {"X"}},
        // Reads take 99 characters at a time; the rest of a longer line reads as a line of its own.
        CatalogueCase{"LongLineReadsAsTwo", std::string(96, ' ') + "10 x.hex ### first half\n",
                      {"x.hex"}, {"first half"}},
        CatalogueCase{"NoEntries", "; only a comment\n", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareCatalogue, MissingFileLoadsNothing)
{
    TempDir dir;
    CFirmwareCatalogue catalogue;
    // A missing file makes Load fail and leaves both lists empty.
    EXPECT_FALSE(catalogue.Load(dir.Path() + "/config.dat"));
    EXPECT_TRUE(catalogue.EntrySpecs().empty());
    EXPECT_TRUE(catalogue.Captions().empty());
}

TEST(FirmwareCatalogue, EntryGivesFileNameAndFlags)
{
    struct Case {
        const char* entry;
        const char* fileName;
        bool loader;
        bool probe;
    };
    // A '1' as the first character sets probe and a '1' as the second sets loader; the blanks and
    // tabs before the file name are skipped, blanks inside it are kept, and a one-character entry
    // gives an empty name.
    const Case cases[] = {
        {"10 main.hex", "main.hex", false, true},
        {"01 boot.hex", "boot.hex", true, false},
        {"11\t \tboth.hex", "both.hex", true, true},
        {"0x other.hex", "other.hex", false, false},
        {"x1 name with blanks.hex", "name with blanks.hex", true, false},
        {"1", "", false, true},
    };
    std::string content;
    for (const Case& c : cases)
        content += std::string(c.entry) + " ### caption\n";
    TempDir dir;
    CFirmwareCatalogue catalogue;
    ASSERT_TRUE(catalogue.Load(dir.Write("config.dat", content)));
    ASSERT_EQ(catalogue.EntrySpecs().size(), 6u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each output starts opposite to the expected value, so a GetEntry that left it untouched
        // would fail.
        std::string fileName = "old";
        bool loader = !cases[i].loader;
        bool probe = !cases[i].probe;
        ASSERT_TRUE(catalogue.GetEntry(i, fileName, loader, probe)) << i;
        EXPECT_EQ(fileName, cases[i].fileName) << i;
        EXPECT_EQ(loader, cases[i].loader) << i;
        EXPECT_EQ(probe, cases[i].probe) << i;
    }
    std::string fileName;
    bool loader = false;
    bool probe = false;
    // Index 6 is one past the last entry, so GetEntry fails.
    EXPECT_FALSE(catalogue.GetEntry(6, fileName, loader, probe));
}

}  // namespace
