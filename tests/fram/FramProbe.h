// A second, plain VISA connection to the simulator that reads and writes card FRAM with the
// instrument's own commands, to check what the FRAM writer left there. Its commands are in
// lower case, so its lines in the simulator's log are told apart from the writer's.
#pragma once

#include "ByteRuns.h"
#include "visa.h"

#include <string>

class FramProbe {
public:
    explicit FramProbe(const std::string& resource);
    FramProbe(const FramProbe&) = delete;
    FramProbe& operator=(const FramProbe&) = delete;
    ~FramProbe();

    Bytes Read(int slot, int offset, std::size_t length);
    void Write(int slot, int offset, const Bytes& bytes);

private:
    ViSession rm = VI_NULL;
    ViSession session = VI_NULL;
};
