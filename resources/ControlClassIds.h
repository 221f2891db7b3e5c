// Class ids that page templates name for embedded controls.
#pragma once

// The interface selector control of the Busdial module.
inline constexpr char kVtBusdialClassId[] = "{EF9ACFA3-F738-481A-9F35-5923C373947B}";
