/*
 * Keeps every open session in one process-wide map from handle to shared session, guarded by one
 * mutex. Add hands out a fresh non-null handle, Find returns a shared reference that keeps the
 * session alive for its caller, and Remove takes a session out, together with the sessions opened
 * through it when it is a resource manager.
 */
#include "SessionTable.h"

#include <utility>

namespace visa {

SessionTable& SessionTable::Instance()
{
    static SessionTable table;
    return table;
}

ViSession SessionTable::Add(std::shared_ptr<Session> session)
{
    std::lock_guard lock(mutex);
    // Handles are not reused until the 32-bit counter wraps, so a stale handle rarely meets a
    // new session.
    while (nextHandle == VI_NULL || sessions.count(nextHandle) != 0)
        ++nextHandle;
    const ViSession handle = nextHandle++;
    sessions.emplace(handle, std::move(session));
    return handle;
}

std::shared_ptr<Session> SessionTable::Find(ViSession handle) const
{
    std::lock_guard lock(mutex);
    const auto found = sessions.find(handle);
    return found == sessions.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Session>> SessionTable::Remove(ViSession handle)
{
    // Declared before the lock, so the removed sessions outlive it and are destroyed by the
    // caller, outside the table's lock.
    std::vector<std::shared_ptr<Session>> removed;
    std::lock_guard lock(mutex);
    const auto found = sessions.find(handle);
    if (found == sessions.end())
        return removed;
    removed.push_back(std::move(found->second));
    sessions.erase(found);
    // A null transport marks a resource manager.
    if (removed.front()->transport == nullptr) {
        for (auto it = sessions.begin(); it != sessions.end();) {
            if (it->second->resourceManager == handle) {
                removed.push_back(std::move(it->second));
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    return removed;
}

}  // namespace visa
