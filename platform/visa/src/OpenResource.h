// Turns a resource name into an open transport: aliases from visa.ini first, then the vendor
// library when one is configured, else the transport the name calls for.
#pragma once

#include "Transport.h"

#include <memory>
#include <string>

namespace visa {

// On failure `detail` says, for the user, what stood in the way (may stay empty).
ViStatus OpenResource(const char* name, ViAccessMode mode, ViUInt32 timeoutMs,
                      std::unique_ptr<Transport>& transport, std::string& detail);

}  // namespace visa
