/*
 * Drives a firmware downloader against a simulated target reached over TCP or a pseudo-terminal,
 * and checks what the simulator logged. Each test starts the simulator and opens a downloader on a
 * sample image. It then either runs the download to the end or interrupts it by cancelling or
 * destroying the downloader. The simulator's log lines are compared with the expected records: "n"
 * when ProbeTarget was called, then the start line, then the records. Fault tests make the
 * simulator misreply to a chosen record and check the error text; for VISA errors that text ends
 * with the simulator's resource in parentheses.
 */
#include "DownloadFixture.h"
#include "FirmwareInfoReader.h"
#include "VisaTrace.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace {

// Error text expected after Cancel; the cancel tests check that a later read failure in the worker
// does not replace it.
const char* const kCancelText = "User canceled!\nYour firmware maybe not stable now!!!";

// Builds the " (resource)" ending that VISA error texts carry, so tests can match it without
// depending on the rest of the message.
std::string Suffix(const std::string& resource)
{
    return " (" + resource + ")";
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check comes first so the compare offset cannot underflow; an empty end always
    // matches.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One sample download: the simulator's transport, the image, loader mode, the reset-all flag and
// the line the simulator logs when the download starts.
struct DownloadCase {
    const char* name;
    const char* transport;
    const char* image;
    bool loader;
    bool resetAll;
    // For main images the cases expect "a" with resetAll set and "b" without; loader images log
    // the handshake either way.
    const char* start;
};

class FirmwareDownload : public DownloadFixture, public testing::WithParamInterface<DownloadCase> {};

TEST_P(FirmwareDownload, SendsEveryRecordOfThePageFilesAndLeavesTheInformationBlock)
{
    const DownloadCase& c = GetParam();
    StartSimulator(c.transport);
    const std::string image = Sample(c.image);
    {
        auto downloader = OpenDownloader(image, c.loader, c.resetAll);
        EXPECT_TRUE(downloader->ProbeTarget());
        ASSERT_TRUE(RunToEnd(*downloader));
        EXPECT_FALSE(downloader->HasError()) << downloader->GetErrorText();
        EXPECT_EQ(downloader->Progress(), 100);
        EXPECT_FALSE(downloader->IsPreparing());
        EXPECT_FALSE(downloader->IsRunning());
    }
    // Only ProbeTarget makes the simulator log "n" (see the probe test), so the log starts with
    // it, then the start line, then every record.
    std::vector<std::string> expected = {"n", c.start};
    const std::vector<std::string> records = ExpectedRecordLog(c.loader);
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(simulator->LogLines(), expected);
    // The last record sent is the top page's trailer.
    EXPECT_EQ(records.back(), ":0000000FF1");
    if (c.loader)
        return;

    // The version readout shows what the top page's information records carried.
    const std::string top = NamedPageFile(CPageSet::kTopSlot);
    // The time stamp record: its data begins 9 characters in, after ":10FFF000".
    const auto at = top.find(":10FFF000");
    ASSERT_NE(at, std::string::npos);
    // Reads data word index as 8 hex characters in file order; word(1) starts at at + 17.
    auto word = [&](int index) {
        return static_cast<std::int32_t>(std::stoul(top.substr(at + 9 + 8 * index, 8), nullptr, 16));
    };
    // Words are stored low byte first, so the text-order value must be swapped: bytes 01 00 00 00
    // read as 0x01000000 and swap to 1.
    auto littleEndian = [](std::int32_t value) { return static_cast<std::int32_t>(__builtin_bswap32(value)); };
    struct stat status {};
    ASSERT_EQ(stat(image.c_str(), &status), 0);
    // Word 0 must be the image's status-change time, taken when the image was prepared.
    EXPECT_EQ(littleEndian(word(0)), static_cast<std::int32_t>(status.st_ctime));
    CFirmwareInfoReader reader(simulator->Resource());
    // A pause that returns at once keeps the readout from waiting.
    reader.SetPause([](std::chrono::milliseconds) {});
    EXPECT_EQ(reader.ReadFileName(), c.image);
    EXPECT_EQ(reader.ReadModifyTime(), CtimeText(littleEndian(word(0))));
    // Word 1 holds the download time.
    EXPECT_EQ(reader.ReadDownloadTime(), CtimeText(littleEndian(word(1))));
    EXPECT_FALSE(reader.HasError()) << reader.GetErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FirmwareDownload,
    testing::Values(DownloadCase{"MainTcp", "tcp", "MAIN.HEX", false, true, "a"},
                    DownloadCase{"MainPty", "pty", "MAIN.HEX", false, false, "b"},
                    DownloadCase{"LoaderTcp", "tcp", "LOADER.HEX", true, false, "<loader handshake>"},
                    DownloadCase{"LoaderPty", "pty", "LOADER.HEX", true, true, "<loader handshake>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::string text;  // "@" stands for the simulator's resource in a VISA error's suffix
};

class DownloadFault : public DownloadFixture, public testing::WithParamInterface<FaultCase> {};

// MAIN.HEX sends page 08h first: its page record, then its data records.
TEST_P(DownloadFault, StopsAtTheRecordWithTheReason)
{
    const FaultCase& c = GetParam();
    // The args tell the simulator which record to misanswer and how; record 1 is page 08h's page
    // record, which is why the expected texts end with it.
    StartSimulator("tcp", c.args);
    auto downloader = OpenDownloader(Sample("MAIN.HEX"), false);
    // A short reply timeout keeps the Silence case quick.
    downloader->SetTimeout(300);
    ASSERT_TRUE(RunToEnd(*downloader));
    ASSERT_TRUE(downloader->HasError());
    const std::string text = downloader->GetErrorText();
    // Silence and a dropped connection end in a VISA error whose message varies, so only its
    // resource suffix is checked.
    if (c.text.back() == '@')
        EXPECT_TRUE(EndsWith(text, Suffix(simulator->Resource()))) << text;
    else
        EXPECT_EQ(text, c.text);
    // Page 08h's file still starts with its page record line, 15 characters plus the line break,
    // after the failure.
    const std::string pageEight = NamedPageFile(8);
    EXPECT_EQ(pageEight.substr(0, 16), ":020000040008F2\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DownloadFault,
    testing::Values(
        FaultCase{"CodeWithText", {"--record-code", "1:3"},
                  "Can Not Handshake with the Target.\n(E03:Flash page out of range 0ffh,08h-0eh).\nPage: 08.\n"
                  ":020000040008F2\n"},
        FaultCase{"CodeWithEmptyText", {"--record-code", "1:7"},
                  "Can Not Handshake with the Target.\n(E07:).\nPage: 08.\n:020000040008F2\n"},
        FaultCase{"CodeWithoutText", {"--record-code", "1:9"},
                  "Can Not Handshake with the Target.\n(E09:(null)).\nPage: 08.\n:020000040008F2\n"},
        FaultCase{"Garbage", {"--record-garbage", "1"},
                  "Can Not Handshake with the Target.\n(?A5:(null)).\nPage: 08.\n:020000040008F2\n"},
        FaultCase{"Silence", {"--record-silent", "3"}, "@"},
        FaultCase{"DroppedConnection", {"--record-close", "3"}, "@"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFixture, ProbeAnswersAndSilenceAndRestoresTheTimeout)
{
    // Runs once with the simulator answering the probe and once with it silent; silence makes
    // ProbeTarget return false without raising an error.
    for (const bool silent : {false, true}) {
        StartSimulator("tcp", {"--probe", silent ? "silent" : "answer"});
        std::vector<std::string> timeouts;
        visa::SetTraceSink([&](const std::string& line) {
            // Keeps only trace lines that start with this attribute; "viSetAttribute 0x3FFF001A "
            // is 26 characters, so substr(26) is the value set.
            if (line.rfind("viSetAttribute 0x3FFF001A", 0) == 0)
                timeouts.push_back(line.substr(26));
        });
        {
            auto downloader = OpenDownloader(Sample("MAIN.HEX"), false);
            downloader->SetProbeTimeout(200);
            EXPECT_EQ(downloader->ProbeTarget(), !silent);
            EXPECT_FALSE(downloader->HasError()) << downloader->GetErrorText();
        }
        // The sink captures timeouts by reference, so it is detached before that vector goes out
        // of scope.
        visa::SetTraceSink({});
        // 60000 is set first; the probe's 200 sits between two 2000 values, so the earlier value
        // is put back after the probe.
        EXPECT_EQ(timeouts, (std::vector<std::string>{"60000", "2000", "200", "2000"}));
        // Only the probe reached the simulator.
        EXPECT_EQ(simulator->LogLines(), std::vector<std::string>{"n"});
    }
}

TEST_F(DownloadFixture, ProbeOnALostConnectionRecordsTheError)
{
    // The simulator closes the connection at once; the 50 ms sleep lets the close arrive before
    // the probe.
    StartSimulator("tcp", {"--close-after", "0"});
    auto downloader = OpenDownloader(Sample("MAIN.HEX"), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(downloader->ProbeTarget());
    EXPECT_TRUE(downloader->HasError());
    EXPECT_TRUE(EndsWith(downloader->GetErrorText(), Suffix(simulator->Resource()))) << downloader->GetErrorText();
}

TEST_F(DownloadFixture, CancelWhileAReadIsPendingKeepsTheCancelText)
{
    // The simulator leaves record 5 unanswered, so once four records have gone the worker blocks
    // in its read.
    StartSimulator("tcp", {"--record-silent", "5"});
    auto downloader = OpenDownloader(Sample("MAIN.HEX"), false);
    downloader->SetTimeout(400);
    downloader->Start();
    // Also stops waiting if the download ended early, which the next assertion then reports.
    while (downloader->RecordsSent() < 4 && !downloader->IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(downloader->IsFinished()) << downloader->GetErrorText();
    downloader->Cancel();
    // pauses collects each wait requested through the downloader's pause hook: five of one second
    // each.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(1000)))
        << "Stop waits its five seconds through the pause";
    EXPECT_TRUE(downloader->IsFinished());
    EXPECT_FALSE(downloader->IsRunning());
    // The worker's read times out after the cancel; what it ran into must not replace the text.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(downloader->GetErrorText(), kCancelText);
    downloader.reset();
    // One start line plus the five records up to and including the unanswered one.
    EXPECT_EQ(simulator->LogLines().size(), 1u + 5u) << "nothing sent after the unanswered record";
}

TEST_F(DownloadFixture, CancelBetweenRecordsEndsTheWorkerAtOnce)
{
    // The reply delay and the 20 ms pause space the records out, so Cancel lands between two of
    // them.
    StartSimulator("pty", {"--delay", "5"});
    auto downloader = OpenDownloader(Sample("MAIN.HEX"), false);
    downloader->SetPause([](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    downloader->Start();
    while (downloader->RecordsSent() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    downloader->Cancel();
    EXPECT_TRUE(downloader->IsFinished());
    EXPECT_EQ(downloader->GetErrorText(), kCancelText);
    // The log must not grow once Cancel has returned.
    const std::size_t logged = simulator->LogLines().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(simulator->LogLines().size(), logged) << "records sent after the worker was stopped";
    // Cancel came early, well before all of the image's records were sent.
    EXPECT_LT(logged, 10u);
}

TEST_F(DownloadFixture, DestroyedWhileTheWorkerIsBlockedWaitsForIt)
{
    StartSimulator("tcp", {"--record-silent", "2"});
    auto downloader = OpenDownloader(Sample("MAIN.HEX"), false);
    downloader->SetTimeout(300);
    downloader->Start();
    while (downloader->RecordsSent() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    downloader.reset();  // the worker still waits for its reply; the fixture checks the descriptors
}

TEST_F(DownloadFixture, PrepareFailureIsReportedWhilePreparingAndNothingIsSent)
{
    StartSimulator("tcp");
    auto downloader = OpenDownloader(Sample("LOADER.HEX"), false);
    // RunToEnd succeeds even though preparation failed; the downloader stays in the preparing
    // state and holds the error.
    ASSERT_TRUE(RunToEnd(*downloader));
    EXPECT_TRUE(downloader->IsPreparing());
    // LOADER.HEX has 11292 bytes, within the loader limit, so it is refused as a main image.
    EXPECT_EQ(downloader->GetErrorText(), "Wrong main firmware file: \n" + Sample("LOADER.HEX") + " size=11292");

    // A second start stops nothing but clears the earlier failure.
    downloader->SetImage(Sample("LOADER.HEX"), true);
    ASSERT_TRUE(RunToEnd(*downloader));
    EXPECT_FALSE(downloader->HasError()) << downloader->GetErrorText();
    EXPECT_EQ(downloader->Progress(), 100);
    // No probe was made, so the handshake is the first line.
    EXPECT_EQ(simulator->LogLines().front(), "<loader handshake>");
}

TEST_F(DownloadFixture, LoaderWithoutTopPageDataSendsOnlyTheHandshake)
{
    StartSimulator("tcp");
    // Data only on page 08h and none on the top page.
    const std::string image = scratch.Write("EMPTY.HEX", ":020000040008F2\n:0100000011EE\n:00000001FF\n");
    auto downloader = OpenDownloader(image, true);
    ASSERT_TRUE(RunToEnd(*downloader));
    EXPECT_FALSE(downloader->HasError()) << downloader->GetErrorText();
    EXPECT_EQ(downloader->Progress(), 100);
    // Only the handshake is logged: neither page 08h's data line nor any frame record reaches the
    // simulator.
    EXPECT_EQ(simulator->LogLines(), std::vector<std::string>{"<loader handshake>"});
}

TEST_F(DownloadFixture, EmptyLinesInAPageSendNothingAndWaitForNothing)
{
    StartSimulator("pty");
    std::ifstream sample(Sample("LOADER.HEX"), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(sample), {});
    // Inserts an empty line, an empty CRLF line and "x" after the first line break at or past
    // offset 100, among the image's records.
    text.insert(text.find('\n', 100) + 1, "\n\r\nx\n");
    const std::string image = scratch.Write("GAPS.HEX", text);
    auto downloader = OpenDownloader(image, true);
    ASSERT_TRUE(RunToEnd(*downloader));
    EXPECT_FALSE(downloader->HasError()) << downloader->GetErrorText();
    std::vector<std::string> expected = {"<loader handshake>"};
    const std::vector<std::string> records = ExpectedRecordLog(true);
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(simulator->LogLines(), expected);
}

}  // namespace
