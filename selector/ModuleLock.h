// What keeps the module loaded: live control objects and explicit class-factory locks.
#pragma once

#include <atomic>

class CModuleLock {
public:
    static void AddObject();
    static void RemoveObject();
    static void Lock();
    // False when no lock is held: an unbalanced unlock must not let the module go while a
    // control still lives.
    static bool Unlock();
    static bool CanUnload();

private:
    static std::atomic<long> objects;
    static std::atomic<long> locks;
};
