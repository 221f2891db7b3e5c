// The end of one operation's time allowance, taken from the session's timeout when it starts.
#pragma once

#include "visa.h"

#include <chrono>

namespace visa {

class Deadline {
public:
    explicit Deadline(ViUInt32 timeoutMs);

    // Waits until `fd` reports one of `events` or the time is up. Returns the reported events,
    // 0 when the time ran out, -1 with errno set when polling failed.
    int Wait(int fd, short events) const;

private:
    bool infinite;
    std::chrono::steady_clock::time_point end;
};

}  // namespace visa
