// Images made by standard tools (binutils objcopy, srecord's srec_cat) with extended linear
// address records download record for record; records longer than a page-file line are refused.
#include "DownloadFixture.h"
#include "FirmwareInfoReader.h"

#include <cstdlib>
#include <fstream>

namespace {

// One image to build: test name, size of the pseudo-random input, the tool's command line, and
// whether OpenDownloader is asked for the loader.
struct ToolCase {
    const char* name;
    std::size_t dataBytes;
    const char* command;  // %IN% the binary data, %OUT% the image
    bool loader;
};

class StandardToolImage : public DownloadFixture, public testing::WithParamInterface<ToolCase> {
protected:
    // Writes dataBytes of deterministic pseudo-random bytes as data.bin, runs the tool to turn
    // them into TOOL.HEX in the scratch directory and returns that path, so the same case always
    // yields the same image.
    std::string MakeImage(const ToolCase& c)
    {
        std::string data(c.dataBytes, '\0');
        std::uint32_t seed = 4;
        for (char& byte : data) {
            // Linear congruential step keeping the top byte: from seed 4 the state becomes
            // 1020562323, so the first byte is 1020562323 >> 24 = 60.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<char>(seed >> 24);
        }
        const std::string input = scratch.Write("data.bin", data);
        const std::string output = scratch.Path() + "/TOOL.HEX";
        std::string command = c.command;
        // Each command must contain both placeholders, because find returning npos makes replace
        // throw std::out_of_range.
        command.replace(command.find("%IN%"), 4, input);
        command.replace(command.find("%OUT%"), 5, output);
        // A nonzero exit status fails the test and prints the command, but the path is still
        // returned.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return output;
    }
};

TEST_P(StandardToolImage, DownloadsRecordForRecord)
{
    const ToolCase& c = GetParam();
    StartSimulator("tcp");
    const std::string image = MakeImage(c);
    {
        auto downloader = OpenDownloader(image, c.loader);
        ASSERT_TRUE(downloader->ProbeTarget());
        ASSERT_TRUE(RunToEnd(*downloader));
        ASSERT_FALSE(downloader->HasError()) << downloader->GetErrorText();
    }
    // The simulator log must be "n", then "a" or the loader handshake, then exactly the lines
    // ExpectedRecordLog gives, in that order.
    std::vector<std::string> expected = {"n", c.loader ? "<loader handshake>" : "a"};
    const std::vector<std::string> records = ExpectedRecordLog(c.loader);
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(simulator->LogLines(), expected);
    // Only a download without the loader is checked for the stored file name and a non-empty
    // download time.
    if (!c.loader) {
        CFirmwareInfoReader reader(simulator->Resource());
        EXPECT_EQ(reader.ReadFileName(), "TOOL.HEX");
        EXPECT_NE(reader.ReadDownloadTime(), "");
    }
}

// Cases cover objcopy at two base addresses, one of them through the loader, and srec_cat with 16-
// and 32-byte records; each test is named after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Tools, StandardToolImage,
    testing::Values(
        ToolCase{"ObjcopyTopPage", 65000,
                 "objcopy -I binary -O ihex --change-section-address .data+0xFF0000 %IN% %OUT%", false},
        ToolCase{"ObjcopyLoader", 2000,
                 "objcopy -I binary -O ihex --change-section-address .data+0xFF8000 %IN% %OUT%", true},
        ToolCase{"SrecCat16", 120000, "srec_cat %IN% -binary -offset 0x80000 -o %OUT% -intel -obs 16", false},
        ToolCase{"SrecCat32", 200000, "srec_cat %IN% -binary -offset 0x90000 -o %OUT% -intel -obs 32", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandardToolImage, SixtyFourByteRecordsAreRefusedBeforeAnythingIsSent)
{
    StartSimulator("pty");
    const std::string image =
        MakeImage({"SrecCat64", 120000, "srec_cat %IN% -binary -offset 0x80000 -o %OUT% -intel -obs 64", false});
    {
        auto downloader = OpenDownloader(image, false);
        ASSERT_TRUE(downloader->ProbeTarget());
        ASSERT_TRUE(RunToEnd(*downloader));
        const std::string text = downloader->GetErrorText();
        // rfind at position 0 is a prefix test; ":40" starts an Intel HEX record with 0x40 = 64
        // data bytes at address 0000, type 00.
        EXPECT_EQ(text.rfind("Record Too Long: :40000000", 0), 0u) << text;
        // The text is the 17-character prefix plus the whole 139-character record (colon, count,
        // address, type, 128 hex digits, checksum) and one more character.
        EXPECT_EQ(text.size(), 17u + 1 + 2 + 4 + 2 + 128 + 2 + 1) << text;
    }
    // Only the first log entry appears, so nothing of the image reached the simulator.
    EXPECT_EQ(simulator->LogLines(), std::vector<std::string>{"n"});
}

}  // namespace
