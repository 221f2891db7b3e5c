/*
 * Checks how the firmware info reader turns q880-sim's replies to peek queries into a file name
 * and two times. Each reply is parsed as a decimal number and kept as one byte. Bytes
 * 0FFFFF0–0FFFFF3 and 0FFFFF4–0FFFFF7 are read as little-endian 32-bit seconds and printed in
 * ctime form, and negative seconds print as nothing. The tests also pin the command framing, the
 * one-time mode switch, what a failed peek leaves behind, and the texts when the instrument cannot
 * be reached. The time zone is forced to UTC around each test so the expected ctime texts do not
 * depend on the machine.
 */
#include "FirmwareInfoReader.h"
#include "SimulatorProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

class FirmwareInfoReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts are UTC times; tzset makes the C library take up the new TZ at once.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        // Unsetting TZ gives later tests in the same process the system zone again.
        unsetenv("TZ");
        tzset();
    }
    TestHome home;
};

TEST_F(FirmwareInfoReaderTest, CtimeTextHasTheLibraryFormAndNothingForNegativeTimes)
{
    // 0x7FFFFFFF is the largest int32 and still prints; -1 and INT32_MIN both give empty text.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "Thu Jan  1 00:00:00 1970"},
        {1000000000, "Sun Sep  9 01:46:40 2001"},
        {0x7FFFFFFF, "Tue Jan 19 03:14:07 2038"},
        {-1, ""},
        {INT32_MIN, ""},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CtimeText(seconds), text) << seconds;
}

// A simulator whose peeks at the given addresses answer the given texts.
std::vector<std::string> PeekAnswers(const std::vector<std::pair<std::string, std::string>>& peeks)
{
    std::vector<std::string> args = {"--tcp", "0"};
    for (const auto& [address, reply] : peeks) {
        args.push_back("--answer");
        // Each pair becomes one --answer rule, e.g. {"0FFFFE0", "65"} gives DIAG:INT:PEEK?
        // #H0FFFFE0=65.
        args.push_back("DIAG:INT:PEEK? #H" + address + "=" + reply);
    }
    return args;
}

