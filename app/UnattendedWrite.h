// The unattended FRAM write of the command line: write and verify one card, reset the instrument.
#pragma once

#include "Pause.h"

#include <functional>
#include <string>

inline constexpr const char* kFramWriteErrorText = "Fram write Error!";

// Writes the card's FRAM in the slot and, only if that worked, verifies it; `reportFailure` is
// called once when either failed, before the instrument is reset whatever the outcome. Returns
// whether the card was written and verified.
bool RunUnattendedWrite(const std::string& resource, const std::string& card, int slot, const Pause& pause,
                        const std::function<void()>& reportFailure);
