// A running q880-sim, a temporary home and named page files in a scratch runtime directory,
// for driving CFirmwareDownloader through the real VISA layer. Every test ends with as many
// open descriptors as it began with: page files and sessions are all closed after any ending.
#pragma once

#include "FirmwareDownloader.h"
#include "TempDir.h"
#include "SimulatorProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

int OpenDescriptors();

class DownloadFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator: "--tcp 0" or "--pty" and the extra arguments.
    void StartSimulator(const std::string& transport, std::vector<std::string> args = {});
    // An opened downloader on the simulator, with a short timeout and pauses that only record.
    std::unique_ptr<CFirmwareDownloader> OpenDownloader(const std::string& image, bool loader,
                                                        bool resetAll = true);
    // Start, then poll until the worker has finished; false when it took longer than a minute.
    static bool RunToEnd(CFirmwareDownloader& downloader);
    // The sent slots' lines as the simulator logs records: upper case, no line end.
    std::vector<std::string> ExpectedRecordLog(bool loader) const;
    std::string NamedPageFile(int slot) const;

    static std::string Sample(const std::string& name);

    TestHome home;
    TempDir scratch;
    std::optional<SimulatorProcess> simulator;
    std::vector<std::chrono::milliseconds> pauses;
    int descriptorsBefore = 0;

private:
    std::optional<std::string> savedRuntimeDir;
};
