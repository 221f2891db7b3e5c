/*
 * Starts q880-sim, opens CFirmwareDownloader sessions against it and builds, from the named page
 * files, the record log a download should produce. For each test XDG_RUNTIME_DIR points at the
 * scratch directory and is restored afterwards. The descriptor count is taken right after
 * StartSimulator, and TearDown compares against it before it stops the simulator.
 */
#include "DownloadFixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

void DownloadFixture::SetUp()
{
    // The earlier value is kept so TearDown can restore it, or unset the variable when there was
    // none.
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
        savedRuntimeDir = previous;
    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
}

void DownloadFixture::TearDown()
{
    // Checked before the simulator is reset: its descriptors are part of descriptorsBefore, so
    // closing them first would make the count fall short.
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "descriptors left open";
    simulator.reset();
    if (savedRuntimeDir)
        setenv("XDG_RUNTIME_DIR", savedRuntimeDir->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

void DownloadFixture::StartSimulator(const std::string& transport, std::vector<std::string> args)
{
    const std::vector<std::string> listen =
        transport == "pty" ? std::vector<std::string>{"--pty"} : std::vector<std::string>{"--tcp", "0"};
    args.insert(args.begin(), listen.begin(), listen.end());
    simulator.emplace(args);
    // Counted once the simulator is up, so its descriptors belong to the baseline.
    descriptorsBefore = OpenDescriptors();
}

std::unique_ptr<CFirmwareDownloader> DownloadFixture::OpenDownloader(const std::string& image, bool loader,
                                                                     bool resetAll)
{
    auto downloader = std::make_unique<CFirmwareDownloader>(simulator->Resource(), image, loader, resetAll, true);
    downloader->SetPause([this](std::chrono::milliseconds duration) { pauses.push_back(duration); });
    EXPECT_TRUE(downloader->Open()) << downloader->GetErrorText();
    EXPECT_TRUE(downloader->SetTimeout(2000)) << downloader->GetErrorText();
    return downloader;
}

bool DownloadFixture::RunToEnd(CFirmwareDownloader& downloader)
{
    downloader.Start();
    // The worker is polled every 2 ms until a one-minute deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!downloader.IsFinished()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string DownloadFixture::NamedPageFile(int slot) const
{
    std::ifstream file(scratch.Path() + "/vantrel/temp" + std::to_string(slot) + ".txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> DownloadFixture::ExpectedRecordLog(bool loader) const
{
    std::vector<std::string> log;
    // With loader set, only the slots from kTopSlot on are expected.
    for (int slot = loader ? CPageSet::kTopSlot : 0; slot < CPageSet::kSlotCount; ++slot) {
        std::vector<std::string> lines;
        std::istringstream text(NamedPageFile(slot));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        // Slots whose page file has two lines or fewer are left out of the expected log.
        if (lines.size() <= 2)
            continue;
        for (std::string& line : lines) {
            std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::toupper(c); });
            // Lines shorter than two characters, an empty one among them, are not expected.
            if (line.size() >= 2)
                log.push_back(line);
        }
    }
    return log;
}

std::string DownloadFixture::Sample(const std::string& name)
{
    return std::string(SAMPLES_DIR) + "/" + name;
}
