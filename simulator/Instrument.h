// What the simulated Q880 remembers: system mode, diagnostic state, error queue, saved state
// registers, the FRAM of the card in each of the five slots and the flash memory.
#pragma once

#include "FlashMemory.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>

enum class SystemMode { Scpi, Ql2200a };

struct StateRegister {
    bool saved = false;
    bool diagnostic = false;
};

class CInstrument {
public:
    static constexpr int slotCount = 5;
    static constexpr std::size_t framSize = 8192;
    static constexpr int registerCount = 10;
    static constexpr std::size_t errorQueueSize = 10;
    using Fram = std::array<std::uint8_t, framSize>;

    // Queues `code,"text"`; a full queue keeps its oldest entries and ends in a queue overflow.
    void QueueError(int code, const char* text);
    // The oldest queued error, or 0,"No error".
    std::string TakeError();
    // Power-on state: diagnostic state off, error queue empty; memory and mode are kept.
    void Reset();

    SystemMode mode = SystemMode::Scpi;
    bool diagnostic = false;
    std::array<StateRegister, registerCount> registers{};
    std::array<Fram, slotCount> fram{};
    CFlashMemory flash;
    // Set whenever something that the state file keeps has changed.
    bool dirty = false;

private:
    std::deque<std::string> errors;
};
