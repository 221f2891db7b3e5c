// Reads back the information block that a main firmware download leaves at the top of the
// instrument's flash (FFFFE0h-FFFFF7h): the image's file name, its file time and the time the
// download was prepared, one diagnostic peek a byte.
#pragma once

#include "InstrumentSession.h"

#include <array>
#include <cstdint>
#include <string>

class CFirmwareInfoReader : public CInstrumentSession {
public:
    explicit CFirmwareInfoReader(std::string resource);
    ~CFirmwareInfoReader() override;

    // Each read opens the connection when needed; an empty text when the readout failed before
    // its peeks or the time cannot be shown. Failures stay in the error state.
    std::string ReadFileName();
    std::string ReadModifyTime();
    std::string ReadDownloadTime();

private:
    // Peeks count bytes from 0FFFF<row><first digit> upwards; false when the frame failed.
    bool PeekBytes(char row, int firstDigit, int count, std::uint8_t* bytes);
    std::string ReadTime(int firstDigit);
};

// The C library's ctime text of a time in the local zone, without its line feed; empty for a
// negative time or one the library cannot convert.
std::string CtimeText(std::int32_t seconds);
