// A serial line that disappears in the middle of a download (its pseudo-terminal closed by the
// instrument's side, or that side gone altogether) ends the download with the VISA layer's
// text for the lost connection: no hang, no crash, nothing left open.
#include "FirmwareDownloader.h"
#include "ProcessCensus.h"
#include "SimulatorProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Long enough that a loss noticed at once is clearly faster than a reply waited for in vain.
constexpr auto kTimeout = std::chrono::milliseconds(2000);

struct LossCase {
    const char* name;
    std::vector<std::string> arguments;
    // True when the test kills the simulator rather than relying on its own arguments to close the
    // terminal.
    bool killSimulator;
};

void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminalLoss : public testing::TestWithParam<LossCase> {
protected:
    void SetUp() override
    {
        // Done before any census, so a sanitizer's helper thread is already counted in `before`.
        ProcessCensus::StartRuntimeThreads();
        std::ofstream file(image, std::ios::binary);
        // Sets the upper address for the 40 data records that follow.
        file << ":0200000400FFFB\n";
        for (int i = 0; i < 40; ++i) {
            char record[64];
            const unsigned address = 0xC000 + 16 * static_cast<unsigned>(i);
            const unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
            // Data and type are zero, so only the count and address enter the checksum; for i = 0
            // the sum is 0x10 + 0xC0 = 0xD0, giving 0x30.
            std::snprintf(record, sizeof record, ":10%04X00%032X%02X\n", address, 0u, (0x100 - (sum & 0xFF)) & 0xFF);
            file << record;
        }
        file << ":00000001FF\n";
    }
    // The image sits in the test home, which each test builds afresh.
    void TearDown() override { std::filesystem::remove(image); }

    TestHome home;
    const std::string image = home.Path() + "/LOADER.HEX";
};

TEST_P(TerminalLoss, EndsTheDownloadWithTheLostConnectionText)
{
    const LossCase& c = GetParam();
    std::vector<std::string> arguments = {"--pty", "--delay", "5"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SimulatorProcess simulator(arguments);
    // Taken once the simulator runs and compared while it still exists, so only what the
    // downloader leaves is measured.
    const ProcessCensus before = ProcessCensus::Take();
    {
        CFirmwareDownloader downloader(simulator.Resource(), image, true, false, false);
        downloader.SetPause([](std::chrono::milliseconds) {});
        ASSERT_TRUE(downloader.Open()) << downloader.GetErrorText();
        ASSERT_TRUE(downloader.SetTimeout(static_cast<ViUInt32>(kTimeout.count())));
        ASSERT_TRUE(downloader.ProbeTarget());
        downloader.Start();
        // Waiting for three records puts the loss in the middle of the download; the IsFinished
        // check keeps a download that ends early from stalling the loop.
        while (downloader.RecordsSent() < 3 && !downloader.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto lost = std::chrono::steady_clock::now();
        if (c.killSimulator)
            kill(simulator.Pid(), SIGKILL);
        // Bounded at 3 × 2000 ms, so a hang fails the assertion below instead of blocking the
        // test.
        while (!downloader.IsFinished() && std::chrono::steady_clock::now() - lost < 3 * kTimeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(downloader.IsFinished()) << "the download hangs on the vanished terminal";
        // The loss is noticed at once, not when a reply has been waited for in vain.
        EXPECT_LT(std::chrono::steady_clock::now() - lost, kTimeout);
        const std::string text = downloader.GetErrorText();
        const std::string suffix = " (" + simulator.Resource() + ")";
        // Both the start and the " (resource)" suffix are checked, so the text is the full
        // lost-connection form.
        EXPECT_EQ(text.rfind("Lost the connection to ", 0), 0u) << text;
        EXPECT_TRUE(text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            << text;
        // Below 100 shows the download stopped short rather than finishing.
        EXPECT_LT(downloader.Progress(), 100);
    }
    // Settled waits out a joined thread's lingering task before the whole census is compared.
    EXPECT_EQ(ProcessCensus::Settled(before), before) << "descriptors or threads left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Download, TerminalLoss,
    testing::Values(LossCase{"TerminalClosedByTheInstrument", {"--record-close", "6"}, false},
                    LossCase{"InstrumentSideGone", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
