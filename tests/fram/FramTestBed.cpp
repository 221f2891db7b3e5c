/*
 * Sets up the environment in declaration order: home first, then the saved current directory, then
 * the running simulator. The constructor writes the card file, enters the home and maps kResource
 * to the simulator's resource in visa.ini. The destructor returns to the saved directory.
 */
#include "FramTestBed.h"

#include <cctype>
#include <fstream>

FramTestBed::FramTestBed(const std::string& cardFile, std::vector<std::string> simulatorArgs)
    : previousDirectory(std::filesystem::current_path())
    , simulator(std::make_unique<SimulatorProcess>(std::move(simulatorArgs)))
{
    std::ofstream(home.Path() + "/FRAMWRITER.INI", std::ios::binary) << cardFile;
    std::filesystem::current_path(home.Path());
    home.WriteVisaIni({{kResource, simulator->Resource()}});
}

FramTestBed::~FramTestBed()
{
    std::filesystem::current_path(previousDirectory);
}

std::unique_ptr<FramProbe> FramTestBed::Probe() const
{
    return std::make_unique<FramProbe>(simulator->Resource());
}

std::vector<std::string> FramTestBed::SessionLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : simulator->LogLines())
        if (line.empty() || !std::islower(static_cast<unsigned char>(line.front())))
            lines.push_back(line);
    return lines;
}

Pause FramTestBed::RecordingPause()
{
    // Captures this, so the Pause must not be called after the bed is destroyed.
    return [this](std::chrono::milliseconds duration) { pauses.push_back(duration); };
}
