/*
 * Counts the process's open descriptors and threads as the entries of /proc/self/fd and
 * /proc/self/task, and waits briefly for joined threads to leave.
 */
#include "ProcessCensus.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

int Entries(const char* folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

}  // namespace

ProcessCensus ProcessCensus::Take()
{
    return {Entries("/proc/self/fd"), Entries("/proc/self/task")};
}

ProcessCensus ProcessCensus::Settled(const ProcessCensus& before)
{
    ProcessCensus now = Take();
    // Only a surplus of threads is waited out, at most 100 tries of 1 ms; descriptors are compared
    // as first counted.
    for (int tries = 0; tries < 100 && now.threads > before.threads; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = Take();
    }
    return now;
}

void ProcessCensus::StartRuntimeThreads()
{
    // One empty thread, started and joined, makes the runtime start its helper.
    std::thread([] {}).join();
}
