/*
 * Two process-wide atomic counters, one for live objects and one for explicit locks. The module
 * may unload only when both are zero.
 */
#include "ModuleLock.h"

std::atomic<long> CModuleLock::objects{0};
std::atomic<long> CModuleLock::locks{0};

void CModuleLock::AddObject()
{
    ++objects;
}

void CModuleLock::RemoveObject()
{
    --objects;
}

void CModuleLock::Lock()
{
    ++locks;
}

bool CModuleLock::Unlock()
{
    // A failed exchange reloads held and retries, so the count is only ever decremented from a
    // positive value.
    long held = locks.load();
    while (held > 0)
        if (locks.compare_exchange_weak(held, held - 1))
            return true;
    return false;
}

bool CModuleLock::CanUnload()
{
    return objects.load() == 0 && locks.load() == 0;
}
