// The fixed identities of the selector control: module, registration data and the host's page
// templates all take them from here.
#pragma once

#include "ObjectModel.h"

namespace busdial {

inline constexpr Guid CLSID_VtBusdial{0xEF9ACFA3, 0xF738, 0x481A, {0x9F, 0x35, 0x59, 0x23, 0xC3, 0x73, 0x94, 0x7B}};
inline constexpr Guid IID_IVtBusdial{0x26B547E2, 0x2A2F, 0x465A, {0x86, 0x3B, 0x4D, 0x57, 0xB2, 0xCD, 0xA0, 0x90}};
inline constexpr Guid LIBID_BUSDIALLib{0xF3EDB818, 0x5DBF, 0x424E, {0x99, 0x15, 0x09, 0x24, 0x7A, 0xA8, 0x74, 0xEC}};

inline constexpr char kModuleFileName[] = "libBusdial.so";
inline constexpr char kProgId[] = "Busdial.VtBusdial.1";
inline constexpr char kVersionIndependentProgId[] = "Busdial.VtBusdial";

// Dispatch ids of IVtBusdial's properties.
inline constexpr int DISPID_IsGPIB = 1;
inline constexpr int DISPID_ResourceString = 2;
inline constexpr int DISPID_RS232Enabled = 3;
inline constexpr int DISPID_GPIBEnabled = 4;

} // namespace busdial
