/*
 * Tests CPageSet, which splits an Intel HEX image into one page file per slot, each framed by its
 * page record and a trailer, and counts the lines to send. Prepare takes the image path, a loader
 * flag and whether the page files are named files in a private directory; it returns false and
 * puts the reason in its text argument. Main images must be larger than the loader limit, and
 * loader images no larger. A main image's top page also gets file name, time stamp and checksum
 * records. Release closes the files, and a later Prepare replaces the earlier set.
 */
#include "NamedPageDirectory.h"
#include "PageSet.h"
#include "StreamText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace {

// Size bound in bytes: a loader image may be this large, and a main image must be larger.
constexpr std::size_t kLoaderLimit = 102400;
// Page record for each slot, indexed by slot: pages 00h to 0Eh, then FFh for the top slot. Each is
// an Intel HEX type 04 record, and the failure cases show that only these exact texts, uppercase
// and with correct checksums, select a page.
const char* const kPageRecords[] = {
    ":020000040000FA\n", ":020000040001F9\n", ":020000040002F8\n", ":020000040003F7\n",
    ":020000040004F6\n", ":020000040005F5\n", ":020000040006F4\n", ":020000040007F3\n",
    ":020000040008F2\n", ":020000040009F1\n", ":02000004000AF0\n", ":02000004000BEF\n",
    ":02000004000CEE\n", ":02000004000DED\n", ":02000004000EEC\n", ":0200000400FFFB\n"};

// Lines after the end-of-file record are never read, so they make an image as large as needed.
std::string Padded(const std::string& body, std::size_t size)
{
    // Precondition: size is at least body.size(); otherwise the subtraction wraps and the string
    // cannot be built.
    return body + std::string(size - body.size(), 'x');
}

std::string MainImage(const std::string& body)
{
    // The end-of-file record comes before the padding, and the total is one byte over the loader
    // limit, the smallest size a main image may have.
    return Padded(body + ":00000001FF\n", kLoaderLimit + 1);
}

int OpenDescriptors()
{
    // Counts the entries in /proc/self/fd, the process's open descriptors; the iterator's own
    // descriptor is in every count, so only differences between counts are meaningful.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class PageSetTest : public testing::Test {
protected:
    // Writes the content into the temporary directory and prepares it with unnamed page files,
    // leaving the path and any error text in the fields.
    bool Prepare(const std::string& content, bool loader, const std::string& name = "IMAGE.HEX")
    {
        imagePath = dir.Write(name, content);
        return pages.Prepare(imagePath, loader, false, errorText);
    }

    TempDir dir;
    CPageSet pages;
    std::string imagePath;
    std::string errorText;
};

struct ConversionCase {
    const char* name;
    bool loader;
    std::string image;
    // totalLines is what TotalLines must return for the whole image.
    std::map<int, std::vector<std::string>> data;  // data lines by slot; other slots hold none
    int totalLines;
};

class PageSetConversion : public PageSetTest, public testing::WithParamInterface<ConversionCase> {};

TEST_P(PageSetConversion, WritesFramedPageFilesAndCountsLines)
{
    const ConversionCase& c = GetParam();
    ASSERT_TRUE(Prepare(c.image, c.loader)) << errorText;
    // Builds each slot's expected file: page record, data lines, then the closing lines.
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot) {
        const auto found = c.data.find(slot);
        const std::vector<std::string> lines = found == c.data.end() ? std::vector<std::string>{} : found->second;
        std::string expected = kPageRecords[slot];
        for (const std::string& line : lines)
            expected += line;
        // Pages below the top end with the end-of-file record; a main image's top page carries the
        // file name, time stamp and checksum records; the top page ends with ":0000000FF1" in
        // either mode.
        if (slot < CPageSet::kTopSlot)
            expected += ":00000001FF\n";
        else if (!c.loader)
            expected += pages.FileNameRecord() + pages.TimeStampRecord() + pages.ImageChecksumRecord();
        if (slot == CPageSet::kTopSlot)
            expected += ":0000000FF1\n";
        ASSERT_NE(pages.PageFile(slot), nullptr) << slot;
        EXPECT_EQ(StreamText(pages.PageFile(slot)), expected) << "slot " << slot;
        // Frame lines per slot: 5 for a main image's top page (page record, three information
        // records, trailer), otherwise 2. Main's slot 8, for example, has 2 + 2 data lines = 4.
        const int frame = slot == CPageSet::kTopSlot && !c.loader ? 5 : 2;
        EXPECT_EQ(pages.LineCount(slot), frame + static_cast<int>(lines.size())) << "slot " << slot;
    }
    EXPECT_EQ(pages.TotalLines(), c.totalLines);
}

