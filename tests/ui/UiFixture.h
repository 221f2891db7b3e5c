// What the window tests share: a temporary home with its own settings and VISA aliases (the
// current folder moves there too, where the card definition file is looked for), scripted
// message boxes, a q880-sim on demand and a pause that records instead of sleeping.
#pragma once

#include "Pause.h"
#include "ScriptedPrompt.h"
#include "SimulatorProcess.h"
#include "TestHome.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UiFixture : public testing::Test {
protected:
    UiFixture();
    ~UiFixture() override;

    // Starts q880-sim on TCP with `args` and aliases GPIB::9 to it.
    void StartSimulator(std::vector<std::string> args = {});
    std::vector<std::string> SimulatorLog() const;
    void WriteFile(const std::string& name, const std::string& content) const;
    // Records each wait; `each` runs at every wait, after the wait count went up.
    Pause RecordingPause(std::function<void()> each = {});

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<SimulatorProcess> simulator;
    std::vector<std::chrono::milliseconds> waits;

private:
    std::filesystem::path oldDirectory;
};

// The visible top-level window of type Window, or nullptr.
template <class Window>
Window* FindWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}
