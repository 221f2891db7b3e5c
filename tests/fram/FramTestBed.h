// A simulated Q880 reachable as GPIB0::12 through a visa.ini alias in a temporary home, with
// the card file in the current directory, for tests that drive the FRAM writer.
#pragma once

#include "FramProbe.h"
#include "Pause.h"
#include "SimulatorProcess.h"
#include "TestHome.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class FramTestBed {
public:
    static constexpr const char* kResource = "GPIB0::12";

    // Writes `cardFile` as FRAMWRITER.INI into the temporary home and makes it the current
    // directory; starts q880-sim with `simulatorArgs` (e.g. {"--tcp", "0"}).
    FramTestBed(const std::string& cardFile, std::vector<std::string> simulatorArgs);
    FramTestBed(const FramTestBed&) = delete;
    FramTestBed& operator=(const FramTestBed&) = delete;
    ~FramTestBed();

    SimulatorProcess& Simulator() { return *simulator; }
    TestHome& Home() { return home; }
    std::unique_ptr<FramProbe> Probe() const;
    // The simulator's log without the probe's lines (those are in lower case).
    std::vector<std::string> SessionLines() const;

    // Records the waits instead of sleeping.
    Pause RecordingPause();
    const std::vector<std::chrono::milliseconds>& Pauses() const { return pauses; }

private:
    TestHome home;
    std::filesystem::path previousDirectory;
    std::unique_ptr<SimulatorProcess> simulator;
    std::vector<std::chrono::milliseconds> pauses;
};