TEST_F(FirmwareInfoReaderTest, RepliesAreReadAsDecimalBytes)
{
    // Traced: +65 is 65 ('A'), 300 wraps to 44 (','), leading blanks and trailing letters are
    // ignored so "  66xyz" is 66 ('B'), -191 wraps to 65 ('A'), and "abc" gives 0, which ends the
    // name. F0–F3 are zero (time 0), and F4–F7 are 255, 255, 255, 127, which is 0x7FFFFFFF read
    // little-endian.
    SimulatorProcess simulator(PeekAnswers({{"0FFFFE0", "+65"}, {"0FFFFE1", "300"}, {"0FFFFE2", "  66xyz"},
                                            {"0FFFFE3", "-191"}, {"0FFFFE4", "abc"},
                                            {"0FFFFF0", "0"}, {"0FFFFF1", "0"}, {"0FFFFF2", "0"}, {"0FFFFF3", "0"},
                                            {"0FFFFF4", "255"}, {"0FFFFF5", "255"}, {"0FFFFF6", "255"},
                                            {"0FFFFF7", "127"}}));
    CFirmwareInfoReader reader(simulator.Resource());
    EXPECT_EQ(reader.ReadFileName(), "A,BA");
    EXPECT_EQ(reader.ReadModifyTime(), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(reader.ReadDownloadTime(), "Tue Jan 19 03:14:07 2038");
    EXPECT_FALSE(reader.HasError()) << reader.GetErrorText();
    // The first twenty lines frame the file name read: the mode is checked twice, diagnostics go
    // on, sixteen peeks run from 0FFFFE0 to 0FFFFEF, and diagnostics go off.
    const std::vector<std::string> log = simulator.LogLines();
    ASSERT_GE(log.size(), 20u);
    const std::vector<std::string> frame(log.begin(), log.begin() + 4);
    EXPECT_EQ(frame, (std::vector<std::string>{"SYSMODE?", "SYSMODE?", "DIAG:INT ON", "DIAG:INT:PEEK? #H0FFFFE0"}));
    EXPECT_EQ(log[18], "DIAG:INT:PEEK? #H0FFFFEF");
    EXPECT_EQ(log[19], "DIAG:INT OFF");
}

TEST_F(FirmwareInfoReaderTest, BlockNeverWrittenGivesSixteenFFsAndNoTimes)
{
    // Without --answer rules each peek here yields 255. The name is then sixteen 0xFF bytes, and
    // each time is 0xFFFFFFFF, which as int32 is -1 and prints as nothing.
    SimulatorProcess simulator({"--tcp", "0"});
    CFirmwareInfoReader reader(simulator.Resource());
    EXPECT_EQ(reader.ReadModifyTime(), "");
    EXPECT_EQ(reader.ReadFileName(), std::string(16, '\xFF'));
    EXPECT_EQ(reader.ReadDownloadTime(), "");
    EXPECT_FALSE(reader.HasError()) << reader.GetErrorText();
}

TEST_F(FirmwareInfoReaderTest, QL2200AModeIsSwitchedToScpiOnceAndKept)
{
    SimulatorProcess simulator({"--tcp", "0", "--mode", "QL2200A"});
    CFirmwareInfoReader reader(simulator.Resource());
    std::vector<std::chrono::milliseconds> pauses;
    // A recorder replaces the pause, so the 5000 ms wait after switching mode costs nothing.
    reader.SetPause([&](std::chrono::milliseconds duration) { pauses.push_back(duration); });
    reader.ReadFileName();
    reader.ReadModifyTime();
    // Two reads give one pause and, below, one SYSMODE SCPI: the reader remembers that it already
    // switched.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)});
    int switches = 0;
    for (const std::string& line : simulator.LogLines())
        switches += line == "SYSMODE SCPI";
    EXPECT_EQ(switches, 1);
}

TEST_F(FirmwareInfoReaderTest, FailedPeekRepeatsThePreviousByte)
{
    // Lines: SYSMODE? twice, DIAG:INT ON, then the peeks; only the first two peeks are answered.
    std::vector<std::string> args = PeekAnswers({{"0FFFFE0", "65"}, {"0FFFFE1", "66"}});
    args.insert(args.end(), {"--silent-after", "5"});
    SimulatorProcess simulator(args);
    CFirmwareInfoReader reader(simulator.Resource());
    // The session is opened first so the short timeout of 30 can be set on it, which keeps each
    // unanswered peek brief.
    ASSERT_TRUE(reader.EnsureOpen());
    ASSERT_TRUE(reader.SetTimeout(30));
    // E0 gives 'A' and E1 gives 'B'. Each of the fourteen peeks that go unanswered repeats the
    // last byte read, so 'B' fills the rest, and the failures leave HasError set.
    EXPECT_EQ(reader.ReadFileName(), "A" + std::string(15, 'B'));
    EXPECT_TRUE(reader.HasError());
}

TEST_F(FirmwareInfoReaderTest, UnreachableInstrumentGivesEmptyTextsAndTheLastError)
{
    // Nothing is expected to listen on port 1 of the loopback address, so every open fails.
    const std::string resource = "TCPIP::127.0.0.1::1::SOCKET";
    CFirmwareInfoReader reader(resource);
    EXPECT_EQ(reader.ReadFileName(), "");
    EXPECT_EQ(reader.ReadModifyTime(), "");
    EXPECT_EQ(reader.ReadDownloadTime(), "");
    ASSERT_TRUE(reader.HasError());
    const std::string text = reader.TakeErrorText();
    // The last error text names the resource in parentheses after its message.
    EXPECT_NE(text.find(" (" + resource + ")"), std::string::npos) << text;
}

}  // namespace
