// The waits the instrument prescribes (mode switch, reset, polling) go through this, so tests
// can record them instead of sleeping.
#pragma once

#include <chrono>
#include <functional>

using Pause = std::function<void(std::chrono::milliseconds)>;

Pause RealPause();
