/*
 * Gives each UI test a temporary home: settings and the working folder point into it for the
 * test's life, and the old working folder is restored afterwards. StartSimulator starts a
 * simulator and maps GPIB::9 to it. RecordingPause replaces the page's pause and logs each
 * requested wait.
 */
#include "UiFixture.h"

#include <QSettings>

#include <fstream>
#include <thread>

UiFixture::UiFixture()
    : oldDirectory(std::filesystem::current_path())
{
    // QSettings takes its folder once per process; point it at this test's home.
    const QString config = QString::fromStdString(home.ConfigPath());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    std::filesystem::current_path(home.Path());
}

UiFixture::~UiFixture()
{
    std::filesystem::current_path(oldDirectory);
}

void UiFixture::StartSimulator(std::vector<std::string> args)
{
    args.insert(args.begin(), {"--tcp", "0"});
    // Assigning replaces any earlier simulator, so a test may restart it between cases.
    simulator = std::make_unique<SimulatorProcess>(args);
    home.WriteVisaIni({{"GPIB::9", simulator->Resource()}});
}

std::vector<std::string> UiFixture::SimulatorLog() const
{
    return simulator->LogLines();
}

void UiFixture::WriteFile(const std::string& name, const std::string& content) const
{
    // Binary mode writes the content byte for byte, with no line-end translation.
    std::ofstream(home.Path() + "/" + name, std::ios::binary) << content;
}

Pause UiFixture::RecordingPause(std::function<void()> each)
{
    return [this, each](std::chrono::milliseconds duration) {
        waits.push_back(duration);
        if (each)
            each();
        // A short real wait keeps polling loops from spinning against the worker.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}
