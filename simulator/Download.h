// The instrument's side of a firmware download: checks each record, programs flash pages.
#pragma once

#include "FlashMemory.h"

#include <cstddef>
#include <cstdint>

class CDownload {
public:
    enum class Kind { Main, Loader };

    // Reply codes the instrument sends after "E".
    static constexpr std::uint8_t ok = 0;
    static constexpr std::uint8_t checksumError = 1;
    static constexpr std::uint8_t notPageRecord = 2;
    static constexpr std::uint8_t pageOutOfRange = 3;
    static constexpr std::uint8_t wrongDataType = 4;
    static constexpr std::uint8_t bootArea = 8;

    struct Outcome {
        std::uint8_t code = ok;
        bool pageClosed = false;  // two further replies follow the record's own
        bool finished = false;    // the end-of-download record
    };

    CDownload(CFlashMemory& flash, Kind kind);
    // One raw record: length, 16-bit address, type, data, checksum (size = length + 5).
    Outcome Record(const std::uint8_t* record, std::size_t size);

private:
    bool PageAllowed(unsigned page) const;
    // The image checksum over pages 08h-0Eh, as the main image's checksum record carries it.
    std::uint16_t ImageChecksum() const;

    CFlashMemory& flash;
    Kind kind;
    bool expectPageRecord = true;
    unsigned page = 0;
};
