// Class ids that page templates name for embedded controls.
#pragma once

// The interface selector control of the Busdial module.
inline constexpr char kVtBusdialClassId[] = "{B439E2F7-A07A-4405-853A-F19DF71635B5}";
