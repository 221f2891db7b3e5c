/*
 * Fixes one operation's end time when it is constructed and lets Wait poll a single descriptor
 * against it, so several waits within one operation share a single time allowance.
 */
#include "Deadline.h"

#include <poll.h>

#include <cerrno>

namespace visa {

Deadline::Deadline(ViUInt32 timeoutMs)
    : infinite(timeoutMs == VI_TMO_INFINITE),
      end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs))
{
}

int Deadline::Wait(int fd, short events) const
{
    pollfd entry{fd, events, 0};
    for (;;) {
        timespec remaining{};
        if (!infinite) {
            const auto left = end - std::chrono::steady_clock::now();
            // Once the time has passed, `remaining` stays zero and ppoll only checks readiness
            // without waiting. After EINTR the loop recomputes what is left, so interruptions
            // never extend the deadline.
            if (left > std::chrono::nanoseconds::zero()) {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                remaining.tv_sec = static_cast<time_t>(ns / 1000000000);
                remaining.tv_nsec = static_cast<long>(ns % 1000000000);
            }
        }
        const int ready = ppoll(&entry, 1, infinite ? nullptr : &remaining, nullptr);
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

}  // namespace visa
