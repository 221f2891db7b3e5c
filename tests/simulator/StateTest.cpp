// The state file: what the instrument keeps between two runs.
#include "Records.h"
#include "SimulatorClient.h"
#include "SimulatorProcess.h"

#include <filesystem>
#include <fstream>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using namespace std::string_literals;

namespace {

// Each test gets its own temporary folder, which mkdtemp creates by filling in the X's of the
// pattern in place. A failed ASSERT in SetUp skips the test body.
class StateTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "q880-state-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        statePath = folder + "/q880.state";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Every run uses the same state path, so a second process in a test reads what the first one
    // left.
    std::vector<std::string> Args(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> args{"--tcp", "0", "--state", statePath};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::string folder;
    std::string statePath;
};

// The ""s literal keeps the NUL inside the four-byte block written at slot 5, offset 8000. STORE 3
// is sent while the diagnostic state is on.
TEST_F(StateTest, ModeRegistersAndFramSurviveARestart)
{
    {
        SimulatorProcess simulator(Args());
        SimulatorClient client(simulator.Resource());
        client.Send("DIAG:INT ON\nDiag:int:wrfram 5,8000,#14\n\0\xff#\nSYSMODE QL2200A\nSTORE 3\n"s);
        EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "0,\"No error\"");
        EXPECT_EQ(simulator.Stop(), 0);
    }
    // After a clean stop, the folder holds only the state file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "temporary file left";
    SimulatorProcess simulator(Args());
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
    // The diagnostic state is not kept: a fresh run starts outside it.
    client.Send("DIAG:INT:RDFRAM? 5, 8000, 4\nRECALL 3\n");
    // The read before RECALL 3 is refused, which queues exactly one error.
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "-221,\"Settings conflict;diagnostic state off\"");
    EXPECT_EQ(client.Query("SYSTEM:ERROR?"), "0,\"No error\"");
    client.Send("DIAG:INT:RDFRAM? 5, 8000, 4\n");  // the recalled state had the diagnostic state on
    EXPECT_EQ(client.Read(8), std::string("#14\n\0\xff#\n", 8));
}

// The twelve bytes are six "E\0" replies. The test then waits up to 10 s for the state file and
// kills the process, so nothing is written at exit. Stop reports a signal death as 128 plus the
// signal number.
TEST_F(StateTest, FlashIsWrittenOutOnceIdleAndSurvivesAKill)
{
    {
        SimulatorProcess simulator(Args());
        SimulatorClient client(simulator.Resource());
        client.Send(loaderStart + PageRecord(0xFF) + DataRecord(0xFFF0, "kept") + EndOfDownload());
        EXPECT_EQ(client.Read(12), "E\0E\0E\0E\0E\0E\0"s);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(statePath) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(simulator.Pid(), SIGKILL);
        EXPECT_EQ(simulator.Stop(), 128 + SIGKILL);
    }
    SimulatorProcess simulator(Args());
    SimulatorClient client(simulator.Resource());
    // "kept" was written at page 0xFF, address 0xFFF0, so 0xFFFFF3 holds its last byte, 't' (116).
    // The byte after it reads 255.
    EXPECT_EQ(client.Query("DIAG:INT:PEEK? #HFFFFF3"), "116");
    EXPECT_EQ(client.Query("DIAG:INT:PEEK? #HFFFFF4"), "255");
}

// The first run only starts and stops. The second run's --mode SCPI overrides the QL2200A saved by
// the first.
TEST_F(StateTest, ModeOptionWinsOverTheSavedMode)
{
    {
        SimulatorProcess simulator(Args({"--mode", "QL2200A"}));
    }
    SimulatorProcess simulator(Args({"--mode", "SCPI"}));
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
}

TEST_F(StateTest, UnreadableStateStartsAFreshInstrument)
{
    // The file has a header line followed by data that cannot be read.
    std::ofstream(statePath) << "Q880-SIM STATE 1\n\x01 truncated";
    {
        SimulatorProcess simulator(Args());
        SimulatorClient client(simulator.Resource());
        EXPECT_EQ(client.Query("SYSMODE?"), "SCPI");
        client.Send("SYSMODE QL2200A\n");
        EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
    }
    // The fresh instrument wrote a readable state when it stopped, since this run starts in
    // QL2200A.
    SimulatorProcess simulator(Args());
    SimulatorClient client(simulator.Resource());
    EXPECT_EQ(client.Query("SYSMODE?"), "QL2200A");
}

}  // namespace
