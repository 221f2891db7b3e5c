// What each status means, in words a service technician understands, and the detail of the
// last failed open on this thread (which device, which host, what to configure).
#pragma once

#include "visa.h"

#include <string>

namespace visa {

// The fixed description of a status; nullptr for a status this layer does not know.
const char* StatusDescription(ViStatus status);

// Copies `text` into a viStatusDesc buffer: at most VI_STATUS_DESC_LEN bytes, zero included,
// cut at a character boundary.
void CopyDescription(const std::string& text, ViChar desc[]);

// The failed open's detail stays with the thread that opened, so viStatusDesc on VI_NULL or on
// the resource manager right after it can tell the user what went wrong.
void SetOpenFailure(ViStatus status, std::string detail);
void ClearOpenFailure();
bool OpenFailureDetail(ViStatus status, std::string& detail);

}  // namespace visa
