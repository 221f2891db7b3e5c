// The open sessions by handle. Threads may open, use and close sessions concurrently; a session
// closed while another thread is in a call on it lives until that call returns.
#pragma once

#include "Transport.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace visa {

struct Session {
    ViSession resourceManager = VI_NULL;     // VI_NULL for a resource manager itself
    std::unique_ptr<Transport> transport;    // null for a resource manager
    std::mutex io;                           // one call at a time on the transport
};

class SessionTable {
public:
    static SessionTable& Instance();

    ViSession Add(std::shared_ptr<Session> session);
    std::shared_ptr<Session> Find(ViSession handle) const;
    // Removes the session and, for a resource manager, every session opened through it.
    std::vector<std::shared_ptr<Session>> Remove(ViSession handle);

private:
    mutable std::mutex mutex;
    std::unordered_map<ViSession, std::shared_ptr<Session>> sessions;
    ViSession nextHandle = 1;
};

}  // namespace visa