// Two data records on page 08h and one on the top page, with no end-of-file record; MainImage adds
// it.
const std::string kTwoPages = ":020000040008F2\n:0100000011EE\n:0100010022DC\n:0200000400FFFB\n:01000000AA55\n";
// Turns every \n into \r\n; MainCrLf expects the same page files as Main, so lines are written
// with \n alone.
std::string CrLf(const std::string& text)
{
    std::string result;
    for (const char c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}
// 78 characters, the longest record line accepted; kTooLong has one more.
const std::string kLongestLine = ":" + std::string(77, 'A');

// Main images: 15 frames of 2 lines plus the top page's 5 make 35, so Main's 3 data lines give 38.
// PageSelectedTwice shows that C is appended to page 08h after B went to page 09h, and lines after
// the end-of-file record are dropped. Loader: LoaderDataOutsideTopPage gives the top frame's 2
// plus 2 data lines = 4. A missing end-of-file record or final line break is accepted.
INSTANTIATE_TEST_SUITE_P(
    Images, PageSetConversion,
    testing::Values(
        // Main: 15 frames of 2 lines, the top page's 5, and every data line.
        ConversionCase{"Main", false, MainImage(kTwoPages),
                       {{8, {":0100000011EE\n", ":0100010022DC\n"}}, {15, {":01000000AA55\n"}}}, 38},
        ConversionCase{"MainCrLf", false, MainImage(CrLf(kTwoPages)),
                       {{8, {":0100000011EE\n", ":0100010022DC\n"}}, {15, {":01000000AA55\n"}}}, 38},
        ConversionCase{"PageSelectedTwice", false,
                       MainImage(":020000040008F2\nA\n:020000040009F1\nB\n:020000040008F2\nC\n"),
                       {{8, {"A\n", "C\n"}}, {9, {"B\n"}}}, 38},
        ConversionCase{"PageRecordAfterPageRecord", false, MainImage(":020000040008F2\n:020000040009F1\nB\n"),
                       {{9, {"B\n"}}}, 36},
        ConversionCase{"OtherRecordTypesAndEmptyLinesCopied", false,
                       MainImage(":020000040008F2\n:04000005000000CD2A\n\n"),
                       {{8, {":04000005000000CD2A\n", "\n"}}}, 37},
        ConversionCase{"LinesAfterEndOfFileIgnored", false,
                       MainImage(":020000040008F2\nA\n:00000001FF\n:020000040009F1\nB\n"), {{8, {"A\n"}}}, 36},
        ConversionCase{"AllPages", false,
                       MainImage(":020000040000FA\nA\n:020000040007F3\nB\n:02000004000EEC\nC\n"),
                       {{0, {"A\n"}}, {7, {"B\n"}}, {14, {"C\n"}}}, 38},
        // Loader: only the top page's frame counts, but data lines of every page do.
        ConversionCase{"Loader", true, ":0200000400FFFB\n:01000000AA55\n:00000001FF\n", {{15, {":01000000AA55\n"}}}, 3},
        ConversionCase{"LoaderDataOutsideTopPage", true, ":020000040008F2\nA\n:0200000400FFFB\nB\n:00000001FF\n",
                       {{8, {"A\n"}}, {15, {"B\n"}}}, 4},
        ConversionCase{"LoaderWithoutTopPageData", true, ":020000040008F2\nA\n", {{8, {"A\n"}}}, 3},
        ConversionCase{"NoEndOfFileAndNoLastLineEnd", true, ":0200000400FFFB\nA\nB", {{15, {"A\n", "B\n"}}}, 4},
        ConversionCase{"LoaderOfLimitSize", true,
                       Padded(":0200000400FFFB\nA\n:00000001FF\n", kLoaderLimit), {{15, {"A\n"}}}, 3},
        ConversionCase{"LongestRecordLine", true, ":0200000400FFFB\r\n" + kLongestLine + "\r\n",
                       {{15, {kLongestLine + "\n"}}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    bool loader;
    std::string image;
    std::string text;  // "@" stands for the image path
};

class PageSetFailure : public PageSetTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(PageSetFailure, GivesTheReason)
{
    const FailureCase& c = GetParam();
    EXPECT_FALSE(Prepare(c.image, c.loader));
    std::string expected = c.text;
    // Only the first "@" is replaced.
    if (const auto at = expected.find('@'); at != std::string::npos)
        expected.replace(at, 1, imagePath);
    EXPECT_EQ(errorText, expected);
}

// 79 characters, one over the longest accepted line.
const std::string kTooLong = ":" + std::string(78, 'B');
// A 64-byte data record, 9 + 128 + 2 = 139 characters, refused as too long even in a main image.
const std::string kRecord64 = ":40000000" + std::string(128, 'C') + "00";

// Invalid Page Number shows the line that could not be placed. That is the data line itself when
// no page is selected yet, otherwise the first line after an unrecognised page record. Record Too
// Long shows the line with its CR dropped, and with its line break only if it had one. A
// 102401-byte loader and an exactly 102400-byte main image are both refused with their size.
INSTANTIATE_TEST_SUITE_P(
    Images, PageSetFailure,
    testing::Values(
        FailureCase{"LoaderOverLimit", true, Padded("", kLoaderLimit + 1), "Wrong firmware loader file:\n @ size=102401"},
        FailureCase{"MainAtLimit", false, Padded("", kLoaderLimit), "Wrong main firmware file: \n@ size=102400"},
        FailureCase{"DataBeforePageRecord", true, ":0100000011EE\n", "Invalid Page Number: :0100000011EE\n"},
        FailureCase{"EmptyLineBeforePageRecord", true, "\r\n", "Invalid Page Number: \n"},
        FailureCase{"UnknownPage", true, ":020000040010EA\nA\n", "Invalid Page Number: A\n"},
        FailureCase{"LowercaseKey", true, ":02000004000af0\r\nA\r\n", "Invalid Page Number: A\n"},
        FailureCase{"WrongKeyChecksum", true, ":02000004000AF1\nA\n", "Invalid Page Number: A\n"},
        FailureCase{"UnknownPageAfterKnownOne", true, ":020000040008F2\nA\n:020000040010EA\nB\n",
                    "Invalid Page Number: B\n"},
        FailureCase{"RecordTooLong", true, ":0200000400FFFB\n" + kTooLong + "\nA\n", "Record Too Long: " + kTooLong + "\n"},
        FailureCase{"RecordTooLongCrLf", true, ":0200000400FFFB\r\n" + kTooLong + "\r\n",
                    "Record Too Long: " + kTooLong + "\n"},
        FailureCase{"RecordTooLongWithoutLineEnd", true, ":0200000400FFFB\n" + kTooLong, "Record Too Long: " + kTooLong},
        FailureCase{"PageRecordTooLong", true, ":0200000400FFFB" + std::string(70, ' ') + "\n",
                    "Record Too Long: :0200000400FFFB" + std::string(70, ' ') + "\n"},
        FailureCase{"SixtyFourByteRecord", false, MainImage(":020000040008F2\r\n" + kRecord64 + "\r\n"),
                    "Record Too Long: " + kRecord64 + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageSetTest, ImageThatCannotBeReadIsRefused)
{
    // A missing path fails with the status error.
    const std::string missing = dir.Path() + "/MISSING.HEX";
    EXPECT_FALSE(pages.Prepare(missing, true, false, errorText));
    EXPECT_EQ(errorText, "Problem getting information: " + missing);

    // A socket has a status but cannot be opened; a directory opens but cannot be read.
    const std::string socketPath = dir.Path() + "/SOCKET.HEX";
    // Binding a Unix socket leaves a file system entry that has a status but cannot be opened as a
    // file.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy leaves room for the terminating zero, which the zero-initialised address already holds.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(pages.Prepare(socketPath, true, false, errorText));
    EXPECT_EQ(errorText, "Can Not Open File: " + socketPath);
    close(listener);

    const std::string directory = dir.Path() + "/DIR.HEX";
    std::filesystem::create_directory(directory);
    EXPECT_FALSE(pages.Prepare(directory, true, false, errorText));
    EXPECT_EQ(errorText, "Can Not Read File: " + directory);
}

// A backslash counts as a separator, so old\\MAIN.HEX gives the same record as MAIN.HEX. The
// 17-character name is cut to 16, and the data bytes are written in lowercase hex.
TEST_F(PageSetTest, FileNameRecordHoldsTheFirstSixteenCharactersAfterTheLastSeparator)
{
    const std::pair<std::string, std::string> cases[] = {
        {"MAIN.HEX", ":10FFE0004d41494e2e4845580000000000000000d9\n"},
        {"old\\MAIN.HEX", ":10FFE0004d41494e2e4845580000000000000000d9\n"},
        {"ABCDEFGHIJKLMNOPQ.HEX", ":10FFE0004142434445464748494a4b4c4d4e4f5089\n"},
        {"A.HEX", ":10FFE000412e4845580000000000000000000000bd\n"},
    };
    for (const auto& [name, record] : cases) {
        ASSERT_TRUE(Prepare(MainImage(""), false, name)) << errorText;
        EXPECT_EQ(pages.FileNameRecord(), record) << name;
    }
}

TEST_F(PageSetTest, TimeStampRecordHoldsFileTimeAndPreparationTime)
{
    // Two clock readings around Prepare bound the preparation time stored in data word 4.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Prepare(MainImage(""), false)) << errorText;
    const std::time_t after = std::time(nullptr);
    struct stat status {};
    ASSERT_EQ(stat(imagePath.c_str(), &status), 0);

    const std::string& record = pages.TimeStampRecord();
    // ":10FFF000", 16 data bytes as 32 hex digits, the checksum and the line break.
    ASSERT_EQ(record.size(), 9u + 32 + 2 + 1);
    EXPECT_EQ(record.substr(0, 9), ":10FFF000");
    EXPECT_EQ(record.find_first_of("ABCDEF", 9), std::string::npos) << "data in lowercase";
    std::vector<unsigned> bytes;
    unsigned sum = 0;
    // Parses every byte pair from the count up to the checksum; the last character is the line
    // break.
    for (std::size_t i = 1; i + 1 < record.size(); i += 2) {
        bytes.push_back(std::stoul(record.substr(i, 2), nullptr, 16));
        sum += bytes.back();
    }
    // Intel HEX rule: all bytes, the checksum included, sum to zero modulo 256.
    EXPECT_EQ(sum & 0xFF, 0u) << "record checksum";
    // Data byte first sits at bytes[4 + first], after count, two address bytes and type; words are
    // read low byte first.
    auto word = [&](int first) {
        return bytes[4 + first] | bytes[5 + first] << 8 | bytes[6 + first] << 16 | bytes[7 + first] << 24;
    };
    // Data bytes 0 to 3 hold the image's status-change time, 4 to 7 the preparation time, and 8 to
    // 15 are zero.
    EXPECT_EQ(word(0), static_cast<unsigned>(status.st_ctime));
    EXPECT_GE(word(4), static_cast<unsigned>(before));
    EXPECT_LE(word(4), static_cast<unsigned>(after));
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(bytes[4 + i], 0u);
}

TEST_F(PageSetTest, ImageChecksumCoversPagesEightToFourteen)
{
    struct Case {
        const char* name;
        std::string body;
        const char* record;
    };
    // The expected data fit a 16-bit sum of (byte - 0xFF) over pages 08h to 0Eh, written low byte
    // first, with bytes unparsed or past the page end counted as described by each case. One zero
    // byte gives 0 - 0xFF = 0xFF01, written 01ff. NonDigitEndsAByte reads 1G as 1 and 0A as 10: 11
    // - 0x1FE = 0xFE0D, written 0dfe.
    const Case cases[] = {
        {"NoData", "", ":02FFFE00000001\n"},
        {"OneZeroByte", ":020000040008F2\n:0100000000FF\n", ":02FFFE0001ff01\n"},
        {"LowercaseData", ":020000040009F1\n:01000000ab54\n", ":02FFFE00acff56\n"},
        {"LaterRecordWins", ":02000004000EEC\n:0100000000FF\n:0100000011EE\n", ":02FFFE0012fff0\n"},
        {"TwoPages", ":020000040008F2\n:0100000000FF\n:02000004000EEC\n:01FFFF0000FF\n", ":02FFFE0002fe01\n"},
        {"PagesOutsideRangeAndOtherTypes",
         ":020000040007F3\n:0100000000FF\n:0200000400FFFB\n:0100000000FF\n"
         ":020000040008F2\n:04000005000000CD2A\n:0100000201FF\n",
         ":02FFFE00000001\n"},
        {"BytesPastPageEndIgnored", ":020000040008F2\n:04FFFE000102030400\n", ":02FFFE0005fefe\n"},
        {"ShortRecordUnparsableBytesAreZero", ":020000040008F2\n:0200000000\n", ":02FFFE0002fe01\n"},
        {"NonDigitEndsAByte", ":020000040008F2\n:020000001G0A\n", ":02FFFE000dfef6\n"},
        // Page 08h taken up again after page 09h: its first stretch still counts, and is overwritten.
        {"PageTakenUpAgainKeepsItsEarlierBytes",
         ":020000040008F2\n:0100000000FF\n:020000040009F1\n:0100000000FF\n:020000040008F2\n:0100010000FE\n",
         ":02FFFE0003fd01\n"},
        {"PageTakenUpAgainOverwritesItsEarlierBytes",
         ":020000040008F2\n:0100000000FF\n:020000040009F1\n:020000040008F2\n:0100000011EE\n",
         ":02FFFE0012fff0\n"},
        {"PageRecordRepeatedDirectly", ":020000040008F2\n:0100000000FF\n:020000040008F2\n", ":02FFFE0001ff01\n"},
    };
    // Each Prepare replaces the previous conversion, so one fixture serves all the cases.
    for (const Case& c : cases) {
        ASSERT_TRUE(Prepare(MainImage(c.body), false)) << c.name << ": " << errorText;
        EXPECT_EQ(pages.ImageChecksumRecord(), c.record) << c.name;
    }
}

TEST_F(PageSetTest, PageFilesAreClosedOnReleaseAndOnAnotherPrepare)
{
    // Prepare keeps one descriptor per slot open. A second Prepare leaves the same count, and a
    // Prepare that fails after the page files exist still leaves a full set open.
    const int before = OpenDescriptors();
    ASSERT_TRUE(Prepare(MainImage(kTwoPages), false)) << errorText;
    EXPECT_EQ(OpenDescriptors(), before + CPageSet::kSlotCount);
    ASSERT_TRUE(Prepare(MainImage(kTwoPages), false)) << errorText;
    EXPECT_EQ(OpenDescriptors(), before + CPageSet::kSlotCount);
    EXPECT_FALSE(Prepare("x\n", true));
    EXPECT_EQ(OpenDescriptors(), before + CPageSet::kSlotCount) << "kept open after a late failure";
    // Releasing twice in a row must be harmless.
    pages.Release();
    pages.Release();
    EXPECT_EQ(OpenDescriptors(), before);
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot)
        EXPECT_EQ(pages.PageFile(slot), nullptr);
}

TEST_F(PageSetTest, WriteFailureIsReported)
{
    // The 3000 empty lines after the page 09h record push that page file past 512 bytes.
    const std::string image = dir.Write("IMAGE.HEX", MainImage(kTwoPages + ":020000040009F1\n" + std::string(3000, '\n')));
    // The page files may not grow past a few hundred bytes in the child that tries it.
    auto prepareWithSmallFileLimit = [&] {
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending
        // the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string text;
        const bool prepared = pages.Prepare(image, false, false, text);
        // Exit code 0 tells EXPECT_EXIT that Prepare failed with the write error; the death test
        // runs in a child, so the limit never reaches the test process.
        std::exit(!prepared && text == "Can Not Write Temporary Files" ? 0 : 1);
    };
    EXPECT_EXIT(prepareWithSmallFileLimit(), testing::ExitedWithCode(0), "");
}

class NamedPageFiles : public PageSetTest {
protected:
    void SetUp() override
    {
        // XDG_RUNTIME_DIR is saved so TearDown can restore or remove it; the page directory is
        // expected below it.
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous != nullptr)
            savedRuntimeDir = previous;
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        pageDir = dir.Path() + "/vantrel";
    }
    void TearDown() override
    {
        if (savedRuntimeDir)
            setenv("XDG_RUNTIME_DIR", savedRuntimeDir->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    std::optional<std::string> savedRuntimeDir;
    std::string pageDir;
};

TEST_F(NamedPageFiles, StayOnDiskInAPrivateDirectory)
{
    EXPECT_EQ(NamedPageDirectory(), pageDir);
    imagePath = dir.Write("IMAGE.HEX", MainImage(kTwoPages));
    // The third argument asks for named page files.
    ASSERT_TRUE(pages.Prepare(imagePath, false, true, errorText)) << errorText;
    struct stat status {};
    ASSERT_EQ(lstat(pageDir.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::vector<std::string> texts;
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot)
        texts.push_back(StreamText(pages.PageFile(slot)));
    pages.Release();
    // Release closes the files but leaves temp<slot>.txt on disk with the same contents.
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot) {
        const std::string name = pageDir + "/temp" + std::to_string(slot) + ".txt";
        std::ifstream file(name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), texts[slot]) << name;
    }
    EXPECT_EQ(texts[8], ":020000040008F2\n:0100000011EE\n:0100010022DC\n:00000001FF\n");

    // A second download overwrites them.
    imagePath = dir.Write("IMAGE.HEX", MainImage(""));
    ASSERT_TRUE(pages.Prepare(imagePath, false, true, errorText)) << errorText;
    EXPECT_EQ(StreamText(pages.PageFile(8)), ":020000040008F2\n:00000001FF\n");
}

TEST_F(NamedPageFiles, AfterAFailureShowWhatWasConvertedBeforeIt)
{
    // ":02000004FFFFFF" is not a page record, so the next data line is refused; page 08h's file
    // keeps only what came before, without its trailer.
    imagePath = dir.Write("IMAGE.HEX", MainImage(":020000040008F2\n:0100000011EE\n:02000004FFFFFF\n:0100000022DD\n"));
    ASSERT_FALSE(pages.Prepare(imagePath, false, true, errorText));
    EXPECT_EQ(errorText, "Invalid Page Number: :0100000022DD\n");
    pages.Release();
    std::ifstream file(pageDir + "/temp8.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), ":020000040008F2\n:0100000011EE\n");
}

TEST_F(NamedPageFiles, UnsafePlacesAreRefused)
{
    // victim lies outside the page directory, and every case checks it still reads "keep", so no
    // write went through a link.
    const std::string outside = dir.Path() + "/outside";
    std::filesystem::create_directory(outside);
    const std::string victim = dir.Write("outside/victim", "keep");
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"DirectoryIsSymlink", [&] { std::filesystem::create_directory_symlink(outside, pageDir); }},
        {"WorldWritable", [&] { mkdir(pageDir.c_str(), 0700); chmod(pageDir.c_str(), 0777); }},
        {"GroupWritable", [&] { mkdir(pageDir.c_str(), 0700); chmod(pageDir.c_str(), 0770); }},
        {"PageFileIsSymlink",
         [&] {
             mkdir(pageDir.c_str(), 0700);
             std::filesystem::create_symlink(victim, pageDir + "/temp5.txt");
         }},
        {"OwnedBySomeoneElse",
         [&] {
             mkdir(pageDir.c_str(), 0700);
             if (geteuid() != 0 || chown(pageDir.c_str(), 65534, 65534) != 0)
                 chmod(pageDir.c_str(), 0777);  // cannot give it away: refused as world-writable then
         }},
        {"RuntimeDirectoryMissing", [&] { setenv("XDG_RUNTIME_DIR", (dir.Path() + "/none").c_str(), 1); }},
    };
    imagePath = dir.Write("IMAGE.HEX", MainImage(kTwoPages));
    const int before = OpenDescriptors();
    // Each case starts with the page directory removed and the temporary directory as runtime
    // directory; Prepare must fail with the same text and leave no descriptor open.
    for (const Case& c : cases) {
        std::filesystem::remove_all(pageDir);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        c.arrange();
        EXPECT_FALSE(pages.Prepare(imagePath, false, true, errorText)) << c.name;
        EXPECT_EQ(errorText, "Can Not Create Temprory Files") << c.name;
        EXPECT_EQ(OpenDescriptors(), before) << c.name;
        std::ifstream file(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "keep") << c.name;
    }
}

TEST_F(NamedPageFiles, WithoutRuntimeDirectoryTheyGoBelowTmp)
{
    // With no runtime directory, or one that is not absolute, the directory is /tmp/vantrel-
    // followed by the effective user id.
    const std::string expected = "/tmp/vantrel-" + std::to_string(geteuid());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(NamedPageDirectory(), expected);
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(NamedPageDirectory(), expected);
}

}  // namespace
